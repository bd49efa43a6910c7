// The hand-off record another process sends to the primary instance.
#include "app/client/multiinstance.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    app::TMultiInstanceHandler::DecodeArguments(std::string(reinterpret_cast<const char*>(aData), aSize));
    return 0;
}
