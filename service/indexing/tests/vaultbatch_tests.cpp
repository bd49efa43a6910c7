// The indexer's vault copies share one flush per batch: the flush comes before the batch's catalogue
// rows commit, so that no committed row ever names vault bytes that are not on disk.
#include "roadfixture.h"

#include <set>

using namespace service;
using namespace indexingtest;

namespace {

class IndexerVaultBatch : public RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        fVaultIndex = TVaultDBMgr::NewConnection("vault_batch_test");
        const std::string font = ReadFile(CorpusFile("dejavu-subset.ttf"));
        for (int i = 0; i < kFiles; ++i)
            WriteFile(fFolder + "f" + std::to_string(i) + ".ttf", font + std::string(size_t(i + 1), 'x'));
    }
    void TearDown() override {
        fVaultIndex->Disconnect();
        RoadFixture::TearDown();
    }

    // The vault ids of the catalogue's fonts that the vault index does not hold.
    int UnbackedFonts() {
        std::set<std::string> entries;
        {
            auto res = fVaultIndex->NewResultSet();
            EXPECT_TRUE(fVaultIndex->Query(std::string_view("SELECT id FROM entries"), res.get()));
            TDBRow* row;
            while (res->FetchRow(row))
                entries.insert(row->GetFieldByIndex(0)->GetAsWideString());
        }
        auto res = fMain->NewResultSet();
        EXPECT_TRUE(fMain->Query(std::string_view("SELECT vault_id FROM fonts"), res.get()));
        int missing = 0;
        TDBRow* row;
        while (res->FetchRow(row))
            missing += entries.count(row->GetFieldByIndex(0)->GetAsWideString()) == 0;
        return missing;
    }

    // The pool's batch hooks on the road's manager, with a check or a failure before each flush.
    void HookFlush(std::function<void()> aBeforeFlush) {
        TResourceManager* manager = fManager.get();
        fIndexer->Pool().SetResourceBatch(
            [manager](const void* a1, const void* a2, uint32_t s1, uint32_t s2, std::optional<uint32_t> c1,
                      std::optional<uint32_t> c2, std::shared_ptr<const void> aOwner) {
                return manager->AddResourceDeferred(a1, a2, s1, s2, c1, c2, std::move(aOwner));
            },
            [manager, aBeforeFlush] {
                aBeforeFlush();
                manager->FlushResources();
            },
            [manager] { manager->DiscardResources(); });
    }

    // Live vault entries (neither deleted nor pending).
    int LiveCopies() {
        return std::stoi(service::testing::Scalar(
            *fVaultIndex, "SELECT COUNT(*) FROM entries E, files F WHERE F.id = E.startindex AND "
                          "F.available <> '2'"));
    }

    static constexpr int kFiles = 12;
    std::unique_ptr<TSQLite3Connection> fVaultIndex;
};

TEST_F(IndexerVaultBatch, EveryCommittedFontNamesAVaultCopyThatReadsBackAsTheFile) {
    // A batch a job: a catalogue commit before its flush would show as a font the vault lacks.
    fIndexer->Pool().SetCommitInterval(0);
    std::atomic<int> flushes{0}, unbacked{0};
    HookFlush([&] {
        ++flushes;
        unbacked += UnbackedFonts();
    });
    IndexFolder(fFolder);
    EXPECT_GE(flushes.load(), 2);
    EXPECT_EQ(unbacked.load(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), kFiles);
    EXPECT_EQ(UnbackedFonts(), 0);
    auto res = fMain->NewResultSet();
    ASSERT_TRUE(fMain->Query(std::string_view("SELECT f.vault_id, r.file_full_name FROM fonts f JOIN resources r "
                                              "ON r.id = f.resource_id"),
                             res.get()));
    TDBRow* row;
    while (res->FetchRow(row)) {
        const std::string name = foundation::LowerCase(row->GetFieldByIndex(1)->GetAsWideString());
        void *b1 = nullptr, *b2 = nullptr;
        uint32_t s1 = 0, s2 = 0;
        ASSERT_TRUE(fManager->GetResInMemByVaultId(row->GetFieldByIndex(0)->GetAsInteger(), b1, b2, s1, s2));
        EXPECT_EQ(std::string(static_cast<const char*>(b1), s1), ReadFile(fFolder + name)) << name;
        FreeResourceBlock(b1);
        if (b2) FreeResourceBlock(b2);
    }
}

TEST_F(IndexerVaultBatch, AFailedVaultFlushRollsTheCatalogueBatchBackAndALaterRunCompletesIt) {
    fIndexer->Pool().SetCommitInterval(600000);
    std::atomic<bool> fail{true};
    HookFlush([&fail] {
        if (fail) throw EResourceVaultException("Failed to flush vault file");
    });
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM resources"), 0);
    EXPECT_EQ(service::testing::Scalar(*fVaultIndex, "SELECT COUNT(*) FROM entries"), "0");
    // Nothing of the lost batch passes for new: its files are errors and the cycle failed.
    EXPECT_EQ(fIndexer->Status()->NewFonts(), 0);
    EXPECT_EQ(fIndexer->Status()->NewResources(), 0);
    EXPECT_EQ(fIndexer->Status()->ErrorCount(), kFiles);
    EXPECT_TRUE(fCycles->LastCycleFailed());
    fail = false;
    IndexFolder(fFolder);
    EXPECT_FALSE(fCycles->LastCycleFailed());
    EXPECT_EQ(fIndexer->Status()->NewResources(), kFiles);
    EXPECT_EQ(fIndexer->Status()->ErrorCount(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), kFiles);
    EXPECT_EQ(service::testing::Scalar(*fVaultIndex, "SELECT COUNT(*) FROM entries"), std::to_string(kFiles));
    EXPECT_EQ(UnbackedFonts(), 0);
    EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
}

// The vault's copies are stored, then the catalogue cannot commit the rows that name them (a reader
// holds it past the busy time-out): the copies are taken back instead of being kept for nothing.
TEST_F(IndexerVaultBatch, CopiesOfABatchWhoseCatalogueCommitFailedAreTakenBack) {
    fIndexer->Pool().SetCommitInterval(600000);
    TResourceManager* manager = fManager.get();
    std::atomic<bool> hold{true};
    // The run may commit in more than one batch (an indexer that runs dry commits early): the reader
    // stays open across all of them, so each one fails.
    bool readerOpen = false;
    auto reader = TMainDBMgr::NewConnection("vault_batch_reader");
    fIndexer->Pool().SetResourceBatch(
        [manager](const void* a1, const void* a2, uint32_t s1, uint32_t s2, std::optional<uint32_t> c1,
                  std::optional<uint32_t> c2, std::shared_ptr<const void> aOwner) {
            return manager->AddResourceDeferred(a1, a2, s1, s2, c1, c2, std::move(aOwner));
        },
        [&] {
            manager->FlushResources();
            if (!hold || readerOpen) return;
            reader->TransactionBegin();
            readerOpen = true;
            EXPECT_EQ(service::testing::Scalar(*reader, "SELECT COUNT(*) FROM fonts"), "0");
        },
        [manager] { manager->DiscardResources(); },
        [manager](int32_t aVaultId) { manager->DeleteResource(aVaultId); });
    IndexFolder(fFolder);
    reader->TransactionCommit();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), 0);
    EXPECT_EQ(LiveCopies(), 0);
    EXPECT_TRUE(fCycles->LastCycleFailed());
    hold = false;
    IndexFolder(fFolder);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fonts"), kFiles);
    EXPECT_EQ(LiveCopies(), kFiles);
    EXPECT_EQ(UnbackedFonts(), 0);
    reader->Disconnect();
}

} // namespace
