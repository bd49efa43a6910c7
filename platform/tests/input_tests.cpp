// The input layer says plainly that it cannot type into other programs, and never claims it did.
#include "platform/input.h"

#include <gtest/gtest.h>

TEST(Input, SaysWhyItCannotTypeIntoOtherPrograms) {
    std::string reason;
    EXPECT_FALSE(platform::CanSendInputToOtherWindows(reason));
    EXPECT_NE(reason.find("not possible"), std::string::npos);
    EXPECT_FALSE(platform::SendCharacterToBackgroundWindow(0x1F600));
}
