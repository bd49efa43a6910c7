// A job of a thread pool. Its operations run on the worker that took it and get that worker's id,
// with which a pool's per-worker working data is found.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>

namespace foundation {

class TPoolJob : public TObjectEx {
public:
    FOUNDATION_CLASS(TPoolJob);
    // Runs after Execute, also when it raised.
    virtual void AfterExecute(uint32_t) {}
    virtual void BeforeExecute(uint32_t) {}
    virtual void Execute(uint32_t aWorkerId) = 0;
};

} // namespace foundation
