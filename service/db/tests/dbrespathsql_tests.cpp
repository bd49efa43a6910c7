/*
 * Tests the folder tree in resource_paths, which is stored as a nested set: a folder's range from
 * tree_l to tree_r encloses the ranges of its descendants. The fixture starts a new root for each
 * test and puts a TDBResPathSQL on a catalogue connection. Tests add folders through Make and read
 * the ranges back with Numbers or with queries over the whole table. The last test also compares
 * the numbering built by single inserts with a complete rebuild.
 */
#include "service/db/dbrespathsql.h"
#include "service/db/tests/dbfixture.h"

using namespace service;
using service::testing::Exec;
using service::testing::Scalar;

namespace {

class PathTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot.Start();
        fConn = TMainDBMgr::NewConnection("Paths");
        fTree = std::make_unique<TDBResPathSQL>(*fConn);
    }
    void TearDown() override {
        // The tree object works on *fConn, so it is released before the connection is closed.
        fTree.reset();
        fConn->Disconnect();
    }
    // Returns a range as text such as "2-3". The path goes into the SQL unchanged, so it must not
    // contain an apostrophe.
    std::string Numbers(const std::string& aPath) {
        return Scalar(*fConn,
                      "SELECT tree_l || '-' || tree_r FROM resource_paths WHERE path = '" + aPath + "'");
    }
    // MakeFullPath needs a place for both results, so local variables receive them and are copied
    // only where the caller passed a pointer.
    int64_t Make(const std::string& aPath, int64_t* aParent = nullptr, bool* aNew = nullptr) {
        int64_t parent;
        bool created;
        int64_t id = fTree->MakeFullPath(aPath, parent, created);
        if (aParent) *aParent = parent;
        if (aNew) *aNew = created;
        return id;
    }

    // Members are destroyed in reverse order, so the tree goes before the connection and the
    // connection before the root, even if a test ends early.
    service::testing::TDatabaseRoot fRoot;
    std::unique_ptr<TSQLite3Connection> fConn;
    std::unique_ptr<TDBResPathSQL> fTree;
};

} // namespace

TEST_F(PathTreeTest, FirstPathOpensRangesUnderTheRoot) {
    // The root row exists from the start and has no children, so its two numbers are adjacent.
    EXPECT_EQ(Numbers("%root%"), "0-1");
    int64_t parent;
    bool created;
    int64_t fonts = Make("/Fonts/", &parent, &created);
    EXPECT_TRUE(created);
    // A new folder takes two numbers and widens its ancestors by two. Adding / turns the root's
    // 0-1 into 0-3, and adding /Fonts/ then gives 2-3 inside 1-4 inside 0-5.
    EXPECT_EQ(Numbers("/"), "1-4");
    EXPECT_EQ(Numbers("/Fonts/"), "2-3");
    EXPECT_EQ(Numbers("%root%"), "0-5");
    EXPECT_EQ(parent, std::stoll(Scalar(*fConn, "SELECT id FROM resource_paths WHERE path = '/'")));
    EXPECT_EQ(Scalar(*fConn, "SELECT folder || '|' || folder_upname || '|' || path_upname || '|' || flags_1 "
                             "FROM resource_paths WHERE id = " +
                                 std::to_string(fonts)),
              "Fonts|FONTS|/FONTS/|1");

    // The same folder in another case is found, not created again.
    EXPECT_EQ(Make("/fonts/", nullptr, &created), fonts);
    EXPECT_FALSE(created);

    Make("/Other/");
    // A new sibling starts at the parent's old right end, 4, so the range of /Fonts/ does not
    // move.
    EXPECT_EQ(Numbers("/Other/"), "4-5");
    EXPECT_EQ(Numbers("/"), "1-6");

    int64_t found;
    EXPECT_FALSE(fTree->FindFullPath("/Fonts/Missing/", found));
    // A failed search still returns the deepest folder that exists, here /Fonts/.
    EXPECT_EQ(found, fonts);
    EXPECT_TRUE(fTree->FindFullPath("/FONTS", found));
    EXPECT_EQ(found, fonts);
}

TEST_F(PathTreeTest, NetworkSharesAndBareNamesHangFromTheRoot) {
    int64_t parent;
    // Server and share together form one component, so the parent of x is //server/share/ and
    // there is no row for the server alone.
    int64_t share = Make("//server/share/x/", &parent);
    EXPECT_EQ(Scalar(*fConn, "SELECT path FROM resource_paths WHERE id = " + std::to_string(parent)),
              "//server/share/");
    EXPECT_EQ(Scalar(*fConn, "SELECT path FROM resource_paths WHERE id = " + std::to_string(share)),
              "//server/share/x/");
    Make("Fonts", &parent);
    EXPECT_EQ(parent, 0);
}

TEST_F(PathTreeTest, TouchedStampMarksExistingComponents) {
    Make("/a/b/");
    // Clears the marks that the call with a stamp has to set again, and leaves out the root row.
    Exec(*fConn, "UPDATE resource_paths SET available = 'N', flags_1 = 0 WHERE id != 0");
    int64_t parent;
    bool created;
    fTree->MakeFullPath("/a/b/", parent, created, 12345);
    // The three rows are /, /a/ and /a/b/. Each shows the stamp 12345, then available as Y and
    // flags_1 as 1.
    EXPECT_EQ(
        Scalar(*fConn,
               "SELECT group_concat(touched || available || flags_1) FROM resource_paths WHERE id != 0"),
        "12345Y1,12345Y1,12345Y1");
}

TEST_F(PathTreeTest, NestedSetHoldsAfterManyInserts) {
    // The list mixes new branches, deeper folders under existing ones, and //nas/fonts/ after its
    // own subfolder, so inserts happen at many places in the tree.
    const char* paths[] = {"/usr/share/fonts/truetype/",
                           "/usr/share/fonts/opentype/a/",
                           "/home/u/fonts/",
                           "/usr/local/share/fonts/",
                           "//nas/fonts/lib/",
                           "/usr/share/fonts/truetype/dejavu/",
                           "/home/u/fonts/extra/",
                           "/opt/",
                           "//nas/fonts/",
                           "/usr/share/fonts/opentype/b/"};
    fConn->TransactionBegin();
    for (const char* p : paths)
        Make(p);
    fConn->TransactionCommit();
    // Every child's range lies inside its parent's; ranges are well formed and numbers unique.
    EXPECT_EQ(Scalar(*fConn,
                     "SELECT COUNT(*) FROM resource_paths C JOIN resource_paths P ON P.id = C.parent_id "
                     "WHERE NOT (P.tree_l < C.tree_l AND C.tree_r < P.tree_r)"),
              "0");
    EXPECT_EQ(Scalar(*fConn, "SELECT COUNT(*) FROM resource_paths WHERE tree_l >= tree_r"), "0");
    // The query returns a row only for a number used twice, so an empty result means that there
    // are no duplicates.
    EXPECT_EQ(Scalar(*fConn, "SELECT COUNT(*) FROM (SELECT tree_l AS n FROM resource_paths UNION ALL SELECT "
                             "tree_r FROM resource_paths) GROUP BY n HAVING COUNT(*) > 1"),
              "");
    // Siblings never overlap, and a folder's range holds exactly its descendants.
    EXPECT_EQ(Scalar(*fConn, "SELECT COUNT(*) FROM resource_paths A JOIN resource_paths B ON A.parent_id = "
                             "B.parent_id AND A.id < B.id "
                             "WHERE A.tree_l < B.tree_r AND B.tree_l < A.tree_r"),
              "0");
    // Each descendant uses two numbers inside the root's range, so half the space between its ends
    // is their count. A range of 0-5 means two folders.
    EXPECT_EQ(Scalar(*fConn, "SELECT (tree_r - tree_l - 1) / 2 FROM resource_paths WHERE id = 0"),
              Scalar(*fConn, "SELECT COUNT(*) - 1 FROM resource_paths"));
    // The rebuild of an old catalogue gives the same shape.
    Exec(*fConn, "UPDATE resource_paths SET tree_l = 0, tree_r = 0");
    // The ranges were just set to 0, so the checks below can hold only if the rebuild derives them
    // from the parent links.
    TMainDBMgr::RebuildPathTree(*fConn);
    EXPECT_EQ(Scalar(*fConn,
                     "SELECT COUNT(*) FROM resource_paths C JOIN resource_paths P ON P.id = C.parent_id "
                     "WHERE NOT (P.tree_l < C.tree_l AND C.tree_r < P.tree_r)"),
              "0");
    EXPECT_EQ(Scalar(*fConn, "SELECT (tree_r - tree_l - 1) / 2 FROM resource_paths WHERE id = 0"),
              Scalar(*fConn, "SELECT COUNT(*) - 1 FROM resource_paths"));
}
