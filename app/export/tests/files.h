// Whole files for the export tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace app::testing {

inline std::string ReadFile(const std::filesystem::path& aPath) {
    // Binary mode keeps a byte order mark and line ends as they are; an unreadable file gives an
    // empty string.
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& aPath, const std::string& aText) {
    // The stream creates the file but no folders.
    std::filesystem::create_directories(aPath.parent_path());
    std::ofstream(aPath, std::ios::binary | std::ios::trunc) << aText;
}

} // namespace app::testing
