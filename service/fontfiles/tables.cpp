/*
 * Holds the shared behaviour of sfnt tables: recording the size, summing the bytes, searching
 * table lists and creating the right class for a tag. Creation and the ReadsContent query go
 * through one lookup in kTableClasses, so they agree on which class a tag means. List searches
 * compare tags exactly, while the registry falls back to a match without letter case.
 */
#include "service/fontfiles/tables.h"

#include "service/fontfiles/cmap.h"
#include "service/fontfiles/fvar.h"
#include "service/fontfiles/head.h"
#include "service/fontfiles/loca.h"
#include "service/fontfiles/maxp.h"
#include "service/fontfiles/name.h"
#include "service/fontfiles/os2.h"
#include "service/fontfiles/otlfcommon.h"
#include "service/fontfiles/post.h"
#include "service/fontfiles/presencetables.h"
#include "service/fontfiles/stat.h"

#include <cctype>
#include <cstring>

namespace service {

// The base only notes the window's size, which is why derived classes call it before reading their
// own fields.
bool TSFNTTable::LoadFromStream(foundation::TByteReader& aStream, TFontFormatLoadFlags) {
    fSize = uint32_t(aStream.Size());
    return true;
}

uint32_t SfntChecksum(const uint8_t* aData, size_t aSize) {
    // Two big-endian words per 8-byte load, summed in 64 bits: the low 32 bits are the
    // wrapping 32-bit sum.
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= aSize; i += 8) {
        uint64_t v;
        // memcpy allows aData to have any alignment. The swap turns big-endian file bytes into
        // host order on a little-endian machine.
        std::memcpy(&v, aData + i, 8);
        v = __builtin_bswap64(v);
        wide += (v >> 32) + (v & 0xFFFFFFFFu);
    }
    uint32_t sum = uint32_t(wide);
    // At most seven bytes remain, so this runs up to twice. The bytes 01 02 03 04 05 give
    // 0x01020304 + 0x05000000 = 0x06020304.
    for (; i < aSize; i += 4) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4; ++j)
            w = (w << 8) | (i + j < aSize ? aData[i + j] : 0);
        sum += w;
    }
    return sum;
}

void TSFNTTable::CalculateChecksum(const foundation::TByteReader& aWindow) {
    fChecksum = SfntChecksum(aWindow.Memory(), aWindow.Size());
}

// The first table with this exact tag wins; null means there is none, and Exists relies on that.
TSFNTTable* TSFNTTableList::GetTable(uint32_t aSignature) const {
    for (TSFNTTable* t : *this)
        if (t->GetSignature() == aSignature) return t;
    return nullptr;
}

// Tables can share an offset, in which case the earliest one in the list is returned.
TSFNTTable* TSFNTTableList::GetTableByOffset(uint32_t aOffset) const {
    for (TSFNTTable* t : *this)
        if (t->Offset() == aOffset) return t;
    return nullptr;
}

namespace {

// Gives each table class a plain function of the same type, so that the constructors fit in the
// static array below.
template <class T> std::unique_ptr<TSFNTTable> CreateTable(TFontIntegrity* aIntegrity) {
    return std::make_unique<T>(aIntegrity);
}

struct TTableClass {
    uint32_t Tag;
    TSFNTTables::TCreate Create;
    bool ReadsContent;
};

// Every table class the reader knows, by tag, and whether it reads the table's bytes; the one place
// to add a table.
const TTableClass kTableClasses[] = {
    {TSFNTHeadTable::Signature, CreateTable<TSFNTHeadTable>, true},
    {TSFNTMaxpTable::Signature, CreateTable<TSFNTMaxpTable>, true},
    {TSFNTOS2Table::Signature, CreateTable<TSFNTOS2Table>, true},
    {TSFNTPostTable::Signature, CreateTable<TSFNTPostTable>, true},
    {TSFNTLocaTable::Signature, CreateTable<TSFNTLocaTable>, false},
    {TSFNTGlyfTable::Signature, CreateTable<TSFNTGlyfTable>, false},
    {TSFNTCFFTable::Signature, CreateTable<TSFNTCFFTable>, false},
    {TSFNTCFF2Table::Signature, CreateTable<TSFNTCFF2Table>, false},
    {TSFNTDSIGTable::Signature, CreateTable<TSFNTDSIGTable>, false},
    {TSFNTKernTable::Signature, CreateTable<TSFNTKernTable>, false},
    {TSFNTCmapTable::Signature, CreateTable<TSFNTCmapTable>, true},
    {TSFNTNameTable::Signature, CreateTable<TSFNTNameTable>, true},
    {TSFNTFvarTable::Signature, CreateTable<TSFNTFvarTable>, true},
    {TSFNTStatTable::Signature, CreateTable<TSFNTStatTable>, true},
    {TSFNTGsubTable::Signature, CreateTable<TSFNTGsubTable>, true},
    {TSFNTGposTable::Signature, CreateTable<TSFNTGposTable>, true},
};

// Works from the highest byte down, so the characters keep their places: 'CFF ' becomes 'cff '.
// The uint8_t cast keeps the argument within the range tolower accepts.
uint32_t LowerTag(uint32_t aTag) {
    uint32_t r = 0;
    for (int i = 3; i >= 0; --i)
        r = (r << 8) | uint8_t(std::tolower(uint8_t(aTag >> (8 * i))));
    return r;
}

// An exact match is looked for through the whole registry before letter case is ignored, so it
// wins over an entry that differs in case. The tag 'stat' is found in the second pass and leads to
// TSFNTStatTable, whose own signature remains 'STAT'.
const TTableClass* FindEntry(uint32_t aTag) {
    for (const TTableClass& c : kTableClasses)
        if (c.Tag == aTag) return &c;
    const uint32_t lower = LowerTag(aTag);
    for (const TTableClass& c : kTableClasses)
        if (LowerTag(c.Tag) == lower) return &c;
    return nullptr;
}

} // namespace

TSFNTTables::TCreate TSFNTTables::FindClass(uint32_t aTag) {
    const TTableClass* entry = FindEntry(aTag);
    return entry ? entry->Create : nullptr;
}

bool TSFNTTables::ReadsContent(uint32_t aTag) {
    const TTableClass* entry = FindEntry(aTag);
    return entry && entry->ReadsContent;
}

// Null for an unregistered tag; otherwise the caller owns the new table, which keeps aIntegrity as
// a plain pointer.
std::unique_ptr<TSFNTTable> TSFNTTables::CreateInstance(uint32_t aTag, TFontIntegrity* aIntegrity) {
    TCreate create = FindClass(aTag);
    return create ? create(aIntegrity) : nullptr;
}

} // namespace service
