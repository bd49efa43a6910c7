// The error report: the text of one caught failure (computer, application, error, message,
// threads, breadcrumbs, database turns) and the UTF-16 file it is saved in.
#pragma once

#include "foundation/exceptionhandler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace foundation {

struct TLanguageFacts {
    uint32_t Id = 0;
    std::string EnglishName;
};

struct TMonitorFacts {
    int Number = 0;
    bool Primary = false;
    int PixelsPerInch = 0;
};

struct TComputerFacts {
    uint64_t TotalMemory = 0;
    uint64_t FreeMemory = 0;
    uint64_t TotalDisk = 0;
    uint64_t FreeDisk = 0;
    uint64_t UpTimeMs = 0;
    std::string Manufacturer;
    std::string OSMajorName;
    int Bits = 64;
    std::string Build;
    std::string Update;
    TLanguageFacts SystemLanguage;
    TLanguageFacts UserLanguage;
    std::string Printer;
    std::vector<TMonitorFacts> Monitors;
};

struct TApplicationFacts {
    std::string ProductName;
    std::string FileVersion;
    std::string Hash; // MD5 of the program file, lower-case hexadecimal
    std::string Path;
    std::string ModulePath;
    bool Is64Bit = sizeof(void*) == 8;
    std::vector<std::string> Params;
    std::string State = "-"; // "Running", "Terminated", or "-" without an application object
    uint64_t AllocatedBytes = 0;
    // The active form and focused control lines of a GUI program; may raise, which ends them.
    std::function<std::vector<std::string>()> FocusLines;
    bool Debugger = false;
};

struct TReportContent {
    TComputerFacts Computer;
    TApplicationFacts Application;
    TClockTime BuildDate{};
    TClockTime StartDate{};
    TClockTime Now{};
    uintptr_t Address = 0;
    int Source = 0;
    bool HasThread = false;
    std::string ThreadName;
    uint32_t ThreadId = 0;
    int ErrorCount = 0;
    std::string Message;
    std::string CallStack; // with its "GetCallStackMadExcept:" heading
    std::vector<std::string> ThreadLines;
    std::vector<TInfoObject> Breadcrumbs;
    std::vector<TDBLockItem> DBLocks; // oldest first, as kept
};

std::vector<std::string> BuildReportLines(const TReportContent& aContent);

// aText with every line break as CR LF and no trailing line breaks, as a report's message holds it.
std::string CrLfText(const std::string& aText);

// Local time texts: "yyyy-mm-dd hh:nn:ss", with aMilliseconds ":zzz" appended.
std::string ReportTimeText(TClockTime aTime, bool aMilliseconds = false);
// The name a product gives its files: the characters " * / : < > ? \ | removed, blanks trimmed,
// "file" when nothing is left.
std::string ValidFileName(const std::string& aName);
// "<product> yyyymmdd hhnnss zzz.dat"
std::string ReportFileName(const std::string& aProductName, TClockTime aTime);
// The file's bytes: a byte-order mark and UTF-16LE text, each line ended by CR LF.
std::string ReportFileBytes(const std::vector<std::string>& aLines);
// Creates a new report file in aFolder (made when missing); while the name is taken the time is
// taken again. Returns the path, or empty when nothing was written.
std::string SaveReportFile(const std::string& aFolder, const std::string& aProductName,
                           const std::string& aBytes, const TClockSource& aClock);

// Producers of the report's facts. Fields left empty keep the built-in producers.
struct TReportSources {
    std::function<TComputerFacts()> Computer;
    std::function<TApplicationFacts()> Application;
    std::function<std::vector<std::string>()> ThreadLines;
    // The calling thread's name and id when the thread list knows it.
    std::function<bool(std::string& aName, uint32_t& aId)> CurrentThread;
    // The calling thread's call stack; may raise.
    std::function<std::string()> CallStack;
    // What only a GUI program knows (printer, monitors, application state, focus lines), added to
    // the facts of the producers above; a failure there leaves them as they are.
    std::function<void(TComputerFacts&, TApplicationFacts&)> GuiFacts;
};
void SetReportSources(TReportSources aSources);
TReportSources ReportSources();

} // namespace foundation
