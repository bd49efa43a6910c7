// Counts the statement steps a connection makes while it lives: the work a catalogue step does,
// in proportion to the rows it touches, whatever the time it takes.
#pragma once

#include "service/db/sqlite3.h"

#include <sqlite3.h>

#include <cstdint>

namespace service {

class TDBWorkCounter {
public:
    explicit TDBWorkCounter(TSQLite3Connection& aConnection) : fHandle(aConnection.Handle()) {
        if (fHandle) sqlite3_progress_handler(fHandle, kStride, &Count, this);
    }
    ~TDBWorkCounter() {
        if (fHandle) sqlite3_progress_handler(fHandle, 0, nullptr, nullptr);
    }
    TDBWorkCounter(const TDBWorkCounter&) = delete;
    TDBWorkCounter& operator=(const TDBWorkCounter&) = delete;
    uint64_t Steps() const { return fSteps * kStride; }

private:
    static constexpr int kStride = 8;
    static int Count(void* aSelf) {
        ++static_cast<TDBWorkCounter*>(aSelf)->fSteps;
        return 0;
    }
    sqlite3* fHandle;
    uint64_t fSteps = 0;
};

} // namespace service
