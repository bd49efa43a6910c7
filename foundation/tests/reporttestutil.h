// Helpers of the error-report tests: a temporary machine root and reading report files back.
#pragma once

#include "foundation/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace reporttest {

// A fresh machine root for one test; removed afterwards.
class TTempRoot {
public:
    TTempRoot() {
        char templ[] = "/tmp/corvane_reports_XXXXXX";
        fPath = mkdtemp(templ);
        if (const char* old = std::getenv("CORVANE_ROOT")) fOld = old;
        setenv("CORVANE_ROOT", fPath.c_str(), 1);
    }
    ~TTempRoot() {
        if (fOld.empty())
            unsetenv("CORVANE_ROOT");
        else
            setenv("CORVANE_ROOT", fOld.c_str(), 1);
        std::string command = "rm -rf '" + fPath + "'";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << fPath;
    }
    const std::string& Path() const { return fPath; }
    std::string ErrorsFolder() const { return fPath + "/programdata/Orvendal/Errors/"; }

private:
    std::string fPath;
    std::string fOld;
};

inline std::vector<std::string> FilesIn(const std::string& aFolder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(aFolder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ReadBytes(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The report's lines; checks the byte-order mark and that every line ends with CR LF.
inline std::vector<std::string> ReadReportLines(const std::string& aPath) {
    std::string bytes = ReadBytes(aPath);
    EXPECT_GE(bytes.size(), 2u);
    if (bytes.size() < 2) return {};
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE"));
    std::string text = foundation::Utf16LEBytesToUtf8(bytes.data() + 2, bytes.size() - 2);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        lines.push_back(text.substr(start, pos - start));
    return lines;
}

inline bool HasLine(const std::vector<std::string>& aLines, const std::string& aLine) {
    return std::find(aLines.begin(), aLines.end(), aLine) != aLines.end();
}

// Starts this test program again with aVariable=aMode and its own machine root (running only the
// tests aFilter names, when given), and reaps it. Returns the wait status.
inline int RunSelfAsChild(const std::string& aVariable, const std::string& aMode, const std::string& aRoot,
                          const std::string& aFilter = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("CORVANE_ROOT=", 0) != 0 && std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0)
            env.emplace_back(*e);
    env.push_back(aVariable + "=" + aMode);
    env.push_back("CORVANE_ROOT=" + aRoot);
    // The child's own crash handler must see its signals. AddressSanitizer also gives every thread
    // an alternate signal stack sized for its own handler, which ours would then run on and
    // overflow while it writes the report.
    env.push_back("ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0:use_sigaltstack=0");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string arg0 = "test-child";
    std::string filter = "--gtest_filter=" + aFilter;
    char* argv[] = {arg0.data(), aFilter.empty() ? nullptr : filter.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Runs the test aFilter of this program as a child (aVariable set) on a fresh root: its exit code,
// or -1 when it ended by a signal.
inline int ChildExitCode(const std::string& aVariable, const std::string& aFilter) {
    TTempRoot root;
    const int status = RunSelfAsChild(aVariable, "1", root.Path(), aFilter);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace reporttest
