/*
 * Checks the conversions between Unix seconds, day-count date-times and calendar fields, the
 * rounding of the current time, the local time-zone offset and the text pictures. The clock is a
 * process-wide source that a test replaces for one scope, and the TZ variable is process-wide as
 * well, so both are put back before the test ends.
 */
#include "foundation/time.h"
#include "foundation/unix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace foundation;

namespace {
constexpr int64_t kTicks1970 = 116444736000000000LL;

// Pins the clock for one scope. The destructor goes back to the default source, not to an earlier
// one, so two of these must not be nested.
struct FixedClock {
    explicit FixedClock(int64_t aTicks) {
        SetSystemTimeSource([aTicks] { return aTicks; });
    }
    ~FixedClock() { SetSystemTimeSource(nullptr); }
};
} // namespace

TEST(UnixTime, ConvertsBetweenSecondsAndDateTimes) {
    EXPECT_EQ(UnixTimeToDateTime(0), 25569.0);
    EXPECT_EQ(UnixTimeToDateTime(86400 + 43200), 25570.5);
    EXPECT_EQ(DateTimeToUnixTime(25570), 86400);
    EXPECT_EQ(DateTimeToUnixTime(25569.0), 0);
    EXPECT_EQ(DateTimeToUnixTime(25569.0 - 1.0), -86400);
    const int64_t stamp = 1700000000;
    EXPECT_EQ(DateTimeToUnixTime(UnixTimeToDateTime(stamp)), stamp);

    TSystemTime t = UnixTimeToSystemTime(951782400 + 3723); // 2000-02-29 01:02:03, a Tuesday
    EXPECT_EQ(t.Year, 2000);
    EXPECT_EQ(t.Month, 2);
    EXPECT_EQ(t.Day, 29);
    EXPECT_EQ(t.DayOfWeek, 2);
    EXPECT_EQ(t.Hour, 1);
    EXPECT_EQ(t.Minute, 2);
    EXPECT_EQ(t.Second, 3);
    EXPECT_EQ(UnixTimeToSystemTime(-1).Year, 1969);
    EXPECT_NEAR(SystemTimeToDateTime(t), UnixTimeToDateTime(951782400 + 3723), 1e-9);
}

TEST(UnixTime, NowRoundsHalvesToEven) {
    {
        // The ties at 10.5 and 11.5 together tell the rule apart: rounding halves up would give 11
        // here, and truncation would give 11 for the second.
        FixedClock clock(kTicks1970 + 10 * 10000000LL + 5000000); // 10.5 s
        EXPECT_EQ(UnixTimeNow(), 10);
    }
    {
        FixedClock clock(kTicks1970 + 11 * 10000000LL + 5000000); // 11.5 s
        EXPECT_EQ(UnixTimeNow(), 12);
    }
    {
        FixedClock clock(kTicks1970 + 11 * 10000000LL + 4999999);
        EXPECT_EQ(UnixTimeNow(), 11);
    }
    const int64_t real = UnixTimeNow();
    EXPECT_LE(std::llabs(real - int64_t(std::time(nullptr))), 1);
}

TEST(UnixTime, LocalConversionsFollowTheTimeZone) {
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC-2", 1); // two hours east of UTC all year
    tzset();
    EXPECT_DOUBLE_EQ(GetLocalTimeOffset(), 2.0 / 24.0);
    EXPECT_DOUBLE_EQ(UnixTimeToLocalDateTime(0), 25569.0 + 2.0 / 24.0);
    {
        FixedClock clock(kTicks1970);
        EXPECT_DOUBLE_EQ(Now(), 25569.0 + 2.0 / 24.0);
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DateTimeText, FormatsPictures) {
    const TDateTime t = UnixTimeToDateTime(1700000000) + 0.25 / 86400.0; // 2023-11-14 22:13:20.250
    EXPECT_EQ(FormatDateTime("dd-mm-yy hh:mm:ss", t), "14-11-23 22:13:20");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", t), "2023-11-14 22:13:20");
    EXPECT_EQ(FormatDateTime("yyyymmdd hhnnss zzz", t), "20231114 221320 250");
    EXPECT_EQ(FormatDateTime("dd-mm-yy", 0), "30-12-99");
    // Day 0 is 1899-12-30. For -1.25 the whole part counts days back and the fraction counts
    // forward within that day, so .25 is 06:00 on the 29th.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", -1.25), "1899-12-29");
    EXPECT_EQ(FormatDateTime("hh:nn", -1.25), "06:00");
}
