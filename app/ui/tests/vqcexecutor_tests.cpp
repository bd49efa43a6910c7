/*
 * Runs TvqcExecutor against a small shell script that writes down its arguments, so the tests see
 * what a started program really receives. The script serves both as the program and as the opener
 * for addresses and documents. Execute and GoOnline return true on failure, so success is checked
 * with EXPECT_FALSE.
 */
#include "app/ui/vqcexecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace app;

namespace {

// A stand-in program that records each argument on a line of its own.
class TRecorder {
public:
    TRecorder() {
        fFolder = testing::TempDir() + "/executor-" + std::to_string(getpid());
        std::filesystem::create_directories(fFolder);
        fScript = fFolder + "/record";
        // The arguments go to args.tmp, which is then renamed, so a reader never finds a
        // half-written args file.
        std::ofstream(fScript) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << fFolder
                               << "/args.tmp\"\nmv \"" << fFolder << "/args.tmp\" \"" << fFolder
                               << "/args\"\n";
        chmod(fScript.c_str(), 0700);
    }
    ~TRecorder() { std::filesystem::remove_all(fFolder); }
    std::string Args() const {
        // The program may still be running, so this waits up to 500 times 10 ms, five seconds. If
        // nothing arrives, the result is empty.
        for (int i = 0; i < 500 && !std::filesystem::exists(fFolder + "/args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(fFolder + "/args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::string& Script() const { return fScript; }
    const std::string& Folder() const { return fFolder; }

private:
    std::string fFolder, fScript;
};

} // namespace

TEST(Executor, GoOnlineHandsTheAddressToTheOpenerAsOneArgument) {
    TRecorder recorder;
    // Opener() returns a reference to a shared setting, so the old value is saved and put back for
    // later tests.
    const std::string saved = TvqcExecutor::Opener();
    TvqcExecutor::Opener() = recorder.Script();
    TvqcExecutor executor;
    EXPECT_FALSE(executor.GoOnline("https://example.org/a b?x=1;touch /tmp/pwned"));
    EXPECT_EQ(recorder.Args(), "https://example.org/a b?x=1;touch /tmp/pwned\n");
    EXPECT_FALSE(executor.Wait);
    EXPECT_EQ(MyVisibilityToShowValue(executor.Visibility), 3);
    TvqcExecutor::Opener() = saved;
}

TEST(Executor, ProgramsGetTheirCommandLineAndDocumentsOpenThroughTheOpener) {
    TRecorder recorder;
    TvqcExecutor program;
    program.FileName = recorder.Script();
    program.CommandLine = "--page \"x y\"";
    EXPECT_FALSE(program.Execute());
    EXPECT_EQ(recorder.Args(), "--page \"x y\"\n") << "one argument, quotes and blanks kept";

    // The earlier result must go, or Args() would return it at once without waiting for the new
    // run.
    std::filesystem::remove(recorder.Folder() + "/args");
    const std::string saved = TvqcExecutor::Opener();
    TvqcExecutor::Opener() = recorder.Script();
    const std::string page = recorder.Folder() + "/my page.html";
    std::ofstream(page) << "<html></html>";
    TvqcExecutor document;
    document.FileName = page;
    document.Wait = false;
    EXPECT_FALSE(document.Execute());
    EXPECT_EQ(recorder.Args(), page + "\n");
    TvqcExecutor::Opener() = saved;

    TvqcExecutor missing;
    missing.FileName = recorder.Folder() + "/no-such-program";
    // With both the program and the opener missing, no route is left and Execute must report an
    // error.
    TvqcExecutor::Opener() = recorder.Folder() + "/no-such-opener";
    EXPECT_TRUE(missing.Execute());
    EXPECT_FALSE(missing.ErrorMessage().empty());
    TvqcExecutor::Opener() = saved;
}
