// A fixture of units that only register themselves, as the service's modules and nodes do.
#pragma once

#include <string>
#include <vector>

namespace selfregistration {

// The units whose registration ran, in the order it ran.
std::vector<std::string>& Registered();

} // namespace selfregistration
