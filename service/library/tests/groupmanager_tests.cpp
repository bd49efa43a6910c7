#include "service/library/changenotifier.h"
#include "service/library/groupmanager.h"
#include "service/library/tests/grouptreecheck.h"
#include "service/nodes/testing/servicehost.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>

using namespace service;
using namespace service::testing;
using foundation::TCardinalList;

namespace {

// Records every group change and user-data change broadcast.
class TRecorder {
public:
    void Group(uint32_t aSource, uint32_t aDest) {
        std::lock_guard guard(fLock);
        fEvents.push_back("group " + std::to_string(aSource) + " " + std::to_string(aDest));
    }
    void UserData(const TChangeNotificationList& aChanges) {
        std::lock_guard guard(fLock);
        std::string line = "userdata";
        for (size_t i = 0; i < aChanges.Count(); ++i)
            line +=
                " " + std::to_string(aChanges[i].FontId()) + (aChanges[i].Field() == nfGrouped ? "g" : "?");
        fEvents.push_back(line);
    }
    std::vector<std::string> Take() {
        std::lock_guard guard(fLock);
        return std::exchange(fEvents, {});
    }

private:
    std::mutex fLock;
    std::vector<std::string> fEvents;
};

using Lines = std::vector<std::string>;

class GroupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TGroupManager>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        fHost.Module<TChangeNotifier>().AddGroupChangeNotifier(
            TGroupChangedEvent::Of<&TRecorder::Group>(&fRecorder));
        fHost.Module<TChangeNotifier>().AddUserDataChangeNotifier(
            TUserDataChangedEvent::Of<&TRecorder::UserData>(&fRecorder));
    }
    void TearDown() override { EXPECT_EQ(grouptest::NestedSetFaults(fHost), Lines{}); }

    TGroupManager& Groups() { return fHost.Module<TGroupManager>(); }
    uint32_t Add(uint32_t aParent, const std::string& aName) {
        TGroupItem item;
        item.GroupID = aParent;
        item.Name = aName;
        return Groups().AddGroup(aParent, item);
    }
    // Every group but the root in tree order: "name[l,r]" and, when it is not top-level, "^parent".
    std::string Tree() {
        std::unique_ptr<TDBResultSet> rows = fHost.DB().NewResultSet();
        EXPECT_TRUE(fHost.DB().Query(
            std::string_view("SELECT G.name, G.tree_l, G.tree_r, P.name FROM groups G LEFT JOIN "
                             "groups P ON P.id = G.parent_id AND G.parent_id <> 0 WHERE "
                             "G.id <> 0 ORDER BY G.tree_l"),
            rows.get()));
        std::string text;
        TDBRow* row;
        while (rows->FetchRow(row)) {
            if (!text.empty()) text += " ";
            text += row->GetFieldByIndex(0)->GetAsWideString() + "[" +
                    row->GetFieldByIndex(1)->GetAsWideString() + "," +
                    row->GetFieldByIndex(2)->GetAsWideString() + "]";
            if (!row->GetFieldByIndex(3)->GetIsNull())
                text += "^" + row->GetFieldByIndex(3)->GetAsWideString();
        }
        return text;
    }
    // The font ids of a group, ascending, joined by ",".
    std::string Fonts(uint32_t aGroup) {
        return fHost.Scalar(
            "SELECT COALESCE(GROUP_CONCAT(font_id, ','), '') FROM (SELECT font_id FROM groups_fonts "
            "WHERE group_id = " +
            std::to_string(aGroup) + " ORDER BY font_id)");
    }

    TRecorder fRecorder; // outlives the host, which holds it as a listener
    TTestServiceHost fHost;
};

// Runs aCall, which must raise EGroupManagerException with a message that contains aText.
template <class F> void ExpectRefused(F aCall, const std::string& aText) {
    try {
        aCall();
        ADD_FAILURE() << "not refused; expected: " << aText;
    } catch (const EGroupManagerException& e) {
        EXPECT_NE(e.Message().find(aText), std::string::npos) << e.Message();
    }
}

} // namespace

TEST_F(GroupManagerTest, AddingUnderALeafOpensAGapOfTwoAtItsRightBound) {
    const uint32_t a = Add(0, "A");
    Add(0, "B");
    EXPECT_EQ(Tree(), "A[1,2] B[3,4]");
    EXPECT_EQ(fHost.Scalar("SELECT tree_l || ',' || tree_r FROM groups WHERE id = 0"), "0,5");
    fRecorder.Take();

    const uint32_t child = Add(a, "A1");
    EXPECT_EQ(Tree(), "A[1,4] A1[2,3]^A B[5,6]");
    EXPECT_EQ(
        fHost.Scalar("SELECT parent_id || ',' || count FROM groups WHERE id = " + std::to_string(child)),
        std::to_string(a) + ",0");
    EXPECT_EQ(fRecorder.Take(), Lines{"group 0 " + std::to_string(a)});
    EXPECT_EQ(grouptest::NestedSetFaults(fHost), Lines{});
}

TEST_F(GroupManagerTest, AddingToAMissingParentFailsAndLeavesTheTreeAlone) {
    Add(0, "A");
    fRecorder.Take();
    ExpectRefused([&] { Add(99, "Orphan"); }, "Failed to select tree bounds: ");
    EXPECT_EQ(Tree(), "A[1,2]");
    EXPECT_EQ(fRecorder.Take(), Lines{});
}

TEST_F(GroupManagerTest, ModGroupSetsNameCommentAndIconOfTheItemsGroup) {
    const uint32_t a = Add(0, "A");
    TGroupItem item;
    item.GroupID = a;
    item.Name = "Grotesk ä";
    item.Comment = "for posters";
    item.IconIndex = 7;
    Groups().ModGroup(item);
    EXPECT_EQ(fHost.Scalar("SELECT name || '|' || comment || '|' || icon FROM groups WHERE id = " +
                           std::to_string(a)),
              "Grotesk ä|for posters|7");
    EXPECT_EQ(fRecorder.Take().back(), "group 0 " + std::to_string(a));
}

TEST_F(GroupManagerTest, DeletingAGroupTakesItsSubtreeAndClosesTheGap) {
    Add(0, "A");
    const uint32_t b = Add(0, "B");
    Add(Add(b, "B1"), "B11");
    Add(0, "C");
    EXPECT_EQ(Tree(), "A[1,2] B[3,8] B1[4,7]^B B11[5,6]^B1 C[9,10]");
    fRecorder.Take();

    Groups().DelGroup(b);
    EXPECT_EQ(Tree(), "A[1,2] C[3,4]");
    EXPECT_EQ(fRecorder.Take(), Lines{"group " + std::to_string(b) + " " + std::to_string(b)});

    // The root and unknown ids: nothing at all.
    Groups().DelGroup(0);
    Groups().DelGroup(b);
    EXPECT_EQ(Tree(), "A[1,2] C[3,4]");
    EXPECT_EQ(fRecorder.Take(), Lines{});
}

TEST_F(GroupManagerTest, MoveGroupPlacesTheSubtreeAsAskedAndKeepsTheSetSound) {
    struct TCase {
        const char* Name;
        bool NestInB; // B gets a child X before the move
        const char* Source;
        const char* Dest;
        TGroupMoveOp Op;
        const char* Expected;
    };
    const TCase cases[] = {
        {"above, to the left", false, "C", "A", gmoAbove, "C[1,2] A[3,4] B[5,6]"},
        {"below, to the right", false, "A", "C", gmoBelow, "B[1,2] C[3,4] A[5,6]"},
        {"child, to the right", true, "A", "B", gmoChild, "B[1,6] X[2,3]^B A[4,5]^B C[7,8]"},
        {"above, to the right", false, "A", "C", gmoAbove, "B[1,2] A[3,4] C[5,6]"},
        {"below, to the left", false, "C", "A", gmoBelow, "A[1,2] C[3,4] B[5,6]"},
        {"child, to the left", true, "C", "B", gmoChild, "A[1,2] B[3,8] X[4,5]^B C[6,7]^B"},
        {"below its own previous sibling", false, "B", "A", gmoBelow, "A[1,2] B[3,4] C[5,6]"},
        {"out of a parent, above it", true, "X", "B", gmoAbove, "A[1,2] X[3,4] B[5,6] C[7,8]"},
        {"a subtree below a later sibling", true, "B", "C", gmoBelow, "A[1,2] C[3,4] B[5,8] X[6,7]^B"},
        {"into the root as last child", true, "X", "0", gmoChild, "A[1,2] B[3,4] C[5,6] X[7,8]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fHost.Exec("DELETE FROM groups WHERE id <> 0");
        fHost.Exec("UPDATE groups SET tree_r = 1 WHERE id = 0");
        std::map<std::string, uint32_t> ids{{"0", 0}};
        for (const char* name : {"A", "B", "C"})
            ids[name] = Add(0, name);
        if (c.NestInB) ids["X"] = Add(ids["B"], "X");
        fRecorder.Take();
        Groups().MoveGroup(ids[c.Source], ids[c.Dest], c.Op);
        EXPECT_EQ(Tree(), c.Expected);
        EXPECT_EQ(grouptest::NestedSetFaults(fHost), Lines{});
        EXPECT_EQ(fRecorder.Take(),
                  Lines{"group " + std::to_string(ids[c.Source]) + " " + std::to_string(ids[c.Dest])});
    }
}

TEST_F(GroupManagerTest, MovesThatWouldBreakTheTreeAreRefusedWithNothingChanged) {
    const uint32_t a = Add(0, "A");
    const uint32_t a1 = Add(a, "A1");
    const uint32_t a11 = Add(a1, "A11");
    const uint32_t b = Add(0, "B");
    const std::string before = Tree();
    fRecorder.Take();
    struct TCase {
        uint32_t Source, Dest;
        TGroupMoveOp Op;
        const char* Message;
    };
    const TCase cases[] = {
        {0, b, gmoChild, "root group cannot be moved"},
        {a, a, gmoChild, "into itself or one of its subgroups"},
        {a, a, gmoBelow, "into itself or one of its subgroups"},
        {a, a11, gmoChild, "into itself or one of its subgroups"},
        {a, a1, gmoAbove, "into itself or one of its subgroups"},
        {b, 0, gmoAbove, "beside the root group"},
        {b, 0, gmoBelow, "beside the root group"},
        {b, 77, gmoChild, "Failed to select tree bounds: "},
        {77, b, gmoChild, "Failed to select tree bounds: "},
        {b, a, TGroupMoveOp(3), "Unknown group move operation 3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        ExpectRefused([&] { Groups().MoveGroup(c.Source, c.Dest, c.Op); }, c.Message);
        EXPECT_EQ(Tree(), before);
    }
    EXPECT_EQ(fRecorder.Take(), Lines{});
}

TEST_F(GroupManagerTest, AStatementFailingMidwayRollsTheWholeChangeBack) {
    const uint32_t a = Add(0, "A");
    Add(0, "B");
    const uint32_t c = Add(0, "C");
    Groups().AddToGroup(a, TCardinalList{1});
    const std::string before = Tree();
    fRecorder.Take();
    // The last statement of a move and the second insert of a font list fail.
    fHost.Exec(
        "CREATE TRIGGER test_fail_parent BEFORE UPDATE OF parent_id ON groups BEGIN SELECT RAISE(ABORT, "
        "'parent refused'); END");
    fHost.Exec(
        "CREATE TRIGGER test_fail_font BEFORE INSERT ON groups_fonts WHEN NEW.font_id = 666 BEGIN SELECT "
        "RAISE(ABORT, 'font refused'); END");

    ExpectRefused([&] { Groups().MoveGroup(a, c, gmoBelow); }, "Failed to set affected items into tree: ");
    EXPECT_EQ(Tree(), before);
    ExpectRefused(
        [&] {
            Groups().AddToGroup(c, TCardinalList{5, 666});
        },
        "Failed to insert font into group: ");
    EXPECT_EQ(Fonts(c), "");
    ExpectRefused(
        [&] {
            Groups().MoveToGroup(a, c, false, TCardinalList{1, 666});
        },
        "Failed to insert font into group: ");
    EXPECT_EQ(Fonts(a), "1");
    EXPECT_EQ(Fonts(c), "");
    EXPECT_EQ(fRecorder.Take(), Lines{});
    fHost.Exec("DROP TRIGGER test_fail_parent");
    fHost.Exec("DROP TRIGGER test_fail_font");
}

TEST_F(GroupManagerTest, FontsJoinOnceLeaveOneOrAllLevelsAndMoveBetweenGroups) {
    const uint32_t a = Add(0, "A");
    const uint32_t a1 = Add(a, "A1");
    const uint32_t a11 = Add(a1, "A11");
    const uint32_t b = Add(0, "B");
    fRecorder.Take();

    Groups().AddToGroup(a, TCardinalList{3, 1, 3});
    EXPECT_EQ(Fonts(a), "1,3");
    EXPECT_EQ(fRecorder.Take(), Lines{"userdata 3g 1g 3g"}); // one notice per id given, no group change
    for (uint32_t g : {a1, a11, b})
        Groups().AddToGroup(g, TCardinalList{1, 2});
    fRecorder.Take();

    Groups().DelFromGroup(a, false, TCardinalList{1});
    EXPECT_EQ(Fonts(a), "3");
    EXPECT_EQ(Fonts(a1), "1,2");
    Groups().DelFromGroup(a1, true, TCardinalList{1, 42});
    EXPECT_EQ(Fonts(a1), "2");
    EXPECT_EQ(Fonts(a11), "2");
    EXPECT_EQ(Fonts(b), "1,2"); // outside the subtree
    EXPECT_EQ(fRecorder.Take(),
              (Lines{"group " + std::to_string(a) + " 0", "group " + std::to_string(a1) + " 0"}));

    Groups().MoveToGroup(b, b, true, TCardinalList{1});
    EXPECT_EQ(Fonts(b), "1,2");
    EXPECT_EQ(fRecorder.Take(), Lines{});

    Groups().MoveToGroup(a1, b, true, TCardinalList{2});
    EXPECT_EQ(Fonts(a1), "");
    EXPECT_EQ(Fonts(a11), "");
    EXPECT_EQ(Fonts(b), "1,2");
    EXPECT_EQ(fRecorder.Take(), Lines{"group 0 " + std::to_string(b)});
}

TEST_F(GroupManagerTest, GroupListGivesTheViewColumnsWithSubtreeCountsInTreeOrder) {
    const uint32_t a = Add(0, "A");
    const uint32_t a1 = Add(a, "A1");
    Add(0, "B");
    Groups().AddToGroup(a, TCardinalList{1, 2});
    Groups().AddToGroup(a1, TCardinalList{3});
    std::unique_ptr<TDBResultSet> list = Groups().GetGroupList();
    const Lines columns{"id",    "tree_l", "tree_r",    "name", "comment", "icon",
                        "count", "rcount", "libraryid", "path", "provider"};
    ASSERT_EQ(list->ColumnCount(), int(columns.size()));
    for (int i = 0; i < list->ColumnCount(); ++i)
        EXPECT_EQ(list->GetColumnName(i), columns[size_t(i)]);
    Lines rows;
    TDBRow* row;
    while (list->FetchRow(row))
        rows.push_back(row->GetFieldByIndex(3)->GetAsWideString() + " " +
                       row->GetFieldByIndex(6)->GetAsWideString() + " " +
                       row->GetFieldByIndex(7)->GetAsWideString());
    EXPECT_EQ(rows, (Lines{"%root% 0 3", "A 2 3", "A1 1 1", "B 0 0"}));
}
