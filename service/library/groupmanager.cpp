/*
 * Keeps the user's group tree and the fonts in its groups in SQLite, through statements that the
 * constructor prepares once on the module's own connection. Operations on groups take fGroupsLock,
 * then a turn from fDBSync; those that write then open a transaction on fDBConn. Edits to the
 * tree's shape read bounds with SelectTreeBounds and renumber the neighbours with ShiftTree. A
 * failed statement raises and so skips the commit. Changes are broadcast after the block holding
 * lock, turn and transaction has closed, and only between Load and Unload, while fNotifier is set.
 */
#include "service/library/groupmanager.h"

#include "foundation/initializer.h"
#include "service/db/columns.h"
#include "service/db/dbmgr.h"
#include "service/library/changenotifier.h"
#include "service/payloads/changenotification.h"

namespace service {

namespace {

void GroupManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TGroupManager>();
}

// Nothing reads this flag; its initialiser is what hooks GroupManagerUnit into start-up, before
// any service asks for the module.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(GroupManagerUnit, 50);

// Priority and duration passed to the database turn: AddGroup uses the kAdd pair, the other
// writing methods the kWrite pair, GetGroupList the kRead pair.
constexpr uint8_t kWritePriority = 127, kWriteDuration = 20;
constexpr uint8_t kAddPriority = 40, kAddDuration = 2;
constexpr uint8_t kReadPriority = 40, kReadDuration = 20;
// Upper end of every "from here up" range of the tree bounds.
constexpr int64_t kTreeMax = 2147483647;

// fSelTreeBounds' columns by name.
struct TTreeBoundsColumns {
    int Left, Right, Parent;
    // Finds the indexes by column name, so SelectTreeBounds does not depend on the order of the
    // fields in the SELECT.
    explicit TTreeBoundsColumns(const TDBResultSet& aSet)
        : Left(ColumnOf(aSet, "tree_l")), Right(ColumnOf(aSet, "tree_r")),
          Parent(ColumnOf(aSet, "parent_id")) {}
};

} // namespace

TGroupManager::TGroupManager(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fDBSync(aService.MainDBSync()->NewClient("GroupManager")),
      fDBConn(TMainDBMgr::NewConnection("GroupManager")) {
    // The temporary view belongs to this connection and must exist before fSelGroups is prepared,
    // because SQLite resolves table names when it prepares a statement.
    if (!TMainDBMgr::CreateTempView("groups", *fDBConn))
        RaiseFmt("Failed to create temporary view \"groups\": %s", {fDBConn->GetLastError()});
    fSelGroups = PrepareStatement("fSelGroups", "SELECT * FROM __temp__groups");
    fAddFonts = PrepareStatement(
        "fAddFonts", "INSERT OR IGNORE INTO groups_fonts (group_id, font_id) VALUES (:group_id, :font_id)");
    fDelFonts = PrepareStatement(
        "fDelFonts", "DELETE FROM groups_fonts WHERE group_id = :group_id AND font_id = :font_id");
    // BETWEEN includes its ends, so the subquery yields the group itself as well as its
    // descendants. Here :font_id comes first, unlike in fDelFonts, and the caller has to bind in
    // that order.
    fDelFontsRec = PrepareStatement(
        "fDelFontsRec",
        "DELETE FROM groups_fonts WHERE font_id = :font_id AND group_id IN (SELECT G.id FROM groups G, "
        "groups P WHERE P.id = :group_id AND G.tree_l BETWEEN P.tree_l AND P.tree_r)");
    fSelTreeBounds =
        PrepareStatement("fSelTreeBounds", "SELECT tree_l, tree_r, parent_id FROM groups WHERE id = :id");
    fInsGroup = PrepareStatement(
        "fInsGroup",
        "INSERT INTO groups (tree_l, tree_r, name, comment, icon, count, resource_paths_id, parent_id) "
        "VALUES (:tree_l, :tree_r, :name, :comment, :icon, 0, :res_path_id, :parent_id)");
    fUpdLeftTree = PrepareStatement(
        "fUpdLeftTree", "UPDATE groups SET tree_l = tree_l + :amount WHERE tree_l BETWEEN :left AND :right");
    fUpdRightTree = PrepareStatement(
        "fUpdRightTree", "UPDATE groups SET tree_r = tree_r + :amount WHERE tree_r BETWEEN :left AND :right");
    fUpdGroup = PrepareStatement(
        "fUpdGroup", "UPDATE groups SET name = :name, comment = :comment, icon = :icon WHERE id = :id");
    // Negates both bounds and adds :offset, which is a single parameter although it appears twice.
    // MoveGroup runs it twice: once to park a subtree at negative bounds, once to bring it back in
    // its new place.
    fUpdBounds =
        PrepareStatement("fUpdBounds", "UPDATE groups SET tree_l=tree_l*-1+:offset, tree_r=tree_r*-1+:offset "
                                       "WHERE tree_l BETWEEN :left AND :right");
    fDelGroup = PrepareStatement("fDelGroup", "DELETE FROM groups WHERE tree_l BETWEEN :left AND :right");
}

TGroupManager::~TGroupManager() {
    // The connection frees its statements at Disconnect.
    fDBSync.reset();
    fDBConn->Disconnect();
    fDBConn.reset();
}

// Raises rather than returning null, so a constructed manager has every statement ready. The
// connection keeps ownership of the returned query.
TDBQuery* TGroupManager::PrepareStatement(const char* aName, std::string_view aSQL) {
    TDBQuery* query = fDBConn->NewPreparedQuery(aSQL);
    if (!query) RaiseFmt("Failed to prepare %s: %s", {aName, fDBConn->GetLastError()});
    return query;
}

void TGroupManager::Load() {
    TCorvaneModule::Load();
    fNotifier = &fService.GetModule<TChangeNotifier>();
}

void TGroupManager::Unload() {
    fNotifier = nullptr;
    TCorvaneModule::Unload();
}

// aFailure needs one %s for the connection's error. The statement is reset before the run, to drop
// what the last use left, and again on failure, whether that came as false or as an exception.
void TGroupManager::Run(TDBQuery* aQuery, std::string_view aFormat, const foundation::TVarRecs& aArgs,
                        const char* aFailure) {
    aQuery->Reset();
    bool ok = false;
    try {
        ok = aQuery->Bind(aFormat, aArgs) && aQuery->Execute(nullptr);
    } catch (const foundation::Exception&) {
        aQuery->Reset();
        RaiseFmt(aFailure, {fDBConn->GetLastError()});
    }
    if (!ok) {
        aQuery->Reset();
        RaiseFmt(aFailure, {fDBConn->GetLastError()});
    }
}

bool TGroupManager::SelectTreeBounds(uint32_t aGroupId, TTreeBounds& aBounds) {
    std::unique_ptr<TDBResultSet> rows = fDBConn->NewResultSet();
    fSelTreeBounds->Reset();
    if (!fSelTreeBounds->Bind("d", {aGroupId}) || !fSelTreeBounds->Execute(rows.get())) {
        fSelTreeBounds->Reset();
        return false;
    }
    TDBRow* row;
    if (!rows->FetchRow(row)) {
        // A missing row is no database error, so a text is set here for callers that put
        // GetLastError into their own message.
        fDBConn->SetLastError(foundation::Format("no group %d", {aGroupId}));
        return false;
    }
    const TTreeBoundsColumns& c = ColumnsOf<TTreeBoundsColumns>(*rows);
    aBounds.Left = row->GetFieldByIndex(c.Left)->GetAsInt64();
    aBounds.Right = row->GetFieldByIndex(c.Right)->GetAsInt64();
    aBounds.Parent = row->GetFieldByIndex(c.Parent)->GetAsInt64();
    return true;
}

// Left and right bounds need separate updates because a group that encloses the range has only its
// right bound inside it. With amount 2 from 4 up, a parent at 1..4 becomes 1..6, while a group at
// 5..6 moves to 7..8. Between the two updates the tree is inconsistent, so callers run this inside
// a transaction.
void TGroupManager::ShiftTree(int64_t aAmount, int64_t aLeft, int64_t aRight, const char* aLeftFailure,
                              const char* aRightFailure) {
    Run(fUpdLeftTree, "ddd", {aAmount, aLeft, aRight}, aLeftFailure);
    Run(fUpdRightTree, "ddd", {aAmount, aLeft, aRight}, aRightFailure);
}

void TGroupManager::BroadcastGroupChange(uint32_t aSourceGroup, uint32_t aDestGroup) {
    if (fNotifier) fNotifier->BroadcastGroupChange(aSourceGroup, aDestGroup);
}

std::unique_ptr<TDBResultSet> TGroupManager::GetGroupList() {
    foundation::TLockGuard guard(fGroupsLock);
    TMREWSReadTurn turn(*fDBSync, kReadPriority, kReadDuration);
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    if (!fSelGroups->Execute(result.get()))
        RaiseFmt("Failed to select groups: %s", {fDBConn->GetLastError()});
    return result;
}

uint32_t TGroupManager::AddGroup(uint32_t aParentGroupId, const TGroupItem& aItem) {
    int64_t newId = 0;
    {
        foundation::TLockGuard guard(fGroupsLock);
        TMREWSWriteTurn turn(*fDBSync, kAddPriority, kAddDuration);
        TDBTransaction transaction(*fDBConn);
        TTreeBounds parent;
        if (!SelectTreeBounds(aParentGroupId, parent))
            RaiseFmt("Failed to select tree bounds: %s", {fDBConn->GetLastError()});
        // The new group takes over the parent's old right bound, which makes it the last child. A
        // parent at 1..4 grows to 1..6 and the new row gets 4..5.
        const int64_t r = parent.Right;
        // A gap of two at the parent's right bound: the parent grows, everything after it moves.
        ShiftTree(2, r, kTreeMax, "Failed to update tree bounds left: %s",
                  "Failed to update tree bounds right: %s");
        // Seven format characters serve the seven parameters, but only six arguments follow: the 0
        // stands at :res_path_id and takes none.
        Run(fInsGroup, "ddssd0d", {r, r + 1, aItem.Name, aItem.Comment, aItem.IconIndex, aParentGroupId},
            "Failed to insert new group: %s");
        // Read while the lock is still held, before another insert on this connection can replace
        // the id.
        newId = fDBConn->LastInsertID();
        transaction.Commit();
    }
    BroadcastGroupChange(0, aItem.GroupID);
    return uint32_t(newId);
}

void TGroupManager::ModGroup(const TGroupItem& aItem) {
    {
        foundation::TLockGuard guard(fGroupsLock);
        TMREWSWriteTurn turn(*fDBSync, kWritePriority, kWriteDuration);
        TDBTransaction transaction(*fDBConn);
        Run(fUpdGroup, "ssdd", {aItem.Name, aItem.Comment, aItem.IconIndex, aItem.GroupID},
            "Failed to update group: %s");
        transaction.Commit();
    }
    BroadcastGroupChange(0, aItem.GroupID);
}

void TGroupManager::DelGroup(uint32_t aGroupId) {
    // The root encloses the whole tree, so deleting its range would empty the table.
    if (aGroupId == 0) return;
    {
        foundation::TLockGuard guard(fGroupsLock);
        TMREWSWriteTurn turn(*fDBSync, kWritePriority, kWriteDuration);
        TDBTransaction transaction(*fDBConn);
        TTreeBounds group;
        if (!SelectTreeBounds(aGroupId, group)) return;
        // Count of bound numbers the subtree occupies. Deleting 2..5 gives 4, and the shift by -4
        // then turns a following group at 6..7 into 2..3 and pulls in the right bounds of the
        // ancestors.
        const int64_t width = group.Right - group.Left + 1;
        Run(fDelGroup, "dd", {group.Left, group.Right}, "Failed to delete group: %s");
        ShiftTree(-width, group.Right, kTreeMax, "Failed to update left tree: %s",
                  "Failed to update right tree: %s");
        transaction.Commit();
    }
    BroadcastGroupChange(aGroupId, aGroupId);
}

// Example for the steps below: A at 2..5 goes below B at 6..7. Target is 7, shift 2, amount -4,
// range 5..7. A is parked at -2..-5, B moves to 2..3, and A returns at 4..7. Numbers outside the
// range, such as a next group at 8..9, stay as they are.
void TGroupManager::MoveGroup(uint32_t aSourceGroupId, uint32_t aDestGroupId, TGroupMoveOp aOperation) {
    if (aOperation != gmoChild && aOperation != gmoAbove && aOperation != gmoBelow)
        RaiseFmt("Unknown group move operation %d", {int(aOperation)});
    if (aSourceGroupId == 0) Raise("The root group cannot be moved");
    {
        foundation::TLockGuard guard(fGroupsLock);
        TMREWSWriteTurn turn(*fDBSync, kWritePriority, kWriteDuration);
        TDBTransaction transaction(*fDBConn);
        TTreeBounds source, dest;
        if (!SelectTreeBounds(aSourceGroupId, source) || !SelectTreeBounds(aDestGroupId, dest))
            RaiseFmt("Failed to select tree bounds: %s", {fDBConn->GetLastError()});
        const int64_t sl = source.Left, sr = source.Right, w = sr - sl + 1;
        // Moves that would tear the nested set apart: a group into its own subtree, or a
        // sibling of the root.
        if (dest.Left >= sl && dest.Left <= sr)
            RaiseFmt("Cannot move group %d into itself or one of its subgroups", {aSourceGroupId});
        if (aDestGroupId == 0 && aOperation != gmoChild) Raise("Cannot move a group beside the root group");

        // gmoAbove places the subtree just before the destination's left bound. gmoChild places it
        // just before the right bound, as last child; gmoBelow starts from that same bound and is
        // corrected by one further down.
        const int64_t target = aOperation == gmoAbove ? dest.Left : dest.Right;
        const int64_t newParent = aOperation == gmoChild ? int64_t(aDestGroupId) : dest.Parent;
        int64_t shift, amount, low, high;
        if (sr < target) { // towards higher numbers: the groups in between close the gap
            shift = target - sr - 1;
            amount = -w;
            low = sr;
            high = target - 1;
            // The destination's right bound has to move too, so that the subtree lands after it
            // and not inside it.
            if (aOperation == gmoBelow) {
                high = target;
                ++shift;
            }
        } else { // towards lower numbers: the groups in between make room
            shift = target - sl;
            amount = w;
            low = target;
            high = sr;
            // The destination's right bound stays put here, so the range starts one later and the
            // subtree lands one higher. Moving 8..9 below 2..5 gives shift -2 and new bounds 6..7.
            if (aOperation == gmoBelow) {
                low = target + 1;
                ++shift;
            }
        }
        // Parked at negative bounds, the subtree is out of reach of the ShiftTree ranges, which
        // would otherwise renumber it along with its neighbours.
        Run(fUpdBounds, "ddd", {int64_t(0), sl, sr}, "Failed to move affected items out of tree: %s");
        ShiftTree(amount, low, high, "Failed to update left bounds: %s", "Failed to update right bounds: %s");
        // The limits swap when negated: a subtree parked from 2..5 has its left bounds between -5
        // and -2. Negating again restores the order, and shift is added on top.
        Run(fUpdBounds, "ddd", {shift, -sr, -sl}, "Failed to move affected items into tree: %s");
        // Only the top of the subtree gets a new parent; its descendants keep theirs, since they
        // moved along with it.
        if (!fDBConn->Query("UPDATE groups SET parent_id=%d WHERE id=%d", {newParent, aSourceGroupId}))
            RaiseFmt("Failed to set affected items into tree: %s", {fDBConn->GetLastError()});
        transaction.Commit();
    }
    BroadcastGroupChange(aSourceGroupId, aDestGroupId);
}

// Takes no lock, turn or transaction itself; the callers hold them around the whole batch. OR
// IGNORE lets the batch go on when a pair breaks a uniqueness constraint.
void TGroupManager::AddFontToGroup(uint32_t aGroupId, uint32_t aFontId) {
    Run(fAddFonts, "dd", {aGroupId, aFontId}, "Failed to insert font into group: %s");
}

void TGroupManager::DelFontFromGroup(uint32_t aGroupId, bool aRecursive, uint32_t aFontId) {
    // The argument order differs because each list follows the order of the parameters in its own
    // statement.
    if (aRecursive)
        Run(fDelFontsRec, "dd", {aFontId, aGroupId}, "Failed to move font into group: %s");
    else
        Run(fDelFonts, "dd", {aGroupId, aFontId}, "Failed to move font into group: %s");
}

void TGroupManager::AddToGroup(uint32_t aGroupId, const foundation::TCardinalList& aFontIds) {
    TChangeNotificationList changes;
    {
        foundation::TLockGuard guard(fGroupsLock);
        TMREWSWriteTurn turn(*fDBSync, kWritePriority, kWriteDuration);
        TDBTransaction transaction(*fDBConn);
        for (uint32_t fontId : aFontIds) {
            AddFontToGroup(aGroupId, fontId);
            // Each font is listed as grouped even if the insert was ignored because it already
            // belonged to the group.
            changes.Add(int32_t(fontId)).SetGrouped(true);
        }
        transaction.Commit();
    }
    if (fNotifier) fNotifier->BroadcastUserDataChange(changes);
}

void TGroupManager::DelFromGroup(uint32_t aGroupId, bool aRecursive,
                                 const foundation::TCardinalList& aFontIds) {
    {
        foundation::TLockGuard guard(fGroupsLock);
        TMREWSWriteTurn turn(*fDBSync, kWritePriority, kWriteDuration);
        TDBTransaction transaction(*fDBConn);
        for (uint32_t fontId : aFontIds)
            DelFontFromGroup(aGroupId, aRecursive, fontId);
        transaction.Commit();
    }
    BroadcastGroupChange(aGroupId, 0);
}

void TGroupManager::MoveToGroup(uint32_t aSourceGroupId, uint32_t aDestGroupId, bool aRecursive,
                                const foundation::TCardinalList& aFontIds) {
    // Without this a recursive move onto the same group would strip the fonts from its subgroups.
    if (aSourceGroupId == aDestGroupId) return;
    {
        foundation::TLockGuard guard(fGroupsLock);
        TMREWSWriteTurn turn(*fDBSync, kWritePriority, kWriteDuration);
        TDBTransaction transaction(*fDBConn);
        for (uint32_t fontId : aFontIds) {
            // Removal must come first: in a recursive move the destination may lie below the
            // source, and a font added before would be taken out again. A font that was not in the
            // source is still added to the destination.
            DelFontFromGroup(aSourceGroupId, aRecursive, fontId);
            AddFontToGroup(aDestGroupId, fontId);
        }
        transaction.Commit();
    }
    BroadcastGroupChange(0, aDestGroupId);
}

} // namespace service
