// The 391 standard strings of CFF, addressed by string identifiers below 391.
#pragma once

#include <array>
#include <cstddef>

namespace fontengine {

constexpr size_t kCFFStandardStringCount = 391;
extern const std::array<const char*, kCFFStandardStringCount> kCFFStandardStrings;

} // namespace fontengine
