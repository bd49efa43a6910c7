/*
 * Keeps a table as uninterpreted bytes in a memory stream, saved either bare or behind a length,
 * which lets a reader find the end inside a larger stream.
 */
#include "fontengine/model/tables/tablestream.h"

namespace fontengine {

void TTableStream::LoadFromStream(TStream& aStream) {
    fStream.Clear();
    fStream.CopyFrom(aStream, 0);
    fStream.SetPosition(0);
}

void TTableStream::SaveToStream(TStream& aStream) const {
    int64_t size = MemorySize(fStream);
    if (size > 0) aStream.WriteBuffer(fStream.Memory(), size);
}

void TTableStream::SaveToStreamEx(TStream& aStream) const {
    WriteInteger(aStream, int32_t(MemorySize(fStream)));
    SaveToStream(aStream);
}

void TTableStream::LoadFromStreamEx(TStream& aStream) {
    fStream.Clear();
    int32_t count = ReadInteger(aStream);
    // The old content is already cleared, so a zero or negative count leaves an empty table.
    if (count <= 0) return;
    // A count beyond the stream is a read error; nothing is allocated for it.
    if (!HasBytes(aStream, count)) throw foundation::EReadError("Stream read error");
    fStream.CopyFrom(aStream, count);
    // Rewinds, so the next reader of Stream() starts at the first byte.
    fStream.SetPosition(0);
}

} // namespace fontengine
