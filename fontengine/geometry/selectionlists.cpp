/*
 * Writes the selection lists to streams, reads them back, and copies one list to another by the
 * same route. Assign saves the source to a memory stream and loads the target from it, so whatever
 * the stream form carries, mode included, is what a copy carries. Loading clears the list first
 * and then appends without the duplicate check, so OnChange fires for the items dropped and again
 * for the items read.
 */
#include "fontengine/geometry/selectionlists.h"

#include "fontengine/base/streamhelpers.h"

namespace fontengine {

namespace {

// A stored count beyond the bytes left cannot be genuine: read no more items than fit.
int32_t ReadCount(foundation::TStream& aStream, int64_t aItemSize) {
    // With 8-byte items, a stored count of 100 and 20 bytes left, 20 / 8 gives 2 items. A zero or
    // negative count gives an empty list.
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return 0;
    return int32_t(std::min<int64_t>(count, Remaining(aStream) / aItemSize));
}

template <class TList> void CopyThroughStream(TList& aTarget, const TList& aSource) {
    // Copying a list onto itself would only clear and refill it, calling OnChange for nothing.
    if (&aTarget == &aSource) return;
    foundation::TMemoryStream stream;
    aSource.SaveToStream(stream);
    // Writing leaves the position at the end, where loading would find no bytes.
    stream.SetPosition(0);
    aTarget.LoadFromStream(stream);
}

} // namespace

void TGlyphSelection::Assign(const TGlyphSelection& aSource) {
    CopyThroughStream(*this, aSource);
}

void TGlyphSelection::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& item : fItems)
        WriteInteger(aStream, item.GlyphIndex);
}

void TGlyphSelection::LoadFromStream(foundation::TStream& aStream) {
    Clear();
    const int32_t count = ReadCount(aStream, 4);
    for (int32_t i = 0; i < count; ++i)
        Append({ReadInteger(aStream)});
}

void TContourSelection::FromPoints(const TPointSelection& aPoints) {
    Clear();
    // AddSelection skips a contour already listed: points in contours 2, 0, 2 give 2, 0.
    for (const auto& item : aPoints.Items())
        AddSelection(item.ContourIndex);
}

void TContourSelection::Assign(const TContourSelection& aSource) {
    CopyThroughStream(*this, aSource);
}

void TContourSelection::SaveToStream(foundation::TStream& aStream) const {
    WriteByte(aStream, uint8_t(fContourSelectionMode));
    WriteInteger(aStream, Count());
    for (const auto& item : fItems)
        WriteInteger(aStream, item.ContourIndex);
}

void TContourSelection::LoadFromStream(foundation::TStream& aStream) {
    Clear();
    const uint8_t mode = ReadByte(aStream);
    // Any byte other than 1 reads as csmResize.
    fContourSelectionMode =
        mode == 1 ? TContourSelectionMode::csmRotateAndSkew : TContourSelectionMode::csmResize;
    const int32_t count = ReadCount(aStream, 4);
    for (int32_t i = 0; i < count; ++i)
        Append({ReadInteger(aStream)});
}

void TPointSelection::PointInserted(int aContourIndex, int aPointIndex) {
    // With points 2 and 5 selected, an insertion at 3 leaves 2 and turns 5 into 6.
    for (auto& item : fItems)
        if (item.ContourIndex == aContourIndex && item.PointIndex >= aPointIndex) ++item.PointIndex;
    // The index is keyed by item value, so its keys are stale once items change in place; Exists
    // would miss the moved points.
    Reindex();
}

void TPointSelection::Assign(const TPointSelection& aSource) {
    CopyThroughStream(*this, aSource);
}

void TPointSelection::SaveToStream(foundation::TStream& aStream) const {
    WriteByte(aStream, uint8_t(fPointSelectionMode));
    WriteInteger(aStream, Count());
    for (const auto& item : fItems) {
        WriteInteger(aStream, item.ContourIndex);
        WriteInteger(aStream, item.PointIndex);
    }
}

void TPointSelection::LoadFromStream(foundation::TStream& aStream) {
    Clear();
    const uint8_t mode = ReadByte(aStream);
    // A byte above 2 has no enumerator and falls back to psmMove.
    fPointSelectionMode = mode <= 2 ? TPointSelectionMode(mode) : TPointSelectionMode::psmMove;
    const int32_t count = ReadCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t contour = ReadInteger(aStream);
        Append({contour, ReadInteger(aStream)});
    }
}

bool TAnchorSelection::EqualAnchorSelection(TAnchorSelection& aOther) {
    if (Count() != aOther.Count()) return false;
    // Vectors compare position by position, so both need the same order first. Lists of different
    // length return before this and stay unsorted.
    SortByIndex();
    aOther.SortByIndex();
    return fItems == aOther.fItems;
}

void TAnchorSelection::Assign(const TAnchorSelection& aSource) {
    CopyThroughStream(*this, aSource);
}

void TAnchorSelection::SaveToStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& item : fItems) {
        WriteInteger(aStream, item.AnchorClassIndex);
        WriteBoolean(aStream, item.Mark);
        WriteInteger(aStream, item.ComponentIndex);
    }
}

void TAnchorSelection::LoadFromStream(foundation::TStream& aStream) {
    Clear();
    // Nine bytes per item: two 4-byte integers and the one-byte Mark between them.
    const int32_t count = ReadCount(aStream, 9);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t classIndex = ReadInteger(aStream);
        const bool mark = ReadBoolean(aStream);
        Append({classIndex, mark, ReadInteger(aStream)});
    }
}

} // namespace fontengine
