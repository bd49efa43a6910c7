// The parts of a file path: folder, name and extension. Kept here rather than with the service's
// file helpers because the font reader and the clients split paths the same way.
#pragma once

#include <string>

namespace foundation {

struct TPathInfo {
    std::string Name;      // file name without extension
    std::string Extension; // with its dot
    std::string Path;      // folder with trailing delimiter
    std::string FullName;  // file name with extension

    void FromPath(const std::string& aPath);
    void FromPath(const std::string& aPath, const std::string& aFileName);
    std::string FullNameUpperCase() const;
};

} // namespace foundation
