// A stream that swallows everything: the sink of a writer's dry run that only needs the offsets
// it computes.
#pragma once

#include "foundation/stream.h"

namespace foundation {

class TDevNullStream : public TStream {
public:
    FOUNDATION_CLASS(TDevNullStream);
    int64_t Read(void*, int64_t) override { return -1; }
    int64_t Write(const void*, int64_t) override { return -1; }
    int64_t Seek(int64_t, TSeekOrigin) override { return -1; }
};

} // namespace foundation
