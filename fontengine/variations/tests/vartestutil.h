// Helpers of the variation tests: big-endian bytes, the fixture font and fontTools' answers.
#pragma once

#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/tests/testutil.h"
#include "foundation/testing/childoutput.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vartest {

using charmaptest::B16;
using charmaptest::B32;
using charmaptest::Be;

// Encodes a 2.14 fixed-point number as two big-endian bytes: 0.5 becomes 8192 (0x2000) and -1
// becomes 0xC000. Values must lie from -2 to just below 2 to fit.
inline std::string F2(double aValue) {
    return B16(uint16_t(int16_t(std::lround(aValue * 16384))));
}

inline std::string FixturePath() {
    return FONTENGINE_VARIATIONS_DIR "/tests/data/variable.ttf";
}

inline std::string FixtureTable(const std::string& aTag) {
    return charmaptest::TableBytes(charmaptest::ReadFile(FixturePath()), aTag);
}

// Exit status 0 means the import worked. A missing interpreter or module gives another status, and
// its message is discarded.
inline bool HaveFontTools() {
    return std::system(PYTHON3 " -c 'import fontTools' 2>/dev/null") == 0;
}

// The lines fontTools' helper script prints for aArguments.
inline std::vector<std::string> FontTools(const std::string& aArguments) {
    // The script path and aArguments form one shell command line, so several arguments are passed
    // in one string, separated by spaces.
    const std::string command =
        std::string(PYTHON3 " " FONTENGINE_VARIATIONS_DIR "/tests/varstore_fonttools.py ") + aArguments;
    return testutil::RunShellLines(command);
}

inline fontengine::TMemoryStream Stream(const std::string& aBytes) {
    return fontengine::TMemoryStream(aBytes);
}

} // namespace vartest
