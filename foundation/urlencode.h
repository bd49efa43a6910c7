// Percent-encoding of text for URLs.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// Percent-encodes the UTF-8 bytes of the text: every byte outside printable ASCII, the percent sign,
// the blank and " \ ` ! # $ & ' ( ) * + , / : ; < = > ? @ [ ] ^ { | } ~ become "%XX".
std::string URLEncode(std::string_view aText);

} // namespace foundation
