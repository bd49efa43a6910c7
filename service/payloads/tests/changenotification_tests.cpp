/*
 * Sends lists of change notifications through Serialize and DeSerialize and compares what comes
 * back with what went in. The first test covers the setters, the next two read or build the bytes
 * with the foundation serializers to pin the order of the fields. The last ones feed damaged bytes
 * and the stored fuzz corpus to the reader. Each test builds its own lists, so they share no state
 * and can run in any order.
 */
#include "service/payloads/changenotification.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace service;

TEST(ChangeNotificationList, EveryKindSurvivesTheWireForm) {
    TChangeNotificationList list;
    list.Add(1).SetAvailable(true);
    list.Add(2).SetInstalled(false);
    list.Add(3).SetLoaded(true);
    list.Add(4).SetInstalledLoaded(true, false);
    list.Add(5).SetFoundry(77, "Fonderie Ünïcode");
    list.Add(6).SetRating(-3);
    list.Add(7).SetGrouped(false);
    list.Add(8).SetTags("3, 9, 12");
    list.Add(9).SetComment("a note\r\nwith lines");
    list.Add(10).SetResources();
    // With no setter called the entry stays nfUnknown. It must still be written and counted, or
    // the list read back would be one short.
    list.Add(11);

    TChangeNotificationList back;
    back.DeSerialize(list.Serialize());
    ASSERT_EQ(back.Count(), list.Count());
    // The ids were given as 1 to 11 in order of adding, so the entry at index i must have the id i
    // + 1. This also shows that the order is kept.
    for (size_t i = 0; i < back.Count(); ++i) {
        EXPECT_EQ(back[i].FontId(), int32_t(i + 1));
        EXPECT_EQ(back[i].Field(), list[i].Field()) << i;
    }
    EXPECT_TRUE(back[0].Available());
    EXPECT_FALSE(back[1].Installed());
    EXPECT_TRUE(back[2].Loaded());
    EXPECT_TRUE(back[3].Installed());
    EXPECT_FALSE(back[3].Loaded());
    EXPECT_EQ(back[4].FoundryId(), 77);
    EXPECT_EQ(back[4].Foundry(), "Fonderie Ünïcode");
    EXPECT_EQ(back[5].Rating(), -3);
    EXPECT_TRUE(list[6].Grouped()); // grouped always reads true, before and after the wire
    EXPECT_TRUE(back[6].Grouped());
    EXPECT_EQ(back[7].Tags(), "3, 9, 12");
    EXPECT_EQ(back[8].Comment(), "a note\r\nwith lines");
    EXPECT_EQ(back[10].Field(), nfUnknown);
}

TEST(ChangeNotificationList, InstalledLoadedWritesTwoBooleansInThatOrder) {
    TChangeNotificationList list;
    list.Add(42).SetInstalledLoaded(true, false);
    foundation::TBinaryDeSerializer reader(list.Serialize());
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.ReadInteger(), 42);
    EXPECT_EQ(reader.ReadShortInt(), nfInstalledLoaded);
    EXPECT_TRUE(reader.ReadBoolean());
    EXPECT_FALSE(reader.ReadBoolean());
    // Nothing may follow the second Boolean: the count, the id, the kind and its two values are
    // the whole form.
    EXPECT_EQ(reader.Remaining(), 0);
}

TEST(ChangeNotificationList, EmptyListIsTheCountZeroAndAnUnknownKindReadsAsUnknown) {
    TChangeNotificationList empty;
    foundation::TBinaryDeSerializer reader(empty.Serialize());
    EXPECT_EQ(reader.ReadInteger(), 0);
    EXPECT_EQ(reader.Remaining(), 0);

    // A list made by hand: one entry with the id 5 and the kind 42, and no value behind the kind.
    // The entry is kept as nfUnknown instead of raising.
    foundation::TBinarySerializer writer;
    writer.Write(int32_t(1));
    writer.Write(int32_t(5));
    writer.Write(int8_t(42));
    TChangeNotificationList back;
    back.DeSerialize(writer.AsRawByteString());
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_EQ(back[0].Field(), nfUnknown);
}

TEST(ChangeNotificationList, MalformedBytesRaiseAndAppendNothing) {
    TChangeNotificationList list;
    list.Add(1).SetComment("text");
    const std::string bytes = list.Serialize();
    foundation::TBinarySerializer huge;
    huge.Write(int32_t(0x7FFFFFFF));
    // The three bad inputs are a comment text that lost its last 3 bytes, a count of 2147483647
    // with no entry behind it, and a single byte too short for a count. In the first the id and
    // the kind are still whole, yet the half-read entry must not show up in the list.
    for (const std::string& bad :
         {bytes.substr(0, bytes.size() - 3), huge.AsRawByteString(), std::string("x")}) {
        TChangeNotificationList back;
        EXPECT_ANY_THROW(back.DeSerialize(bad));
        EXPECT_EQ(back.Count(), 0u);
    }
}

// The change list fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/changelist_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(ChangeNotificationList, FuzzCorpusIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("changelist"), ChangeListFuzz), 0);
}
