/*
 * Walks a folder tree for font files and sorts the paths, so the order does not depend on the file
 * system.
 */
#include "sfntfile.h"

#include <algorithm>
#include <filesystem>

namespace testutil {

std::vector<std::string> FontFiles(const std::string& aFolder) {
    std::vector<std::string> files;
    std::error_code error;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (auto it = std::filesystem::recursive_directory_iterator(aFolder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (it->is_regular_file() && (ext == ".ttf" || ext == ".otf")) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace testutil
