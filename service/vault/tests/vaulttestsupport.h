// Helpers shared by the vault's tests: a fresh machine root and temporary folder per test, file
// bytes, and running a program with its output.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace vaulttest {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/corvane-vault-XXXXXX";
        fPath = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fPath.c_str(), 1);
    }
    ~TempFolder() { std::filesystem::remove_all(fPath); }
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& aName) const { return fPath + "/" + aName; }

private:
    std::string fPath;
};

inline std::string ReadFileBytes(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& aPath, const std::string& aBytes) {
    std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
    out.write(aBytes.data(), std::streamsize(aBytes.size()));
}

// Runs a shell command line (test tools only) and returns its standard output and exit status.
inline std::string RunTool(const std::string& aCommand, int& aStatus) {
    std::string output;
    FILE* pipe = popen(aCommand.c_str(), "r");
    if (!pipe) {
        aStatus = -1;
        return output;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    int status = pclose(pipe);
    aStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// Bytes of a given length with a recognisable pattern.
inline std::string Pattern(size_t aLength, unsigned aSeed) {
    std::string bytes(aLength, '\0');
    uint32_t x = aSeed * 2654435761u + 1;
    for (auto& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return bytes;
}

} // namespace vaulttest
