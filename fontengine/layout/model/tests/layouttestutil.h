// Helpers shared by the layout model's tests: exception texts and the fontTools helper script.
#pragma once

#include "fontengine/model/tests/testutil.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace layouttest {

using testutil::Bytes;
using testutil::Hex;
using testutil::ReadFile;

template <class F> std::string ExceptionMessage(F aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

#ifdef FONTENGINE_LAYOUT_MODEL_DIR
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
    return testutil::RunShellLines(command);
}
#endif

} // namespace layouttest
