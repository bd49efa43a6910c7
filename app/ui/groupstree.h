// What the groups panel decides without a display: the tree rebuilt from the service's nested-set
// group list, its order, its images, and which drops of groups and fonts it accepts.
#pragma once

#include "service/db/db.h"
#include "service/payloads/groupitem.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace app {

struct TGroupViewData;

struct TGroupNode {
    service::TGroupItem Item; // IconIndex holds the image index (-1: none)
    TGroupNode* Parent = nullptr;
    std::vector<std::unique_ptr<TGroupNode>> Children;
    bool Expanded = false;
    int Row() const;
};

inline bool IsLibraryItem(const service::TGroupItem& aItem) {
    return aItem.ItemType >= service::itLibPath && aItem.ItemType <= service::itLibSubPathNW;
}
inline bool IsLibraryRoot(const service::TGroupItem& aItem) {
    return aItem.ItemType == service::itLibPath || aItem.ItemType == service::itLibPathNW;
}
inline bool IsNetworkItem(const service::TGroupItem& aItem) {
    return aItem.ItemType == service::itLibPathNW || aItem.ItemType == service::itLibSubPathNW;
}

enum TGroupDropPos : uint8_t { gdpAbove, gdpOn, gdpBelow, gdpNowhere };

class TGroupTree {
public:
    TGroupNode& Root() { return fRoot; }
    // Replaces the tree by the rows of aSet (nested-set order). Nodes whose ids are in aExpanded
    // come back expanded; the node of aSelected (0: none) is returned, or null.
    TGroupNode* Rebuild(service::TDBResultSet& aSet, const std::set<uint32_t>& aExpanded, uint32_t aSelected);
    void Clear() { fRoot.Children.clear(); }
    TGroupNode* Find(uint32_t aGroupId);
    std::set<uint32_t> ExpandedIds();

    // Library sub-folders in natural order of their names; everything else keeps the service's order.
    static void Sort(TGroupNode& aParent);
    static bool IsDescendantOrSelf(const TGroupNode* aNode, const TGroupNode* aAncestor);

private:
    TGroupNode fRoot;
};

// Whether aDragged may be dropped at aPos of aTarget inside the tree (null target: outside every node).
bool CanDropGroup(const TGroupNode* aDragged, const TGroupNode* aTarget, TGroupDropPos aPos);
service::TGroupMoveOp GroupMoveOp(TGroupDropPos aPos);

// Fonts dragged from the font list onto aTarget: bit 0 copy, bit 1 move; 0 when refused.
// aShown is the group view the font list shows (GroupId 0 for another kind of view).
uint8_t FontDropOperations(const TGroupViewData& aShown, const TGroupNode& aTarget, int aValidSelected);
inline bool FontDropAccepted(uint8_t aOperations, bool aCtrl) { return (aOperations & (aCtrl ? 2 : 1)) != 0; }

// The group id and font count a whole-group operation works on: negated with Show Recursive.
int64_t GroupOperationId(const service::TGroupItem& aItem, bool aRecursive);

// A group-list grid built from cells (null, integer or text) in the service's column order, for
// sample pictures and tests; aFlags adds the twelfth column.
using TGridCell = std::variant<std::monostate, int32_t, std::string>;
std::unique_ptr<service::TDBResultSet> MakeGroupListGrid(const std::vector<std::vector<TGridCell>>& aRows,
                                                         bool aFlags = true);

} // namespace app
