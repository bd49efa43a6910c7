/*
 * Presents a fixed range of a parent stream as a stream of its own, keeping its own position and
 * moving the parent's before each read that reaches it.
 */
#include "foundation/substream.h"

#include <algorithm>

namespace foundation {

TSubStream::TSubStream(TStream& aParentStream, int32_t aOffset, int32_t aSize)
    : fParent(aParentStream), fOffset(aOffset), fSize(aSize) {
    int64_t parentSize = aParentStream.Size();
    // The sum is taken in 64 bits, so a large offset plus size cannot wrap and pass the check.
    if (aOffset < 0 || aSize < 0 || parentSize < aOffset || parentSize < int64_t(aOffset) + aSize)
        throw Exception("Substream offset is out of range");
}

int64_t TSubStream::Read(void* aBuffer, int64_t aCount) {
    int64_t count = std::min<int64_t>(aCount, int64_t(fSize) - fPosition);
    if (count <= 0) return 0;
    fParent.Seek(int64_t(fOffset) + fPosition, soBeginning);
    int64_t done = fParent.Read(aBuffer, count);
    if (done > 0) fPosition += int32_t(done);
    return done;
}

int64_t TSubStream::Write(const void*, int64_t) {
    throw Exception("Substream writing is not supported");
}

int64_t TSubStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
    int64_t target = fPosition;
    switch (aOrigin) {
    case soBeginning:
        target = aOffset;
        break;
    case soCurrent:
        target = int64_t(fPosition) + aOffset;
        break;
    case soEnd:
        // With a size of 100, an offset of 30 gives 70; a negative one is clamped back to 100.
        target = int64_t(fSize) - aOffset;
        break;
    }
    fPosition = int32_t(std::clamp<int64_t>(target, 0, fSize));
    return fPosition;
}

} // namespace foundation
