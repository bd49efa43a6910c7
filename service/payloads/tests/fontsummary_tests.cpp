/*
 * Checks the font summary, whose Blocks mask chooses the parts that are written. Full builds a
 * summary with all ten bits set, which the round trip and the Assign test use as their source.
 * Other tests write small masks or bytes made by hand to pin the order of the blocks and the
 * messages for malformed input. The last test works on real files in a temporary folder to check
 * how resources are validated, sorted and freed of duplicates.
 */
#include "service/payloads/fontsummary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace service;

namespace {

TFontSummary Full() {
    TFontSummary summary;
    summary.FontId = 42;
    // Bits 0 to 9, one for each of the ten known blocks. This agrees with the malformed test
    // below, where the block number 10 is the first one refused.
    summary.Blocks = 0x3FF;
    summary.FontStatus = {true, true, true, false, 7, 2, 1234, 5, "Ünïcode comment"};
    auto info = std::make_unique<TFontInformation>();
    info->fFullFontName = "Alpha Bold";
    info->fFoundry = "ABCD";
    info->fItalic = 'Y';
    info->fWeight = 700;
    // The length is given because the data starts with a zero byte; built from the literal alone,
    // the string would be empty.
    info->fCMAPData = std::string("\0\1cmap", 6);
    info->fFeatures = {0x6B65726E, 0x6C696761};
    info->fPanose.Weight = 8;
    info->fExtendedNaming = std::make_unique<TFontExtendedNaming>();
    info->fExtendedNaming->Designer = "Someone";
    summary.SetFontInfo(std::move(info));
    summary.Integrity = "one\r\ntwo";
    // One resource can name two files, joined by "|" in Path. ToString shows the pair with " + "
    // between them.
    summary.Resources.push_back(
        std::make_unique<TFontSummaryResource>(TFontSummaryResource{3, "/a/b.pfm|/a/b.pfb", true}));
    summary.Groups.push_back(
        std::make_unique<TFontSummaryGroup>(TFontSummaryGroup{9, "Inner", "Outer > Inner"}));
    summary.TagString = "1,2";
    summary.ResBlob1 = {1, 2, 3};
    summary.ResPath = "/p";
    return summary;
}

} // namespace

TEST(FontSummary, EveryBlockSurvivesTheWireForm) {
    const TFontSummary source = Full();
    TFontSummary back;
    const std::string bytes = source.Serialize();
    back.DeSerialize(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(back.FontId, 42);
    EXPECT_EQ(back.Blocks, 0x3FF);
    EXPECT_FALSE(back.FontStatus.Valid);
    EXPECT_EQ(back.FontStatus.FileSize, 1234);
    EXPECT_EQ(back.FontStatus.Comment, "Ünïcode comment");
    ASSERT_NE(back.FontInfo(), nullptr);
    EXPECT_EQ(back.FontInfo()->fFullFontName, "Alpha Bold");
    EXPECT_EQ(back.FontInfo()->fFoundry, "ABCD");
    EXPECT_EQ(back.FontInfo()->fItalic, 'Y');
    EXPECT_EQ(back.FontInfo()->fFeatures, source.FontInfo()->fFeatures);
    EXPECT_EQ(back.FontInfo()->fPanose.Weight, 8);
    EXPECT_EQ(back.CMAPData(), source.CMAPData());
    EXPECT_EQ(back.FontInfo()->fExtendedNaming->Designer, "Someone");
    EXPECT_EQ(back.Resources.ToString(), "/a/b.pfm + /a/b.pfb");
    EXPECT_EQ(back.Groups.ToString(), "Outer > Inner");
    EXPECT_EQ(back.ResBlob1, source.ResBlob1);
    EXPECT_TRUE(back.ResBlob2.empty());
    // Writing the copy again must give the same bytes, which also covers the written fields that
    // are not compared one by one above, such as Integrity and TagString.
    EXPECT_EQ(back.Serialize(), bytes);
}

TEST(FontSummary, StatusIsWrittenBeforeInformationAndEmptyBlocksReadBack) {
    TFontSummary summary;
    // The order of the two bits here has no effect on the bytes. The reads below take the font id,
    // the number of blocks (2), the marker of the first block and then its kind, which must be the
    // status.
    summary.Blocks = BlockBit(sbFontInfo) | BlockBit(sbFontStatus);
    foundation::TBinaryDeSerializer reader(summary.Serialize());
    reader.ReadInteger();
    EXPECT_EQ(reader.ReadInteger(), 2);
    reader.ReadInteger();
    EXPECT_EQ(reader.ReadInteger(), int32_t(sbFontStatus));

    TFontSummary naming;
    // Only the extended naming is asked for, and this summary has no font information at all. The
    // writer must still produce a readable block, and the reader must create the information that
    // holds the naming.
    naming.Blocks = BlockBit(sbExtendedNaming);
    TFontSummary back;
    const std::string bytes = naming.Serialize();
    back.DeSerialize(bytes.data(), uint32_t(bytes.size()));
    ASSERT_NE(back.FontInfo(), nullptr);
    EXPECT_EQ(back.FontInfo()->fExtendedNaming->Copyright, "");

    TFontSummary none;
    const std::string empty = none.Serialize();
    TFontSummary noneBack;
    noneBack.DeSerialize(empty.data(), uint32_t(empty.size()));
    EXPECT_EQ(noneBack.Blocks, 0);
}

TEST(FontSummary, MalformedBytesRaiseTheirMessages) {
    // Gives the text of the exception, or "<read>" when the bytes were accepted, so that a wrongly
    // successful read differs from every expected message.
    auto message = [](const std::string& aBytes) {
        TFontSummary summary;
        try {
            summary.DeSerialize(aBytes.data(), uint32_t(aBytes.size()));
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("<read>");
    };
    // The smallest frame of a block: the font id 1, one block, the marker, then the kind 10, which
    // is one past the last known block.
    foundation::TBinarySerializer unknown;
    unknown.Write(int32_t(1));
    unknown.Write(int32_t(1));
    unknown.Write(kBlockMarker);
    unknown.Write(int8_t(10));
    EXPECT_EQ(message(unknown.AsRawByteString()), "Unknown block");
    foundation::TBinarySerializer marker;
    marker.Write(int32_t(1));
    marker.Write(int32_t(1));
    // A 7 stands where the marker belongs, so the reader must stop before it looks at a block
    // kind.
    marker.Write(int32_t(7));
    EXPECT_EQ(message(marker.AsRawByteString()), "Block marker expected");
    // A blob size far beyond the bytes allocates nothing.
    TFontSummary blob;
    blob.Blocks = BlockBit(sbResBlob);
    std::string bytes = blob.Serialize();
    const uint32_t huge = 0xFFFFFFF0;
    std::memcpy(bytes.data() + bytes.size() - 18, &huge, 4);
    EXPECT_NE(message(bytes), "<read>");
    // The 12 bytes are two integers of 6 bytes each: the font id 5 and a block count of 2147483647
    // with no block behind it. The length is passed because the literal contains zero bytes.
    EXPECT_NE(message(std::string("i\x05\0\0\0|i\xFF\xFF\xFF\x7F|", 12)), "<read>");
}

TEST(FontSummary, AssignCopiesTheTagStateThatTheWireLeavesOut) {
    TFontSummary source = Full();
    source.TagIds = {4, 5};
    source.HasTags = true;
    source.TagsDirty = true;
    TFontSummary copy;
    copy.Assign(source);
    EXPECT_EQ(copy.TagIds, source.TagIds);
    EXPECT_TRUE(copy.HasTags && copy.TagsDirty);
}

TEST(FontSummary, ResourcesValidateSortAndLoseDuplicates) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("summary-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string a = (folder / "a.pfm").string(), b = (folder / "a.pfb").string();
    // Only a.pfm exists on disk. The pair of a.pfm and a.pfb is dropped because one of its files
    // is missing, and gone.ttf is dropped as well. The resource that remains was added as not
    // available and comes back as available.
    std::ofstream(a) << "x";
    TFontSummary summary;
    summary.Blocks = BlockBit(sbResources);
    for (const std::string& path : {a, a + "|" + b, (folder / "gone.ttf").string()})
        summary.Resources.push_back(
            std::make_unique<TFontSummaryResource>(TFontSummaryResource{1, path, false}));
    summary.ValidateResources();
    ASSERT_EQ(summary.Resources.size(), 1u);
    EXPECT_EQ(summary.Resources[0]->Path, a);
    EXPECT_TRUE(summary.Resources[0]->Available);
    std::filesystem::remove_all(folder);

    TFontSummaryResources list;
    for (const char* path : {"/B", "/a", "/A", "/a"})
        list.push_back(std::make_unique<TFontSummaryResource>(TFontSummaryResource{0, path, false}));
    list.RemoveDuplicates();
    std::string joined;
    for (const auto& r : list)
        joined += r->Path;
    // Case is ignored for the order but counts for equality: "/a" comes before "/B", which plain
    // byte order would not give, while "/A" and "/a" both stay. Only the second "/a" is removed.
    EXPECT_EQ(joined, "/A/a/B");
    EXPECT_EQ(TFontSummaryResources().ToString(), "(none)");
}
