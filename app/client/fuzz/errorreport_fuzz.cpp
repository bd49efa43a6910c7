// Error reports as the uploader finds them in the shared errors folder, where any program may
// leave a file.
#include "app/client/exceptionuploader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    size_t lines = 0;
    const std::string text =
        app::TExceptionUploaderInstance::ReportText(std::string(reinterpret_cast<const char*>(aData), aSize), lines);
    app::TExceptionUploaderInstance::Utf16Length(text);
    return 0;
}
