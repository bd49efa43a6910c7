// The view generator's fixed request: its bytes where the client library writes them and the
// node reads them, and the sizes and names it refuses.
#include "service/payloads/viewrequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace service;

namespace {

std::string Written(const TViewRequest& aRequest, TViewRequestParams aParams) {
    std::string bytes(TViewRequest::kSize, '\x55');
    EXPECT_TRUE(WriteViewRequest(aRequest, aParams, reinterpret_cast<uint8_t*>(bytes.data())));
    return bytes;
}

TEST(ViewRequest, TheFieldsLieAtTheirOffsetsAndTheRestIsZero) {
    const std::string group =
        Written({.RequestId = 0x01020304, .Name = u"ab", .GroupId = 0x0A0B0C0D, .Recursive = true},
                TViewRequestParams::Group);
    std::string expected(TViewRequest::kSize, '\0');
    expected.replace(0, 4, "\x04\x03\x02\x01");
    expected.replace(4, 4, std::string("a\0b\0", 4));
    expected.replace(263, 5, "\x0D\x0C\x0B\x0A\x01");
    EXPECT_EQ(group, expected);

    const std::string list =
        Written({.RequestId = 7, .Name = u"%viewlist%", .Section = 2}, TViewRequestParams::Section);
    EXPECT_EQ(list[263], '\x02');
    EXPECT_EQ(list.substr(264), std::string(TViewRequest::kSize - 264, '\0'));
    // A tag without parameters leaves them zero even when the fields hold some.
    EXPECT_EQ(Written({.Name = u"x", .GroupId = 9, .Section = 9}, TViewRequestParams::None).substr(263),
              std::string(TViewRequest::kSize - 263, '\0'));
}

TEST(ViewRequest, WhatIsWrittenReadsBack) {
    const TViewRequest group{.RequestId = -3, .Name = u"Fonts \u00E9\nNew", .GroupId = 42, .Recursive = true};
    const std::string bytes = Written(group, TViewRequestParams::Group);
    TViewRequest read;
    ASSERT_TRUE(ReadViewRequest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                TViewRequestParams::Group, read));
    EXPECT_EQ(read.RequestId, -3);
    EXPECT_EQ(read.Name, group.Name);
    EXPECT_EQ(read.GroupId, 42u);
    EXPECT_TRUE(read.Recursive);
    // A name of the whole field has no terminator and still reads whole.
    const std::u16string full(TViewRequest::kNameChars, u'n');
    const std::string fullBytes = Written({.Name = full}, TViewRequestParams::None);
    ASSERT_TRUE(ReadViewRequest(reinterpret_cast<const uint8_t*>(fullBytes.data()), fullBytes.size(),
                                TViewRequestParams::None, read));
    EXPECT_EQ(read.Name, full);
}

TEST(ViewRequest, ANameLongerThanItsFieldOrAWrongSizeIsRefused) {
    uint8_t out[TViewRequest::kSize] = {7};
    EXPECT_FALSE(WriteViewRequest({.Name = std::u16string(TViewRequest::kNameChars + 1, u'n')},
                                  TViewRequestParams::None, out));
    EXPECT_EQ(out[0], 7) << "nothing written";
    TViewRequest read;
    for (size_t size : {size_t(0), size_t(TViewRequest::kSize - 1), size_t(TViewRequest::kSize + 1)})
        EXPECT_FALSE(ReadViewRequest(out, size, TViewRequestParams::None, read)) << size;
}

} // namespace

// A client that takes a reply in parts says so at its own offset, for every tag; an older client's
// request, zero there, asks for a whole reply.
TEST(ViewRequest, TheInPartsFlagLiesAtItsOffsetAndReadsBack) {
    const std::string parts =
        Written({.RequestId = 1, .Name = u"All", .InParts = true}, TViewRequestParams::None);
    EXPECT_EQ(parts[TViewRequest::kFlagsAt], char(TViewRequest::kInPartsFlag));
    const std::string group = Written(
        {.Name = u"", .GroupId = 0xFFFFFFFF, .Recursive = true, .InParts = true}, TViewRequestParams::Group);
    for (const std::string& bytes : {parts, group}) {
        TViewRequest read;
        ASSERT_TRUE(ReadViewRequest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    bytes == parts ? TViewRequestParams::None : TViewRequestParams::Group,
                                    read));
        EXPECT_TRUE(read.InParts);
    }
    const std::string whole = Written({.Name = u"All"}, TViewRequestParams::None);
    EXPECT_EQ(whole[TViewRequest::kFlagsAt], '\0');
    TViewRequest read;
    ASSERT_TRUE(ReadViewRequest(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(),
                                TViewRequestParams::None, read));
    EXPECT_FALSE(read.InParts);
}
