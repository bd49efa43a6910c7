/*
 * Loads an sfnt font by reading its offset table, then its table records, then the tables
 * themselves, and hands each finished table to the font, which owns it. The three steps share the
 * stream and the parsed records through the reader's members and must run in that order, since
 * each one relies on what the one before it stored. Tables are checked against the checksums in
 * their records, and a mismatch is logged as a warning. TrueType and OpenType use the same path
 * and differ in the leading tag they accept and in the wording of that warning.
 */
#include "service/fontfiles/sfntfont.h"

#include <algorithm>
#include <unordered_set>

namespace service {

TSFNTFont::~TSFNTFont() = default;

void TSFNTFont::Clear() {
    // The plain pointers in the list go before their owners, so the list never holds pointers to
    // freed tables.
    fTables.clear();
    fOwnedTables.clear();
    fFirstByOffset.clear();
    TFontFormat::Clear();
}

void TSFNTFont::AddTable(std::unique_ptr<TSFNTTable> aTable) {
    fTables.push_back(aTable.get());
    // emplace leaves an existing entry alone, so when two tables share an offset the first one
    // added stays the one found. Both plain pointers are taken before the move below empties
    // aTable, which must not be null.
    fFirstByOffset.emplace(aTable->Offset(), aTable.get());
    fOwnedTables.push_back(std::move(aTable));
}

TSFNTTable* TSFNTFont::OwnedTableAtOffset(uint32_t aOffset) const {
    auto it = fFirstByOffset.find(aOffset);
    return it == fFirstByOffset.end() ? nullptr : it->second;
}

bool TSFNTFont::IsKnownSfntExtension(const std::string& aFileExt) {
    // The comparison is exact and case-sensitive: ".TTF" is not recognised, nor is "ttf" without
    // the dot.
    return aFileExt == ".ttf" || aFileExt == ".otf";
}

void TSFNTFontReader::LoadFromStream(foundation::TByteReader& aStream) {
    fStream = &aStream;
    if (aStream.Size() == 0) fFont->Integrity().Error("Filesize is 0 bytes", {}, recZeroByteFile);
    ReadOffsetTable();
    ReadTableRecords();
    LoadTables();
}

void TSFNTFontReader::ReadOffsetTable() {
    TFontIntegrity& log = fFont->Integrity();
    foundation::TByteReader& s = *fStream;
    // One 32-bit and four 16-bit fields make 12 bytes.
    if (!s.CanRead(12)) log.Error("Failed to read offset table: Stream too short");
    s.ReadU32(fOffsetTable.sfnt_version);
    s.ReadU16(fOffsetTable.numTables);
    s.ReadU16(fOffsetTable.searchRange);
    s.ReadU16(fOffsetTable.entrySelector);
    s.ReadU16(fOffsetTable.rangeShift);
    CheckOffsetTable();
    // Counts from 8 to 30 pass without a remark; outside that range the font is only warned about
    // and loading goes on.
    if (fOffsetTable.numTables < 8)
        log.Warning("offset table numTables suspiciously low (found %d)", {fOffsetTable.numTables});
    else if (fOffsetTable.numTables > 30)
        log.Warning("offset table numTables suspiciously high (found %d)", {fOffsetTable.numTables});
}

void TSFNTFontReader::CheckOffsetTable() {
    TFontIntegrity& log = fFont->Integrity();
    // These fields follow from the table count and the 16-byte record size. For 10 tables the
    // largest power of two is 8, so searchRange is 128, entrySelector is 3 and rangeShift is 160 -
    // 128 = 32. The reader walks the records one by one and does not use the stored values, so a
    // mismatch is just a warning.
    TBinarySearchFields f = CalcBinarySearchFields(fOffsetTable.numTables, 16);
    if (f.SearchRange != fOffsetTable.searchRange)
        log.Warning("offset table searchRange not correct (found %d but should be %d)",
                    {fOffsetTable.searchRange, f.SearchRange});
    if (f.EntrySelector != fOffsetTable.entrySelector)
        log.Warning("offset table entrySelector not correct (found %d but should be %d)",
                    {fOffsetTable.entrySelector, f.EntrySelector});
    if (f.RangeShift != fOffsetTable.rangeShift)
        log.Warning("offset table rangeShift not correct (found %d but should be %d)",
                    {fOffsetTable.rangeShift, f.RangeShift});
}

void TSFNTFontReader::ReadTableRecords() {
    TFontIntegrity& log = fFont->Integrity();
    foundation::TByteReader& s = *fStream;
    const uint64_t fileSize = s.Size();
    // The count is bounded by the bytes present: each record needs 16 of them.
    fTableRecordList.reserve(std::min<size_t>(fOffsetTable.numTables, s.Remaining() / 16));
    for (unsigned i = 0; i < fOffsetTable.numTables; ++i) {
        TTableRecord r;
        if (!s.CanRead(16)) log.Error("Failed to read table records: Stream too short");
        s.ReadU32(r.tag);
        s.ReadU32(r.checkSum);
        s.ReadU32(r.offset);
        s.ReadU32(r.length);
        // Offsets are measured from the start of the stream, not from the font's position in it.
        // An offset equal to the file size passes here, but then the next test admits only a
        // length of 0.
        if (r.offset > fileSize)
            log.Error("Table offset (%d) is out of range. Table tag: %s", {r.offset, SfntTagToString(r.tag)});
        // The sum is made in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and slip
        // past the test.
        if (uint64_t(r.offset) + r.length > fileSize)
            log.Error("Table length is out of range: " + SfntTagToString(r.tag));
        fTableRecordList.push_back(r);
    }
}

void TSFNTFontReader::LoadTables() {
    TFontIntegrity& log = fFont->Integrity();
    std::unordered_set<uint32_t> loaded;
    // Tables the font already lists count as loaded, so a record with the same signature is
    // skipped as a duplicate.
    for (TSFNTTable* t : fFont->Tables())
        loaded.insert(t->GetSignature());
    // The records are walked from last to first, so of two with the same tag the later one is
    // loaded, and the font lists its tables in reverse record order.
    for (auto it = fTableRecordList.rbegin(); it != fTableRecordList.rend(); ++it) {
        const TTableRecord& r = *it;
        if (!IsValidTag(r.tag)) log.Warning("Invalid table tag. Table tag: %s", {SfntTagToString(r.tag)});
        if (loaded.count(r.tag)) {
            log.Warning("Duplicate table found (%s)", {SfntTagToString(r.tag)});
            continue;
        }
        std::unique_ptr<TSFNTTable> table = LoadTable(r, log);
        // Kept because the move into AddTable empties the unique_ptr, while the checksum test
        // still needs the table.
        TSFNTTable* t = table.get();
        // Both the object's own signature and the record's tag are noted, so a later record
        // matching either one is a duplicate.
        loaded.insert(t->GetSignature());
        loaded.insert(r.tag);
        fFont->AddTable(std::move(table));
        if (r.checkSum != t->Checksum()) DoTableChecksumFailed(*t, r.checkSum);
    }
}

std::unique_ptr<TSFNTTable> TSFNTFontReader::LoadTable(const TTableRecord& aRecord,
                                                       TFontIntegrity& aIntegrity) {
    std::unique_ptr<TSFNTTable> table = TSFNTTables::CreateInstance(aRecord.tag, &aIntegrity);
    // A tag without a class of its own still gets an object, so the table is listed and its
    // checksum compared like the others.
    if (!table) table = std::make_unique<TSFNTUnknownTable>(aRecord.tag, &aIntegrity);
    // An empty table is returned before loading, so it is listed without its offset or checksum
    // being set here.
    if (aRecord.length == 0) {
        aIntegrity.Warning("Table 0x%.5x has a size of 0 bytes", {aRecord.tag});
        return table;
    }
    // The record was checked against the file, so the window is whole.
    foundation::TByteReader window = fStream->Window(aRecord.offset, aRecord.length);
    table->LoadFromStream(window, fFont->LoadFlags());
    table->SetOffset(aRecord.offset);
    // The sum covers whole 32-bit words, so the length is rounded up to a multiple of 4: 5 becomes
    // 8 and 8 stays 8. Working in 64 bits keeps a length near the 32-bit limit from wrapping to 0.
    uint64_t padded = (uint64_t(aRecord.length) + 3) & ~uint64_t(3);
    if (const uint32_t* known = KnownChecksum(aRecord.tag, aRecord.offset, padded))
        table->SetChecksum(*known);
    else
        table->CalculateChecksum(fStream->Window(aRecord.offset, size_t(padded)));
    return table;
}

const uint32_t* TSFNTFontReader::KnownChecksum(uint32_t aTag, uint32_t aOffset, uint64_t aLength) const {
    // Only a table read for its size and checksum may have been left out of an image.
    if (!fKnownChecksums || TSFNTTables::ReadsContent(aTag)) return nullptr;
    // The key pairs the offset with the padded length, not the length in the record. The result
    // points into the map, so it holds only while that entry exists.
    auto it = fKnownChecksums->find({aOffset, aLength});
    return it == fKnownChecksums->end() ? nullptr : &it->second;
}

void TSFNTFontReader::DoTableChecksumFailed(TSFNTTable& aTable, uint32_t aExpected) {
    fFont->Integrity().Warning("Table checksum for %s failed. 0x%.8x expected but 0x%.8x found",
                               {SfntTagToString(aTable.GetSignature()), aExpected, aTable.Checksum()});
}

namespace {
bool HasSfntTag(const foundation::TByteReader& aStream, uint32_t aTag, uint32_t aOtherTag = 0) {
    // Streams under 50 bytes are turned down before any tag is read.
    if (aStream.Size() < 50) return false;
    // A second reader over the same memory starts at the first byte and leaves the caller's
    // position unchanged.
    foundation::TByteReader r(aStream.Memory(), aStream.Size());
    uint32_t v = 0;
    r.ReadU32(v);
    // 0 means there is no second tag; without that test, a file starting with four zero bytes
    // would match.
    return v == aTag || (aOtherTag && v == aOtherTag);
}
} // namespace

bool TTrueTypeFontReader::CanLoadFromStream(const foundation::TByteReader& aStream) {
    return HasSfntTag(aStream, 0x00010000);
}

bool TOpenTypeFontReader::CanLoadFromStream(const foundation::TByteReader& aStream) {
    return HasSfntTag(aStream, MakeSfntTag("OTTO"), MakeSfntTag("TOOT"));
}

void TOpenTypeFontReader::DoTableChecksumFailed(TSFNTTable& aTable, uint32_t aExpected) {
    fFont->Integrity().Warning("TOpenTypeFontReader.DoTableChecksumFailed - Table checksum for %s failed. "
                               "0x%x expected but 0x%x found",
                               {SfntTagToString(aTable.GetSignature()), aExpected, aTable.Checksum()});
}

const TFontFormatClass& TTrueTypeFont::Class() {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    // Both sfnt classes accept .ttf and .otf alike, so it is the leading tag that tells them
    // apart.
    static const TFontFormatClass cls{
        "TTrueTypeFont", ".ttf", TTrueTypeFontReader::CanLoadFromStream, TSFNTFont::IsKnownSfntExtension,
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TTrueTypeFont>(); }};
    return cls;
}

void TTrueTypeFont::DoLoadFromStream(foundation::TByteReader& aStream, int, TFontFormatLoadFlags) {
    // The reader lives only for this call; what remains are the tables it added to the font. The
    // flags parameter is not needed, as LoadTable asks the font for its load flags.
    TTrueTypeFontReader reader(this);
    reader.LoadFromStream(aStream);
}

const TFontFormatClass& TOpenTypeFont::Class() {
    static const TFontFormatClass cls{
        "TOpenTypeFont", ".otf", TOpenTypeFontReader::CanLoadFromStream, TSFNTFont::IsKnownSfntExtension,
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TOpenTypeFont>(); }};
    return cls;
}

void TOpenTypeFont::DoLoadFromStream(foundation::TByteReader& aStream, int, TFontFormatLoadFlags) {
    // This reader runs the same steps as the TrueType one, with its own checksum warning.
    TOpenTypeFontReader reader(this);
    reader.LoadFromStream(aStream);
}

} // namespace service
