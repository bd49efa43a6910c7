// Helpers shared by the foundation's thread tests.
#pragma once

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

// Polls aCondition until it holds (true) or a generous limit passes (false), so that a broken
// build fails instead of hanging.
inline bool Eventually(const std::function<bool()>& aCondition, int aSeconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(aSeconds);
    while (!aCondition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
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
