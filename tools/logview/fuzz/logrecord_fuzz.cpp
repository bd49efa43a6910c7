// Drives the log record reader with arbitrary bytes, as a viewer or a client receives them.
#include "foundation/pipestypes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    foundation::TNamedPipeObject message;
    if (foundation::DecodeLogRecord(aData, aSize, message)) {
        // What was read must encode back within the record area.
        std::string again = foundation::EncodeLogRecord(message);
        if (again.size() > foundation::kLogRecordArea) __builtin_trap();
    }
    return 0;
}
