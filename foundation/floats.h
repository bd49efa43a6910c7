// Floating-point text with "." as the decimal point whatever the user's locale, as stored in
// settings, version texts and the catalogue.
#pragma once

#include "foundation/exceptions.h"

#include <string>
#include <string_view>

namespace foundation {

// The value of the text, or aDefault when the text is no number.
double StrToFloatDefDot(std::string_view aText, double aDefault);
// The value of the text; raises EConvertError on bad text.
double StrToFloatDot(std::string_view aText);
// The shortest general text of the value with 15 significant digits ("1.5", "1E20", "1E-5").
std::string FloatToStrDot(double aValue);

} // namespace foundation
