#include "configutil/movexxx.h"

#include "testsupport.h"

using namespace configutil;
using namespace cutest;

namespace {

class FolderMoveTest : public TRootTest {
protected:
    void SetUp() override {
        TRootTest::SetUp();
        fFrom = Folder("from");
        fTo = Folder("to");
        for (const char* name : {"a.db3", "b.db3", "c.db3"})
            Write(fFrom + name, std::string("content of ") + name);
        Write(fFrom + "keep.txt", "not a database");
    }
    std::string fFrom, fTo;
};

} // namespace

TEST_F(FolderMoveTest, MovesTheKindsFilesWithOneRisingPercentageOverAllFiles) {
    Write(fTo + "b.db3", "older file of the same name");
    TRunRecord record;
    ASSERT_TRUE(MoveDatabases(fFrom, fTo, TRunner(record)));
    EXPECT_EQ(record.Caption, "Moving database");
    EXPECT_FALSE(record.CaptionProgress);
    for (const char* name : {"a.db3", "b.db3", "c.db3"}) {
        EXPECT_FALSE(Exists(fFrom + name)) << name;
        EXPECT_EQ(Read(fTo + name), std::string("content of ") + name);
    }
    EXPECT_TRUE(Exists(fFrom + "keep.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fTo), {}), 3) << "nothing set aside is left";
    ASSERT_FALSE(record.Progress.empty());
    int32_t last = -1;
    bool second = false;
    for (const auto& [text, percent] : record.Progress) {
        EXPECT_GE(percent, last);
        last = percent;
        if (text == "Moving file 2 of 3 \"b.db3\"") {
            second = true;
            EXPECT_GE(percent, 33);
            EXPECT_LE(percent, 67);
        }
    }
    EXPECT_TRUE(second);
    EXPECT_EQ(last, 100);
}

TEST_F(FolderMoveTest, PercentagesRoundHalfToEven) {
    EXPECT_EQ(MovePercentage(0, 3, 0.0f), 0);
    EXPECT_EQ(MovePercentage(1, 3, 0.5f), 50);
    EXPECT_EQ(MovePercentage(2, 3, 1.0f), 100);
    EXPECT_EQ(MovePercentage(0, 4, 0.5f), 12); // 12.5 rounds to 12
    EXPECT_EQ(MovePercentage(1, 4, 0.5f), 38); // 37.5 rounds to 38
}

TEST_F(FolderMoveTest, SourceWithoutFilesNeedsNoDialog) {
    TRunRecord record;
    EXPECT_TRUE(MoveVault(fFrom, fTo, TRunner(record)));
    EXPECT_EQ(record.Runs, 0);
}

TEST_F(FolderMoveTest, FailureMovesTheMovedFilesBackAndKeepsReplacedOnes) {
    Write(fTo + "a.db3", "the target's own file");
    TRunRecord record;
    // The second file vanishes while the first moves: its move fails.
    EXPECT_FALSE(MoveDatabases(fFrom, fTo,
                               TRunner(record, [&](foundation::TProgressThreadEx&, const std::string& aText) {
                                   if (aText.find("file 1 of 3") != std::string::npos)
                                       std::filesystem::remove(fFrom + "b.db3");
                               })));
    EXPECT_EQ(record.State, foundation::TProgressThreadState::tfError);
    EXPECT_NE(record.Text.find("Could not move \"b.db3\" to \"" + fTo + "b.db3\" because: "),
              std::string::npos)
        << record.Text;
    EXPECT_NE(record.Text.find("moved back"), std::string::npos);
    EXPECT_EQ(Read(fFrom + "a.db3"), "content of a.db3");
    EXPECT_EQ(Read(fFrom + "c.db3"), "content of c.db3");
    EXPECT_EQ(Read(fTo + "a.db3"), "the target's own file");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fTo), {}), 1);
}

TEST_F(FolderMoveTest, CancelFinishesTheCurrentFileThenMovesEverythingBack) {
    TRunRecord record;
    EXPECT_FALSE(MoveDatabases(
        fFrom, fTo, TRunner(record, [](foundation::TProgressThreadEx& aThread, const std::string& aText) {
            if (aText.find("file 2 of 3") != std::string::npos) aThread.Terminate();
        })));
    EXPECT_EQ(record.State, foundation::TProgressThreadState::tfAbortedByUser);
    for (const char* name : {"a.db3", "b.db3", "c.db3"})
        EXPECT_EQ(Read(fFrom + name), std::string("content of ") + name);
    EXPECT_TRUE(std::filesystem::is_empty(fTo));
}

TEST_F(FolderMoveTest, VaultShowsItsPercentageInTheCaption) {
    Write(fFrom + "vault.vlt", "index");
    TRunRecord record;
    ASSERT_TRUE(MoveVault(fFrom, fTo, TRunner(record)));
    EXPECT_EQ(record.Caption, "Moving vault");
    EXPECT_TRUE(record.CaptionProgress);
    EXPECT_EQ(Read(fTo + "vault.vlt"), "index");
}
