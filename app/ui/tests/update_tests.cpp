// The update check against a test HTTPS server on 127.0.0.1 whose self-signed certificate is made
// for the test: the version-information document, the installer download and its signature and
// digest checks, what is recorded, and that nothing is run.
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/client/tests/httpsserver.h"
#include "app/client/updatehelper.h"
#include "app/ui/richview.h"
#include "app/ui/updatecheck.h"
#include "app/ui/updatedialog.h"
#include "foundation/module.h"
#include "platform/process.h"
#include "platform/signing.h"
#include "support.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace app;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives an empty string, which is why the download test first asserts
// that fSigned is not empty.
std::string ReadFile(const fs::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// aRootVersion is the version of the document format, not of the program: "0.1" is accepted and
// "0.2" is refused. aHaveUpdate is passed as text so that a test can also try spellings such as
// "True".
std::string Feed(const std::string& aRootVersion, const std::string& aInstallers,
                 const std::string& aHaveUpdate = "true") {
    return "<?xml version=\"1.0\"?><versioninfo version=\"" + aRootVersion + "\"><haveupdate>" + aHaveUpdate +
           "</haveupdate><updateinfo>\n  [h2]Lettrix 11.1[/h2][br]News. [j=install$1]Install[/j]\n</updateinfo>" +
           aInstallers + "</versioninfo>";
}

// The digest goes into the signature element, which is where the checker takes the expected value
// from.
std::string Installer(int aId, const std::string& aUrl, const std::string& aDigest) {
    return "<installer id=\"" + std::to_string(aId) + "\" version=\"11.1.0.0\"><url>" + aUrl + "</url><signature>" +
           aDigest + "</signature></installer>";
}

// One server per test, ended with it.
class Server {
public:
    // Members are initialised in the order they are declared, not in the order of this list.
    // fFolder and fLog must come before fServer, which gets both as arguments, and Address and
    // CAFile must come after it because they are copied from the running server.
    explicit Server(const fs::path& aFolder)
        : fFolder(aFolder / "site"), fLog(aFolder / "requests.log"),
          fServer(aFolder, CORVANE_UPDATE_SERVER, {"--log", fLog.string(), "--folder", Folder(fFolder)}),
          Address(fServer.Address), CAFile(fServer.CAFile) {}
    // An existing file of that name is replaced, which lets a test change the feed while the
    // server runs. The stream closes with the statement, so the next request sees the whole file.
    void Put(const std::string& aName, const std::string& aBytes) {
        std::ofstream(fFolder / aName, std::ios::binary) << aBytes;
    }
    std::vector<std::string> Requests() const {
        return app::testing::ServerLogLines(fLog);
    }
private:
    // Static, because it runs while the object is still being built; it makes sure the folder
    // exists before the server is started on it.
    static std::string Folder(const fs::path& aFolder) {
        fs::create_directories(aFolder);
        return aFolder.string();
    }
    fs::path fFolder, fLog;
    app::testing::THttpsTestServer fServer;

public:
    std::string Address, CAFile;
};

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together give each test its own folder, so tests run
        // side by side do not share downloads or logs.
        fFolder = fs::temp_directory_path() / ("update-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fFolder);
        fs::create_directories(fFolder / "root");
        // The old value is copied into a string because setenv may invalidate the pointer from
        // getenv. An unset variable and an empty one both leave fOldRoot empty, and TearDown then
        // unsets the variable.
        if (const char* old = getenv("CORVANE_ROOT")) fOldRoot = old;
        setenv("CORVANE_ROOT", (fFolder / "root").c_str(), 1);
        RegisterLettrixVersionInfo();
        SetLogSink([](const std::string&, const std::string&) {});
        // The test's own root certificate has to be in place before an installer is checked, so
        // that signed.exe can pass as genuine.
        platform::SetSigningTrustFile(std::string(CORVANE_SIGNING_DATA) + "/root.pem");
        fSigned = ReadFile(std::string(CORVANE_SIGNING_DATA) + "/signed.exe");
    }
    void TearDown() override {
        platform::SetSigningTrustFile("");
        SetLogSink(nullptr);
        if (fOldRoot.empty())
            unsetenv("CORVANE_ROOT");
        else
            setenv("CORVANE_ROOT", fOldRoot.c_str(), 1);
        fs::remove_all(fFolder);
    }
    // GetFileDigest works on a path, so the bytes go through a temporary file. The stream is
    // closed before the digest is taken, and the file is removed so that only the download itself
    // leaves traces.
    std::string Digest(const std::string& aBytes) {
        const fs::path file = fFolder / "digest.tmp";
        std::ofstream(file, std::ios::binary) << aBytes;
        std::string digest;
        GetFileDigest(file.string(), digest);
        fs::remove(file);
        return digest;
    }
    TUpdateConfig Config(const Server& aServer) {
        TUpdateConfig config;
        config.Server = aServer.Address;
        config.CAFile = aServer.CAFile;
        // Consent is given here, so a test about refusal must switch it off itself.
        config.Consent = true;
        return config;
    }
    // Only the return value matters; the three strings are required by the call and then dropped.
    bool Recorded() {
        std::string signature, version, path;
        return TUpdateRegistry().GetUpdateInformation(signature, version, path);
    }

    fs::path fFolder;
    std::string fOldRoot, fSigned;
};

} // namespace

// Walks a table of documents in which an empty error means the document must load, then looks
// closely at one with three installers, and ends with the parsing of install links and file names.
TEST(UpdateInfo, ReadsTheDocumentAndRefusesWhatItMust) {
    struct Case {
        const char* what;
        std::string document;
        std::string error;
    } cases[] = {
        {"newer format", Feed("0.2", ""), "Unsupported versioninfo format"},
        {"no format version", "<versioninfo><haveupdate>true</haveupdate><updateinfo>x</updateinfo></versioninfo>",
         "Unsupported versioninfo format"},
        {"other root", "<info version=\"0.1\"/>", "Invalid versioninfo format"},
        {"no haveupdate", "<versioninfo version=\"0.1\"><updateinfo>x</updateinfo></versioninfo>",
         "Invalid versioninfo format"},
        {"empty updateinfo", "<versioninfo version=\"0.1\"><haveupdate>true</haveupdate><updateinfo/></versioninfo>",
         "Invalid versioninfo format"},
        {"ordinal comparison", Feed("0.09", ""), ""},
        {"current format", Feed("0.1", ""), ""},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps a document that loaded from influencing the next one.
        TUpdateInfo info;
        std::string error;
        try {
            info.LoadFromStream(c.document);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.what;
    }
    TUpdateInfo info;
    // Of the three installers, id 4 lacks a signature and is dropped, 5 is complete, and "x" is
    // kept with id 0. The last argument is "True", whose capital letter is enough to make
    // HasUpdates false.
    info.LoadFromStream(Feed("0.1",
                             "<installer id=\"4\" version=\"2\"><url>https://x/a.exe</url></installer>" +
                                 Installer(5, "https://x/b.exe", "AB") +
                                 "<installer id=\"x\" version=\"3\"><url>u</url><signature>s</signature>"
                                 "<nocache>77</nocache></installer>",
                             "True"));
    EXPECT_FALSE(info.HasUpdates()) << "only exactly \"true\"";
    EXPECT_EQ(info.UpdateText(), "[h2]Lettrix 11.1[/h2][br]News. [j=install$1]Install[/j]");
    ASSERT_EQ(info.Installers().size(), 2u) << "the one without a signature is left out";
    EXPECT_EQ(info.GetInstallerInfo(5)->URL, "https://x/b.exe");
    EXPECT_EQ(info.GetInstallerInfo(0)->NoCache, "77") << "an id that is no number reads 0";
    EXPECT_EQ(info.GetInstallerInfo(4), nullptr);

    int32_t index = 0;
    // The prefix is matched without regard to case and the rest is read as the number.
    // "$INSTALL$x" is still an install command but gives -1, while "$install" lacks the second $
    // and is no command at all.
    EXPECT_TRUE(ParseInstallCommand("$install$12", index));
    EXPECT_EQ(index, 12);
    EXPECT_TRUE(ParseInstallCommand("$INSTALL$x", index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(ParseInstallCommand("$install", index));
    EXPECT_FALSE(ParseInstallCommand("https://example.org/", index));
    // The query is cut off and the last path part remains. A backslash also separates parts, so
    // "a\..\evil.exe" gives "evil.exe", and a last part of ".." is replaced by a fixed name, so
    // the result cannot point to a parent folder.
    EXPECT_EQ(TUpdateChecker::ExtractURLFileName("https://h/path/setup.exe?x=1"), "setup.exe");
    EXPECT_EQ(TUpdateChecker::ExtractURLFileName("https://h/path/.."), "installer.exe");
    EXPECT_EQ(TUpdateChecker::ExtractURLFileName("https://h/a\\..\\evil.exe"), "evil.exe");
}

TEST_F(UpdateCheck, TheServerIsAskedOnlyOverHttpsAndOnlyAfterConsent) {
    Server server(fFolder);
    ASSERT_FALSE(server.Address.empty());
    server.Put("feed.xml", Feed("0.2", ""));
    TUpdateConfig config = Config(server);

    // Takes the configuration by value and returns the text of the exception, or an empty string
    // if the check went through.
    auto failure = [](TUpdateConfig aConfig) {
        try {
            TUpdateChecker(aConfig).Check(false);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The unsupported format is found only after the document has arrived, so this error together
    // with one logged request shows that the full exchange took place.
    EXPECT_EQ(failure(config), "Unsupported versioninfo format");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    // The parts are searched for one by one, so their order in the logged line does not matter.
    for (const char* part : {"\"path\": \"/process.php\"", "\"app\": \"lx\"", "\"tar\": \"x64\"", "\"lng\": \"en\"",
                             "\"mod\": \"0\"", "\"hash\": \"", "Mozilla/3.0 (compatible; Orvendal)",
                             "text/html, */*"})
        EXPECT_NE(request.find(part), std::string::npos) << part << " in " << request;

    // Each variant starts from the working configuration and changes a single field, so a failure
    // can be tied to that field.
    TUpdateConfig noConsent = config;
    noConsent.Consent = false;
    EXPECT_NE(failure(noConsent), "");
    TUpdateConfig plain = config;
    plain.Server = "http://127.0.0.1:1";
    EXPECT_NE(failure(plain), "");
    TUpdateConfig untrusted = config;
    // Without the CA file the self-signed certificate cannot be verified. The connection then ends
    // during the TLS handshake, before a request is sent, and the log stays at one line.
    untrusted.CAFile = "";
    EXPECT_NE(failure(untrusted), "") << "a certificate nobody vouches for";
    EXPECT_EQ(server.Requests().size(), 1u) << "nothing reached the server without consent or over plain HTTP";
}

// The refused and cancelled downloads run first, because Recorded() must still be false after
// them; the one good download comes last.
TEST_F(UpdateCheck, OnlyASignedInstallerWithTheAnnouncedDigestIsRecordedAndNoneIsRun) {
    Server server(fFolder);
    ASSERT_FALSE(server.Address.empty());
    ASSERT_FALSE(fSigned.empty());
    std::string tampered = fSigned;
    // One changed byte breaks the signature, while Digest(tampered) still matches the file. The
    // first case can therefore fail only on the signature, not on the digest.
    tampered[0x200] = char(0x90);
    server.Put("signed.exe", fSigned);
    server.Put("tampered.exe", tampered);
    const TUpdateConfig config = Config(server);
    std::atomic<bool> cancel{false};
    // Each call uses a new checker and passes cancel by reference, so setting the flag before a
    // call affects that download.
    auto fetch = [&](const std::string& aName, const std::string& aDigest) {
        TInstallerInfo info;
        info.ID = 1;
        info.Version = "11.1.0.0";
        info.URL = server.Address + "/" + aName;
        info.Signature = aDigest;
        return TUpdateChecker(config).DownloadAndVerify(info, nullptr, cancel);
    };
    const std::string folder = TUpdateChecker::DownloadFolder();

    // A tampered file announced with its own digest: the signature fails; nothing is kept.
    TDownloadOutcome outcome = fetch("tampered.exe", Digest(tampered));
    EXPECT_EQ(outcome.Result, TDownloadResult::SignatureFailed);
    EXPECT_EQ(outcome.Error, "Signature check failed (0x0000004)");
    EXPECT_FALSE(Recorded());
    EXPECT_FALSE(fs::exists(folder + "tampered.exe"));
    // A genuine file under another digest, an old MD5 digest, and a missing file.
    EXPECT_EQ(fetch("signed.exe", std::string(64, '0')).Result, TDownloadResult::SignatureFailed);
    EXPECT_EQ(fetch("signed.exe", "0123456789abcdef0123456789abcdef").Result, TDownloadResult::SignatureFailed);
    outcome = fetch("missing.exe", Digest(fSigned));
    EXPECT_EQ(outcome.Result, TDownloadResult::TransferFailed);
    // rfind with start position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(outcome.Error.rfind("Socket error: ", 0), 0u) << outcome.Error;
    EXPECT_FALSE(fs::exists(folder + "missing.exe")) << "no partial file stays";
    EXPECT_FALSE(Recorded());
    // A cancelled transfer keeps nothing.
    cancel = true;
    EXPECT_EQ(fetch("signed.exe", Digest(fSigned)).Result, TDownloadResult::Cancelled);
    EXPECT_FALSE(fs::exists(folder + "signed.exe"));
    cancel = false;

    // The genuine installer: recorded under the Updates key with its SHA-256 digest, never run.
    outcome = fetch("signed.exe", Digest(fSigned));
    ASSERT_EQ(outcome.Result, TDownloadResult::Verified) << outcome.Error;
    EXPECT_EQ(outcome.Path, folder + "signed.exe");
    TUpdateRegistry registry;
    EXPECT_EQ(registry.ReadString("Signature", ""), Digest(fSigned));
    EXPECT_EQ(registry.ReadString("Version", ""), "11.1.0.0");
    EXPECT_EQ(registry.ReadString("Path", ""), outcome.Path);
    std::vector<std::string> told;
    // The waiting installer is reported through the callback, which must receive exactly the
    // recorded path.
    EXPECT_TRUE(RunPendingUpdate(true, [&](const std::string& aPath) { told.push_back(aPath); }));
    EXPECT_EQ(told, std::vector<std::string>{outcome.Path});
    // Recorded for the running version: no longer waiting.
    registry.WriteString("Version", foundation::ProgramVersionInfo().FileVersion);
    EXPECT_FALSE(RunPendingUpdate(true, [](const std::string&) { ADD_FAILURE() << "told"; }));
}

TEST_F(UpdateCheck, TheDialogShowsTheNewsDownloadsFromItsLinkAndTellsWhereTheInstallerIs) {
    // Qt needs the application object before the first widget, and the form is one.
    TestApplication();
    Server server(fFolder);
    ASSERT_FALSE(server.Address.empty());
    server.Put("signed.exe", fSigned);
    // The installer has id 1, which is the number the feed's [j=install$1] link refers to.
    server.Put("feed.xml", Feed("0.1", Installer(1, server.Address + "/signed.exe", Digest(fSigned))));
    TLettrixSettings settings; // unloaded: every read its default
    TUpdateForm form(settings, false, nullptr);
    // Config() gives access to the form's own configuration, so the server and its certificate
    // must be set before RunCheck reads them.
    form.Config() = Config(server);
    form.Config().ProductCode = "other"; // the form names its own product
    bool finished = false;
    QObject::connect(&form, &TAbstractUpdateDialog::Finished, [&] { finished = true; });
    // Keeps the event loop turning in steps of at most 20 ms until Finished arrives or 30 seconds
    // have passed. It clears the flag before returning, so the same helper can wait for the next
    // check or download.
    auto serve = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!finished && std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool done = finished;
        finished = false;
        return done;
    };
    form.RunCheck();
    ASSERT_TRUE(serve());
    ASSERT_FALSE(server.Requests().empty());
    // The request still carries "lx", although the configuration was given "other".
    EXPECT_NE(server.Requests()[0].find("\"app\": \"lx\""), std::string::npos) << server.Requests()[0];
    EXPECT_EQ(form.Page(), 1);
    EXPECT_TRUE(form.UpdateInfo().HasUpdates());
    EXPECT_EQ(form.StatusText().rfind("[h2]Lettrix 11.1[/h2]", 0), 0u);
    // Follows the first link in the displayed news, the install link, which starts the download of
    // installer 1.
    form.LinkClicked(0);
    ASSERT_TRUE(serve());
    // Page 1 shows the result of a check, and page 3 follows a verified download; the status text
    // is printed if the form stopped elsewhere.
    ASSERT_EQ(form.Page(), 3) << form.StatusText();
    EXPECT_NE(form.mRestart->toPlainText().toStdString().find(TUpdateChecker::DownloadFolder() + "signed.exe"),
              std::string::npos);
    EXPECT_TRUE(Recorded());

    // A feed the program cannot read shows the check-failed text.
    server.Put("feed.xml", Feed("0.2", ""));
    form.RunCheck();
    ASSERT_TRUE(serve());
    EXPECT_NE(form.StatusText().find("Update check failed"), std::string::npos);
    EXPECT_NE(form.StatusText().find("Unsupported versioninfo format"), std::string::npos);
}

TEST_F(UpdateCheck, DecliningTheCheckSaysNothingWasSentRatherThanThatTheCheckFailed) {
    TestApplication();
    TLettrixSettings settings;
    TUpdateForm form(settings, false, nullptr);
    form.Config().Consent = false;
    bool asked = false;
    QTimer answer;
    // Start() does not return while the question is open, so the reply has to come from a timer
    // that fires inside the message box's own event loop. It tries every 10 ms and does nothing
    // until the box is the active modal widget.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        asked = true;
        box->button(QMessageBox::No)->click();
    });
    answer.start(10);
    form.Start();
    answer.stop();
    // Without this the texts below could be checked although the user was never asked.
    ASSERT_TRUE(asked);
    EXPECT_EQ(form.Page(), 1);
    // A refusal must not read like a fault: neither "failed" nor "internet" may appear, only the
    // statement that contact was not allowed.
    EXPECT_EQ(form.StatusText().find("failed"), std::string::npos) << form.StatusText();
    EXPECT_EQ(form.StatusText().find("internet"), std::string::npos) << form.StatusText();
    EXPECT_NE(form.StatusText().find("not allowed contacting the update server"), std::string::npos);
}
