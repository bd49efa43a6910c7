/*
 * Reads and writes coverage tables as a plain list of glyph ids in which the position of an id is
 * its coverage index. Both readers append to the list in table order and check the stream's length
 * before taking the body as one block. Saving keeps the list's order, so callers must have it in
 * the order they want stored.
 */
#include "fontengine/layout/model/coverage.h"

#include "fontengine/base/streamhelpers.h"

namespace fontengine {

namespace {

[[noreturn]] void RaiseReader(const std::string& aMessage) {
    throw EOTLFTableReaderException(aMessage);
}

// The count field has 16 bits: 65535 entries pass and 65536 raise, before anything is written.
void CheckCount(size_t aCount) {
    if (aCount > 0xFFFF) RaiseFontExceptionFmt("Coverage table count out of bounds (%d)", {int64_t(aCount)});
}

void BuildFormat1(const TGlyphIdList& aList, TBigEndianWriter& aImage) {
    aImage.UInt16(1);
    aImage.UInt16(uint32_t(aList.size()));
    for (GlyphID id : aList)
        aImage.UInt16(id);
}

} // namespace

// An id already present keeps its place, and so its coverage index.
void TOpenTypeCoverageTable::AddUnique(GlyphID aGlyphIndex) {
    if (IndexOf(aGlyphIndex) < 0) push_back(aGlyphIndex);
}

void TOpenTypeCoverageTable::LoadFromStream(foundation::TStream& aStream) {
    clear();
    switch (ReadUInt16BE(aStream)) {
    case 1:
        LoadFromStreamFormat1(aStream, false);
        break;
    case 2:
        LoadFormat2(aStream);
        break;
    default:
        RaiseReader("Unsupported Coverage table format");
    }
}

// Appends without clearing, and expects the stream to stand at the count. With
// aStartWithSecondGlyph a stored count of 3 reads two ids; a count of 0 stays 0 rather than
// becoming -1.
void TOpenTypeCoverageTable::LoadFromStreamFormat1(foundation::TStream& aStream, bool aStartWithSecondGlyph) {
    int64_t count = ReadUInt16BE(aStream);
    if (aStartWithSecondGlyph && count > 0) --count;
    if (count == 0) return;
    if (!HasBytes(aStream, count, 2)) RaiseReader("Coverage table exceeds its table data");
    TBigEndianBlock block(aStream, count * 2);
    reserve(size() + size_t(count));
    for (int64_t i = 0; i < count; ++i)
        push_back(block.UInt16(size_t(i) * 2));
}

void TOpenTypeCoverageTable::LoadFormat2(foundation::TStream& aStream) {
    const int64_t count = ReadUInt16BE(aStream);
    if (!HasBytes(aStream, count, 6)) RaiseReader("Coverage table exceeds its table data");
    TBigEndianBlock block(aStream, count * 6);
    int64_t total = 0;
    for (int64_t i = 0; i < count; ++i) {
        // The third field of each record, the start coverage index, is not read: indices follow
        // from the order in which the ranges are appended.
        const int32_t start = block.UInt16(size_t(i) * 6), end = block.UInt16(size_t(i) * 6 + 2);
        if (end < start) continue;
        total += end - start + 1;
        // Crafted ranges could otherwise expand a few bytes into billions of ids.
        if (total > cMaxCoverageGlyphs) RaiseReader("Coverage table lists too many glyphs");
        // The counter is wider than 16 bits so that a range ending at 65535 terminates.
        for (int32_t id = start; id <= end; ++id)
            push_back(GlyphID(id));
    }
}

void TOpenTypeCoverageTable::SaveToStream(foundation::TStream& aStream) const {
    CheckCount(size());
    TBigEndianWriter format1(4 + 2 * size());
    BuildFormat1(*this, format1);
    rangelist::TCoverageRangeList ranges;
    ranges.Assign(*this);
    TBigEndianWriter format2(4 + 6 * size_t(ranges.Count()));
    format2.UInt16(2);
    format2.UInt16(uint32_t(ranges.Count()));
    for (int i = 0; i < ranges.Count(); ++i) {
        format2.UInt16(uint32_t(ranges[i].StartGlyph));
        format2.UInt16(uint32_t(ranges[i].EndGlyph));
        format2.UInt16(uint32_t(ranges[i].Data));
    }
    // Both headers take 4 bytes, so only the bodies are compared. Four scattered glyphs need 8
    // bytes against 24 and go out as format 1; four consecutive ones need 8 against 6 and go out
    // as format 2.
    if (2 * size() < 6 * size_t(ranges.Count()))
        format1.WriteTo(aStream);
    else
        format2.WriteTo(aStream);
}

void TOpenTypeCoverageTable::SaveToStreamFormat1(foundation::TStream& aStream) const {
    CheckCount(size());
    TBigEndianWriter format1(4 + 2 * size());
    BuildFormat1(*this, format1);
    format1.WriteTo(aStream);
}

} // namespace fontengine
