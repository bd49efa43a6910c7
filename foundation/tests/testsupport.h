// Helpers shared by the foundation's thread tests.
#pragma once

#include "foundation/testing/waituntil.h"
#include "foundation/threadex.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Collects the error reports stored while it lives.
class ReportCollector {
public:
    ReportCollector() {
        foundation::SetErrorReportObserver([this](const std::string& aMessage) {
            std::lock_guard<std::mutex> lock(fLock);
            fReports.push_back(aMessage);
        });
    }
    ~ReportCollector() { foundation::SetErrorReportObserver(nullptr); }
    std::vector<std::string> Reports() {
        std::lock_guard<std::mutex> lock(fLock);
        return fReports;
    }

private:
    std::mutex fLock;
    std::vector<std::string> fReports;
};

// The newest row of the thread state list for a thread of that name, or "".
inline std::string RowOf(const std::string& aThreadName) {
    std::vector<std::string> lines;
    foundation::GlobalThreadList().Output(lines);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->find(" : " + aThreadName + " - ") != std::string::npos) return *it;
    return "";
}

// A fresh machine root for one test.
class TempRoot {
public:
    TempRoot() {
        char pattern[] = "/tmp/corvane-threads-XXXXXX";
        fPath = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fPath.c_str(), 1);
    }
    ~TempRoot() { std::filesystem::remove_all(fPath); }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

} // namespace testsupport
