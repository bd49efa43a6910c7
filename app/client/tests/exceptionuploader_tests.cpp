// The crash-report uploader against a test HTTPS endpoint on 127.0.0.1 whose self-signed
// certificate is made for the test and trusted through the uploader's CA-file setting.
#include "app/client/client.h"
#include "app/client/exceptionuploader.h"
#include "app/client/log.h"
#include "app/client/tests/httpsserver.h"
#include "foundation/exceptionhandler.h"
#include "foundation/strings.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace app;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ReportText(const fs::path& aPath, size_t aLines) {
    std::string text;
    for (size_t i = 0; i < aLines; ++i)
        text += "Line " + std::to_string(i) + " of " + aPath.filename().string() + " & 100% \xC3\xA9\r\n";
    return text;
}

// As the programs store them: UTF-16LE after a byte-order mark.
void WriteReport(const fs::path& aPath, size_t aLines) {
    std::ofstream(aPath, std::ios::binary) << "\xFF\xFE" << foundation::Utf8ToUtf16LEBytes(ReportText(aPath, aLines));
}

// The endpoint: a Python HTTPS server, one per test, ended with the test.
class Endpoint {
public:
    Endpoint(const fs::path& aFolder, const std::string& aAnswer)
        : fLog(aFolder / "requests.log"),
          fServer(aFolder, CORVANE_ERROR_SERVER, {"--log", fLog.string(), "--answer", aAnswer}),
          Address(fServer.Address), CAFile(fServer.CAFile) {}
    // One line per request: "GET <size>" or "POST <data length>", with the checks folded in.
    std::vector<std::string> Requests() const {
        return app::testing::ServerLogLines(fLog);
    }
    size_t Count(const std::string& aMethod) const {
        size_t n = 0;
        for (const std::string& line : Requests())
            n += line.find("\"method\": \"" + aMethod + "\"") != std::string::npos;
        return n;
    }

private:
    fs::path fLog;
    app::testing::THttpsTestServer fServer;

public:
    std::string Address, CAFile;
};

class Uploader : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder = fs::temp_directory_path() / ("uploader-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fFolder);
        fs::create_directories(fFolder / "Errors");
        RegisterLettrixVersionInfo();
        SetLogSink([this](const std::string&, const std::string& aText) { fLog.push_back(aText); });
    }
    void TearDown() override {
        SetLogSink(nullptr);
        fs::remove_all(fFolder);
    }
    TExceptionUploaderConfig Config(const Endpoint& aEndpoint) {
        TExceptionUploaderConfig config;
        config.Folder = (fFolder / "Errors").string() + "/";
        config.ServerAddress = aEndpoint.Address;
        config.CAFile = aEndpoint.CAFile;
        config.Consent.Read = [this]() { return fConsent; };
        config.Consent.Write = [this](bool aAgreed) { fConsent = aAgreed; };
        config.Consent.Ask = [this]() -> std::optional<bool> {
            ++fAsked;
            return fAnswer;
        };
        return config;
    }
    fs::path Report(const std::string& aName) const { return fFolder / "Errors" / aName; }
    std::string Marker(const std::string& aName) const {
        const fs::path marker = fs::path(Report(aName)).replace_extension(".prd");
        return fs::exists(marker) ? ReadFile(marker) : "<none>";
    }

    fs::path fFolder;
    std::vector<std::string> fLog;
    std::optional<bool> fConsent = true, fAnswer;
    int fAsked = 0;
};

TEST_F(Uploader, SendsAcceptedReportsTenARunAndSkipsTooLargeMarkedAndUnreadableOnes) {
    Endpoint endpoint(fFolder, "Accept");
    ASSERT_FALSE(endpoint.Address.empty()) << "the test endpoint did not start";
    WriteReport(Report("a00.dat"), 2048);
    WriteReport(Report("a01.dat"), 2049);
    fs::create_directory(Report("a02.dat")); // cannot be read as a report
    WriteReport(Report("a03.dat"), 3);
    std::ofstream(fs::path(Report("a03.prd"))) << "done before\r\n";
    for (int i = 1; i <= 12; ++i)
        WriteReport(Report("r" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dat"), 1);

    {
        // The thread's first pass runs at once; after ten uploads the thread ends after its wait,
        // which the program's end cuts short.
        auto uploader = foundation::TThreadEx::Create<TExceptionUploaderInstance>(Config(endpoint));
        for (int i = 0; i < 3000 && Marker("r09.dat") == "<none>"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(uploader->Uploaded(), 10u);
        const auto ending = std::chrono::steady_clock::now();
        uploader.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5));
    }

    EXPECT_EQ(endpoint.Count("GET"), 10u);
    EXPECT_EQ(endpoint.Count("POST"), 10u);
    EXPECT_EQ(Marker("a00.dat"), "Received 1\r\n");
    EXPECT_EQ(Marker("a01.dat"), "Ignored - Too Large\r\n");
    EXPECT_EQ(Marker("a02.dat"), "<none>");
    EXPECT_EQ(Marker("a03.dat"), "done before\r\n");
    EXPECT_EQ(Marker("r09.dat"), "Received 10\r\n");
    for (const char* waiting : {"r10.dat", "r11.dat", "r12.dat"})
        EXPECT_EQ(Marker(waiting), "<none>") << waiting << " waits for the next run";

    // The offer names the program and the report's size in UTF-16 units; the upload carries the
    // report's lines, each followed by CR LF.
    const std::vector<std::string> requests = endpoint.Requests();
    ASSERT_GE(requests.size(), 2u);
    size_t lines = 0;
    const std::string text = *TExceptionUploaderInstance::LoadReport(Report("a00.dat").string(), lines);
    EXPECT_EQ(lines, 2048u);
    EXPECT_EQ(text, ReportText(Report("a00.dat"), 2048));
    std::ofstream(Report("utf8.dat"), std::ios::binary) << "\xEF\xBB\xBFone\ntwo\rthree";
    EXPECT_EQ(TExceptionUploaderInstance::LoadReport(Report("utf8.dat").string(), lines), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(lines, 3u);
    const std::string size = std::to_string(TExceptionUploaderInstance::Utf16Length(text));
    EXPECT_NE(requests[0].find("\"query\": {\"app\": \"Orvendal Lettrix\", \"ver\": \"11.0.0.0\", \"size\": \"" +
                               size + "\"}"),
              std::string::npos)
        << requests[0];
    EXPECT_NE(requests[0].find("\"agent\": \"Mozilla/3.0 (compatible; Orvendal)\""), std::string::npos);
    EXPECT_NE(requests[1].find("\"app\": \"Orvendal Lettrix\", \"ver\": \"11.0.0.0\", \"data\": \"Line 0 of "
                               "a00.dat & 100% \\u00e9\\r\\nLine 1 of"),
              std::string::npos)
        << requests[1].substr(0, 300);
}

TEST_F(Uploader, ADiscardAnswerMarksEveryReportOfTheRunIgnored) {
    Endpoint endpoint(fFolder, "Discard");
    ASSERT_FALSE(endpoint.Address.empty());
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
        WriteReport(Report(name), 2);
    auto uploader = foundation::TThreadEx::Create<TExceptionUploaderInstance>(Config(endpoint), false);
    uploader->ProcessReports();
    EXPECT_EQ(uploader->Answer(), uaDiscard);
    EXPECT_EQ(endpoint.Count("GET"), 1u);
    EXPECT_EQ(endpoint.Count("POST"), 0u);
    for (const char* name : {"a.dat", "b.dat", "c.dat"})
        EXPECT_EQ(Marker(name), "Ignored\r\n") << name;
}

TEST_F(Uploader, NothingLeavesTheMachineWithoutConsentOrOverAnUnverifiedConnection) {
    Endpoint endpoint(fFolder, "Accept");
    ASSERT_FALSE(endpoint.Address.empty());
    WriteReport(Report("a.dat"), 2);

    struct Case {
        const char* name;
        std::optional<bool> stored, answer;
        std::string address, caFile;
        TUploadAnswer expected;
        int asked;
        std::optional<bool> storedAfter;
    };
    const Case cases[] = {
        {"declined when asked", std::nullopt, false, endpoint.Address, endpoint.CAFile, uaNone, 1, false},
        {"declined before", false, true, endpoint.Address, endpoint.CAFile, uaNone, 0, false},
        {"nobody to ask yet", std::nullopt, std::nullopt, endpoint.Address, endpoint.CAFile, uaNone, 1, std::nullopt},
        {"plain http", true, true, "http" + endpoint.Address.substr(5), endpoint.CAFile, uaFailed, 0, true},
        {"certificate not trusted", true, true, endpoint.Address, "", uaFailed, 0, true},
    };
    for (const Case& c : cases) {
        fConsent = c.stored;
        fAnswer = c.answer;
        fAsked = 0;
        TExceptionUploaderConfig config = Config(endpoint);
        config.ServerAddress = c.address;
        config.CAFile = c.caFile;
        auto uploader = foundation::TThreadEx::Create<TExceptionUploaderInstance>(config, false);
        uploader->ProcessReports();
        EXPECT_EQ(uploader->Answer(), c.expected) << c.name;
        EXPECT_EQ(fAsked, c.asked) << c.name;
        EXPECT_EQ(Marker("a.dat"), "<none>") << c.name;
        EXPECT_EQ(fConsent, c.storedAfter) << c.name;
    }
    EXPECT_EQ(endpoint.Count("GET"), 0u);

    // Agreeing once is remembered too, and the report goes out.
    fConsent.reset();
    fAnswer = true;
    auto uploader = foundation::TThreadEx::Create<TExceptionUploaderInstance>(Config(endpoint), false);
    uploader->ProcessReports();
    EXPECT_EQ(fConsent, std::optional<bool>(true));
    EXPECT_EQ(Marker("a.dat"), "Received 1\r\n");
}

TEST_F(Uploader, TheProgramSendsAReportToTheEndpointOfItsSettingsOnceAgreed) {
    Endpoint endpoint(fFolder, "Accept");
    ASSERT_FALSE(endpoint.Address.empty());
    const std::string oldRoot = getenv("CORVANE_ROOT") ? getenv("CORVANE_ROOT") : "";
    setenv("CORVANE_ROOT", (fFolder / "root").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    {
        platform::TRegistry settings;
        ASSERT_TRUE(settings.OpenKey("\\Software\\Orvendal\\Lettrix", true));
        settings.WriteInteger("ErrorReportUpload", 1);
        settings.WriteString("ErrorReportServer", endpoint.Address);
        settings.WriteString("ErrorReportCAFile", endpoint.CAFile);
    }
    const fs::path folder = foundation::TExceptionHandler::ReportFolder();
    fs::create_directories(folder);
    WriteReport(folder / "lettrix.dat", 4);

    // No service runs: the program ends after its start-up fails, but its first pass comes at once.
    int pid = 0;
    ASSERT_EQ(platform::StartProcess(CORVANE_LETTRIX, {}, pid), 0);
    const fs::path marker = folder / "lettrix.prd";
    // The marker exists a moment before its line is in it.
    auto markerText = [&] { return fs::exists(marker) ? ReadFile(marker) : "<none>"; };
    for (int i = 0; i < 2000 && markerText().find('\n') == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int code = 0;
    platform::TerminateProcess(pid, true);
    platform::WaitForProcess(pid, 10000, code);
    if (oldRoot.empty())
        unsetenv("CORVANE_ROOT");
    else
        setenv("CORVANE_ROOT", oldRoot.c_str(), 1);
    EXPECT_EQ(markerText(), "Received 1\r\n");
    EXPECT_EQ(endpoint.Count("POST"), 1u);
}

} // namespace
