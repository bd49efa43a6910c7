#include "registry.h"

namespace selfregistration {

std::vector<std::string>& Registered() {
    static std::vector<std::string> registered;
    return registered;
}

} // namespace selfregistration
