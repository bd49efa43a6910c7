/*
 * Exercises the summary generator in two ways: over the pipe, with an SREQ answered by an SRDY,
 * and by calling the module directly with a completion callback. Most fonts are real fixture files
 * whose bytes go into the vault; a catalogue row is then pointed at the vault entry and, for a
 * collection, at one face. The tests check which face is read, that font bytes are returned only
 * on request, and that reading part of a file gives the same summary as reading all of it.
 */
#include "service/nodes/summarygenerator.h"

#include "service/generators/tests/catalogue.h"
#include "service/host/settings.h"
#include "service/nodes/testing/summaryrequest.h"
#include "service/nodes/testing/testclient.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

using namespace service;
using namespace service::testing;

namespace {

// A file that cannot be opened gives an empty string and no error, so an empty result means the
// fixture was not found.
std::string FontData(const char* aName) {
    // The font reader's fixtures.
    const std::filesystem::path path =
        (std::filesystem::path(CORVANE_SOURCE_DIR) / "service/fontfiles/tests/data" / aName)
            .lexically_normal();
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string Request(int32_t aId, TSummaryBlocks aBlocks, const foundation::TCardinalList& aIds) {
    return SummaryRequestRecord(aId, aBlocks, aIds);
}

class SummaryGeneratorNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TSummaryGenerator>();
        fHost.AddNode<TVQKDXSummaryGeneratorNode>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
    }
    // A catalogued face of a vault-kept file; returns the font id.
    int AddFace(const std::string& aBytes, int aFileIndex, const std::string& aName) {
        const int32_t vaultId =
            fHost.Module<TResourceVault>().AddResource(aBytes.data(), nullptr, uint32_t(aBytes.size()), 0);
        // The fixture row knows nothing of the vault entry, so the two updates below link it: the
        // vault id goes into fonts, keyed by id, and the face index into fonts_data, keyed by
        // font_id.
        const int id = AddFixtureFont(fHost, {aName, "Family", "Regular", 400, {}, ""});
        fHost.Exec("UPDATE fonts SET vault_id = " + std::to_string(vaultId) +
                   " WHERE id = " + std::to_string(id));
        fHost.Exec("UPDATE fonts_data SET file_index = " + std::to_string(aFileIndex) +
                   " WHERE font_id = " + std::to_string(id));
        return id;
    }
    // The id is at offset 0, the length at offset 6 and the list at offset 10; bytes 4 and 5 are
    // not looked at here. An empty vector can mean a time-out, so callers check the count before
    // they index.
    std::vector<std::unique_ptr<TFontSummary>> Reply(int32_t aId) {
        std::vector<std::unique_ptr<TFontSummary>> owned;
        auto packet = fClient.WaitFor("SGEN", "SRDY", 10000);
        if (!packet) return owned;
        int32_t id;
        uint32_t size;
        std::memcpy(&id, packet->Payload.data(), 4);
        std::memcpy(&size, packet->Payload.data() + 6, 4);
        EXPECT_EQ(id, aId);
        EXPECT_EQ(packet->Payload.size(), size + kSummaryPacketHeadSize);
        TFontSummaryList list;
        // The list is local and gone on return, so the summaries are handed over in the vector
        // that owns them.
        list.DeSerialize(packet->Payload.data() + 10, size, owned);
        return owned;
    }

    TTestServiceHost fHost;
    TTestClient fClient;
};

} // namespace

TEST_F(SummaryGeneratorNodeTest, ThreeIdsAnswerOnceInIdOrderAndTheFileIndexPicksTheFace) {
    const std::string ttc = FontData("collection.ttc");
    ASSERT_FALSE(ttc.empty());
    const int second = AddFace(ttc, 1, "Cantarell Regular");
    const int third = AddFace(ttc, 2, "DejaVu Sans");
    // Index 7 is past the faces the other tests use. The font must still get a summary, with the
    // same family as index 2, and not drop out of the reply.
    const int beyond = AddFace(ttc, 7, "DejaVu Sans");
    const TSummaryBlocks blocks = BlockBit(sbFontInfo) | BlockBit(sbFontStatus);
    fClient.Send("SGEN", "SREQ", Request(11, blocks, {uint32_t(second), uint32_t(third), uint32_t(beyond)}));
    auto summaries = Reply(11);
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries[0]->FontId, second);
    EXPECT_EQ(summaries[1]->FontId, third);
    EXPECT_EQ(summaries[2]->FontId, beyond);
    for (const auto& summary : summaries) {
        EXPECT_EQ(summary->Blocks, blocks);
        ASSERT_NE(summary->FontInfo(), nullptr);
    }
    EXPECT_EQ(summaries[0]->FontInfo()->fFamily, "Cantarell");
    EXPECT_EQ(summaries[1]->FontInfo()->fFamily, "DejaVu Sans");
    EXPECT_EQ(summaries[2]->FontInfo()->fFamily, "DejaVu Sans");
    // Three ids must give one packet, so a second SRDY within 300 ms would be a failure.
    EXPECT_FALSE(fClient.WaitFor("SGEN", "SRDY", 300));
}

TEST_F(SummaryGeneratorNodeTest, StatusOfAnUnavailableFontIsValidButNotAvailable) {
    // No vault entry is attached to this font, so its status and its tag "T" have to come from the
    // catalogue without any font bytes.
    const int id = AddFixtureFont(fHost, {"Gone", "Gone", "Regular", 400, {"T"}, ""});
    fHost.Exec("UPDATE fonts SET available = 'N' WHERE id = " + std::to_string(id));
    fClient.Send(
        "SGEN", "SREQ",
        Request(3, BlockBit(sbFontStatus) | BlockBit(sbTagInfo), foundation::TCardinalList{uint32_t(id)}));
    auto summaries = Reply(3);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_FALSE(summaries[0]->FontStatus.Available);
    EXPECT_FALSE(summaries[0]->TagString.empty());
}

TEST_F(SummaryGeneratorNodeTest, ASummaryKeepsTheFontBytesOnlyWhenAskedFor) {
    const std::string ttc = FontData("collection.ttc");
    ASSERT_FALSE(ttc.empty());
    const int id = AddFace(ttc, 1, "Cantarell Regular");
    // Without sbResBlob the summary must hold no bytes, although the font was read to fill the
    // other blocks. With it the size is that of the whole collection file, not of face 1 alone.
    struct Case {
        TSummaryBlocks blocks;
        size_t bytes;
    } cases[] = {
        {TSummaryBlocks(BlockBit(sbFontInfo) | BlockBit(sbIntegrity)), 0},
        {TSummaryBlocks(BlockBit(sbFontInfo) | BlockBit(sbResBlob)), ttc.size()},
    };
    for (const Case& c : cases) {
        // The callback passes its result through a promise, so the test does not depend on the
        // summary being finished when GetSummaries() returns.
        std::promise<size_t> held;
        auto request = TManagedRef<TSummaryGeneratorRequest>::Adopt(
            new TSummaryGeneratorRequest([&held](TSummaryGeneratorRequest* aRequest) {
                const auto& summary = aRequest->Summaries().at(0);
                // A missing summary is reported as size_t(-1), which matches neither expected size
                // and so cannot be taken for "no bytes held".
                held.set_value(summary ? summary->ResBlob1.size() + summary->ResBlob2.size() : size_t(-1));
            }));
        request->FontIds().push_back(uint32_t(id));
        fHost.Module<TSummaryGenerator>().GetSummaries(request.get(), c.blocks);
        auto future = held.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(future.get(), c.bytes) << c.blocks;
    }
}

TEST_F(SummaryGeneratorNodeTest, AFontReadInPartsSummarisesAsTheWholeFontFile) {
    // Without the file's bytes in the reply only the tables a summary reads are read; with them the
    // whole file is. Both must tell the same.
    const std::string ttc = FontData("collection.ttc");
    std::vector<uint32_t> ids;
    for (int face = 0; face < 3; ++face)
        ids.push_back(uint32_t(AddFace(ttc, face, "Face " + std::to_string(face))));
    for (const char* name :
         {"dejavu-subset.ttf", "cantarell-subset.otf", "variable.ttf", "variable-nostat.ttf"})
        ids.push_back(uint32_t(AddFace(FontData(name), 0, name)));
    // A Type 1 font is two files in one vault entry, metrics first and outlines second. AddFace()
    // stores a single buffer, so the entry and its link are made by hand here.
    const std::string pfm = FontData("testtypeone.pfm"), pfb = FontData("testtypeone.pfb");
    const int32_t pair = fHost.Module<TResourceVault>().AddResource(
        pfm.data(), pfb.data(), uint32_t(pfm.size()), uint32_t(pfb.size()));
    const int typeOne = AddFixtureFont(fHost, {"Type One", "Family", "Regular", 400, {}, ""});
    fHost.Exec("UPDATE fonts SET vault_id = " + std::to_string(pair) +
               " WHERE id = " + std::to_string(typeOne));
    ids.push_back(uint32_t(typeOne));

    TSummaryBlocks blocks = 0;
    // Takes in each block from sbFontInfo up to, but not including, sbResBlob, and so relies on
    // the order of the enum. A block placed after sbResBlob would not be compared.
    for (int block = sbFontInfo; block < sbResBlob; ++block)
        blocks |= BlockBit(TSummaryBlock(block));
    const foundation::TCardinalList list(ids.begin(), ids.end());
    fClient.Send("SGEN", "SREQ", Request(21, blocks, list));
    auto parts = Reply(21);
    fClient.Send("SGEN", "SREQ", Request(22, blocks | BlockBit(sbResBlob), list));
    auto whole = Reply(22);
    ASSERT_EQ(parts.size(), ids.size());
    ASSERT_EQ(whole.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        // Checked first because two summaries that both failed to read the font could otherwise
        // compare equal.
        ASSERT_NE(parts[i]->FontInfo(), nullptr) << i;
        EXPECT_FALSE(whole[i]->ResBlob1.empty()) << i;
        // The font bytes and the block mask are the differences the two requests are meant to
        // have. With the bytes cleared and the mask set to that of the first request, the
        // serialized forms must match byte for byte.
        whole[i]->ResBlob1.clear();
        whole[i]->ResBlob2.clear();
        whole[i]->Blocks = blocks;
        EXPECT_EQ(parts[i]->Serialize(), whole[i]->Serialize()) << i;
    }
}
