#include "fontengine/model/tables/tableotbase.h"

#include "foundation/substream.h"

namespace fontengine {

void TTableOTBase::LoadFromStream(TStream& aStream) {
    aStream.SetPosition(0);
    fData.SetPosition(fData.Size());
    fData.CopyFrom(aStream, aStream.Size());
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
