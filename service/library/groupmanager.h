// The user's group tree: groups nest as a nested set in table groups (each group's bounds
// enclose those of its descendants, the invisible root 0 encloses all), fonts belong to groups
// through groups_fonts.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/synchronisation.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"
#include "service/payloads/groupitem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace service {

FOUNDATION_EXCEPTION(EGroupManagerException, ECorvaneModuleException);

class TChangeNotifier;

class TGroupManager : public TCorvaneModule {
public:
    explicit TGroupManager(TCorvaneInstance& aService);
    ~TGroupManager() override;
    FOUNDATION_CLASS(TGroupManager, EGroupManagerException, "Modules.GroupManager");
    static const char* StaticClassName() { return "TGroupManager"; }

    void Load() override;
    void Unload() override;

    // The visible groups in tree order with their counts and library links; the caller owns it.
    std::unique_ptr<TDBResultSet> GetGroupList();
    // A new last child of aParentGroupId with the item's name, comment and icon; its id.
    uint32_t AddGroup(uint32_t aParentGroupId, const TGroupItem& aItem);
    // Sets name, comment and icon of the group aItem.GroupID.
    void ModGroup(const TGroupItem& aItem);
    // Removes the group with all its descendants; the root and unknown ids are ignored.
    void DelGroup(uint32_t aGroupId);
    // Moves the source's subtree next to or into the destination. A move of the root, into the
    // source itself or its own subtree, or beside the root is refused with nothing changed.
    void MoveGroup(uint32_t aSourceGroupId, uint32_t aDestGroupId, TGroupMoveOp aOperation);
    void AddToGroup(uint32_t aGroupId, const foundation::TCardinalList& aFontIds);
    // aRecursive also takes the fonts out of every group below aGroupId.
    void DelFromGroup(uint32_t aGroupId, bool aRecursive, const foundation::TCardinalList& aFontIds);
    void MoveToGroup(uint32_t aSourceGroupId, uint32_t aDestGroupId, bool aRecursive,
                     const foundation::TCardinalList& aFontIds);

private:
    struct TTreeBounds {
        int64_t Left = 0;
        int64_t Right = 0;
        int64_t Parent = 0;
    };
    // False when the group has no row or the read failed (the connection's last error says which).
    bool SelectTreeBounds(uint32_t aGroupId, TTreeBounds& aBounds);
    TDBQuery* PrepareStatement(const char* aName, std::string_view aSQL);
    // Binds aArgs in order ("d" integers, "s" texts) and runs aQuery; raises aFailure with the
    // connection's last error when either fails.
    void Run(TDBQuery* aQuery, std::string_view aFormat, const foundation::TVarRecs& aArgs,
             const char* aFailure);
    void ShiftTree(int64_t aAmount, int64_t aLeft, int64_t aRight, const char* aLeftFailure,
                   const char* aRightFailure);
    void AddFontToGroup(uint32_t aGroupId, uint32_t aFontId);
    void DelFontFromGroup(uint32_t aGroupId, bool aRecursive, uint32_t aFontId);
    void BroadcastGroupChange(uint32_t aSourceGroup, uint32_t aDestGroup);

    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    // Serialises the operations; always taken before the database turn. (The module base's own
    // fLock guards the module's data for other callers and is not used here.)
    foundation::TCriticalSection fGroupsLock{"TGroupManager.fLock"};
    TChangeNotifier* fNotifier = nullptr;
    TDBQuery* fSelGroups = nullptr;
    TDBQuery* fAddFonts = nullptr;
    TDBQuery* fDelFonts = nullptr;
    TDBQuery* fDelFontsRec = nullptr;
    TDBQuery* fSelTreeBounds = nullptr;
    TDBQuery* fInsGroup = nullptr;
    TDBQuery* fUpdLeftTree = nullptr;
    TDBQuery* fUpdRightTree = nullptr;
    TDBQuery* fUpdGroup = nullptr;
    TDBQuery* fUpdBounds = nullptr;
    TDBQuery* fDelGroup = nullptr;
};

} // namespace service
