/*
 * Packs named files into the stored form of a resource, reads them back, damages the bytes in
 * several ways, and then checks the resources built into the program. PackGroup takes a group
 * through the full writing path; some tests put a block straight into a group's memory stream to
 * reach the look-up alone. Damage shows at two points: with an unusable banner ReadData returns
 * and the later look-up fails, while behind a good banner a bad compressed block makes ReadData
 * itself throw. The last tests create the resource module, which also fills global Unicode tables.
 */
#include "app/ui/resources.h"

#include "fontengine/charmap/unicodedatabase.h"

#include <gtest/gtest.h>

namespace app {
namespace {

std::string Bytes(foundation::TMemoryStream& aStream) {
    return aStream.AsBytes();
}

// The uncompressed block goes into the group's own memory stream; WriteData then puts the banner
// and the size in front and compresses it.
std::string PackGroup(const std::vector<TResourceGroupEntry>& aEntries) {
    TvqcResourceGroupInline writer;
    std::string block = BuildResourceGroupBlock(aEntries);
    writer.Resource().MemoryStream.WriteBuffer(block.data(), int64_t(block.size()));
    return writer.WriteData();
}

TEST(ResourceGroupTest, StoredGroupReadsBackAndFindsNamesWithoutRegardToCase) {
    // 70000 bytes do not fit a 16-bit length, so a content length cut to 16 bits would show. Two
    // of the names differ only in case, to test which one a look-up takes.
    std::string data = PackGroup({{"Blocks.txt", "/src/Blocks.txt", "blocks"},
                                  {"UnicodeData.txt", "/src/UnicodeData.txt", std::string(70000, 'u')},
                                  {"unicodedata.txt", "/src/second", "second"}});
    // Banner length, 63 banner characters naming the maker, then the size and the zlib stream.
    ASSERT_EQ(uint8_t(data[0]), 63);
    EXPECT_NE(data.substr(1, 63).find("Orvendal"), std::string::npos);
    // 1 length byte + 63 banner bytes + 4 size bytes = 68, where the compressed stream begins.
    EXPECT_EQ(uint8_t(data[68]), 0x78); // zlib header after the 4-byte size
    TvqcResourceGroupInline reader;
    reader.ReadData(data);
    foundation::TMemoryStream target;
    target.WriteBuffer("old", 3);
    reader.SaveResourceToStream("unicodedata.TXT", target);
    // The first of two entries of one name wins; the target was emptied first.
    EXPECT_EQ(Bytes(target), std::string(70000, 'u'));
    // The stream is left at its end, so a caller that wants to read from it has to rewind first.
    EXPECT_EQ(target.Position(), 70000);
    reader.SaveResourceToStream("BLOCKS.TXT", target);
    EXPECT_EQ(Bytes(target), "blocks");
    try {
        reader.SaveResourceToStream("Scripts.txt", target);
        FAIL();
    } catch (const EResourceException& e) {
        EXPECT_STREQ(e.what(), "Resource Scripts.txt not found.");
    }
}

TEST(ResourceGroupTest, DamagedStoredDataNeverReadsPastItsBytes) {
    std::string good = PackGroup({{"a", "", "x"}});
    std::string foreign = good;
    // The replacement also has 8 characters, so the banner's length still fits and only the
    // maker's name is wrong.
    foreign.replace(foreign.find("Orvendal"), 8, "Someone ");
    // Each case fails on the banner alone. The third claims 40 characters with only 8 behind it;
    // the fourth has a fitting length of 3 but no maker.
    struct TCase {
        const char* What;
        std::string Data;
    } cases[] = {{"empty", ""},
                 {"foreign banner", foreign},
                 {"length past the end", std::string(1, char(40)) + "Orvendal"},
                 {"banner only, no maker", std::string(1, char(3)) + "abc"}};
    for (const auto& c : cases) {
        TvqcResourceInline blob;
        blob.ReadData(c.Data);
        // Reading does not throw here: the content becomes this message, and the position goes
        // back to the start.
        EXPECT_EQ(Bytes(blob.Resource().MemoryStream), "Corrupt resource data.") << c.What;
        EXPECT_EQ(blob.Resource().MemoryStream.Position(), 0) << c.What;
        TvqcResourceGroupInline group;
        group.ReadData(c.Data);
        foundation::TMemoryStream target;
        EXPECT_THROW(group.SaveResourceToStream("a", target), EResourceException) << c.What;
    }
    // A compressed block that does not inflate to its stored size stops the read.
    std::string wrongSize = good;
    // Byte 64 is the lowest byte of the size, right after the 64 banner bytes, so the block now
    // claims one byte more than it inflates to.
    wrongSize[64] = char(wrongSize[64] + 1);
    // A zlib stream ends in a 4-byte checksum, so without its last 3 bytes it is incomplete.
    std::string truncated = good.substr(0, good.size() - 3);
    std::string hugeClaim = good;
    // Little-endian 0x7FFFFFFF, the largest signed 32-bit size. The length 4 is given because the
    // bytes are no text.
    hugeClaim.replace(64, 4, std::string("\xff\xff\xff\x7f", 4));
    // The last case, cut at 66 bytes, holds just two of the four size bytes.
    for (const auto& data : {wrongSize, truncated, hugeClaim, good.substr(0, 66)}) {
        TvqcResourceGroupInline group;
        EXPECT_THROW(group.ReadData(data), EResourceException);
    }
}

TEST(ResourceGroupTest, TableEntriesPointingOutsideTheBlockAreNotFound) {
    std::string block = BuildResourceGroupBlock({{"a", "", "xyz"}});
    // Offset of entry "a" follows count(2) + name(2+1) + source(2+0).
    block[7] = char(0xF0);
    TvqcResourceGroupInline group;
    group.Resource().MemoryStream.WriteBuffer(block.data(), int64_t(block.size()));
    foundation::TMemoryStream target;
    EXPECT_THROW(group.SaveResourceToStream("a", target), EResourceException);
    // A count larger than the table holds ends at the table's end.
    std::string shortTable("\x05\x00", 2);
    TvqcResourceGroupInline group2;
    group2.Resource().MemoryStream.WriteBuffer(shortTable.data(), 2);
    EXPECT_THROW(group2.SaveResourceToStream("a", target), EResourceException);
}

TEST(ResourceGroupTest, BlobAndEmptyGroupWriteBannerAndContent) {
    TvqcResourceInline blob;
    blob.Resource().MemoryStream.WriteBuffer("GIF89a", 6);
    TvqcResourceInline copy;
    copy.ReadData(blob.WriteData());
    EXPECT_EQ(Bytes(copy.Resource().MemoryStream), "GIF89a");
    TvqcResourceGroupInline empty;
    // 1 length byte and 63 banner bytes: an empty group writes neither a size nor a compressed
    // stream.
    EXPECT_EQ(empty.WriteData().size(), 64u);
}

TEST(ResourceModuleTest, EmbeddedUnicodeGroupHoldsTheDataFilesAsBuilt) {
    TvqcResourceGroupInline group;
    group.ReadData(EmbeddedResourceData("rgUnicode"));
    foundation::TMemoryStream target;
    group.SaveResourceToStream("unicodedata.TXT", target);
    foundation::TMemoryStream file;
    // Compared byte for byte, so the machine that runs this needs the file in this place, with the
    // same content as the embedded copy.
    file.LoadFromFile("/usr/share/unicode/UnicodeData.txt");
    EXPECT_EQ(target.AsBytes(), file.AsBytes());
    // The mirroring pairs list, derived from BidiMirroring.txt, is there under its own name.
    group.SaveResourceToStream("OMPL.txt", target);
    EXPECT_NE(target.AsBytes().find("0028; 0029"), std::string::npos);
}

// The three sizes step up at different scales, so the cases sit on both sides of a step: the
// loader grows at 150 and 200, menu and toolbar icons at 175.
TEST(ResourceModuleTest, IconSizesFollowTheDisplayScale) {
    struct {
        int Scale, Menu, Toolbar, Loader;
    } cases[] = {{100, 16, 24, 32}, {125, 24, 32, 32}, {149, 24, 32, 32}, {150, 24, 32, 48},
                 {174, 24, 32, 48}, {175, 32, 48, 48}, {199, 32, 48, 48}, {200, 32, 48, 64}};
    for (const auto& c : cases) {
        EXPECT_EQ(ScaledIconSize(c.Scale, true), c.Menu) << c.Scale;
        EXPECT_EQ(ScaledIconSize(c.Scale, false), c.Toolbar) << c.Scale;
        EXPECT_EQ(AnimatedLoaderSize(c.Scale), c.Loader) << c.Scale;
    }
}

TEST(ResourceModuleTest, CreationFillsTheUnicodeDataAndTheIconLists) {
    // The constructor sets the global tables and the ResourceModule pointer checked below.
    TResourceModule module;
    ASSERT_NE(fontengine::UnicodeNames, nullptr);
    ASSERT_NE(fontengine::UnicodeBlocks, nullptr);
    ASSERT_NE(fontengine::UnicodeOMPL, nullptr);
    ASSERT_NE(fontengine::UnicodeArabicShaping, nullptr);
    EXPECT_EQ(ResourceModule, &module);
    // The block is freed after parsing: a second look-up finds nothing.
    foundation::TMemoryStream target;
    EXPECT_THROW(module.rgUnicode.SaveResourceToStream("Blocks.txt", target), EResourceException);

    EXPECT_EQ(module.ImageNames().size(), 158u);
    EXPECT_EQ(module.ImageIndex("print_16x16.scale-100"), 0);
    EXPECT_EQ(module.ImageIndex("Nothing"), -1);
    // The four lists have equal counts, as one ImageIndex result has to fit whichever size is in
    // use.
    for (auto* list : {&module.ilIcons16, &module.ilIcons24, &module.ilIcons32, &module.ilIcons48}) {
        ASSERT_EQ(list->Count(), 158);
        for (int i = 0; i < list->Count(); ++i) {
            EXPECT_EQ(list->Image(i).width(), list->Size()) << i;
            EXPECT_EQ(list->Image(i).height(), list->Size()) << i;
        }
    }
    // Agrees with the size table above: menu icons at 175 percent are 32 pixels, toolbar icons at
    // 100 percent are 24.
    EXPECT_EQ(&module.GetScaledIcons(175, true), &module.ilIcons32);
    EXPECT_EQ(&module.GetScaledIcons(100, false), &module.ilIcons24);
    EXPECT_EQ(module.rvStyleGlobal.TextStyles[2].Color, 0x800000u);
    EXPECT_EQ(module.rvStyleGlobal.HoverColor, 0x0069DDu);
}

} // namespace
} // namespace app
