// The sfnt table framework: one object per table, created by tag from one registry.
#pragma once

#include "foundation/bytereader.h"
#include "service/fontfiles/fontformats.h"
#include "service/fontfiles/sfnttypes.h"

#include <memory>
#include <string>
#include <vector>

namespace service {

// The sfnt checksum of bytes: the wrapping sum of their big-endian 32-bit words, the last one padded
// with zeros. Parts that start at multiples of 4 bytes sum to the sum of the whole.
uint32_t SfntChecksum(const uint8_t* aData, size_t aSize);

class TSFNTTable {
public:
    explicit TSFNTTable(TFontIntegrity* aFontIntegrity) : fIntegrity(aFontIntegrity) {}
    TSFNTTable(const TSFNTTable&) = delete;
    TSFNTTable& operator=(const TSFNTTable&) = delete;
    virtual ~TSFNTTable() = default;

    virtual uint32_t GetSignature() const { return 0; }
    // aStream covers exactly the table's bytes, positioned at 0. Every class calls the base first.
    virtual bool LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags aFlags);
    virtual void CalculateChecksum(const foundation::TByteReader& aWindow);

    uint32_t Offset() const { return fOffset; }
    void SetOffset(uint32_t aOffset) { fOffset = aOffset; }
    uint32_t Size() const { return fSize; }
    uint32_t Checksum() const { return fChecksum; }
    // The checksum of the table's window taken from bytes the reader was not given.
    void SetChecksum(uint32_t aChecksum) { fChecksum = aChecksum; }

protected:
    TFontIntegrity* fIntegrity;
    uint32_t fOffset = 0;
    uint32_t fSize = 0;
    uint32_t fChecksum = 0;
};

// A table of a tag no class reads: kept with its place, size and checksum.
class TSFNTUnknownTable : public TSFNTTable {
public:
    TSFNTUnknownTable(uint32_t aSignature, TFontIntegrity* aFontIntegrity)
        : TSFNTTable(aFontIntegrity), fSignature(aSignature) {}
    uint32_t GetSignature() const override { return fSignature; }

private:
    uint32_t fSignature;
};

// A non-owning list of tables.
class TSFNTTableList : public std::vector<TSFNTTable*> {
public:
    bool Exists(uint32_t aSignature) const { return GetTable(aSignature) != nullptr; }
    bool OffsetExists(uint32_t aOffset) const { return GetTableByOffset(aOffset) != nullptr; }
    TSFNTTable* GetTable(uint32_t aSignature) const;
    TSFNTTable* GetTableByOffset(uint32_t aOffset) const;
    template <class T> T* Get() const { return dynamic_cast<T*>(GetTable(T::Signature)); }
};

// The registry of table classes by tag; lookups ignore letter case.
class TSFNTTables {
public:
    using TCreate = std::unique_ptr<TSFNTTable> (*)(TFontIntegrity*);
    static TCreate FindClass(uint32_t aTag);
    static bool IsRegistered(uint32_t aTag) { return FindClass(aTag) != nullptr; }
    // The table's class reads its bytes; the others take only its size and checksum.
    static bool ReadsContent(uint32_t aTag);
    static std::unique_ptr<TSFNTTable> CreateInstance(uint32_t aTag, TFontIntegrity* aIntegrity);
};

} // namespace service
