/*
 * Gathers the facts of an error report, lays them out as text and saves that text as a new file.
 * SetReportSources stores replacement functions in gSources, and ReportSources returns a copy
 * whose gaps are filled with the BuiltIn functions. The finished TReportContent passes through
 * BuildReportLines, ReportFileBytes and SaveReportFile in that order. gSources is shared by all
 * threads and is touched only under gSourcesLock; the formatting functions keep no state.
 */
#include "foundation/errorreport.h"

#include "foundation/bytes.h"
#include "foundation/module.h"
#include "foundation/os.h"
#include "foundation/strings.h"
#include "foundation/threadlist.h"
#include "platform/crash.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/system.h"

namespace foundation {

namespace {

struct TLocalParts {
    std::tm Tm{};
    int Milliseconds = 0;
};

// Rounds the seconds down, also before 1970, so that the milliseconds stay in 0 to 999: for ms =
// -1, secs is (-1 - 999) / 1000 = -1 and the rest is -1 + 1000 = 999.
TLocalParts LocalParts(TClockTime aTime) {
    using namespace std::chrono;
    TLocalParts parts;
    auto ms = duration_cast<milliseconds>(aTime.time_since_epoch()).count();
    auto secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    parts.Milliseconds = int(ms - int64_t(secs) * 1000);
    localtime_r(&secs, &parts.Tm);
    return parts;
}

// Fills up with zeros but never cuts: 7 at width 2 gives 07, 12345 at width 4 stays 12345.
std::string Pad(long aValue, int aWidth) {
    std::string text = std::to_string(aValue);
    return text.size() < size_t(aWidth) ? std::string(size_t(aWidth) - text.size(), '0') + text : text;
}

std::string Hex(uint64_t aValue, int aDigits) {
    return Format("%.*x", {aDigits, (unsigned long long)aValue});
}

std::string SizeText(uint64_t aValue) {
    return FormatByteSize(aValue);
}

std::string LanguageText(const TLanguageFacts& aLanguage) {
    return std::to_string(aLanguage.Id) + " - " + aLanguage.EnglishName;
}

std::string OrDash(const std::string& aText) {
    return aText.empty() ? "-" : aText;
}

void AddComputer(std::vector<std::string>& aLines, const TComputerFacts& c) {
    aLines.push_back("- Computer and Operating System -");
    aLines.push_back("Total Memory : " + SizeText(c.TotalMemory));
    aLines.push_back("Free Memory  : " + SizeText(c.FreeMemory));
    aLines.push_back("Total Disk C : " + SizeText(c.TotalDisk));
    aLines.push_back("Free Disk C  : " + SizeText(c.FreeDisk));
    aLines.push_back("Up Time      : " + std::to_string(c.UpTimeMs / 1000) + " seconds");
    aLines.push_back("Type         : " + c.Manufacturer + " " + c.OSMajorName + " (" +
                     std::to_string(c.Bits) + " bit)");
    aLines.push_back("Build        : " + c.Build);
    aLines.push_back("Update       : " + c.Update);
    if (c.SystemLanguage.Id == c.UserLanguage.Id) {
        aLines.push_back("Language     : " + LanguageText(c.SystemLanguage));
    } else {
        aLines.push_back("Language Sys : " + LanguageText(c.SystemLanguage));
        aLines.push_back("Language User: " + LanguageText(c.UserLanguage));
    }
    aLines.push_back("Printer      : " + c.Printer);
    aLines.push_back("Monitors     : " + std::to_string(c.Monitors.size()));
    for (const TMonitorFacts& m : c.Monitors) {
        aLines.push_back("Monitor " + std::to_string(m.Number) + (m.Primary ? " [Primary]" : ""));
        aLines.push_back("- PixelsPerInch " + std::to_string(m.PixelsPerInch));
    }
    aLines.push_back("");
}

void AddApplication(std::vector<std::string>& aLines, const TReportContent& r) {
    const TApplicationFacts& a = r.Application;
    aLines.push_back("- Application -");
    aLines.push_back("Name         : " + OrDash(a.ProductName) + " (" + (a.Is64Bit ? "64-bit" : "32-bit") +
                     ")");
    aLines.push_back("Version      : " + OrDash(a.FileVersion));
    aLines.push_back("Hash         : " + a.Hash);
    aLines.push_back("Path         : " + a.Path);
    aLines.push_back("Module Path  : " + a.ModulePath);
    // Params leaves out the program path, so Param 1 is the first real argument; the others are
    // only counted.
    if (!a.Params.empty()) {
        aLines.push_back("ParamCount   : " + std::to_string(a.Params.size()));
        aLines.push_back("Param 1      : " + a.Params.front());
    }
    aLines.push_back("Build date   : " + ReportTimeText(r.BuildDate));
    aLines.push_back("State        : " + a.State);
    aLines.push_back("Start Date   : " + ReportTimeText(r.StartDate));
    auto upTime = std::chrono::duration_cast<std::chrono::seconds>(r.Now - r.StartDate).count();
    aLines.push_back("Up Time      : " + std::to_string(upTime) + " seconds");
    // Whole units of 1048576 bytes: 5242880 gives 5MB, anything below one unit 0MB.
    aLines.push_back("Memory       : " + std::to_string(a.AllocatedBytes / 1048576) + "MB");
    if (a.FocusLines) {
        try {
            for (std::string& line : a.FocusLines())
                aLines.push_back(std::move(line));
        } catch (...) {
            // Reading the focus is best effort; it ends this step only.
        }
    }
    if (a.Debugger) aLines.push_back("Debugger     : True");
    aLines.push_back("");
}

} // namespace

// Gives local time, such as 2024-03-05 07:08:09, with :042 added when milliseconds are asked for.
// tm_year counts from 1900 and tm_mon from 0, hence the additions.
std::string ReportTimeText(TClockTime aTime, bool aMilliseconds) {
    TLocalParts p = LocalParts(aTime);
    std::string text = Pad(p.Tm.tm_year + 1900, 4) + "-" + Pad(p.Tm.tm_mon + 1, 2) + "-" +
                       Pad(p.Tm.tm_mday, 2) + " " + Pad(p.Tm.tm_hour, 2) + ":" + Pad(p.Tm.tm_min, 2) + ":" +
                       Pad(p.Tm.tm_sec, 2);
    if (aMilliseconds) text += ":" + Pad(p.Milliseconds, 3);
    return text;
}

// The order of the sections is fixed here. Message and CallStack go in as one element each though
// they can hold many lines, so their inner line breaks must already be CR LF, as CrLfText makes
// them.
std::vector<std::string> BuildReportLines(const TReportContent& r) {
    std::vector<std::string> lines;
    AddComputer(lines, r.Computer);
    AddApplication(lines, r);

    lines.push_back("- Error -");
    lines.push_back("Date         : " + ReportTimeText(r.Now));
    lines.push_back("Address      : " + Hex(r.Address, 16));
    lines.push_back("Source       : " + std::to_string(r.Source));
    if (r.HasThread) lines.push_back("Thread       : " + r.ThreadName + " " + Hex(r.ThreadId, 8));
    lines.push_back("Error Count  : " + std::to_string(r.ErrorCount));
    lines.push_back("");

    lines.push_back("- Message -");
    lines.push_back(r.Message);
    lines.push_back("");
    // Counts UTF-16 units, so a call stack of 64 or fewer, such as a heading with no frames, is
    // left out.
    if (Utf16Length(r.CallStack) > 64) {
        lines.push_back("Additional Call Stack Information:");
        lines.push_back(r.CallStack);
    }
    lines.push_back("");

    lines.push_back("- Threads -");
    lines.insert(lines.end(), r.ThreadLines.begin(), r.ThreadLines.end());
    lines.push_back("");

    lines.push_back("- Info -");
    for (const TInfoObject& info : r.Breadcrumbs) {
        std::string line = info.Name() + ": " + info.Value() + " (" + ReportTimeText(info.Created());
        // A breadcrumb counted once shows its creation time only; one counted 3 times reads "name:
        // value (created - [3] - modified)".
        if (info.Counter() >= 2)
            line += " - [" + std::to_string(info.Counter()) + "] - " + ReportTimeText(info.Modified());
        lines.push_back(line + ")");
    }

    if (!r.DBLocks.empty()) {
        lines.push_back("");
        lines.push_back("- DBLock Items -");
        // Goes backwards, so the lock added last comes first.
        for (auto it = r.DBLocks.rbegin(); it != r.DBLocks.rend(); ++it) {
            std::string line = Hex(it->ThreadId(), 8) + " : " + it->Name() + " (" + it->CreatedText() + ")";
            line += it->FullAccess() ? " W - " : " R - ";
            line +=
                it->MarkedForDeletion() ? " [Marked For Deletion] since " + it->DeletedText() : " [Active]";
            lines.push_back(line);
        }
    }
    return lines;
}

// Leaves existing CR LF pairs alone and strips line breaks at the end, since ReportFileBytes adds
// one to each line: "a\nb\r\n\n" becomes "a\r\nb".
std::string CrLfText(const std::string& aText) {
    std::string out;
    for (size_t i = 0; i < aText.size(); ++i) {
        if (aText[i] == '\n' && (i == 0 || aText[i - 1] != '\r')) out += '\r';
        out += aText[i];
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Drops characters that Windows file names cannot hold, so "A/B: C" becomes "AB C"; with the slash
// gone a product name cannot lead into another folder. All of them are ASCII, so multi-byte UTF-8
// characters stay whole. A name with nothing left becomes "file".
std::string ValidFileName(const std::string& aName) {
    std::string kept;
    for (char ch : aName)
        if (std::string_view("\"*/:<>?\\|").find(ch) == std::string_view::npos) kept += ch;
    kept = Trim(kept);
    return kept.empty() ? "file" : kept;
}

// For example "Name 20240305 070809 042.dat": the fixed widths make the names of one product sort
// by local time.
std::string ReportFileName(const std::string& aProductName, TClockTime aTime) {
    TLocalParts p = LocalParts(aTime);
    return ValidFileName(aProductName) + " " + Pad(p.Tm.tm_year + 1900, 4) + Pad(p.Tm.tm_mon + 1, 2) +
           Pad(p.Tm.tm_mday, 2) + " " + Pad(p.Tm.tm_hour, 2) + Pad(p.Tm.tm_min, 2) + Pad(p.Tm.tm_sec, 2) +
           " " + Pad(p.Milliseconds, 3) + ".dat";
}

// FF FE is the byte order mark of UTF-16LE. A single line "A" gives FF FE 41 00 0D 00 0A 00; the
// last line too ends with CR LF.
std::string ReportFileBytes(const std::vector<std::string>& aLines) {
    std::string text;
    for (const std::string& line : aLines)
        text += line + "\r\n";
    return "\xFF\xFE" + Utf8ToUtf16LEBytes(text);
}

// Returns the full path only when every byte was written, otherwise an empty string. The file name
// is appended to aFolder as it is, so aFolder must end with a slash; the slash is cut off only for
// ForceFolder.
std::string SaveReportFile(const std::string& aFolder, const std::string& aProductName,
                           const std::string& aBytes, const TClockSource& aClock) {
    if (!platform::ForceFolder(aFolder.substr(0, aFolder.find_last_not_of('/') + 1))) return std::string();
    // Names are made from the time to the millisecond; a taken one waits for the clock to move on.
    // The bound keeps a frozen clock from holding the caller for ever.
    for (int attempt = 0; attempt < 5000; ++attempt) {
        std::string path = aFolder + ReportFileName(aProductName, aClock());
        // O_EXCL makes the test for an existing file and its creation one step, so two processes
        // cannot take the same name and no report is overwritten. Mode 0600 gives access to the
        // owner only.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; after 5000 waits of at least 200
            // microseconds, a second or more, the loop gives up.
            if (errno != EEXIST) return std::string();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        size_t done = 0;
        while (done < aBytes.size()) {
            ssize_t n = write(fd, aBytes.data() + done, aBytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        close(fd);
        if (done == aBytes.size()) return path;
        // An incomplete file is removed rather than left behind.
        unlink(path.c_str());
        return std::string();
    }
    return std::string();
}

namespace {

// Where the memory or disk query fails, its facts keep the values they start with, and the report
// is still made.
TComputerFacts BuiltInComputerFacts() {
    TComputerFacts facts;
    platform::TMemoryStatus memory;
    if (platform::GetMemoryStatus(memory)) {
        facts.TotalMemory = memory.PhysicalTotal;
        facts.FreeMemory = memory.PhysicalAvailable;
    }
    // Drive C stands for the file system that holds the machine root.
    platform::TDiskSpace disk;
    if (platform::GetDiskSpace(platform::MachineRoot(), disk)) {
        facts.TotalDisk = disk.Total;
        facts.FreeDisk = disk.Available;
    }
    facts.UpTimeMs = platform::TickCount64();
    TSysInfoOS os;
    facts.Manufacturer = os.fManufacturer;
    facts.OSMajorName = os.fMajorName;
    facts.Bits = os.fArchitecture;
    facts.Build = std::to_string(os.fBuildNumber);
    facts.Update = os.fBuildInfo;
    uint16_t system = platform::SystemDefaultLanguageId();
    uint16_t user = platform::UserDefaultLanguageId();
    facts.SystemLanguage = {system, platform::LanguageEnglishName(system)};
    facts.UserLanguage = {user, platform::LanguageEnglishName(user)};
    // Printer and monitors are known to the GUI programs only; they pass them as facts.
    return facts;
}

TApplicationFacts BuiltInApplicationFacts() {
    TApplicationFacts facts;
    TVersionInfo version = ProgramVersionInfo();
    facts.ProductName = version.ProductName;
    facts.FileVersion = version.FileVersion;
    facts.Hash = ProgramDigest();
    facts.Path = ProgramFileName();
    facts.ModulePath = ModuleFileName();
    std::vector<std::string> arguments = platform::ProgramArguments();
    if (arguments.size() > 1) facts.Params.assign(arguments.begin() + 1, arguments.end());
    facts.AllocatedBytes = platform::AllocatedBytes();
    facts.Debugger = platform::DebuggerAttached();
    return facts;
}

std::vector<std::string> BuiltInThreadLines() {
    std::vector<std::string> lines;
    GlobalThreadList().Output(lines);
    return lines;
}

// On false, aName and aId are left untouched, so a caller must look at the result first.
bool BuiltInCurrentThread(std::string& aName, uint32_t& aId) {
    std::optional<TThreadObject> row = GlobalThreadList().GetCurrentThreadObject();
    if (!row) return false;
    aName = row->ThreadName;
    aId = row->ThreadId;
    return true;
}

std::mutex gSourcesLock;
TReportSources gSources;

} // namespace

// Replaces the whole set; a member left empty goes back to its built-in function.
void SetReportSources(TReportSources aSources) {
    std::lock_guard<std::mutex> guard(gSourcesLock);
    gSources = std::move(aSources);
}

// Works on a copy, so the sources run later without gSourcesLock held and a source may itself call
// SetReportSources. The five members tested below can then be called without a check for an empty
// function.
TReportSources ReportSources() {
    TReportSources sources;
    {
        std::lock_guard<std::mutex> guard(gSourcesLock);
        sources = gSources;
    }
    if (!sources.Computer) sources.Computer = BuiltInComputerFacts;
    if (!sources.Application) sources.Application = BuiltInApplicationFacts;
    if (!sources.ThreadLines) sources.ThreadLines = BuiltInThreadLines;
    if (!sources.CurrentThread) sources.CurrentThread = BuiltInCurrentThread;
    if (!sources.CallStack) sources.CallStack = [] { return platform::CallStackText(2); };
    return sources;
}

} // namespace foundation
