// The system layer reads text files of the kernel and the distribution: none of them may crash it.
#include "platform/process.h"
#include "platform/system.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const std::string text(reinterpret_cast<const char*>(aData), aSize);
    platform::ParseOSRelease(text);
    const auto mounts = platform::ParseMounts(text);
    platform::DriveTypeFromMounts(mounts, "/some/path", nullptr);
    platform::DriveTypeFromMounts(mounts, "//host/share/x", nullptr);
    platform::TMemoryStatus status;
    platform::ParseMemoryStatus(text, text, uint64_t(1) << 47, status);
    platform::TProcessEntry entry;
    platform::ParseProcessEntry(1, text, text, entry);
    platform::LanguageIdFromLocale(text);
    return 0;
}
