// Collections: every face is read, tables at one offset are one object, findings per member.
#include "sfntbuilder.h"
#include "testutil.h"

#include "service/fontfiles/cmap.h"
#include "service/fontfiles/ttcinformation.h"
#include "service/fontfiles/ttcollection.h"

#include <gtest/gtest.h>

using namespace service;
using namespace testsfnt;

namespace {

// A collection of the given members; each member is a directory of (tag, offset, length)
// records over a shared table area.
struct Member {
    std::vector<std::tuple<std::string, uint32_t, uint32_t>> records;
};

std::string Collection(const std::vector<Member>& aMembers, const std::string& aTableArea,
                       uint16_t aMajor = 1, std::optional<std::vector<uint32_t>> aOffsets = {}) {
    std::string header = "ttcf" + BE16(aMajor) + BE16(0) + BE32(uint32_t(aMembers.size()));
    uint32_t dirStart = uint32_t(header.size() + 4 * aMembers.size() + (aMajor == 2 ? 12 : 0));
    std::string dirs;
    std::vector<uint32_t> offsets;
    uint32_t dirBytes = 0;
    for (const Member& m : aMembers)
        dirBytes += uint32_t(12 + 16 * m.records.size());
    const uint32_t area = dirStart + dirBytes;
    for (const Member& m : aMembers) {
        offsets.push_back(dirStart + uint32_t(dirs.size()));
        const uint16_t n = uint16_t(m.records.size());
        uint16_t p = 1, k = 0;
        while (p * 2 <= n) {
            p *= 2;
            ++k;
        }
        dirs += BE32(0x00010000) + BE16(n) + BE16(16 * p) + BE16(k) + BE16(16 * (n - p));
        for (auto& [tag, off, len] : m.records) {
            std::string data = aTableArea.substr(off, len);
            dirs += BE32(TagOf(tag)) + BE32(Checksum(data)) + BE32(area + off) + BE32(len);
        }
    }
    std::string out = header;
    for (uint32_t o : aOffsets.value_or(offsets))
        out += BE32(o);
    if (aMajor == 2) out += BE32(0) + BE32(0) + BE32(0);
    return out + dirs + aTableArea;
}

struct TRun {
    std::string bytes;
    TTrueTypeCollection font;
    std::string message;
    explicit TRun(std::string aBytes) : bytes(std::move(aBytes)) {
        try {
            font.LoadFromMemory(bytes.data(), bytes.size(), 0, lfCharacterCount);
        } catch (const EFontIntegrityException& e) {
            message = e.Message();
        }
    }
};

} // namespace

TEST(Collection, SharedOffsetsShareTableObjects) {
    std::string area = Head() + Maxp() + std::string(16, 'g') + BE32(0x12345678);
    // head 0..54 (padded to 56), maxp 56..88, glyf 88..104, hhea 104..108
    Member first{{{"head", 0, 54}, {"maxp", 56, 32}, {"glyf", 88, 16}, {"hhea", 104, 4}}};
    Member second{{{"head", 0, 54}, {"CFF ", 88, 16}, {"name", 56, 32}}};
    area.insert(54, 2, '\0');
    TRun run(Collection({first, second}, area));
    ASSERT_EQ(run.message, "");
    ASSERT_EQ(run.font.Fonts().size(), 2u);
    TTrueTypeCollectionFont& a = *run.font.Fonts()[0];
    TTrueTypeCollectionFont& b = *run.font.Fonts()[1];
    EXPECT_EQ(a.Tables().GetTable(MakeSfntTag("head")), b.Tables().GetTable(MakeSfntTag("head")));
    EXPECT_FALSE(a.Tables().Exists(MakeSfntTag("hhea"))) << "members keep no unknown tables";
    EXPECT_FALSE(a.ContainsCFFBasedOutlines());
    EXPECT_TRUE(b.ContainsCFFBasedOutlines());
    // The second member's name table lies where the first member's maxp is.
    EXPECT_NE(b.Integrity().Issues().find("[W] Tables of different types referenced at same offset"),
              std::string::npos);
    EXPECT_TRUE(b.Tables().Exists(MakeSfntTag("name")));
    EXPECT_EQ(run.font.Tables().size(), 5u); // head, maxp, glyf, CFF, name
}

TEST(Collection, HeaderFindings) {
    std::string area = Head() + std::string(2, '\0');
    Member m{{{"head", 0, 54}}};
    {
        TRun run(Collection({m, m}, area, 1, std::vector<uint32_t>{20, 20}));
        EXPECT_NE(run.font.Integrity().Issues().find(
                      "[W] Duplicate OffsetTable offset (20) found for font index 0 and 1"),
                  std::string::npos);
        EXPECT_EQ(run.font.Fonts().size(), 2u);
        EXPECT_EQ(run.font.Fonts()[0]->Tables().front(), run.font.Fonts()[1]->Tables().front());
    }
    {
        TRun run(Collection({m}, area, 3));
        EXPECT_EQ(run.message, "");
        EXPECT_NE(run.font.Integrity().Issues().find("[W] Unknown TTC header version 3!"), std::string::npos);
    }
    {
        std::string bytes = Collection({m}, area, 1);
        EXPECT_EQ(TRun(Collection({m}, area, 1, std::vector<uint32_t>{uint32_t(bytes.size())})).message,
                  "OffsetTable offset (" + std::to_string(bytes.size()) +
                      ") for font index 1 is out of range");
    }
    {
        // Version 2: nine offsets fill the file up to two bytes before its end, where the
        // signature fields should follow.
        std::string shortV2 = "ttcf" + BE16(2) + BE16(0) + BE32(9) + std::string(36, '\0') + "xx";
        EXPECT_EQ(TRun(shortV2).message, "Failed to read TTC header: Stream too short");
    }
    // A count with no room for its offsets: refused, not read as thousands of members at offset 0.
    EXPECT_EQ(TRun("ttcf" + BE16(1) + BE16(0) + BE32(0x434F) + std::string(300, '\0')).message,
              "Failed to read TTC header: Stream too short");
    EXPECT_EQ(TRun("ttcf" + BE16(1) + BE16(0) + BE32(0) + std::string(40, '\0')).message,
              "Collection does not contain any fonts!");
    std::string many = "ttcf" + BE16(1) + BE16(0) + BE32(24) + std::string(200, '\0');
    TRun manyRun(many);
    EXPECT_NE(manyRun.font.Integrity().Issues().find("suspiciously high amount of fonts \"24"),
              std::string::npos);
}

TEST(Collection, EveryFaceOfARealCollectionIsRead) {
    const std::string path = CORVANE_TEST_DATA "/collection.ttc";
    std::string bytes = testutil::ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    auto font = testutil::LoadFont(bytes);
    auto* ttc = dynamic_cast<TTrueTypeCollection*>(font.get());
    ASSERT_TRUE(ttc);
    ASSERT_EQ(ttc->Fonts().size(), 3u);
    EXPECT_FALSE(ttc->Fonts()[0]->ContainsCFFBasedOutlines());
    EXPECT_TRUE(ttc->Fonts()[1]->ContainsCFFBasedOutlines());
    // The first and third faces are the same font: every table object is shared.
    EXPECT_EQ(ttc->Fonts()[0]->Tables().size(), ttc->Fonts()[2]->Tables().size());
    for (TSFNTTable* t : ttc->Fonts()[0]->Tables())
        EXPECT_EQ(ttc->Fonts()[2]->Tables().GetTable(t->GetSignature()), t) << SfntTagToString(t->GetSignature());

    TTTCInformation info;
    info.ExtractFromFont(ttc);
    ASSERT_EQ(info.FontInfo().size(), 3u);
    EXPECT_EQ(info.FontInfo()[0]->fFontType, ftOpenTypeCollectionTT);
    EXPECT_EQ(info.FontInfo()[1]->fFontType, ftOpenTypeCollectionCFF);
    EXPECT_EQ(info.FontInfo()[2]->fFontType, ftOpenTypeCollectionTT);
    EXPECT_EQ(info.fFontType, ftOpenTypeCollectionTT);
    EXPECT_EQ(info.FontInfo()[1]->fFamily, "Cantarell");
}

// A CFF member of a collection is named by its full name, as its siblings are; its PostScript
// name stays its PostScript name.
TEST(Collection, CffMembersAreCataloguedByTheirFullNames) {
    const std::string path = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    std::string bytes = testutil::ReadFile(path);
    ASSERT_FALSE(bytes.empty()) << path << " is missing";
    auto font = testutil::LoadFont(bytes);
    auto* ttc = dynamic_cast<TTrueTypeCollection*>(font.get());
    ASSERT_TRUE(ttc);
    TTTCInformation info;
    info.ExtractFromFont(ttc);
    ASSERT_EQ(info.FontInfo().size(), 10u);
    EXPECT_EQ(info.FontInfo()[0]->fFullFontName, "Noto Sans CJK JP");
    EXPECT_EQ(info.FontInfo()[0]->fPostScriptName, "NotoSansCJKjp-Regular");
    EXPECT_EQ(info.FontInfo()[9]->fFullFontName, "Noto Sans Mono CJK HK");
    // The collection's own member, from the test data, keeps its full name too.
    auto own = testutil::LoadFont(testutil::ReadFile(CORVANE_TEST_DATA "/collection.ttc"));
    TTTCInformation ownInfo;
    ownInfo.ExtractFromFont(own.get());
    ASSERT_EQ(ownInfo.FontInfo().size(), 3u);
    EXPECT_EQ(ownInfo.FontInfo()[1]->fFullFontName, "Cantarell Regular");
    EXPECT_EQ(ownInfo.FontInfo()[1]->fPostScriptName, "Cantarell-Regular");
}
