// A read-only window on part of another stream.
#pragma once

#include "foundation/stream.h"

namespace foundation {

class TSubStream : public TStream {
public:
    // Raises when the parent is shorter than aOffset or than aOffset + aSize.
    TSubStream(TStream& aParentStream, int32_t aOffset, int32_t aSize);
    FOUNDATION_CLASS(TSubStream);

    int64_t Read(void* aBuffer, int64_t aCount) override;
    // Raises: the window is read-only.
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    // From the end a positive offset counts back; the result is clamped to the window.
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
    int64_t GetSize() override { return fSize; }

private:
    TStream& fParent;
    int32_t fOffset;
    int32_t fSize;
    int32_t fPosition = 0;
};

} // namespace foundation
