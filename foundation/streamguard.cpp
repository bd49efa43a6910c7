#include "foundation/streamguard.h"

namespace foundation {

int64_t TStreamGuard::Read(void* aBuffer, int64_t aCount) {
    if (fStream.Size() < fStream.Position() + aCount) Raise("Stream index out of bounds");
    return fStream.Read(aBuffer, aCount);
}

int64_t TStreamGuard::Write(const void* aBuffer, int64_t aCount) {
    if (fStream.Position() + aCount >= fStream.Size()) Raise("Stream index out of bounds");
    return fStream.Write(aBuffer, aCount);
}

int64_t TStreamGuard::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    if (aOrigin == soCurrent) {
        if (aOffset != 0 && fStream.Position() + aOffset >= fStream.Size())
            RaiseFmt("Stream index out of bounds \"%u\"", {uint64_t(aOffset)});
    } else if (aOffset > fStream.Size()) {
        Raise("Stream index out of bounds");
    }
    return fStream.Seek(aOffset, aOrigin);
}

} // namespace foundation
