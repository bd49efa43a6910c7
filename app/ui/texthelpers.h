// Two text functions the windows share: shortening with an ellipsis and durations in words.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// The text itself when it has at most aMaxLength characters (UTF-16 units); otherwise its first
// aMaxLength - 3, trailing blanks removed, followed by "...".
std::string TruncateWithEllipsis(const std::string& aText, int aMaxLength);

std::string DaysText(int64_t aCount);
std::string HoursText(int64_t aCount);
std::string MinutesText(int64_t aCount);
std::string SecondsText(int64_t aCount);
// "1 day and 1 hour", "2 hours and 0 minutes", "59 seconds"; empty for 0 or less.
std::string SecondsToDurationText(int64_t aSeconds);

} // namespace app
