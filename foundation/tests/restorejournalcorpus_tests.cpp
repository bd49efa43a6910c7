// Replays the corpus of the fuzz target of the restore's journal.
// Under a name of its own: the deserialiser's target is replayed in this program too.
#define LLVMFuzzerTestOneInput RestoreJournalFuzzInput
#include "../fuzz/restorejournal_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#include "foundation/tests/support/fuzzcorpus.h"

TEST(RestoreJournalCorpus, EveryInputIsCarriedOutOnlyInsideItsFoldersOrRefused) {
    EXPECT_GT(
        testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("restorejournal"), RestoreJournalFuzzInput),
        0);
}

// A journal that names a folder other than the two it was found for is refused, and that folder's
// files stay.
TEST(RestoreJournalCorpus, AJournalNamingAnotherFolderIsRefused) {
    char pattern[] = "/tmp/journal-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = std::string(pattern) + "/";
    for (const char* folder : {"data", "vault", "other"})
        std::filesystem::create_directories(root + folder);
    std::ofstream(root + "other/keep.db3") << "someone else's";
    std::ofstream(root + "data/" + foundation::kRestoreJournalName)
        << "quorlane restore swap 1\npart\nfolder " << root << "other/\nmask *.db3\nend\n";
    std::string error;
    EXPECT_FALSE(foundation::FinishInterruptedRestore(root + "data/", root + "vault/", error));
    EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(root + "other/keep.db3"));
    std::filesystem::remove_all(root);
}
