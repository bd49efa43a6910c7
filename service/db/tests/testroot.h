// A fresh machine root and scratch folder per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace service::testing {

class TTempRoot {
public:
    TTempRoot() {
        char pattern[] = "/tmp/corvane-db-XXXXXX";
        fPath = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fPath.c_str(), 1);
    }
    ~TTempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(fPath, ec);
    }
    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& aName) const { return fPath + "/" + aName; }

private:
    std::string fPath;
};

} // namespace service::testing
