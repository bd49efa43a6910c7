/*
 * Loads the block ranges, finds the block of a code point and counts the named characters in each
 * block. Loading sets only ranges and names; CalculateBlockSizes must follow with a loaded name
 * table to fill in the counts and the known-names flag that IsControlOrUnassigned reads. The fixed
 * blocks for special fonts live outside the loaded list, so loading and counting leave them alone.
 */
#include "fontengine/charmap/unicodeblocks.h"

#include "fontengine/charmap/textlines.h"
#include "fontengine/charmap/unicodenames.h"
#include "foundation/strings.h"

namespace fontengine {

using foundation::Trim;

// Expects ascending code points within a block, so that LastChar ends as the highest one. A block
// with a single named character gets no CharNameLast from here.
void TUnicodeBlock::MarkKnownChar(int32_t aCodePoint, const std::string& aName) {
    if (Size == 0)
        CharNameFirst = aName;
    else
        CharNameLast = aName;
    ++Size;
    LastChar = aCodePoint;
}

void TUnicodeBlock::CalcSizeAndKnown() {
    // Fewer than three names suggests a range given only by its first and last entries, so the
    // span is counted instead: names at 0x4E00 and 0x9FFF alone give 0x9FFF - 0x4E00 + 1 = 20992.
    // With no marked character LastChar is 0 and the span runs to EndCode.
    if (Size < 3 || StartCode == 0xE000 || StartCode == 0xF0000 || StartCode == 0x100000) {
        HasKnownUnicodeNames = false;
        CharCount = (LastChar > 0 ? LastChar : EndCode) - StartCode + 1;
    } else {
        CharCount = Size;
    }
}

// Several of these share the range 0 to 0xFFFF, which a first-match search in fItems could not
// tell apart; they are reached through their accessors or the symbol branch of
// GetUnicodeBlockByValue.
TUnicodeBlocks::TUnicodeBlocks()
    : fSymbolUnicodeBlockBefore(std::make_unique<TUnicodeBlock>(0, 0xEFFF, 0, "Reserved")),
      fSymbolUnicodeBlock(std::make_unique<TUnicodeBlock>(0xF000, 0xF0FF, 224, "Symbol")),
      fSymbolUnicodeBlockAfter(std::make_unique<TUnicodeBlock>(0xF100, 0xFFFF, 0, "Reserved")),
      fNonUnicodeBlock(std::make_unique<TUnicodeBlock>(0, 255, 256, "ANSI character set")),
      fPRCBlock(std::make_unique<TUnicodeBlock>(0, 0xFFFF, 24068, "Simplified Chinese")),
      fBig5Block(std::make_unique<TUnicodeBlock>(0, 0xFFFF, 19849, "Traditional Chinese")),
      fWansungBlock(std::make_unique<TUnicodeBlock>(0, 0xFFFF, 17364, "Korean")),
      fAdobeWestern2UnicodeBlock(std::make_unique<TUnicodeBlock>(0, 244, 245, "Adobe Western 2")) {}

void TUnicodeBlocks::LoadFromStream(std::string_view aBytes) {
    fItems.clear();
    for (std::string line : TextLines(aBytes)) {
        std::string start = ExtractField(line, "..");
        // A line without ".." leaves the remainder empty and is skipped. "0000..007F; Basic Latin"
        // gives start "0000", end "007F" and, after trimming, the name "Basic Latin".
        if (start.empty() || start[0] == '#' || line.empty()) continue;
        std::string end = ExtractField(line, ";");
        size_t first = end.find_first_not_of(" \t");
        end = first == std::string::npos ? std::string() : end.substr(first);
        fItems.push_back(std::make_unique<TUnicodeBlock>(int32_t(HexValue(start, 0)),
                                                         int32_t(HexValue(end, 0)), 0, Trim(line)));
    }
}

void TUnicodeBlocks::LoadFromFile(const std::string& aFileName) {
    LoadFromStream(ReadDataFile(aFileName, false));
}

TUnicodeBlock* TUnicodeBlocks::GetUnicodeBlock(int64_t aValue) const {
    for (const auto& b : fItems)
        if (b->Holds(aValue)) return b.get();
    return nullptr;
}

TUnicodeBlock* TUnicodeBlocks::GetUnicodeBlockByValue(int64_t aValue, TUnicodeBlock* aCurrent,
                                                      bool aSymbol) const {
    if (aSymbol) {
        // Zero gets no block in symbol mode, although this block's own range starts at 0.
        if (aValue >= 1 && aValue <= 0xEFFF) return fSymbolUnicodeBlockBefore.get();
        if (aValue >= 0xF000 && aValue <= 0xF0FF) return fSymbolUnicodeBlock.get();
        if (aValue >= 0xF100 && aValue <= 0xFFFF) return fSymbolUnicodeBlockAfter.get();
        return nullptr;
    }
    // Trying the caller's last block first saves the linear search when successive values fall in
    // the same block.
    if (aCurrent && aCurrent->Holds(aValue)) return aCurrent;
    return GetUnicodeBlock(aValue);
}

// Expects aSource to be a different list, in ascending order without overlaps. After a block
// ending at 0x2FDF, one starting at 0x2FF0 produces a Reserved block 0x2FE0 to 0x2FEF of size 16.
// No block is added after the last one.
void TUnicodeBlocks::Extend(const TUnicodeBlocks& aSource) {
    fItems.clear();
    int64_t next = 0;
    for (const auto& b : aSource.fItems) {
        if (b->StartCode > next)
            fItems.push_back(std::make_unique<TUnicodeBlock>(int32_t(next), b->StartCode - 1,
                                                             int32_t(b->StartCode - next), "Reserved"));
        auto copy = std::make_unique<TUnicodeBlock>(b->StartCode, b->EndCode, b->Size, b->BlockName);
        fItems.push_back(std::move(copy));
        next = int64_t(b->EndCode) + 1;
    }
}

void TUnicodeBlocks::CalculateBlockSizes(const TUnicodeNames& aNames) {
    for (auto& b : fItems) {
        // Set for each block first, because CalcSizeAndKnown can only clear it.
        b->HasKnownUnicodeNames = true;
        b->Size = 0;
    }
    TUnicodeBlock* current = nullptr;
    for (size_t i = 0; i < aNames.Count(); ++i) {
        const auto& m = aNames.Get(i);
        if (m.IsControl()) continue;
        TUnicodeBlock* block = GetUnicodeBlockByValue(m.UnicodeValue, current, false);
        if (!block) continue;
        current = block;
        block->MarkKnownChar(m.UnicodeValue, m.UnicodeName);
    }
    // Runs after the whole name table has been walked, since it judges the final Size and
    // LastChar.
    for (auto& b : fItems)
        b->CalcSizeAndKnown();
}

bool TUnicodeBlocks::IsControlOrUnassigned(int32_t aCodePoint, const TUnicodeNames* aNames) const {
    if (fItems.empty()) return false;
    TUnicodeBlock* block = GetUnicodeBlock(aCodePoint);
    if (!block) return true;
    // With known names, a missing entry means unassigned; a null aNames therefore makes each code
    // point here count as such. Otherwise only code points beyond LastChar do, so the inside of a
    // range listed by its two ends counts as assigned.
    if (block->HasKnownUnicodeNames) {
        const auto* m = aNames ? aNames->GetUnicodeCodePointInfo(aCodePoint) : nullptr;
        return !m || m->IsControl();
    }
    return block->LastChar > 0 && block->LastChar < aCodePoint;
}

TAvailableUnicodeBlock::TAvailableUnicodeBlock(TUnicodeBlock* aBlock, bool aOwned, uint32_t aFirstCharacter)
    : Block(aBlock), FirstCharacter(aFirstCharacter) {
    // An owned block is freed with this entry; one that is not owned must outlive it.
    if (aOwned) fOwned.reset(aBlock);
}

TAvailableUnicodeBlock& TAvailableUnicodeBlocks::Add(TUnicodeBlock* aBlock, bool aOwned,
                                                     uint32_t aFirstCharacter) {
    // Entries are allocated singly, so the returned reference survives later additions and ends
    // with Clear.
    fItems.push_back(std::make_unique<TAvailableUnicodeBlock>(aBlock, aOwned, aFirstCharacter));
    return *fItems.back();
}

} // namespace fontengine
