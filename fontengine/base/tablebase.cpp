/*
 * Copies and compares sfnt tables through their serialised bytes, so a table class only has to
 * supply its writer and reader. A read that finds too few bytes marks the table unreadable and
 * leaves a warning instead of throwing. The raw table keeps its bytes in one memory stream, which
 * its loading and copying methods rewind when they succeed.
 */
#include "fontengine/base/tablebase.h"

#include "fontengine/base/warningcollector.h"

#include <algorithm>

namespace fontengine {

void TFontTable::Assign(const TFontTable& aSource) {
    TMemoryStream bytes;
    aSource.SaveToStream(bytes);
    // Writing left the position at the end, while readers expect the table's start. The tag is not
    // part of the bytes, so this table keeps its own.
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
    // Read straight into storage of the table's size, not through a buffer into a growing stream:
    // the same bytes, and on a read that fails, the same whole parts before it.
    fStream.Clear();
    aStream.SetPosition(0);
    const int64_t size = aStream.Size();
    fStream.SetSize(size);
    int64_t done = 0;
    try {
        while (done < size) {
            // Parts hold at most 65536 bytes: 150000 bytes arrive as 65536, 65536 and 18928. If
            // the third read throws, 131072 bytes are kept.
            const int64_t part = std::min<int64_t>(size - done, 0x10000);
            aStream.ReadBuffer(fStream.Memory() + done, part);
            done += part;
        }
    } catch (...) {
        fStream.SetSize(done);
        fStream.SetPosition(done);
        throw;
    }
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
