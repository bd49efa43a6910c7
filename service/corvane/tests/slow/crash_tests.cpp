// The service is killed after the vault committed a batch's copies and before the catalogue
// committed the rows that name them.
#include "foundation/testing/waituntil.h"
#include "slowfixture.h"

using namespace slowtest;

namespace {

// Live vault entries that no catalogued font names.
int OrphanedCopies(TDatabase& aCatalogue) {
    return aCatalogue.Int("SELECT COUNT(*) FROM v.entries E, v.files X WHERE X.id = E.startindex AND "
                          "X.available <> '2' AND E.id NOT IN (SELECT vault_id FROM fonts)");
}

} // namespace

TEST_F(SlowProgramTest, AKillBetweenTheVaultAndCatalogueCommitsLeavesNoOrphanAfterTheNextCycle) {
    const std::string library = fRoot + "/library";
    const int fonts = MakeLibrary(library, 400);
    if (fonts < 100) GTEST_SKIP() << "needs Debian's font packages (scripts/install-deps)";
    const std::string vaultIndex = Base() + "/vault/vault.vlt";
    {
        TProgram corvane(fRoot, {});
        ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
        AddLibraryFolder(library);
        // A reader of the catalogue holds its commit back for a moment at a time; while it does,
        // a vault that holds more entries than the catalogue names is inside the window.
        TDatabase catalogue(Catalogue());
        TDatabase vault(vaultIndex);
        bool killed = false;
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (!killed && std::chrono::steady_clock::now() < end && !LibraryDone()) {
            catalogue.Exec("BEGIN");
            const int named = catalogue.Int("SELECT COUNT(DISTINCT vault_id) FROM fonts");
            for (int i = 0; i < 300 && !killed; ++i) {
                if (vault.Int("SELECT COUNT(*) FROM entries") > named) {
                    corvane.Signal(SIGKILL);
                    killed = true;
                }
                std::this_thread::sleep_for(5ms);
            }
            catalogue.Exec("COMMIT");
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(killed) << "the vault was never seen ahead of the catalogue; the folder "
                            << (LibraryDone() ? "was done" : "was not done") << " with " << StoredFonts()
                            << " of " << fonts << " fonts stored";
        corvane.Wait();
        catalogue.Exec("ATTACH '" + vaultIndex + "' AS v");
        ASSERT_GT(OrphanedCopies(catalogue), 0);
    }

    TProgram corvane(fRoot, {});
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
    TDatabase catalogue(Catalogue());
    catalogue.Exec("ATTACH '" + vaultIndex + "' AS v");
    // The orphans go on a task of their own that the start runs beside the library's cycle: a done
    // entry does not mean that the task has ended.
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return LibraryDone() && OrphanedCopies(catalogue) == 0; }, 300s))
        << LibraryState() << "\n"
        << OrphanedCopies(catalogue) << " orphaned copies";
    EXPECT_EQ(catalogue.Int("SELECT COUNT(*) FROM resources WHERE available = 'Y'"), fonts);
    corvane.Signal(SIGTERM);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
}

// A stop (the user's, or the machine's shut-down) while a folder's files are on their way into the
// catalogue: the files not yet stored are rolled back, so the entry must not pass for done.
TEST_F(SlowProgramTest, AStopInTheMiddleOfAScanLeavesTheEntryToTheNextStartWhichCataloguesEverything) {
    const std::string library = fRoot + "/library";
    const int fonts = MakeLibrary(library, 400);
    if (fonts < 100) GTEST_SKIP() << "needs Debian's font packages (scripts/install-deps)";
    {
        TProgram corvane(fRoot, {});
        ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
        AddLibraryFolder(library);
        // The walk has begun: its files are found and on their way.
        ASSERT_TRUE(foundation::testing::WaitUntil(
            [&] {
                return TDatabase(Catalogue()).Int("SELECT COUNT(*) FROM library WHERE (flags & 2048) <> 0") >
                       0;
            },
            120s));
        corvane.Signal(SIGTERM);
        EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
    }
    const int stored = StoredFonts();
    if (stored == fonts) GTEST_SKIP() << "the scan ended before the stop";
    EXPECT_FALSE(LibraryDone()) << LibraryState() << "\n" << stored << " of " << fonts << " stored";

    TProgram corvane(fRoot, {});
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
    ASSERT_TRUE(WaitForEveryFontStored(fonts, 300s));
    EXPECT_EQ(StoredFonts(), fonts);
    corvane.Signal(SIGTERM);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
}
