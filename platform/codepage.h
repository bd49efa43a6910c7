// Conversion of byte strings in Windows and Macintosh code pages to UTF-8, through iconv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The system's ANSI code page.
constexpr unsigned kSystemCodePage = 1252;

// The iconv name that stands for a code page (the nearest equivalent for Macintosh pages iconv
// lacks); empty when there is none.
std::string CodePageIconvName(unsigned aCodePage);

// Converts aBytes from aCodePage to UTF-8. Invalid sequences and unknown code pages give no
// result.
std::optional<std::string> CodePageToUtf8(std::string_view aBytes, unsigned aCodePage);

// Converts UTF-8 text to aCodePage. A character the page cannot hold (no default character is
// substituted) or an unknown code page gives no result.
std::optional<std::string> Utf8ToCodePage(std::string_view aText, unsigned aCodePage);

} // namespace platform
