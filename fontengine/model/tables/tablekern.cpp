/*
 * Keeps kerning as one flat list of glyph pairs with a value, filled from a font's kern table or
 * from a short private pair stream. New pairs are appended and mark the list unsorted; sorting
 * waits until duplicates are removed or the table is saved. Because saving is const yet sorts, the
 * list and its flag change behind const methods, and an index obtained earlier may then point to
 * another pair.
 */
#include "fontengine/model/tables/tablekern.h"

#include "fontengine/base/warningcollector.h"

#include <algorithm>

namespace fontengine {

TTableKern::TTableKern(const TTag& aTableTag) : TFontTable(aTableTag) {
    CheckTag("kern");
}

void TTableKern::LoadFromStream(TStream& aStream) {
    Clear();
    const int64_t start = aStream.Position();
    Version = ReadUInt16BE(aStream);
    const int subtables = ReadUInt16BE(aStream);
    int64_t header = start + 4;
    bool loaded = false;
    // Six bytes are the subtable header, so a header cut off by the end of the stream ends the
    // loop.
    for (int i = 0; i < subtables && header + 6 <= aStream.Size(); ++i) {
        // Positions absolutely, because reading the previous subtable left the stream somewhere
        // inside or behind it.
        aStream.SetPosition(header);
        const int version = ReadUInt16BE(aStream);
        const int length = ReadUInt16BE(aStream);
        // The format is the high byte of the coverage word; the flags in the low byte are dropped.
        // Coverage 0x0001 is format 0.
        const int format = ReadUInt16BE(aStream) >> 8;
        if (format == 0 && version == 0) {
            // The first subtable of this kind alone fills the list; later ones are passed over.
            if (!loaded) ReadFormat0(aStream);
            loaded = true;
        } else if (format == 0) {
            TWarningCollector::AddFmt("Unsupported Kern SubtableVersion: FormatType %d SubtableVersion %d.",
                                      {0, version});
        } else if (format == 2) {
            TWarningCollector::AddFmt("Unsupported Kern FormatType %d Version %d.", {2, version});
        } else {
            TWarningCollector::AddFmt("Unknown Kern FormatType %d Version %d.", {format, version});
        }
        // A zero length would stand still: no later subtable can then be found.
        if (length == 0) break;
        header += length;
    }
}

void TTableKern::ReadFormat0(TStream& aStream) {
    int count = ReadUInt16BE(aStream);
    // Braces make the three reads run from left to right, which parentheses would not guarantee.
    const TSearchHeader stored{ReadUInt16BE(aStream), ReadUInt16BE(aStream), ReadUInt16BE(aStream)};
    // Worked out from the count as stored, before it is cut to the data present. For 10 pairs of 6
    // bytes the usual rule gives 48, 3 and 12. A mismatch only produces a warning, as the pairs
    // are read without these fields.
    const TSearchHeader expected = CalcSearchRange(uint32_t(count), 6);
    const char* names[] = {"SearchRange", "EntrySelector", "RangeShift"};
    const int storedValues[] = {stored.searchRange, stored.entrySelector, stored.rangeShift};
    const int expectedValues[] = {expected.searchRange, expected.entrySelector, expected.rangeShift};
    for (int i = 0; i < 3; ++i)
        if (storedValues[i] != expectedValues[i])
            TWarningCollector::Add(foundation::Format(std::string("Integrity: Kern SubtableFormat0 ") +
                                                          names[i] + " not correct (%d should be %d).",
                                                      {storedValues[i], expectedValues[i]}));
    if (!CheckLength(aStream, 6 * int64_t(count))) count = int(Remaining(aStream) / 6);
    const TBigEndianBlock block(aStream, 6 * int64_t(count));
    fKerningPairListNew.reserve(size_t(count));
    for (size_t at = 0; at < 6 * size_t(count); at += 6)
        AddKerningPairNew(block.UInt16(at), block.UInt16(at + 2), block.Int16(at + 4));
    RemoveDuplicates();
}

void TTableKern::SaveToStream(TStream& aStream) const {
    // Format 0 readers search by halving, so pairs must ascend by left and then right glyph.
    // Sorting before the cut also decides which pairs are kept.
    SortPairs();
    int count = Count();
    if (count > cMaxWritableKerningPairs) {
        TWarningCollector::AddFmt("kern table holds %d pairs; only the first %d are written.",
                                  {count, cMaxWritableKerningPairs});
        count = cMaxWritableKerningPairs;
    }
    WriteUInt16BE(aStream, Version);
    WriteUInt16BE(aStream, count > 0 ? 1 : 0);
    // With no pairs the table is just the version and a subtable count of 0.
    if (count == 0) return;
    WriteUInt16BE(aStream, 0);
    // The 14 bytes are the 6-byte subtable header and the 8 bytes of count and search fields. The
    // length field has 16 bits and so has room for 10920 pairs at most (65534 bytes), a bound to
    // respect when changing the cap.
    WriteUInt16BE(aStream, uint32_t(6 * count + 14));
    // Coverage 1: format 0 in the high byte, horizontal kerning in the lowest bit.
    WriteUInt16BE(aStream, 1);
    const TSearchHeader search = CalcSearchRange(uint32_t(count), 6);
    for (uint32_t v : {uint32_t(count), uint32_t(search.searchRange), uint32_t(search.entrySelector),
                       uint32_t(search.rangeShift)})
        WriteUInt16BE(aStream, v);
    for (int i = 0; i < count; ++i) {
        const TKerningPairEx& pair = fKerningPairListNew[size_t(i)];
        WriteUInt16BE(aStream, pair.Left);
        WriteUInt16BE(aStream, pair.Right);
        WriteInt16BE(aStream, pair.Value);
    }
}

void TTableKern::AddKerningPairNew(uint32_t aGlyphLeft, uint32_t aGlyphRight, int32_t aKernValue) {
    // A full list drops further pairs without a message.
    if (Count() >= cMaxKerningPairs) return;
    fKerningPairListNew.push_back({uint16_t(aGlyphLeft), uint16_t(aGlyphRight), int16_t(aKernValue)});
    fPairsAreSorted = false;
}

const TKerningPairEx& TTableKern::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    return fKerningPairListNew[size_t(aIndex)];
}

void TTableKern::Remove(int aIndex) {
    Get(aIndex);
    // Erasing keeps the remaining order, so the sorted flag stays valid.
    fKerningPairListNew.erase(fKerningPairListNew.begin() + aIndex);
}

// Scans from the front and so works on an unsorted list too; among equal pairs it finds the first,
// and -1 means none.
int TTableKern::KerningPairIndex(uint16_t aLeft, uint16_t aRight) const {
    for (int i = 0; i < Count(); ++i)
        if (fKerningPairListNew[size_t(i)].Left == aLeft && fKerningPairListNew[size_t(i)].Right == aRight)
            return i;
    return -1;
}

void TTableKern::SortPairs() const {
    if (fPairsAreSorted) return;
    // Stability keeps equal pairs in the order they were added, which RemoveDuplicates relies on.
    std::stable_sort(fKerningPairListNew.begin(), fKerningPairListNew.end(),
                     [](auto& a, auto& b) { return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right; });
    fPairsAreSorted = true;
}

void TTableKern::RemoveDuplicates() {
    // Besides saving work, this keeps size() - 1 below from wrapping on an empty list.
    if (Count() < 2) return;
    SortPairs();
    // Runs from the back so that an erase does not shift entries still to be compared. The pair
    // added first survives: of (5, 9, -20) and then (5, 9, -30), -20 stays.
    for (size_t i = fKerningPairListNew.size() - 1; i >= 1; --i) {
        const TKerningPairEx& pair = fKerningPairListNew[i];
        const TKerningPairEx& before = fKerningPairListNew[i - 1];
        if (pair.Left == before.Left && pair.Right == before.Right) {
            TWarningCollector::AddFmt("kern table has same kerning pair twice (%d, %d) (or more).",
                                      {int(pair.Left), int(pair.Right)});
            fKerningPairListNew.erase(fKerningPairListNew.begin() + std::ptrdiff_t(i));
        }
    }
}

// Writes a count and then 6 bytes per pair, the form LoadKerningPairsFromStream reads. Pairs go
// out from last to first, and one selected glyph of the two is enough.
void TTableKern::SaveKerningPairsToStream(TStream& aStream, const TSelectedGlyphList& aSelectedGlyphs) const {
    const int64_t countAt = aStream.Position();
    WriteUInt16BE(aStream, 0);
    auto selected = [&](int aGlyph) { return aSelectedGlyphs.GetSelected(aGlyph); };
    uint32_t written = 0;
    for (auto pair = fKerningPairListNew.rbegin(); pair != fKerningPairListNew.rend(); ++pair) {
        if (!selected(pair->Left) && !selected(pair->Right)) continue;
        WriteUInt16BE(aStream, pair->Left);
        WriteUInt16BE(aStream, pair->Right);
        WriteInt16BE(aStream, pair->Value);
        ++written;
    }
    const int64_t end = aStream.Position();
    // The count is known only now, so it replaces the 0 written as a placeholder; the position
    // then returns to the end for whatever follows.
    aStream.SetPosition(countAt);
    WriteUInt16BE(aStream, written);
    aStream.SetPosition(end);
}

// Appends to the pairs already held, without clearing them or removing duplicates.
void TTableKern::LoadKerningPairsFromStream(TStream& aStream) {
    int count = ReadUInt16BE(aStream);
    if (!HasBytes(aStream, count, 6)) count = int(Remaining(aStream) / 6);
    for (int i = 0; i < count; ++i) {
        // Left and right are read in statements of their own, since the order in which call
        // arguments are evaluated is not fixed.
        uint16_t left = ReadUInt16BE(aStream);
        uint16_t right = ReadUInt16BE(aStream);
        AddKerningPairNew(left, right, ReadInt16BE(aStream));
    }
}

} // namespace fontengine
