/*
 * Checks how the text, file name and bytes of an error report are made from fixed input. Sample()
 * fills one report content with known facts around a fixed UTC instant. BuildReportLines turns it
 * into lines that are compared with literals, first as a whole and then with optional facts taken
 * away. The other tests follow the saving half in steps: ReportFileName makes the name,
 * ReportFileBytes encodes the lines, and SaveReportFile writes bytes under a name that is still
 * free.
 */
#include "foundation/errorreport.h"

#include "reporttestutil.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace foundation;
using namespace std::chrono;

namespace {

class ErrorReportText : public ::testing::Test {
protected:
    // The expected texts hold UTC times, so the zone is pinned to make them match on any machine.
    // tzset makes the C library pick up the changed variable. The setting stays in the process
    // environment after the test.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // 2026-03-04 05:06:07.089 UTC plus aMs.
    static TClockTime At(int64_t aMs = 0) { return TClockTime(milliseconds(1772600767089 + aMs)); }

    // Many values sit on formatting edges: 1 and 1023 stay in bytes, 90061999 ms is cut to 90061
    // seconds, and 12 bytes over 5 MB still print as 5MB. Tests that need another shape change the
    // returned copy.
    static TReportContent Sample() {
        TReportContent r;
        r.Computer.TotalMemory = 17179869184ull; // 16 GB
        r.Computer.FreeMemory = 1536;            // 1.5 KB is printed rounded
        r.Computer.TotalDisk = 1;
        r.Computer.FreeDisk = 1023;
        r.Computer.UpTimeMs = 90061999;
        r.Computer.Manufacturer = "Debian";
        r.Computer.OSMajorName = "GNU/Linux 12";
        r.Computer.Bits = 64;
        r.Computer.Build = "6.1.0";
        r.Computer.Update = "#1 SMP";
        r.Computer.SystemLanguage = {1033, "English (United States)"};
        r.Computer.UserLanguage = {1031, "German (Germany)"};
        r.Computer.Printer = "PDF";
        r.Computer.Monitors = {{0, true, 96}, {1, false, 144}};
        r.Application.ProductName = "Corvane";
        r.Application.FileVersion = "1.0.0.7";
        r.Application.Hash = "0123456789abcdef0123456789abcdef";
        r.Application.Path = "/opt/corvane/corvane";
        r.Application.ModulePath = "/opt/corvane/corvane";
        r.Application.Params = {"/silent", "/install"};
        r.Application.State = "Running";
        r.Application.AllocatedBytes = 5 * 1048576 + 12;
        r.BuildDate = At(-86400000);
        r.StartDate = At(-61000);
        r.Now = At();
        r.Address = 0x401000;
        r.Source = 1;
        r.HasThread = true;
        r.ThreadName = "TLogClient";
        r.ThreadId = 0x2a;
        r.ErrorCount = 3;
        r.Message = "first line\r\nsecond line";
        // The heading and its line break take 24 characters, so with 70 more the stack has 94 and
        // passes the limit of 64 above which it is listed.
        r.CallStack = "GetCallStackMadExcept:\r\n" + std::string(70, 'x');
        r.ThreadLines = {"thread one", "thread two"};
        r.Breadcrumbs.emplace_back("Initialize", "done", At(-5000));
        r.Breadcrumbs.emplace_back("State", "Starting", At(-4000));
        // Changing the value keeps the creation time and raises the counter, so this entry prints
        // once, as Started with 05:06:03 - [2] - 05:06:04.
        r.Breadcrumbs.back().SetValue("Started", At(-3000));
        r.DBLocks.emplace_back("DBMain::indexer", true, 0x2a, At(-2000));
        r.DBLocks.emplace_back("DBView::viewer", false, 0x2b, At(-1500));
        r.DBLocks.back().MarkForDeletion(At(-500));
        return r;
    }
};

} // namespace

TEST_F(ErrorReportText, HasEverySectionInOrder) {
    // The whole list is compared, so an added, missing or moved line fails the test. Locks come
    // out in the reverse of the order in which Sample() adds them: DBView::viewer, begun 1.5 s
    // before the report, precedes DBMain::indexer, begun 2 s before it.
    std::vector<std::string> expected = {
        "- Computer and Operating System -",
        "Total Memory : 16 GB",
        "Free Memory  : 2 KB",
        "Total Disk C : 1 byte",
        "Free Disk C  : 1023 bytes",
        "Up Time      : 90061 seconds",
        "Type         : Debian GNU/Linux 12 (64 bit)",
        "Build        : 6.1.0",
        "Update       : #1 SMP",
        "Language Sys : 1033 - English (United States)",
        "Language User: 1031 - German (Germany)",
        "Printer      : PDF",
        "Monitors     : 2",
        "Monitor 0 [Primary]",
        "- PixelsPerInch 96",
        "Monitor 1",
        "- PixelsPerInch 144",
        "",
        "- Application -",
        "Name         : Corvane (64-bit)",
        "Version      : 1.0.0.7",
        "Hash         : 0123456789abcdef0123456789abcdef",
        "Path         : /opt/corvane/corvane",
        "Module Path  : /opt/corvane/corvane",
        "ParamCount   : 2",
        "Param 1      : /silent",
        "Build date   : 2026-03-03 05:06:07",
        "State        : Running",
        "Start Date   : 2026-03-04 05:05:06",
        "Up Time      : 61 seconds",
        "Memory       : 5MB",
        "",
        "- Error -",
        "Date         : 2026-03-04 05:06:07",
        "Address      : 0000000000401000",
        "Source       : 1",
        "Thread       : TLogClient 0000002A",
        "Error Count  : 3",
        "",
        "- Message -",
        "first line\r\nsecond line",
        "",
        "Additional Call Stack Information:",
        "GetCallStackMadExcept:\r\n" + std::string(70, 'x'),
        "",
        "- Threads -",
        "thread one",
        "thread two",
        "",
        "- Info -",
        "Initialize: done (2026-03-04 05:06:02)",
        "State: Started (2026-03-04 05:06:03 - [2] - 2026-03-04 05:06:04)",
        "",
        "- DBLock Items -",
        "0000002B : DBView::viewer (2026-03-04 05:06:05:589) R -  [Marked For Deletion] since 2026-03-04 "
        "05:06:06:589",
        "0000002A : DBMain::indexer (2026-03-04 05:06:05:089) W -  [Active]",
    };
    EXPECT_EQ(BuildReportLines(Sample()), expected);
}

TEST_F(ErrorReportText, OptionalLinesFollowTheFacts) {
    TReportContent r = Sample();
    r.Computer.UserLanguage = r.Computer.SystemLanguage;
    r.Application.Params.clear();
    r.Application.ProductName.clear();
    r.Application.FileVersion.clear();
    r.Application.Debugger = true;
    r.Application.FocusLines = [] {
        return std::vector<std::string>{"Form         : TMainForm (MainForm)", "Monitor      : 0"};
    };
    r.HasThread = false;
    r.CallStack = "GetCallStackMadExcept:\r\n*Failed*"; // 64 characters or fewer: not listed
    r.DBLocks.clear();
    std::vector<std::string> lines = BuildReportLines(r);
    using reporttest::HasLine;
    EXPECT_TRUE(HasLine(lines, "Language     : 1033 - English (United States)"));
    EXPECT_FALSE(HasLine(lines, "Language Sys : 1033 - English (United States)"));
    // rfind with position 0 can match only at the start of the line, so a result of 0 means that
    // the line begins with that text.
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind("ParamCount", 0), 0u);
        EXPECT_NE(line.rfind("Param 1", 0), 0u);
        EXPECT_NE(line.rfind("Thread       :", 0), 0u);
        EXPECT_NE(line, "- DBLock Items -");
        EXPECT_NE(line, "Additional Call Stack Information:");
    }
    EXPECT_TRUE(HasLine(lines, "Name         : - (64-bit)"));
    EXPECT_TRUE(HasLine(lines, "Version      : -"));
    EXPECT_TRUE(HasLine(lines, "Form         : TMainForm (MainForm)"));
    EXPECT_TRUE(HasLine(lines, "Debugger     : True"));
    // With no locks left, the last breadcrumb must be the final line: neither a heading nor a
    // blank separator may trail behind it.
    EXPECT_EQ(lines.back(), "State: Started (2026-03-04 05:06:03 - [2] - 2026-03-04 05:06:04)");

    // A failing focus read ends only its own step.
    r.Application.FocusLines = []() -> std::vector<std::string> { throw std::runtime_error("gone"); };
    lines = BuildReportLines(r);
    EXPECT_TRUE(HasLine(lines, "Debugger     : True"));
}

TEST_F(ErrorReportText, FileNamesAreMadeValidAndCarryTheTime) {
    struct Case {
        const char* Product;
        const char* Name;
    };
    // Forbidden characters are dropped, not replaced, so "Font: Manager/Pro" becomes "Font
    // ManagerPro". The third name has nothing left once its symbols and spaces are gone, and falls
    // back to "file" just like the empty one.
    for (const Case& c :
         {Case{"Corvane", "Corvane 20260304 050607 089.dat"},
          Case{"Font: Manager/Pro", "Font ManagerPro 20260304 050607 089.dat"},
          Case{"  \"*?<>|\\  ", "file 20260304 050607 089.dat"}, Case{"", "file 20260304 050607 089.dat"}}) {
        EXPECT_EQ(ReportFileName(c.Product, At()), c.Name) << c.Product;
    }
}

TEST_F(ErrorReportText, FileIsUtf16WithByteOrderMarkAndCrLf) {
    std::string bytes = ReportFileBytes({"Größe", "", "x"});
    // The length is passed explicitly because the literal holds zero bytes, at which a plain C
    // string would end. It is 2 bytes of mark plus 12 UTF-16 units of 2 bytes: five letters, the
    // x, and three line ends of two units each. The empty line and the last line get a line end
    // too.
    EXPECT_EQ(bytes, std::string("\xFF\xFE"
                                 "G\0r\0\xF6\0\xDF\0e\0\r\0\n\0\r\0\n\0x\0\r\0\n\0",
                                 26));
}

TEST_F(ErrorReportText, TwoReportsInOneMillisecondGetDifferentNames) {
    reporttest::TTempRoot root;
    int calls = 0;
    // The same millisecond twice, then the clock moves on.
    TClockSource clock = [&] { return At(calls++ < 2 ? 0 : 1); };
    // Clock readings 0 and 1 give 089 and later ones 090. The second save must not reuse the name
    // taken by the first, so it ends up at 090 and the first file keeps its content.
    std::string first = SaveReportFile(root.ErrorsFolder(), "P", "a", clock);
    std::string second = SaveReportFile(root.ErrorsFolder(), "P", "b", clock);
    EXPECT_EQ(first, root.ErrorsFolder() + "P 20260304 050607 089.dat");
    EXPECT_EQ(second, root.ErrorsFolder() + "P 20260304 050607 090.dat");
    EXPECT_EQ(reporttest::ReadBytes(first), "a");
    // A clock that never moves gives up instead of hanging.
    EXPECT_EQ(SaveReportFile(root.ErrorsFolder(), "P", "c", [&] { return At(); }), "");
}
