// Texts with font placeholders ("{FONT_NAME}", "{FONT_COPYRIGHT_100}", ...) made final for one
// font: plain for printed pages and catalogue pictures, HTML-escaped for catalogue pages. Keeps no
// state; any thread may call it for a summary no other thread is expanding.
#pragma once

#include "app/fontlist/nodedata.h"
#include "service/payloads/fontsummary.h"

#include <string>

namespace app {

class TLettrixTagManager;

// Quotation mark, ampersand, less-than and greater-than become named entities; every other UTF-16
// code unit outside printable ASCII becomes "&#n;" (two references for a surrogate pair).
std::string HTMLEscape(const std::string& aText);

// An anchor to aAddress with aTitle, or the escaped display text alone when there is no address
// or the address is not a web or mail address (only http, https, ftp and mailto become links).
// An address without a scheme that does not start with ".", "/" or "\" gets "http://".
std::string HTMLLink(const std::string& aDisplayText, const std::string& aAddress, const std::string& aTitle);

// The text with every known placeholder (any letter case) replaced by the font's value, values
// escaped in HTML mode. The first "{FONT_TAGS}" of a summary whose tags are not yet resolved turns
// its tag ids into names through aIdsToStrings (kept in the summary); without it the ids stay.
std::string ExpandFontPlaceholders(const std::string& aText, service::TFontSummary& aSummary, bool aHTML,
                                   const TIdsToStrings& aIdsToStrings = {});
std::string ExpandFontPlaceholders(const std::string& aText, service::TFontSummary& aSummary, bool aHTML,
                                   TLettrixTagManager& aTagManager);

} // namespace app
