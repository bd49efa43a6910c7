// Feeds arbitrary bytes to the reader of the user-data exchange file.
#include "service/library/userdataexchange.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The target under a name of its own, so that a test program holding other targets can replay it.
inline int UserdataExchangeFuzz(const uint8_t* aData, size_t aSize) {
    service::TFontDataExchanger exchanger;
    try {
        exchanger.LoadFromStream(std::string_view(reinterpret_cast<const char*>(aData), aSize));
        exchanger.SaveToStream();
    } catch (const foundation::Exception&) {
    }
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return UserdataExchangeFuzz(aData, aSize);
}
#endif
