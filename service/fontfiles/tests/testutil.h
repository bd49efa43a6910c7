// Helpers of the font reader tests: running a program, loading a font the way the indexer does.
#pragma once

#include "service/fontfiles/fontformats.h"
#include "service/fontfiles/memoryfile.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testutil {

// Runs a program with an argument vector and returns its standard output; the child is always
// reaped. aExitCode receives its exit status (-1 when it did not start).
inline std::string Run(const std::vector<std::string>& aArgs, int& aExitCode) {
    aExitCode = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : aArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    if (rc == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        aExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

inline bool FileExists(const std::string& aPath) {
    return access(aPath.c_str(), R_OK) == 0;
}

// Reads a file into memory.
inline std::string ReadFile(const std::string& aPath) {
    service::TMemoryFile file;
    if (!file.LoadFromFile(aPath)) return {};
    return std::string(reinterpret_cast<const char*>(file.Memory()), file.Size());
}

// Recognises and loads bytes as the indexer does; nullptr when no format recognises them.
inline std::unique_ptr<service::TFontFormat>
LoadFont(const std::string& aBytes, service::TFontFormatLoadFlags aFlags = service::lfCharacterCount) {
    service::TByteReader stream(aBytes.data(), aBytes.size());
    const service::TFontFormatClass* cls = service::TFontFormats::FindSuitableFormat(stream);
    if (!cls) return nullptr;
    std::unique_ptr<service::TFontFormat> font = cls->Create();
    font->LoadFromStream(stream, 0, aFlags);
    return font;
}

} // namespace testutil
