/*
 * Checks the atom table and the window messages that processes exchange through socket files, both
 * kept under CORVANE_ROOT/run. The fixture gives each test a fresh root and a fixed boot id,
 * because atoms count only for the boot that added them. Message tests create endpoints first,
 * then send by class, to everyone or to one named window, and read the result with Receive. Only
 * SendMessageTimeout waits for an answer, which the receiver gives with ReplyMessage.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {
class Atoms : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-atoms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        // The boot id is a process-wide override, so TearDown has to lift it again or later tests
        // would run under it.
        OverrideBootId("boot-one");
    }
    void TearDown() override {
        OverrideBootId(std::nullopt);
        std::filesystem::remove_all(fRoot);
    }
    std::string fRoot;
};
} // namespace

TEST_F(Atoms, AddFindAndDeleteCountReferences) {
    EXPECT_EQ(GlobalFindAtom("{Name}"), 0);
    uint16_t atom = GlobalAddAtom("{Name}");
    ASSERT_GE(atom, 0xC000);
    // This second add takes another reference on the same atom, so two deletes are needed: the
    // first leaves the name findable, the second frees it, and a third returns false.
    EXPECT_EQ(GlobalAddAtom("{NAME}"), atom); // names compare case-insensitively
    EXPECT_EQ(GlobalFindAtom("{name}"), atom);
    EXPECT_NE(GlobalAddAtom("Other"), atom);
    EXPECT_TRUE(GlobalDeleteAtom(atom));
    EXPECT_EQ(GlobalFindAtom("{Name}"), atom); // one reference left
    EXPECT_TRUE(GlobalDeleteAtom(atom));
    EXPECT_EQ(GlobalFindAtom("{Name}"), 0);
    EXPECT_FALSE(GlobalDeleteAtom(atom));
}

TEST_F(Atoms, TableOfAnEarlierBootIsEmpty) {
    ASSERT_NE(GlobalAddAtom("{Persistent}"), 0);
    EXPECT_NE(GlobalFindAtom("{Persistent}"), 0);
    OverrideBootId("boot-two");
    EXPECT_EQ(GlobalFindAtom("{Persistent}"), 0);
    EXPECT_NE(GlobalAddAtom("{Persistent}"), 0);
    // Going back does not revive the first table: the add under boot-two has taken its place, so
    // there is one table and not one for each boot.
    OverrideBootId("boot-one");
    EXPECT_EQ(GlobalFindAtom("{Persistent}"), 0);
}

TEST_F(Atoms, InvalidNamesAreRefusedAndTheTableIsPrivate) {
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom("two\nlines"), 0);
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'a')), 0);
    // A successful add comes first so that the run directory exists when its mode is read.
    ASSERT_NE(GlobalAddAtom("x"), 0);
    struct stat st {};
    ASSERT_EQ(stat((fRoot + "/run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(BootId, KernelBootIdIsReadWhenNotOverridden) {
    // This test does not use the fixture, so it clears the override itself to reach the kernel's
    // value.
    OverrideBootId(std::nullopt);
    std::string id = BootId();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id.find('\n'), std::string::npos);
}

TEST_F(Atoms, WindowMessagesReachTheirClassAndBroadcastsReachEveryone) {
    TMessageEndpoint mainForm("TLettrixMainForm");
    TMessageEndpoint proxy("TPellmorForm");
    ASSERT_TRUE(mainForm.Valid());
    ASSERT_TRUE(proxy.Valid());

    EXPECT_EQ(SendClassMessage("TLettrixMainForm", WM_COPYDATA, "-AC file.ttf"), 1);
    auto got = mainForm.Receive(1000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Msg, WM_COPYDATA);
    EXPECT_EQ(got->Data, "-AC file.ttf");
    EXPECT_EQ(got->SenderPid, getpid());
    EXPECT_EQ(got->SenderUid, getuid());
    EXPECT_FALSE(proxy.Receive(0));

    EXPECT_EQ(BroadcastWindowMessage(WM_FONTCHANGE), 2);
    EXPECT_EQ(mainForm.Receive(1000)->Msg, WM_FONTCHANGE);
    EXPECT_EQ(proxy.Receive(1000)->Msg, WM_FONTCHANGE);
}

TEST_F(Atoms, ASentMessageWaitsForTheOneWindowsAnswer) {
    TMessageEndpoint first("TAskedForm");
    TMessageEndpoint second("TAskedForm");
    const std::vector<std::string> windows = FindClassWindows("TAskedForm");
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_NE(std::find(windows.begin(), windows.end(), first.Name()), windows.end());
    EXPECT_NE(std::find(windows.begin(), windows.end(), second.Name()), windows.end());
    EXPECT_TRUE(FindClassWindows("TAsked").empty()) << "another class";

    // The answer must come from another thread, since SendMessageTimeout blocks this one until the
    // reply or the time limit. If the assertion on asked fails, only the lambda returns; the
    // sender then times out and join still ends the thread.
    std::thread answering([&] {
        auto asked = second.Receive(5000);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->Msg, 0xC123u);
        EXPECT_EQ(asked->Data, "question");
        EXPECT_FALSE(asked->ReplyTo.empty());
        EXPECT_TRUE(ReplyMessage(*asked, "answer"));
    });
    EXPECT_EQ(SendMessageTimeout(second.Name(), 0xC123, "question", 5000), "answer");
    answering.join();
    EXPECT_FALSE(first.Receive(0)) << "only the one window was asked";

    // A window that does not answer leaves the sender with nothing once the time is up.
    EXPECT_EQ(SendMessageTimeout(first.Name(), 0xC123, "question", 50), std::nullopt);
    // Timing out does not take the question back: it still waits in the first window's queue and
    // can be read late.
    auto unanswered = first.Receive(1000);
    ASSERT_TRUE(unanswered);
    EXPECT_EQ(unanswered->Data, "question");
    EXPECT_FALSE(ReplyMessage({WM_FONTCHANGE, "", 0, 0, ""}, "x")) << "nobody waits for a plain message";
    EXPECT_EQ(SendMessageTimeout("TAskedForm.0.0", 0xC123, "q", 50), std::nullopt) << "no such window";
}

TEST_F(Atoms, EndpointsOfEndedProgramsAreForgottenAndBadClassesRefused) {
    {
        TMessageEndpoint gone("TGoneForm");
        ASSERT_TRUE(gone.Valid());
    }
    EXPECT_EQ(SendClassMessage("TGoneForm", WM_FONTCHANGE), 0);
    // A socket file left by a process that died is removed by the first sender that finds it.
    std::string stale = fRoot + "/run/messages/TStaleForm.1.0";
    {
        // bind creates a socket file but no directories; a valid endpoint makes sure run/messages
        // is there.
        TMessageEndpoint probe("TProbe");
        ASSERT_TRUE(probe.Valid());
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    // Closing the descriptor does not unlink the path, so the file stays with nobody behind it,
    // just as after a killed process.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(SendClassMessage("TStaleForm", WM_FONTCHANGE), 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
    // The class name becomes part of a socket file name, as in TStaleForm.1.0, so a slash in it
    // could lead out of the messages directory.
    EXPECT_FALSE(TMessageEndpoint("../escape").Valid());
    EXPECT_EQ(SendClassMessage("../escape", WM_FONTCHANGE), 0);
}
