// The table directory walk shared by the readers outside the font engine, and the tag helper.
#include "platform/sfnt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void Put16(std::string& aOut, uint16_t aValue) {
    aOut += char(aValue >> 8);
    aOut += char(aValue & 0xFF);
}
void Put32(std::string& aOut, uint32_t aValue) {
    Put16(aOut, uint16_t(aValue >> 16));
    Put16(aOut, uint16_t(aValue & 0xFFFF));
}

// A directory of aCount records at aPrefix bytes in; record i names table "t00i" at offset 100 + i.
std::string Directory(size_t aPrefix, uint16_t aCount) {
    std::string out(aPrefix, '\0');
    Put32(out, platform::SfntTag("OTTO"));
    Put16(out, aCount);
    out += std::string(6, '\0');
    for (uint16_t i = 0; i < aCount; ++i) {
        Put32(out, platform::SfntTag("t000") + i);
        Put32(out, 0xC0DE0000u + i);
        Put32(out, 100u + i);
        Put32(out, 7u * i);
    }
    return out;
}

TEST(SfntTag, TagsReadAsAFontStoresThem) {
    static_assert(platform::SfntTag("OTTO") == 0x4F54544Fu);
    EXPECT_EQ(platform::SfntTag("CFF "), 0x43464620u);
    EXPECT_EQ(platform::SfntTagText(0x43464620u), "CFF ");
    EXPECT_EQ(platform::SfntTagText(platform::SfntTag("glyf")), "glyf");
}

TEST(SfntDirectory, ReadsEveryRecordAtItsOffset) {
    const std::string bytes = Directory(8, 3);
    platform::TSfntDirectory directory;
    ASSERT_TRUE(platform::ReadSfntDirectory(platform::TByteReader(bytes), 8, directory));
    EXPECT_EQ(directory.Version, platform::SfntTag("OTTO"));
    ASSERT_EQ(directory.Tables.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(directory.Tables[i].Tag, platform::SfntTag("t000") + i);
        EXPECT_EQ(directory.Tables[i].Checksum, 0xC0DE0000u + i);
        EXPECT_EQ(directory.Tables[i].Offset, 100u + i) << "records are as stored, not checked";
        EXPECT_EQ(directory.Tables[i].Length, 7u * i);
    }
}

// A header or a record cut by the end of the bytes refuses the directory; nothing is read past it.
TEST(SfntDirectory, ADirectoryCutShortIsRefused) {
    const std::string whole = Directory(0, 2);
    struct TCase {
        size_t Size;
        size_t Offset;
        bool Read;
    } cases[] = {
        {whole.size(), 0, true},
        {whole.size() - 1, 0, false},
        {12 + 16, 0, false},
        {11, 0, false},
        {0, 0, false},
        {whole.size(), 1, false},
        {whole.size(), size_t(-8), false},
    };
    for (const TCase& c : cases) {
        platform::TSfntDirectory directory;
        EXPECT_EQ(
            platform::ReadSfntDirectory(platform::TByteReader(whole.data(), c.Size), c.Offset, directory),
            c.Read)
            << c.Size << " bytes, directory at " << c.Offset;
    }
    platform::TSfntDirectory empty;
    EXPECT_TRUE(platform::ReadSfntDirectory(platform::TByteReader(Directory(0, 0)), 0, empty));
    EXPECT_TRUE(empty.Tables.empty());
}

} // namespace
