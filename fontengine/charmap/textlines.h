// The text-line form of the engine's data files: a byte-order mark selects the encoding,
// otherwise the bytes are in the system ANSI code page; fields are cut by ExtractField.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

// The bytes of a data file; a file that cannot be opened raises EFOpenError when aRaise is set,
// else gives no bytes.
std::string ReadDataFile(const std::string& aFileName, bool aRaise);

// The lines of a data file as UTF-8 text, without their line ends.
std::vector<std::string> TextLines(std::string_view aBytes);

// Returns the text before the first aSeparator and leaves the text after it in aLine; without a
// separator returns the whole line and leaves it empty. Nothing is trimmed.
std::string ExtractField(std::string& aLine, std::string_view aSeparator);

// A hexadecimal number (no prefix, no blanks); aDefault when the text is not one.
int64_t HexValue(std::string_view aText, int64_t aDefault);
// A decimal number; aDefault when the text is not one.
int64_t DecimalValue(std::string_view aText, int64_t aDefault);

} // namespace fontengine
