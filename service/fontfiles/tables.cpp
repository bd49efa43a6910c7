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

bool TSFNTTable::LoadFromStream(TByteReader& aStream, TFontFormatLoadFlags) {
    fSize = uint32_t(aStream.Size());
    return true;
}

void TSFNTTable::CalculateChecksum(const TByteReader& aWindow) {
    const uint8_t* p = aWindow.Memory();
    const size_t n = aWindow.Size();
    // Two big-endian words per 8-byte load, summed in 64 bits: the low 32 bits are the
    // wrapping 32-bit sum.
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        v = __builtin_bswap64(v);
        wide += (v >> 32) + (v & 0xFFFFFFFFu);
    }
    uint32_t sum = uint32_t(wide);
    for (; i < n; i += 4) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4; ++j)
            w = (w << 8) | (i + j < n ? p[i + j] : 0);
        sum += w;
    }
    fChecksum = sum;
}

TSFNTTable* TSFNTTableList::GetTable(uint32_t aSignature) const {
    for (TSFNTTable* t : *this)
        if (t->GetSignature() == aSignature) return t;
    return nullptr;
}

TSFNTTable* TSFNTTableList::GetTableByOffset(uint32_t aOffset) const {
    for (TSFNTTable* t : *this)
        if (t->Offset() == aOffset) return t;
    return nullptr;
}

namespace {

template <class T> std::unique_ptr<TSFNTTable> CreateTable(TFontIntegrity* aIntegrity) {
    return std::make_unique<T>(aIntegrity);
}

struct TTableClass {
    uint32_t Tag;
    TSFNTTables::TCreate Create;
};

// Every table class the reader knows, by tag; the one place to add a table.
const TTableClass kTableClasses[] = {
    {TSFNTHeadTable::Signature, CreateTable<TSFNTHeadTable>},
    {TSFNTMaxpTable::Signature, CreateTable<TSFNTMaxpTable>},
    {TSFNTOS2Table::Signature, CreateTable<TSFNTOS2Table>},
    {TSFNTPostTable::Signature, CreateTable<TSFNTPostTable>},
    {TSFNTLocaTable::Signature, CreateTable<TSFNTLocaTable>},
    {TSFNTGlyfTable::Signature, CreateTable<TSFNTGlyfTable>},
    {TSFNTCFFTable::Signature, CreateTable<TSFNTCFFTable>},
    {TSFNTCFF2Table::Signature, CreateTable<TSFNTCFF2Table>},
    {TSFNTDSIGTable::Signature, CreateTable<TSFNTDSIGTable>},
    {TSFNTKernTable::Signature, CreateTable<TSFNTKernTable>},
    {TSFNTCmapTable::Signature, CreateTable<TSFNTCmapTable>},
    {TSFNTNameTable::Signature, CreateTable<TSFNTNameTable>},
    {TSFNTFvarTable::Signature, CreateTable<TSFNTFvarTable>},
    {TSFNTStatTable::Signature, CreateTable<TSFNTStatTable>},
    {TSFNTGsubTable::Signature, CreateTable<TSFNTGsubTable>},
    {TSFNTGposTable::Signature, CreateTable<TSFNTGposTable>},
};

uint32_t LowerTag(uint32_t aTag) {
    uint32_t r = 0;
    for (int i = 3; i >= 0; --i)
        r = (r << 8) | uint8_t(std::tolower(uint8_t(aTag >> (8 * i))));
    return r;
}

} // namespace

TSFNTTables::TCreate TSFNTTables::FindClass(uint32_t aTag) {
    for (const TTableClass& c : kTableClasses)
        if (c.Tag == aTag) return c.Create;
    const uint32_t lower = LowerTag(aTag);
    for (const TTableClass& c : kTableClasses)
        if (LowerTag(c.Tag) == lower) return c.Create;
    return nullptr;
}

std::unique_ptr<TSFNTTable> TSFNTTables::CreateInstance(uint32_t aTag, TFontIntegrity* aIntegrity) {
    TCreate create = FindClass(aTag);
    return create ? create(aIntegrity) : nullptr;
}

} // namespace service
