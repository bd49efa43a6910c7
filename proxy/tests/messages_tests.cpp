// The control message as the proxy's window receives it: who may send it, and what each pair of
// codes does.
#include "proxy/log.h"
#include "proxy/mainform.h"
#include "proxy/messagehook.h"
#include "proxy/messages.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace proxy;

namespace {

platform::TWindowMessage Message(int32_t aWParam, int32_t aLParam, uint32_t aUid) {
    return platform::TWindowMessage{AppMessageId(), EncodeAppMessage({aWParam, aLParam}), 1, aUid};
}

TEST(AppMessageHook, TakesTheControlMessageOnlyFromItsOwnUser) {
    std::vector<std::pair<int32_t, int32_t>> heard;
    TVQAppMessageHook hook([&](int32_t aW, int32_t aL) { heard.push_back({aW, aL}); });
    hook.Enable();
    EXPECT_FALSE(hook.Handle(Message(kCodeKDXP, kCodeSHTD, geteuid() + 1))) << "another user";
    EXPECT_FALSE(hook.Handle({AppMessageId(), "short", 1, geteuid()})) << "not two parameters";
    EXPECT_FALSE(hook.Handle({AppMessageId() + 1, EncodeAppMessage({kCodeKDXP, kCodeSHTD}), 1, geteuid()}))
        << "another message";
    EXPECT_TRUE(hook.Handle(Message(kCodeKDXP, kCodeSHTD, geteuid())));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_pair(kCodeKDXP, kCodeSHTD));
}

TEST(AppMessageHook, ShutDownEndsTheLoopOnlyWhenAddressedToTheProxy) {
    SetLogSink([](const std::string&, const std::string&) {});
    {
        TMainForm form({0, 100, 60000});
        ASSERT_EQ(BroadcastAppMessage(kAnyProgram, kCodeSHTD), 1);
        ASSERT_EQ(BroadcastAppMessage(int32_t(0x12345678), kCodeSHTD), 1);
        ASSERT_EQ(BroadcastAppMessage(kCodeKDXP, kCodeSHTD), 1);
        form.Run(); // returns once the third message closed the form
    }
    SetLogSink(nullptr);
}

} // namespace
