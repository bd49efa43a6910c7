/*
 * Checks the binary form of a group item: which fields travel, their exact bytes, and what the
 * reader accepts or refuses. The wire holds the group id, icon index, name, item type and comment
 * in that order. Assign copies more than the wire does, so the two are checked against each other.
 * The bytes are also built by hand with the foundation serializer, and the fuzz corpus is replayed
 * at the end.
 */
#include "service/payloads/groupitem.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <string>

using namespace service;

TEST(GroupItem, RoundTripCarriesTheWireFieldsOnly) {
    TGroupItem item;
    // Above the range of a signed 32-bit integer, so the id must be written and read as unsigned.
    item.GroupID = 0xFFFFFFF0;
    item.IconIndex = -3;
    item.Name = "Serif";
    item.ItemType = itLibSubPathNW;
    item.Count = 5;
    item.RCount = 9;
    item.Flags = 2;
    item.LibPathId = 8;
    item.GroupPath = "/fonts";
    TGroupItem back;
    back.DeSerialize(item.Serialize());
    EXPECT_EQ(back.GroupID, 0xFFFFFFF0u);
    EXPECT_EQ(back.IconIndex, -3);
    EXPECT_EQ(back.Name, "Serif");
    EXPECT_EQ(back.Comment, "");
    EXPECT_EQ(back.ItemType, itLibSubPathNW);
    EXPECT_EQ(back.Count, 0);
    EXPECT_EQ(back.RCount, 0);
    EXPECT_EQ(back.Flags, 0);
    EXPECT_EQ(back.LibPathId, 0u);
    EXPECT_EQ(back.GroupPath, "");

    TGroupItem copy;
    copy.Assign(item);
    EXPECT_EQ(copy.GroupPath, "/fonts");
    EXPECT_EQ(copy.RCount, 9);
}

TEST(GroupItem, WireFormIsCardinalIntegerTextByteText) {
    TGroupItem item;
    item.GroupID = 7;
    item.IconIndex = 1;
    item.Name = "N";
    item.ItemType = itLibPath;
    item.Comment = "";
    const std::string bytes = item.Serialize();
    // Each value is a type letter, its bytes with the lowest first, and a closing "|". A text
    // carries its length in bytes, not characters: "N" in UTF-16 takes 2. The lengths of the
    // literals are given because they contain zero bytes.
    const std::string expected = std::string("c\x07\0\0\0|", 6) + std::string("i\x01\0\0\0|", 6) +
                                 std::string("U\x02\0\0\0N\0|", 8) + std::string("B\x01|", 3) +
                                 std::string("U\0\0\0\0|", 6);
    EXPECT_EQ(bytes, expected);
}

TEST(GroupItem, ReaderWidensSmallIntegersAndRefusesOtherTypesOrShortData) {
    foundation::TBinarySerializer w;
    w.Write(uint8_t(4));  // GroupID as a byte
    w.Write(int16_t(-2)); // IconIndex as a small integer
    w.WriteString("Mono");
    w.Write(int8_t(2)); // ItemType as a short integer
    w.WriteString("c");
    TGroupItem item;
    item.DeSerialize(w.AsRawByteString());
    EXPECT_EQ(item.GroupID, 4u);
    EXPECT_EQ(item.IconIndex, -2);
    EXPECT_EQ(item.ItemType, itLibPathNW);
    EXPECT_EQ(item.Comment, "c");

    foundation::TBinarySerializer wrong;
    wrong.Write(uint32_t(1));
    wrong.Write(int32_t(1));
    wrong.WriteString("x");
    wrong.Write(uint16_t(1)); // a word is not accepted for the item type
    wrong.WriteString("");
    TGroupItem kept;
    // The id, icon index and name of the wrong form can all be read before the item type fails.
    // The name must still be "kept" afterwards, so a failed read may not leave the new name in the
    // item.
    kept.Name = "kept";
    try {
        kept.DeSerialize(wrong.AsRawByteString());
        ADD_FAILURE() << "read a word as the item type";
    } catch (const foundation::Exception& e) {
        EXPECT_EQ(e.Message(), "Unable to convert \"m\" to \"B\"");
    }
    EXPECT_EQ(kept.Name, "kept");

    const std::string whole = TGroupItem{}.Serialize();
    // The cuts leave nothing at all, half of the first 6-byte value, and everything but the
    // closing "|" of the last text.
    for (size_t cut : {size_t(0), size_t(3), whole.size() - 1})
        EXPECT_THROW(kept.DeSerialize(whole.substr(0, cut)), foundation::Exception) << cut;
    std::string huge = whole;
    // The two integers take 12 bytes and the text's letter one more, so index 13 is the lowest
    // byte of the name's length, which becomes 255.
    huge[13] = '\xff'; // the name's length far past the end
    EXPECT_THROW(kept.DeSerialize(huge), foundation::Exception);
}

// The group item fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/groupitem_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(GroupItem, FuzzCorpusIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("groupitem"), GroupItemFuzz), 0);
}
