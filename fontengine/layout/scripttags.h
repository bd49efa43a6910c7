// The layout model's table of OpenType script tags by Unicode script name.
#pragma once

#include <cstdint>
#include <string_view>

namespace fontengine {

// The OpenType script tag of a Unicode script name (underscores read as spaces, compared
// without regard to case); 0 for an unknown name.
uint32_t UnicodeScriptNameToTag(std::string_view aScriptName);

} // namespace fontengine
