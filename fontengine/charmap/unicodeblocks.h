// The Unicode blocks (Blocks.txt) with the number of named characters of each, the fixed blocks
// of symbol, ANSI, East Asian and Type 1 fonts, and the blocks present in one font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

class TUnicodeNames;

class TUnicodeBlock {
public:
    TUnicodeBlock() = default;
    TUnicodeBlock(int32_t aStart, int32_t aEnd, int32_t aSize, std::string aName)
        : StartCode(aStart), EndCode(aEnd), Size(aSize), BlockName(std::move(aName)) {}
    std::string CharNameFirst, CharNameLast;
    int32_t StartCode = 0, EndCode = 0, LastChar = 0;
    int32_t Size = 0;
    std::string BlockName;
    int32_t CharCount = 0;
    bool HasKnownUnicodeNames = false;

    bool Holds(int64_t aValue) const { return aValue >= StartCode && aValue <= EndCode; }
    void MarkKnownChar(int32_t aCodePoint, const std::string& aName);
    void CalcSizeAndKnown();
};

class TUnicodeBlocks {
public:
    TUnicodeBlocks();
    void LoadFromStream(std::string_view aBytes);
    // A missing file parses nothing.
    void LoadFromFile(const std::string& aFileName);

    // The first block of the list whose range holds the value.
    TUnicodeBlock* GetUnicodeBlock(int64_t aValue) const;
    TUnicodeBlock* GetUnicodeBlockByValue(int64_t aValue, TUnicodeBlock* aCurrent, bool aSymbol) const;
    // Rebuilds this list as a copy of aSource with "Reserved" blocks in the gaps.
    void Extend(const TUnicodeBlocks& aSource);
    void CalculateBlockSizes(const TUnicodeNames& aNames);
    // False when no blocks are loaded.
    bool IsControlOrUnassigned(int32_t aCodePoint, const TUnicodeNames* aNames) const;

    size_t Count() const { return fItems.size(); }
    TUnicodeBlock& Get(size_t aIndex) const { return *fItems.at(aIndex); }

    TUnicodeBlock* SymbolUnicodeBlockBefore() const { return fSymbolUnicodeBlockBefore.get(); }
    TUnicodeBlock* SymbolUnicodeBlock() const { return fSymbolUnicodeBlock.get(); }
    TUnicodeBlock* SymbolUnicodeBlockAfter() const { return fSymbolUnicodeBlockAfter.get(); }
    TUnicodeBlock* NonUnicodeBlock() const { return fNonUnicodeBlock.get(); }
    TUnicodeBlock* PRCBlock() const { return fPRCBlock.get(); }
    TUnicodeBlock* Big5Block() const { return fBig5Block.get(); }
    TUnicodeBlock* WansungBlock() const { return fWansungBlock.get(); }
    TUnicodeBlock* AdobeWestern2UnicodeBlock() const { return fAdobeWestern2UnicodeBlock.get(); }

private:
    std::vector<std::unique_ptr<TUnicodeBlock>> fItems;
    std::unique_ptr<TUnicodeBlock> fSymbolUnicodeBlockBefore, fSymbolUnicodeBlock, fSymbolUnicodeBlockAfter,
        fNonUnicodeBlock, fPRCBlock, fBig5Block, fWansungBlock, fAdobeWestern2UnicodeBlock;
};

// A block as present in one font.
class TAvailableUnicodeBlock {
public:
    TAvailableUnicodeBlock(TUnicodeBlock* aBlock, bool aOwned, uint32_t aFirstCharacter);
    TUnicodeBlock* Block = nullptr;
    uint32_t FirstCharacter = 0;
    int64_t DisplayCount = 0;
    int64_t MaxSizeAndCharacterDisplayCount() const { return std::max<int64_t>(Block->Size, DisplayCount); }

private:
    std::unique_ptr<TUnicodeBlock> fOwned;
};

class TAvailableUnicodeBlocks {
public:
    TAvailableUnicodeBlock& Add(TUnicodeBlock* aBlock, bool aOwned, uint32_t aFirstCharacter);
    void Clear() { fItems.clear(); }
    size_t Count() const { return fItems.size(); }
    TAvailableUnicodeBlock& Get(size_t aIndex) const { return *fItems.at(aIndex); }

private:
    std::vector<std::unique_ptr<TAvailableUnicodeBlock>> fItems;
};

} // namespace fontengine
