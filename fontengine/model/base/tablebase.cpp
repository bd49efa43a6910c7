/*
 * Copies, compares and loads font tables through their serialized bytes, so a table type takes
 * part by supplying its stream load and save, and a table whose data is too short is flagged and
 * reported as a warning instead of raising.
 */
#include "fontengine/model/base/tablebase.h"

#include "fontengine/model/base/warningcollector.h"

namespace fontengine {

void TFontTable::Assign(const TFontTable& aSource) {
    TMemoryStream bytes;
    aSource.SaveToStream(bytes);
    // Saving leaves the position behind the last byte written; without the rewind the load would
    // start there.
    bytes.SetPosition(0);
    LoadFromStream(bytes);
}

bool TFontTable::Equals(const TFontTable& aOther) const {
    TMemoryStream mine, theirs;
    SaveToStream(mine);
    aOther.SaveToStream(theirs);
    return SameStreamContent(mine, theirs);
}

void TFontTable::CheckTag(const char* aExpected) const {
    if (fTableTag != aExpected)
        RaiseFontExceptionFmt("Creating Fonttable %s with tag %s", {ClassName(), fTableTag});
}

// False does not stop the caller, which has to give up reading itself; 6 bytes left where 8 are
// needed marks the whole table unreadable.
bool TFontTable::CheckLength(TStream& aStream, int64_t aNeeded) {
    int64_t rest = Remaining(aStream);
    if (aNeeded <= rest) return true;
    MarkUnreadable(foundation::Format("%d bytes where %d are needed", {rest, aNeeded}));
    return false;
}

void TFontTable::MarkUnreadable(const std::string& aReason) {
    fUnreadable = true;
    TWarningCollector::AddFmt("Table %s cannot be read: %s", {TagToString(fTableTag), aReason});
}

void TStreamTable::LoadFromStream(TStream& aStream) {
    fStream.Clear();
    fStream.CopyFrom(aStream, 0);
    fStream.SetPosition(0);
}

void TStreamTable::SaveToStream(TStream& aStream) const {
    int64_t size = MemorySize(fStream);
    if (size > 0) aStream.WriteBuffer(fStream.Memory(), size);
}

void TStreamTable::CopyFrom(TStream& aStream, int64_t aCount) {
    fStream.Clear();
    fStream.CopyFrom(aStream, aCount);
    fStream.SetPosition(0);
}

} // namespace fontengine
