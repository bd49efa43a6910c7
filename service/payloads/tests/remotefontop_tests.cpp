/*
 * Checks how a list of remote font operations reads its serialized form, and pins the numbers
 * behind the status names and flags. Corrupt streams are written token by token with the
 * foundation serializer, while the round trip goes through the list's own Serialize and
 * DeSerialize.
 */
#include "service/payloads/remotefontop.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace service;

TEST(RemoteFontOpList, RefusesLyingBlockLengths) {
    foundation::TBinarySerializer out;
    out.Write(int32_t(1));
    out.Write(int32_t(1));
    out.Write(int32_t(0));
    out.Write(int32_t(fifSaveResource));
    out.WriteString("");
    out.WriteString("");
    out.Write(int8_t(1));
    out.WriteString("p");
    out.Write(uint32_t(1000)); // the block holds 2 bytes
    out.WriteBlock("ab", 2);
    TRemoteFontOpList list;
    EXPECT_FALSE(list.DeSerialize(out.AsRawByteString()));
    // A refused stream leaves no half-read item in the list.
    EXPECT_TRUE(list.empty());
    // An integer token holding 0x7FFFFFFF, that is 2147483647, with no data behind it. The call
    // must answer false here too, not throw.
    std::string huge = std::string("i\xff\xff\xff\x7f|", 6);
    EXPECT_FALSE(list.DeSerialize(huge));
}

TEST(RemoteFontOpList, ItemsRoundTripWithoutTheirStreamPart) {
    TRemoteFontOpList list;
    list.push_back(
        std::make_unique<TRemoteFontOpItem>(12, ifsLoadFailed, fifLoad | fifAddToCache, "/a.ttf", ""));
    list.push_back(std::make_unique<TRemoteFontOpItem>(15, ifsSucceeded, fifUnload, "", "/ü/b.otf"));
    TRemoteFontOpList back;
    ASSERT_TRUE(back.DeSerialize(list.Serialize()));
    // Asserted rather than expected, because the loop runs to back.size() and indexes list with
    // the same i.
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i]->fFontOpId, list[i]->fFontOpId);
        EXPECT_EQ(back[i]->fStatus, list[i]->fStatus);
        EXPECT_EQ(back[i]->fOpFlags, list[i]->fOpFlags);
        EXPECT_EQ(back[i]->fOldPath, list[i]->fOldPath);
        EXPECT_EQ(back[i]->fNewPath, list[i]->fNewPath);
    }
}

TEST(FontOperation, StatusNamesFollowTheFixedNumbers) {
    // 17, 22 and -1 stand for numbers without a status, which must give "Unknown".
    const struct {
        int32_t Status;
        const char* Name;
    } cases[] = {{ifsProcessing, "ifsProcessing"},
                 {ifsIgnoreSameCollection, "ifsIgnoreSameCollection"},
                 {17, "Unknown"},
                 {ifsMoveUnknown, "ifsMoveUnknown"},
                 {ifsNoClientAvailable, "ifsNoClientAvailable"},
                 {22, "Unknown"},
                 {-1, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(WorkItemStatusName(c.Status), c.Name) << c.Status;
    EXPECT_EQ(foRemoveFromGroupRec, 17u);
    EXPECT_EQ(itGroupsAndFonts, 8);
    EXPECT_EQ(fifDeleteFromDiskIfInstallFails, 0x8000);
}
