/*
 * Shortens text by its UTF-16 length and puts counts and durations into English words.
 * SecondsToDurationText picks the largest unit that is not zero and words it, with the next
 * smaller one, through the same helpers callers use for single counts.
 */
#include "app/ui/texthelpers.h"

#include "foundation/strings.h"

namespace app {

std::string TruncateWithEllipsis(const std::string& aText, int aMaxLength) {
    std::u16string units = foundation::Utf8ToUtf16(aText);
    if (int64_t(units.size()) <= aMaxLength) return aText;
    // With a limit of 9, "Hello world" keeps "Hello ", loses the blank and becomes "Hello...". The
    // max stops a limit below 3 from turning into a huge size.
    units.resize(size_t(std::max(aMaxLength - 3, 0)));
    while (!units.empty() && units.back() == u' ')
        units.pop_back();
    return foundation::Utf16ToUtf8(units) + "...";
}

namespace {

std::string CountText(int64_t aCount, const char* aOne, const char* aMany) {
    return aCount == 1 ? std::string("1 ") + aOne : std::to_string(aCount) + " " + aMany;
}

} // namespace

std::string DaysText(int64_t aCount) {
    return CountText(aCount, "day", "days");
}
std::string HoursText(int64_t aCount) {
    return CountText(aCount, "hour", "hours");
}
std::string MinutesText(int64_t aCount) {
    return CountText(aCount, "minute", "minutes");
}
std::string SecondsText(int64_t aCount) {
    return CountText(aCount, "second", "seconds");
}

std::string SecondsToDurationText(int64_t aSeconds) {
    if (aSeconds <= 0) return {};
    // 90061 seconds give 1, 1, 1 and 1, worded as "1 day and 1 hour"; smaller units are dropped,
    // not rounded.
    int64_t days = aSeconds / 86400, hours = (aSeconds / 3600) % 24, minutes = (aSeconds / 60) % 60,
            rest = aSeconds % 60;
    if (days > 0) return DaysText(days) + " and " + HoursText(hours);
    if (hours > 0) return HoursText(hours) + " and " + MinutesText(minutes);
    if (minutes > 0) return MinutesText(minutes) + " and " + SecondsText(rest);
    return SecondsText(rest);
}

} // namespace app
