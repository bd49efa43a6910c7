// Helpers shared by the layout model's tests: byte strings and the fontTools helper script.
#pragma once

#include "fontengine/model/streamhelpers.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace layouttest {

inline std::string Bytes(std::initializer_list<int> aBytes) {
    std::string out;
    for (int b : aBytes)
        out += char(uint8_t(b));
    return out;
}

inline std::string Hex(const std::string& aBytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : aBytes) {
        out += digits[uint8_t(c) >> 4];
        out += digits[uint8_t(c) & 15];
    }
    return out;
}

inline std::string ReadFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One answer line of tests/fonttools_layout.py per request line.
inline std::vector<std::string> AskFontTools(const std::vector<std::string>& aRequests) {
    const std::string input = ::testing::TempDir() + "fonttools_layout_requests.txt";
    {
        std::ofstream out(input);
        for (const auto& request : aRequests)
            out << request << '\n';
    }
    const std::string command =
        "/usr/bin/python3 " FONTENGINE_LAYOUT_MODEL_DIR "/tests/fonttools_layout.py < " + input;
    std::vector<std::string> answers;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[65536];
        while (fgets(line, sizeof line, pipe)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            answers.push_back(text);
        }
        pclose(pipe);
    }
    return answers;
}

} // namespace layouttest
