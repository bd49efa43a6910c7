// The system's single-byte code page, fixed to Windows-1252, for the symbol-font, Macintosh and
// post-table conversions that the engine makes through "the ANSI code page".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fontengine {

// The code point of one byte (the five unassigned bytes decode to the C1 control of that value).
char32_t AnsiByteToUnicode(uint8_t aByte);
// The byte of a code point, or -1 when the code page lacks it.
int32_t UnicodeToAnsiByte(char32_t aCode);
// Code-page bytes to UTF-8 text, and back; characters the code page lacks become "?".
std::string AnsiToUtf8(std::string_view aBytes);
std::string Utf8ToAnsi(std::string_view aText);

} // namespace fontengine
