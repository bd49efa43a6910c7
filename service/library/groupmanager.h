// The user's group tree: groups nest as a nested set in table groups (each group's bounds
// enclose those of its descendants, the invisible root 0 encloses all), fonts belong to groups
// through groups_fonts. Also the group item payload that carries one group's editable
// properties between the service and its clients.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/synchronisation.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace service {

// ---- Group item payload (shared by the service and its clients)

enum TGroupItemType : uint8_t {
    itNormal = 0,
    itLibPath = 1,
    itLibPathNW = 2,
    itLibSubPath = 3,
    itLibSubPathNW = 4,
};

enum TGroupMoveOp : uint8_t {
    gmoChild = 0, // the source becomes the last child of the destination
    gmoAbove = 1, // the sibling just before the destination
    gmoBelow = 2, // the sibling just after it
};

// Only GroupID, IconIndex, Name, ItemType and Comment travel; the rest is the client's own.
class TGroupItem {
public:
    uint32_t GroupID = 0; // in an add request, the new group's parent
    int32_t IconIndex = 0;
    std::string Name;
    std::string Comment;
    int32_t Count = 0;
    int32_t RCount = 0;
    TGroupItemType ItemType = itNormal;
    uint16_t Flags = 0;
    uint32_t LibPathId = 0;
    std::string GroupPath;

    std::string Serialize() const;
    // Reads the five wire values in order with the deserialiser's widening readers; raises the
    // deserialiser's error on missing or mistyped data and then leaves the item unchanged.
    void DeSerialize(const void* aBuffer, size_t aSize);
    void DeSerialize(std::string_view aBytes) { DeSerialize(aBytes.data(), aBytes.size()); }
    void Assign(const TGroupItem& aGroupItem) { *this = aGroupItem; }
};

// ---- Group manager module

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
