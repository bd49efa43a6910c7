// The signer check reads downloaded files: no file may crash it or make it read outside its bytes.
#include "platform/signing.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string image(reinterpret_cast<const char*>(aData), aSize);
    platform::SignerNameOfImage(image, CORVANE_FUZZ_TRUST);
    return 0;
}
