// A temporary folder a fuzz target writes its inputs into, made once and removed with the process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace foundation::testing {

class TFuzzFolder {
public:
    // aPattern ends in XXXXXX, as for mkdtemp; the path ends with "/".
    explicit TFuzzFolder(std::string aPattern) {
        if (!mkdtemp(aPattern.data())) std::abort();
        fPath = aPattern + "/";
    }
    ~TFuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    TFuzzFolder(const TFuzzFolder&) = delete;
    TFuzzFolder& operator=(const TFuzzFolder&) = delete;
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

} // namespace foundation::testing
