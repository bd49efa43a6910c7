// A wrapper that refuses any access past the end of the stream it guards.
#pragma once

#include "foundation/stream.h"

namespace foundation {

FOUNDATION_EXCEPTION(EStreamGuardException, Exception);

class TStreamGuard : public TStream {
public:
    explicit TStreamGuard(TStream& aStream) : fStream(aStream) {}
    FOUNDATION_CLASS(TStreamGuard, EStreamGuardException);

    // A read may end exactly at the end of the guarded stream.
    int64_t Read(void* aBuffer, int64_t aCount) override;
    // A write may replace bytes inside the guarded stream but never reach its end.
    int64_t Write(const void* aBuffer, int64_t aCount) override;
    int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;

private:
    TStream& fStream;
};

} // namespace foundation
