/*
 * Loads a font collection: the header yields a list of offsets, and at each of them a member font
 * with its own table directory is read. Tables are owned by the collection and found again by file
 * offset, so members can share them through plain pointers and must not outlive it. The header has
 * to be read and its offsets checked before the first member. An integrity error in a member ends
 * the whole load.
 */
#include "service/fontfiles/ttcollection.h"

#include <unordered_map>
#include <unordered_set>

namespace service {

// Members are created by TTTCReader, which passes the collection as their parent. This class
// therefore recognises no stream, and its factory returns nullptr.
const TFontFormatClass& TTrueTypeCollectionFont::Class() {
    static const TFontFormatClass cls{
        "TTrueTypeCollectionFont", "", [](const foundation::TByteReader&) { return false; },
        TSFNTFont::IsKnownSfntExtension, []() -> std::unique_ptr<TFontFormat> { return nullptr; }};
    return cls;
}

const TFontFormatClass& TTrueTypeCollection::Class() {
    static const TFontFormatClass cls{
        "TTrueTypeCollection", ".ttc", TTTCReader::CanLoadFromStream,
        [](const std::string& e) { return e == ".ttc" || e == ".otc"; },
        []() -> std::unique_ptr<TFontFormat> { return std::make_unique<TTrueTypeCollection>(); }};
    return cls;
}

void TTrueTypeCollection::Clear() {
    // Members point to tables that the collection owns, so they go before the base class clears
    // its state.
    fFonts.clear();
    TSFNTFont::Clear();
}

void TTrueTypeCollection::DoLoadFromStream(foundation::TByteReader& aStream, int, TFontFormatLoadFlags) {
    TTTCReader reader(this);
    reader.LoadFromStream(aStream);
}

bool TTTCReader::CanLoadFromStream(const foundation::TByteReader& aStream) {
    if (aStream.Size() < 50) return false;
    const uint8_t* p = aStream.Memory();
    return p[0] == 't' && p[1] == 't' && p[2] == 'c' && p[3] == 'f';
}

void TTTCReader::LoadFromStream(foundation::TByteReader& aStream) {
    fStream = &aStream;
    if (aStream.Size() == 0) fFont->Integrity().Error("Filesize is 0 bytes", {}, recZeroByteFile);
    ReadHeader();
    // One budget, derived from the file size, serves all members, so many offsets to overlapping
    // directories can't multiply the work.
    fRecordBudget = RecordBudget(aStream.Size());
    for (int32_t i = 0; i < fNumFonts; ++i) {
        auto member = std::make_unique<TTrueTypeCollectionFont>(fFont);
        member->SetLoadFlags(fFont->LoadFlags());
        aStream.Seek(fOffsetTable[size_t(i)]);
        TTTCFontReader reader(member.get(), &fRecordBudget);
        try {
            reader.LoadFromStream(aStream);
        } catch (const EFontIntegrityException&) {
            // The member goes, but its findings stay in the collection's log for the catalogue.
            TIntegrityErrorCode code = member->Integrity().ErrorCode();
            member->Integrity().CopyTo(fFont->Integrity());
            // Set after the copy, so the collection ends up with the code the member failed with.
            fFont->Integrity().SetErrorCode(code);
            throw;
        }
        fFont->AddFont(std::move(member));
    }
}

void TTTCReader::ReadHeader() {
    TFontIntegrity& log = fFont->Integrity();
    foundation::TByteReader& s = *fStream;
    // Error must not return here, as the tag bytes are read right after it. The 12 bytes cover the
    // tag (4), both version numbers (2 + 2) and the font count (4), which is why the reads below
    // go unchecked.
    if (!s.CanRead(12)) log.Error("Failed to read TTC header: Stream too short");
    const uint8_t* p = s.Current();
    // Put together with the lowest byte first, so the letters ttcf (74 74 63 66) give 0x66637474.
    uint32_t tagLE = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    if (tagLE != 0x66637474)
        log.Error("TTC magic bytes are invalid %x expected but %x found", {0x66637474u, tagLE});
    uint16_t majorVersion = 0, minorVersion = 0;
    uint32_t numFonts = 0;
    s.Skip(4);
    s.ReadU16(majorVersion);
    s.ReadU16(minorVersion);
    s.ReadU32(numFonts);
    if (numFonts == 0) log.Error("Collection does not contain any fonts!");
    if (numFonts > 23) log.Warning("Collection contains suspiciously high amount of fonts \"%d", {numFonts});
    // The limit is tested before the count is cast to a signed type and used to size the offset
    // table.
    if (numFonts > kMaxFonts) log.Error("Collection contains insanely high amount of fonts \"%d\"", {numFonts});
    fNumFonts = int32_t(numFonts);
    // A count the file has no room for would read every member again at offset 0.
    if (!s.CanRead(size_t(numFonts) * 4)) log.Error("Failed to read TTC header: Stream too short");
    fOffsetTable.assign(numFonts, 0);
    for (uint32_t& o : fOffsetTable)
        s.ReadU32(o);
    CheckOffsets();
    if (majorVersion == 2) {
        // Version 2 adds three 4-byte signature fields behind the offsets. They are not used, but
        // they must be there.
        if (!s.Skip(12)) log.Error("Failed to read TTC header: Stream too short");
    } else if (majorVersion != 1) {
        log.Warning("Unknown TTC header version %d!", {majorVersion});
    }
}

void TTTCReader::CheckOffsets() {
    TFontIntegrity& log = fFont->Integrity();
    for (size_t i = 0; i < fOffsetTable.size(); ++i)
        if (fOffsetTable[i] >= fStream->Size())
            log.Error("OffsetTable offset (%d) for font index %d is out of range", {fOffsetTable[i], i + 1});
    // Each member that repeats an offset is named once, with the first member at that offset;
    // naming every pair would grow with the square of the member count.
    std::unordered_map<uint32_t, size_t> first;
    for (size_t j = 0; j < fOffsetTable.size(); ++j) {
        // emplace keeps the index already stored: three members at offset 16 give the pairs 0 and
        // 1, then 0 and 2, but not 1 and 2.
        auto [it, inserted] = first.emplace(fOffsetTable[j], j);
        if (!inserted)
            log.Warning("Duplicate OffsetTable offset (%d) found for font index %d and %d",
                        {fOffsetTable[j], it->second, j});
    }
}

void TTTCFontReader::ReadTableRecords() {
    // Here fOffsetTable is the member's own table header. The test precedes the subtraction so
    // that the budget can't fall below zero: with 20 records left, a member with 12 passes and a
    // second one with 12 fails against the remaining 8.
    if (fOffsetTable.numTables > *fRecordBudget)
        fMember->Integrity().Error("Collection table directories exceed the file");
    *fRecordBudget -= fOffsetTable.numTables;
    TSFNTFontReader::ReadTableRecords();
}

void TTTCFontReader::LoadTables() {
    TTrueTypeCollection* collection = fMember->ParentFont();
    TFontIntegrity& log = fMember->Integrity();
    std::unordered_set<uint32_t> listed;
    // Walking backwards makes the last record of a tag win; earlier ones with the same tag are
    // dropped as duplicates.
    for (auto it = fTableRecordList.rbegin(); it != fTableRecordList.rend(); ++it) {
        const TTableRecord& r = *it;
        if (r.tag == MakeSfntTag("CFF ") || r.tag == MakeSfntTag("CFF2")) fMember->SetContainsCFFBasedOutlines(true);
        // A table already loaded at this offset is reused if its tag matches. With another tag the
        // record goes on after a warning and gets a table of its own.
        if (TSFNTTable* shared = collection->OwnedTableAtOffset(r.offset)) {
            if (shared->GetSignature() == r.tag) {
                if (listed.insert(r.tag).second) fMember->Tables().push_back(shared);
                continue;
            }
            log.Warning("Tables of different types referenced at same offset (%d)", {r.offset});
        }
        if (!TSFNTTables::IsRegistered(r.tag)) continue;
        if (listed.count(r.tag)) {
            log.Warning("Duplicate table found (%s)", {SfntTagToString(r.tag)});
            continue;
        }
        std::unique_ptr<TSFNTTable> table = LoadTable(r, log);
        listed.insert(r.tag);
        // The table may report another signature than its record, so both are marked as taken.
        listed.insert(table->GetSignature());
        // The pointer is taken before the move, which leaves table empty.
        fMember->Tables().push_back(table.get());
        collection->AddTable(std::move(table));
    }
}

} // namespace service
