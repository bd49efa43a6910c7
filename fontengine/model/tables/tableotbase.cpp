#include "fontengine/model/tables/tableotbase.h"

#include "foundation/substream.h"

#include <algorithm>

namespace fontengine {

void TTableOTBase::LoadFromStream(TStream& aStream) {
    // Read straight into the grown storage, not through a buffer: the same bytes, and on a read
    // that fails, the same whole parts before it, as the buffered copy left them.
    aStream.SetPosition(0);
    const int64_t size = aStream.Size();
    const int64_t old = fData.Size();
    fData.SetSize(old + size);
    int64_t done = 0;
    try {
        while (done < size) {
            const int64_t part = std::min<int64_t>(size - done, 0x10000);
            aStream.ReadBuffer(fData.Memory() + old + done, part);
            done += part;
        }
    } catch (...) {
        fData.SetSize(old + done);
        fData.SetPosition(old + done);
        throw;
    }
    fData.SetPosition(0);
}

void TTableOTBase::SaveToStream(TStream& aStream) const {
    int64_t size = MemorySize(fData);
    if (size > 0) aStream.WriteBuffer(fData.Memory(), size);
}

void TTableOTBase::CopyFrom(TStream& aStream, int64_t aLength) {
    if (aLength < 0 || aLength > Remaining(aStream) || aStream.Position() > INT32_MAX || aLength > INT32_MAX)
        RaiseFontException("Substream offset is out of range");
    foundation::TSubStream window(aStream, int32_t(aStream.Position()), int32_t(aLength));
    LoadFromStream(window);
}

} // namespace fontengine
