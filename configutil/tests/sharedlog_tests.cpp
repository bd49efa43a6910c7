// What the utility does at its start: the shared code's fatal lines reach the log collector, which
// keeps an error report of each.
#include "configutil/shared.h"
#include "foundation/exceptionhandler.h"
#include "foundation/exceptions.h"
#include "foundation/strings.h"

#include "testsupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

int ReportsSaying(const std::string& aText) {
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(foundation::TExceptionHandler::ReportFolder(), error), end;
         !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".dat") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = foundation::Utf16LEBytesToUtf8(bytes.str().data(), bytes.str().size());
        count += text.find(aText) != std::string::npos;
    }
    return count;
}

class UtilityLog : public cutest::TRootTest {};

TEST_F(UtilityLog, ItsStartForwardsTheSharedCodesFatalLinesToTheCollector) {
    foundation::SetLogSink(nullptr);
    const foundation::TObjectEx object;
    object.LogFatal("utility shared fatal line before");
    configutil::ForwardSharedLog();
    EXPECT_NE(foundation::GetLogSink(), nullptr);
    object.LogFatal("utility shared fatal line after");
    foundation::SetLogSink(nullptr);
    EXPECT_EQ(ReportsSaying("utility shared fatal line before"), 0);
    EXPECT_EQ(ReportsSaying("utility shared fatal line after"), 1);
}

} // namespace
