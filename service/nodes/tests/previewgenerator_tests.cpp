/*
 * Runs the PGEN node inside a test host and talks to it as a client does: a test packs collection
 * ids into a PREQ, sends it over the pipe and decodes the PRDY that comes back. The sign of an id
 * picks the form of the answer, so 17 asks for the font's bytes and -17 for a path to a file
 * holding them. Catalogue rows and vault entries are put in place before the request goes out. A
 * reply is taken by its tag and only then compared with the request id, so replies must be read in
 * the order they were provoked.
 */
#include "service/nodes/previewgenerator.h"

#include "foundation/cardinallist.h"
#include "service/db/filesystem.h"
#include "service/generators/tests/catalogue.h"
#include "service/host/settings.h"
#include "service/nodes/testing/testclient.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

using namespace service;
using namespace service::testing;

namespace {

// Bytes 0-3 of the payload hold the request id and bytes 4-7 the length of the serialized list;
// the list and one closing zero byte follow. The length counts neither the head nor the closing
// zero, so the payload is nine bytes longer than it says.
std::string Request(int32_t aId, std::initializer_list<int32_t> aIds) {
    foundation::TCardinalList ids;
    // The list holds unsigned values, so a negative id travels as its two's complement: -17 goes
    // in as 4294967279.
    for (int32_t id : aIds)
        ids.push_back(uint32_t(id));
    const std::string data = ids.Serialize();
    const uint32_t size = uint32_t(data.size());
    std::string payload(8, '\0');
    std::memcpy(payload.data(), &aId, 4);
    std::memcpy(payload.data() + 4, &size, 4);
    return payload + data + '\0';
}

class PreviewGeneratorNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TPreviewGenerator>();
        fHost.AddNode<TVQKDXPreviewGeneratorNode>();
        std::string error;
        ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        ASSERT_TRUE(fClient.Connect(fHost.PipeName()));
    }
    // A collection whose only copy is in the vault.
    void AddVaultFont(int aCollection, const std::string& aBytes) {
        const int32_t vaultId =
            fHost.Module<TResourceVault>().AddResource(aBytes.data(), nullptr, uint32_t(aBytes.size()), 0);
        fHost.Exec("INSERT INTO fonts (collection_id, vault_id) VALUES (" + std::to_string(aCollection) +
                   ", " + std::to_string(vaultId) + ")");
    }
    // Waits for the PRDY of aId and reads its previews.
    bool Reply(int32_t aId, TFontPreviewList& aPreviews) {
        // False means a time-out or a payload too short for the head. A wrong id or length is only
        // recorded as a failure, and the list is still decoded.
        auto packet = fClient.WaitFor("PGEN", "PRDY", 10000);
        if (!packet || packet->Payload.size() < kPreviewPacketHeadSize) return false;
        int32_t id;
        uint32_t size;
        std::memcpy(&id, packet->Payload.data(), 4);
        std::memcpy(&size, packet->Payload.data() + 4, 4);
        EXPECT_EQ(id, aId);
        EXPECT_EQ(packet->Payload.size(), size + kPreviewPacketHeadSize);
        aPreviews.DeSerialize(packet->Payload.data() + 8, size);
        return true;
    }

    TTestServiceHost fHost;
    TTestClient fClient;
};

} // namespace

TEST_F(PreviewGeneratorNodeTest, BytesComeFromTheVaultAndPathsFromTheResourceManager) {
    // The length is given because the literal holds a zero: 10 + 1 + 11 = 22 bytes. Without it the
    // string would end after "font bytes".
    const std::string bytes("font bytes\0with a zero", 22);
    AddVaultFont(17, bytes);
    fClient.Send("PGEN", "PREQ", Request(1, {17}));
    TFontPreviewList previews;
    ASSERT_TRUE(Reply(1, previews));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0]->CollectionId, 17);
    EXPECT_FALSE(previews[0]->ByPath);
    EXPECT_EQ(std::string(previews[0]->ResBlob.begin(), previews[0]->ResBlob.end()), bytes);

    fClient.Send("PGEN", "PREQ", Request(2, {-17}));
    TFontPreviewList paths;
    ASSERT_TRUE(Reply(2, paths));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->CollectionId, 17);
    EXPECT_TRUE(paths[0]->ByPath);
    ASSERT_FALSE(paths[0]->ResPath.empty());
    // The collection was added with vault bytes alone, so the path has to lead to a file made from
    // them. Reading it back also shows that the bytes after the zero survive.
    std::ifstream file(paths[0]->ResPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), bytes);
}

TEST_F(PreviewGeneratorNodeTest, AReachableFileIsGivenByItsPath) {
    const std::string folder = fHost.Root() + "/fonts/";
    std::filesystem::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, which closes the file, so
    // the times read next belong to the finished file.
    std::ofstream(folder + "Sans.ttf", std::ios::binary) << "on disk";
    // The resource manager serves a file only while it is as the indexer recorded it.
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(folder + "Sans.ttf", info));
    fHost.Exec(
        "INSERT INTO resource_paths (folder, folder_upname, path, path_upname) VALUES ('fonts', 'FONTS', '" +
        folder + "', '" + folder + "')");
    // last_insert_rowid() is the folder row just added, so these inserts must keep their order.
    // The size 7 is the length of "on disk".
    fHost.Exec(
        "INSERT INTO resources (collection_id, signature1, signature2, signature3, file_name, "
        "file_extension, "
        "file_full_name, file_path_id, file_size, file_created, file_modified) VALUES (5, 's', 0, 0, 'Sans', "
        "'.ttf', 'Sans.ttf', last_insert_rowid(), 7, " +
        std::to_string(info.Created) + ", " + std::to_string(info.Modified) + ")");
    // Fetched now because the insert into fonts below moves last_insert_rowid() on.
    const std::string resource = fHost.Scalar("SELECT last_insert_rowid()");
    // The vault holds the same bytes, so the font could be served from either place; the path
    // expected at the end shows that the file on disk is preferred.
    const int32_t vaultId = fHost.Module<TResourceVault>().AddResource("on disk", nullptr, 7, 0);
    fHost.Exec("INSERT INTO fonts (collection_id, resource_id, vault_id) VALUES (5, " + resource + ", " +
               std::to_string(vaultId) + ")");
    fHost.Exec("INSERT INTO fonts_data (font_id, fonttype_id, fullfontname) VALUES (last_insert_rowid(), 1, "
               "'Sans')");
    fClient.Send("PGEN", "PREQ", Request(3, {-5}));
    TFontPreviewList previews;
    ASSERT_TRUE(Reply(3, previews));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(previews[0]->ByPath);
    EXPECT_EQ(previews[0]->ResPath, folder + "Sans.ttf");
}

TEST_F(PreviewGeneratorNodeTest, ThreeIdsGetOneReplyAndUnknownCollectionsStillAnswer) {
    AddVaultFont(1, "one");
    AddVaultFont(2, "two");
    // Collection 99 has no rows, yet it must take up a place in the reply, with an empty body.
    fClient.Send("PGEN", "PREQ", Request(9, {1, 2, 99}));
    TFontPreviewList previews;
    ASSERT_TRUE(Reply(9, previews));
    ASSERT_EQ(previews.size(), 3u);
    // A set, because the order of the previews within the reply is not part of what is checked.
    std::set<std::string> bodies;
    for (const auto& preview : previews)
        bodies.insert(std::string(preview->ResBlob.begin(), preview->ResBlob.end()));
    EXPECT_EQ(bodies, (std::set<std::string>{"one", "two", ""}));
    EXPECT_FALSE(fClient.WaitFor("PGEN", "PRDY", 300));
}

TEST_F(PreviewGeneratorNodeTest, MalformedRequestsAreRefusedAndAnEmptyListAnsweredAtOnce) {
    std::string truncated = Request(4, {1, 2});
    // The length in the head keeps its old value, so it now promises more than the payload holds.
    truncated.resize(truncated.size() - 6);
    std::string lying = Request(5, {1});
    const uint32_t huge = 1000;
    std::memcpy(lying.data() + 4, &huge, 4);
    fClient.Send("PGEN", "PREQ", truncated);
    fClient.Send("PGEN", "PREQ", lying);
    // Five bytes cannot hold the eight-byte head.
    fClient.Send("PGEN", "PREQ", std::string(5, '\0'));
    EXPECT_FALSE(fClient.WaitFor("PGEN", "PRDY", 300));
    // Sent on the same connection, so an answer also shows that the refused packets did not end
    // it.
    fClient.Send("PGEN", "PREQ", Request(6, {}));
    TFontPreviewList previews;
    ASSERT_TRUE(Reply(6, previews));
    EXPECT_TRUE(previews.empty());
}
