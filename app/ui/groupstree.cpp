/*
 * Turns the flat rows of a group list into a tree in one pass, working out the nesting from the
 * row order and each row's right bound, then sorts the library sub-folders. Type, flags and image
 * are settled while a node is built, and the drop rules later read only the nodes. A rebuild frees
 * the old nodes, so no pointer to one may be kept across it; the expanded ids and the selected id
 * carry the view's state over. The grid builder at the end lays out its columns in the order the
 * rebuild reads them.
 */
#include "app/ui/groupstree.h"

#include "app/client/fontoperator.h"
#include "foundation/naturalcompare.h"
#include "app/ui/organisinghost.h"

#include <QString>

#include <algorithm>

namespace app {

using foundation::CompareNatural;
using service::TGroupItem;

namespace {

constexpr int kGroupImages = 124, kLastGroupImage = 153;

// Maps the stored icon number to an image index: 0 gives 124, 29 gives 153, while 30 or a negative
// number gives -1. Library items ignore their icon, and bit 0x80 of their root folder's flags
// picks the second image of the pair.
int ImageIndexOf(const TGroupItem& aItem, uint16_t aRootFlags) {
    switch (aItem.ItemType) {
    case service::itNormal:
        return aItem.IconIndex + kGroupImages > kLastGroupImage || aItem.IconIndex < 0 ? -1
                                                                                       : aItem.IconIndex + kGroupImages;
    case service::itLibPath:
    case service::itLibSubPath:
        return (aRootFlags & 0x80) ? 121 : 120;
    default:
        return (aRootFlags & 0x80) ? 123 : 122;
    }
}

std::string Text(service::TDBRow& aRow, int aColumn) {
    service::TDBField* field = aRow.GetFieldByIndex(aColumn);
    return field->GetIsNull() ? std::string() : field->GetAsWideString();
}

// Descends into collapsed nodes too, so an expanded group below a collapsed one is still open when
// its parent is opened after a rebuild.
void CollectExpanded(TGroupNode& aNode, std::set<uint32_t>& aIds) {
    for (auto& child : aNode.Children) {
        if (child->Expanded) aIds.insert(child->Item.GroupID);
        CollectExpanded(*child, aIds);
    }
}

TGroupNode* FindIn(TGroupNode& aNode, uint32_t aId) {
    for (auto& child : aNode.Children) {
        if (child->Item.GroupID == aId) return child.get();
        if (TGroupNode* found = FindIn(*child, aId)) return found;
    }
    return nullptr;
}

} // namespace

// A linear search by address. The invisible root has no parent and reports row 0, as does a node
// its parent no longer holds, so ask for the row before taking the node out.
int TGroupNode::Row() const {
    if (!Parent) return 0;
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this) return int(i);
    return 0;
}

TGroupNode* TGroupTree::Rebuild(service::TDBResultSet& aSet, const std::set<uint32_t>& aExpanded, uint32_t aSelected) {
    Clear();
    TGroupNode* selected = nullptr;
    TGroupNode* parent = &fRoot;
    TGroupNode* libraryRoot = nullptr;
    std::vector<int64_t> bounds;
    // Without the twelfth column the items keep their default flags; the other eleven columns are
    // required.
    const bool hasFlags = aSet.ColumnCount() > 11;
    aSet.Rewind();
    service::TDBRow* row = nullptr;
    while (aSet.FetchRow(row)) {
        if (row->FieldCount() < 11) continue; // a grid the panel cannot read
        const int64_t right = row->GetFieldByIndex(2)->GetAsInt64();
        // Bounds holds the right bounds of the rows still open, and a row whose right bound is
        // larger lies outside them. With rows right-bounded 10, 5, 4, 9, the last one pops 4 and 5
        // but stays inside 10, so it becomes a sibling of the row bounded by 5.
        while (!bounds.empty() && bounds.back() < right) {
            bounds.pop_back();
            if (parent != &fRoot) parent = parent->Parent;
        }
        // At most one open bound means a top-level row, so the previous library folder has ended
        // and must not lend its type to this row. This has to follow the popping above.
        if (bounds.size() <= 1) libraryRoot = nullptr;
        const int64_t id = row->GetFieldByIndex(0)->GetAsInt64();
        // A row without a positive id gets no node, but its bound is still pushed below, so an
        // outermost row of this kind encloses the groups without showing.
        if (id > 0) {
            auto node = std::make_unique<TGroupNode>();
            node->Parent = parent;
            TGroupItem& item = node->Item;
            item.GroupID = uint32_t(id);
            item.Name = Text(*row, 3);
            item.Comment = Text(*row, 4);
            item.Count = row->GetFieldByIndex(6)->GetIsNull() ? 0 : row->GetFieldByIndex(6)->GetAsInteger();
            item.RCount = row->GetFieldByIndex(7)->GetIsNull() ? 0 : row->GetFieldByIndex(7)->GetAsInteger();
            if (hasFlags && row->FieldCount() > 11 && !row->GetFieldByIndex(11)->GetIsNull())
                item.Flags = uint16_t(row->GetFieldByIndex(11)->GetAsInteger());
            // A value in column 8 starts a library folder. Rows nested in it without one become
            // its sub-folders and inherit its path id and its network or local kind.
            if (!row->GetFieldByIndex(8)->GetIsNull()) {
                item.ItemType = Text(*row, 10) == "F" ? service::itLibPath : service::itLibPathNW;
                item.LibPathId = row->GetFieldByIndex(8)->GetAsCardinal();
                item.GroupPath = Text(*row, 9);
                libraryRoot = node.get();
            } else if (libraryRoot) {
                item.ItemType =
                    libraryRoot->Item.ItemType == service::itLibPath ? service::itLibSubPath : service::itLibSubPathNW;
                item.LibPathId = libraryRoot->Item.LibPathId;
                item.GroupPath = Text(*row, 9);
            } else {
                item.ItemType = service::itNormal;
            }
            item.IconIndex = item.ItemType == service::itNormal
                                 ? (row->GetFieldByIndex(5)->GetIsNull() ? 0 : row->GetFieldByIndex(5)->GetAsInteger())
                                 : 0;
            // Replaces the stored icon number with the image index. The flags and libraryRoot must
            // be set by now, because a library folder picks its image from its own flags.
            item.IconIndex = ImageIndexOf(item, libraryRoot ? libraryRoot->Item.Flags : 0);
            node->Expanded = aExpanded.count(item.GroupID) > 0;
            if (aSelected && item.GroupID == aSelected) selected = node.get();
            // Moving the unique_ptr leaves the node at its address, so selected, libraryRoot and
            // the children's Parent pointers survive both this and the final sort.
            parent->Children.push_back(std::move(node));
            parent = parent->Children.back().get();
        }
        bounds.push_back(right);
    }
    Sort(fRoot);
    return selected;
}

TGroupNode* TGroupTree::Find(uint32_t aGroupId) {
    return FindIn(fRoot, aGroupId);
}

std::set<uint32_t> TGroupTree::ExpandedIds() {
    std::set<uint32_t> ids;
    CollectExpanded(fRoot, ids);
    return ids;
}

// The comparison answers false for any other item type, which makes such items equal, and the
// stable sort then leaves them in the order they arrived.
void TGroupTree::Sort(TGroupNode& aParent) {
    std::stable_sort(aParent.Children.begin(), aParent.Children.end(), [](const auto& a, const auto& b) {
        const auto type = a->Item.ItemType;
        return (type == service::itLibSubPath || type == service::itLibSubPathNW) &&
               CompareNatural(a->Item.Name, b->Item.Name) < 0;
    });
    for (auto& child : aParent.Children)
        Sort(*child);
}

bool TGroupTree::IsDescendantOrSelf(const TGroupNode* aNode, const TGroupNode* aAncestor) {
    for (; aNode; aNode = aNode->Parent)
        if (aNode == aAncestor) return true;
    return false;
}

// Sub-folders of a library folder cannot be dragged. Once a library item is on either side, only
// the places above or below another top-level node are allowed, so a group can go between two
// library folders but not into one. Plain groups may go anywhere except into themselves or their
// descendants, or onto the parent they already have.
bool CanDropGroup(const TGroupNode* aDragged, const TGroupNode* aTarget, TGroupDropPos aPos) {
    if (!aDragged || !aTarget || aPos == gdpNowhere) return false;
    const TGroupItem& dragged = aDragged->Item;
    if (dragged.ItemType != service::itNormal && !IsLibraryRoot(dragged)) return false;
    if (IsLibraryItem(dragged) || IsLibraryItem(aTarget->Item))
        return aPos != gdpOn && aTarget != aDragged && aTarget->Parent && !aTarget->Parent->Parent;
    if (TGroupTree::IsDescendantOrSelf(aTarget, aDragged)) return false;
    return !(aPos == gdpOn && aTarget == aDragged->Parent);
}

// Anything but above or below becomes a child move, gdpNowhere included, so CanDropGroup has to
// refuse that position first.
service::TGroupMoveOp GroupMoveOp(TGroupDropPos aPos) {
    return aPos == gdpAbove ? service::gmoAbove : aPos == gdpBelow ? service::gmoBelow : service::gmoChild;
}

// Both sides are reduced to the same scale: 0 for a plain group, 2 for a local library folder, 3
// for a network one. Networked is tested first and wins over KeepInSync. Dropping on the group
// already shown is refused, except that id 0 matches nothing.
uint8_t FontDropOperations(const TGroupViewData& aShown, const TGroupNode& aTarget, int aValidSelected) {
    if (aValidSelected <= 0) return 0;
    if (aShown.GroupId != 0 && aShown.GroupId == aTarget.Item.GroupID) return 0;
    const uint8_t source = aShown.Networked ? 3 : aShown.KeepInSync ? 2 : 0;
    const uint8_t target = !IsLibraryItem(aTarget.Item) ? 0 : IsNetworkItem(aTarget.Item) ? 3 : 2;
    return TLettrixFontOperator::GetGroupDropOperations(source, target);
}

// Widened before negating: group 7 gives -7, whereas negating the unsigned id would wrap to
// 4294967289.
int64_t GroupOperationId(const TGroupItem& aItem, bool aRecursive) {
    return aRecursive ? -int64_t(aItem.GroupID) : int64_t(aItem.GroupID);
}

std::unique_ptr<service::TDBResultSet> MakeGroupListGrid(const std::vector<std::vector<TGridCell>>& aRows,
                                                         bool aFlags) {
    auto set = std::make_unique<service::TDBResultSet>();
    for (const char* name : {"id", "lft", "rgt", "name", "comment", "icon", "count", "rcount", "libpathid", "path",
                             "kind", "flags"})
        if (aFlags || std::string(name) != "flags") set->AddColumn(name, 0);
    for (const auto& cells : aRows) {
        auto row = std::make_unique<service::TDBRow>(set.get());
        for (int i = 0; i < set->ColumnCount(); ++i) {
            // A row with fewer cells than columns is filled up with nulls, and surplus cells are
            // ignored.
            const TGridCell& cell = i < int(cells.size()) ? cells[size_t(i)] : TGridCell{};
            if (auto* number = std::get_if<int32_t>(&cell)) {
                row->AddField(std::make_unique<service::TDBField>(number, service::ddtInteger, 4));
            } else if (auto* text = std::get_if<std::string>(&cell)) {
                // The field takes UTF-16 with its length in bytes, so "Ab" is passed with length
                // 4.
                const std::u16string utf16 = QString::fromStdString(*text).toStdU16String();
                row->AddField(std::make_unique<service::TDBField>(utf16.data(), service::ddtString,
                                                                  int32_t(utf16.size() * 2)));
            } else {
                row->AddField(std::make_unique<service::TDBField>(nullptr, service::ddtNull, 0));
            }
        }
        set->AppendRow(std::move(row));
    }
    return set;
}

} // namespace app
