#include "service/host/certificate.h"

#include "platform/signing.h"

namespace service {

std::string GetSignerName(const std::string& aPath) {
    std::optional<std::string> name = platform::FileSignerName(aPath);
    if (!name) return std::string();
    return *name + std::string(1, '\0');
}

} // namespace service
