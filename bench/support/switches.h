// What a round trip costs beyond its time: the context switches and the CPU time of a process's
// threads, read from /proc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace benchsupport {

// Context switches (voluntary and not) of every thread a process has now; 0 for "self" is this
// process. Each one is a thread that slept or was pushed off: the cost a hand-off adds per trip.
inline uint64_t ContextSwitches(int aPid = 0) {
    const std::string task = aPid > 0 ? "/proc/" + std::to_string(aPid) + "/task" : "/proc/self/task";
    uint64_t total = 0;
    std::error_code ec;
    for (const auto& thread : std::filesystem::directory_iterator(task, ec)) {
        std::ifstream status(thread.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stoull(line.substr(line.find(':') + 1));
    }
    return total;
}

// CPU time (user and system, every thread) a process has used so far in microseconds; 0 for "self" is
// this process. Per trip beside the switches: what the hand-offs cost beyond the wait.
inline double ProcessCpuUs(int aPid = 0) {
    std::ifstream stat(aPid > 0 ? "/proc/" + std::to_string(aPid) + "/stat" : std::string("/proc/self/stat"));
    std::string line;
    std::getline(stat, line);
    // The fields after the command name, which may hold blanks, start after its closing parenthesis.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int n = 3; fields >> field; ++n) {
        if (n == 14) utime = std::stoull(field);
        if (n == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return double(utime + stime) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

} // namespace benchsupport
