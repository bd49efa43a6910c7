// Test support: a fresh machine root per test, and a progress runner that drives the thread to its
// end on the test's own (main) thread.
#pragma once

#include "configutil/progressstate.h"
#include "foundation/mainthread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace cutest {

// Points CORVANE_ROOT at a new temporary directory while a test runs and puts the former value
// back afterwards. A derived fixture that overrides SetUp has to call this one first, because
// Folder builds its paths on fRoot.
class TRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/quorlane-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        fOldRoot = std::getenv("CORVANE_ROOT") ? std::getenv("CORVANE_ROOT") : "";
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
    }
    void TearDown() override {
        setenv("CORVANE_ROOT", fOldRoot.c_str(), 1);
        // With an error code, a removal that fails does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(fRoot, ec);
    }
    // The path ends in a slash, so callers append a file name directly. A nested name such as
    // "service/data" creates the levels between, and an existing folder is no error.
    std::string Folder(const std::string& aName) {
        std::string path = fRoot + "/" + aName + "/";
        std::filesystem::create_directories(path);
        return path;
    }
    static void Write(const std::string& aPath, const std::string& aText) { std::ofstream(aPath) << aText; }
    // A file that cannot be opened reads as "", the same as an empty one.
    static std::string Read(const std::string& aPath) {
        std::ifstream in(aPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& aPath) { return std::filesystem::exists(aPath); }

    std::string fRoot;
    std::string fOldRoot;
};

// What one run through TRunner saw.
struct TRunRecord {
    std::vector<std::pair<std::string, int32_t>> Progress;
    std::string Caption;
    bool CaptionProgress = false;
    // Starts as tfCompleted, so a record that was never run also reads as completed; Runs tells
    // the two apart.
    foundation::TProgressThreadState State = foundation::TProgressThreadState::tfCompleted;
    std::string Text;
    int Runs = 0;
};

// Runs the thread without a dialog; aOnProgress may terminate it or change the files on the way.
inline configutil::TProgressRunner
TRunner(TRunRecord& aRecord,
        std::function<void(foundation::TProgressThreadEx&, const std::string&)> aOnProgress = nullptr) {
    return [&aRecord, aOnProgress](foundation::TProgressThreadEx& aThread, const std::string& aCaption,
                                   bool aCaptionProgress) {
        ++aRecord.Runs;
        aRecord.Caption = aCaption;
        aRecord.CaptionProgress = aCaptionProgress;
        // The handlers below hold this local and aRecord by reference, so the function must not
        // return before the finish handler has set it.
        bool finished = false;
        aThread.SetOnProgress(
            [&](foundation::TProgressThreadEx* aSender, const std::string& aText, int32_t aPercent) {
                aRecord.Progress.emplace_back(aText, aPercent);
                if (aOnProgress) aOnProgress(*aSender, aText);
            });
        aThread.SetOnFinished([&](foundation::TProgressThreadEx*, foundation::TProgressThreadState aState,
                                  const std::string& aText) {
            aRecord.State = aState;
            aRecord.Text = aText;
            finished = true;
        });
        aThread.Start();
        while (!finished) {
            foundation::TMainThread::QueueEvent().Wait(50);
            foundation::TMainThread::CheckSynchronize();
        }
        return aRecord.State == foundation::TProgressThreadState::tfCompleted;
    };
}

} // namespace cutest
