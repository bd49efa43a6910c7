// The machine's font files as the reader and indexing benchmarks give them to both sides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

inline const char* const kMachineFontsFolder = "/usr/share/fonts/";

// Every regular file under the machine's fonts folder, sorted.
inline const std::vector<std::string>& MachineFontFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(kMachineFontsFolder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec)) out.push_back(it->path().string());
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

// The files among them that start as an OpenType font or collection.
inline const std::vector<std::string>& MachineSfntFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (const std::string& file : MachineFontFiles()) {
            unsigned char tag[4] = {};
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            const bool whole = read(fd, tag, sizeof tag) == ssize_t(sizeof tag);
            close(fd);
            const std::string text(reinterpret_cast<const char*>(tag), sizeof tag);
            if (whole && ((tag[0] == 0 && tag[1] == 1 && tag[2] == 0 && tag[3] == 0) || text == "OTTO" ||
                          text == "true" || text == "ttcf"))
                out.push_back(file);
        }
        return out;
    }();
    return files;
}

// The files the service catalogues of them: the OpenType fonts and collections and the Type 1
// programs (binary or text), not the bitmap fonts or the metrics files, so that a peer reads those.
inline const std::vector<std::string>& MachineCataloguedFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        const std::vector<std::string>& sfnt = MachineSfntFiles();
        for (const std::string& file : MachineFontFiles()) {
            if (std::binary_search(sfnt.begin(), sfnt.end(), file)) {
                out.push_back(file);
                continue;
            }
            char head[16] = {};
            const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            const ssize_t got = read(fd, head, sizeof head);
            close(fd);
            const std::string text(head, got > 0 ? size_t(got) : 0);
            if ((text.size() >= 2 && uint8_t(text[0]) == 0x80 && text[1] == 1) ||
                text.rfind("%!PS-AdobeFont", 0) == 0 || text.rfind("%!FontType1", 0) == 0)
                out.push_back(file);
        }
        return out;
    }();
    return files;
}

} // namespace bench
