/*
 * Holds the font tree as arrays of node numbers over two row sets read by the same row number, and
 * decides grouping, order, visibility, selection and mouse actions without drawing. A number below
 * fRowCount is a font and equals its row; higher numbers index fGroups. New data goes through
 * TakeSets and Rebuild, which builds nodes, sorts Children lists and ends in
 * RethinkTreeVisibility. Sorting touches just fRoots and Children, so UpdateShown must follow to
 * derive the shown lists and row numbers. Node numbers do not survive a rebuild, so a snapshot
 * carries selection, expansion and focus across by id or name.
 */
#include "app/fontlist/fonttreeview.h"

#include "foundation/performancemanager.h"
#include "foundation/plainlog.h"
#include "foundation/strings.h"
#include "foundation/unix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

namespace app {

namespace {

// Yes weighs 2, no 1 and a field with neither 0. The tie-break chain sorts these upwards,
// UpdateRepresentative prefers the smaller weight, and ColumnKeys negates it so that a column of
// flags starts with the yes rows.
int FlagWeight(const TCell& aField) {
    if (TextIs(aField, "Y")) return 2;
    if (TextIs(aField, "N")) return 1;
    return 0;
}

// The sign of the comparison, -1, 0 or 1, without a subtraction that could overflow or wrap for
// unsigned values.
template <class T> int Diff(T aA, T aB) {
    return (aA > aB) - (aA < aB);
}

// The largest key, given to rows that have no real value. It puts them at the end of an ascending
// sort; a descending one complements the keys, so there they come first.
constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
constexpr uint32_t kNoDate = 315532800;

// One shared empty list, so that ShownChildren can hand out a reference for a font, which has no
// list of its own. Being static, it outlives the call.
const std::vector<int32_t>& NoRows() {
    static const std::vector<int32_t> none;
    return none;
}

// The tie-break chain's values of a row as plain numbers, the family name by its rank among the
// view's names.
struct TTieKey {
    int32_t Family, Width, Weight, Italic, Version;
    int64_t Created, Modified;
    int32_t FileSize, Glyphs, Chars;
    uint32_t Row;
    auto Tuple() const {
        return std::tie(Family, Width, Weight, Italic, Version, Created, Modified, FileSize, Glyphs, Chars);
    }
};

// A date at or before 1980 sorts after every real date.
int64_t DateKey(uint32_t aDate) {
    // 1 << 32 is one more than the largest 32-bit date, so a row without a date cannot tie with a
    // row that has one.
    return aDate <= kNoDate ? int64_t(1) << 32 : int64_t(aDate);
}

// A family name folded into bytes whose plain order is the text comparison's (a to z upper-cased,
// each code unit big-endian).
void Fold(const uint8_t* aUnits, uint32_t aLength, char* aOut) {
    for (uint32_t i = 0; i < aLength; ++i) {
        // The input units are little-endian, the output has the high byte first, so a bytewise
        // comparison agrees with a comparison of units: 'a' is read as 0061, becomes 0041 and is
        // written as 00 41. The caller provides 2 * aLength bytes at aOut.
        char16_t unit = char16_t(aUnits[2 * i] | (aUnits[2 * i + 1] << 8));
        if (unit >= u'a' && unit <= u'z') unit = char16_t(unit - 32);
        aOut[2 * i] = char(unit >> 8);
        aOut[2 * i + 1] = char(unit & 0xFF);
    }
}

// The entries in the stable order of their folded names. Names in a catalogue share long beginnings
// ("Noto Sans ..."): they are ordered as numbers by the sixteen bytes after the beginning all of
// them share, and only entries equal in those by their whole names.
template <class F> std::vector<uint32_t> OrderOfNames(size_t aCount, F aFolded) {
    // Works in three steps: find the beginning all names share, sort by the 16 bytes after it,
    // then settle what is still equal by whole names. aFolded is called many times for one entry,
    // and its views have to stay valid until the function returns.
    std::vector<uint32_t> order(aCount);
    std::iota(order.begin(), order.end(), 0u);
    if (aCount < 2) return order;
    const std::string_view first = aFolded(0);
    // Starts as the whole first name and can only shrink. It counts bytes and may end inside a
    // unit: NOTO SANS and NOTO SERIF share six units, 12 bytes, and also the zero high byte of the
    // seventh, so common becomes 13.
    size_t common = first.size();
    for (uint32_t n = 1; n < aCount && common > 0; ++n) {
        const std::string_view name = aFolded(n);
        const size_t upTo = std::min(common, name.size());
        // No difference up to the shorter length means that this name, or what was shared so far,
        // is a beginning of the other, and the shorter length is the new limit.
        if (std::memcmp(first.data(), name.data(), upTo) == 0) {
            common = upTo;
            continue;
        }
        // This loop needs no bound: memcmp has just found a difference before upTo, so it stops
        // inside both names.
        size_t same = 0;
        while (first[same] == name[same])
            ++same;
        common = same;
    }
    // The bytes from aFrom as a big-endian number, zeros past the name's end: a name that ends
    // first orders first, as in the plain order.
    auto word = [](std::string_view aName, size_t aFrom) {
        uint64_t value = 0;
        for (size_t i = aFrom; i < aFrom + 8; ++i)
            value = (value << 8) | (i < aName.size() ? uint8_t(aName[i]) : 0u);
        return value;
    };
    struct TKey {
        uint64_t High, Low;
        uint32_t Entry;
    };
    std::vector<TKey> keys(aCount);
    // A stretch writes just the keys of its own entries, so the result does not depend on the
    // order in which stretches are worked.
    InStretches(aCount, [&](size_t aFirst, size_t aNumber) {
        for (size_t n = aFirst; n < aFirst + aNumber; ++n) {
            const std::string_view name = aFolded(uint32_t(n));
            keys[n] = {word(name, common), word(name, common + 8), uint32_t(n)};
        }
    });
    // The entry number as last criterion leaves no two keys equal, which fixes the order of equal
    // names as the order in which they came.
    StableSortInStretches(keys, [](const TKey& a, const TKey& b) {
        return a.High != b.High ? a.High < b.High : a.Low != b.Low ? a.Low < b.Low : a.Entry < b.Entry;
    });
    // Walks over groups of entries with equal 16 bytes. The zeros put after a short name can make
    // it equal to a longer one here, so such a group is sorted again by full names. It starts in
    // entry order, and the stable sort keeps that for names that are really equal.
    for (size_t i = 0; i < aCount;) {
        size_t end = i + 1;
        while (end < aCount && keys[end].High == keys[i].High && keys[end].Low == keys[i].Low)
            ++end;
        for (size_t k = i; k < end; ++k)
            order[k] = keys[k].Entry;
        if (end - i > 1)
            std::stable_sort(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(end),
                             [&](uint32_t a, uint32_t b) { return aFolded(a) < aFolded(b); });
        i = end;
    }
    return order;
}

// Dense ranks of texts in UTF-8 under the text comparison, each distinct text compared once.
template <class T> std::vector<int64_t> RankUtf8(size_t aCount, T aText, const char* aMarked) {
    // The map and the list of distinct texts hold views, not copies, so the texts given by aText
    // must stay in place until the function returns.
    std::unordered_map<std::string_view, uint32_t> ids;
    std::vector<std::string_view> distinct;
    std::vector<int64_t> keys(aCount);
    // First each key is the number of its distinct text, later replaced by that text's rank. For
    // b, a, b the numbers are 0, 1, 0; sorted, a has rank 0 and b rank 1, so the keys end as 1, 0,
    // 1.
    for (size_t i = 0; i < aCount; ++i) {
        const std::string_view text = aText(i);
        auto [at, added] = ids.emplace(text, uint32_t(distinct.size()));
        if (added) distinct.push_back(text);
        keys[i] = at->second;
    }
    std::vector<uint32_t> order(distinct.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return CompareText(distinct[a], distinct[b]) < 0; });
    std::vector<int64_t> rank(distinct.size());
    int64_t r = 0;
    // Texts are distinct by their bytes, but the rank advances only where CompareText sees a
    // difference, so spellings it takes as equal share a rank and leave the decision to the
    // tie-break.
    for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && CompareText(distinct[order[k - 1]], distinct[order[k]]) != 0) ++r;
        // A marked text sorts after every other.
        rank[order[k]] = aMarked && distinct[order[k]] == aMarked ? kLast : r;
    }
    // Here the keys still hold text numbers, which index rank.
    for (int64_t& key : keys)
        key = rank[size_t(key)];
    return keys;
}

} // namespace

TVirtualFontTreeView::TVirtualFontTreeView() {
    fCellContext.LocalTimeOffset = foundation::GetLocalTimeOffset();
}

TVirtualFontTreeView::~TVirtualFontTreeView() = default;

// ---- the nodes

TNodeInfo TVirtualFontTreeView::InfoOf(int32_t aNode) const {
    // A group has no data of its own: Data and Info are those of its DataRow, the font that stands
    // for it. Info points into the info set, so the result must not be kept across a change of
    // sets. For a font the Kind is left at the default of TNodeInfo. With both groupings on,
    // levels are 0 for a category, 1 for a family and 2 for a font.
    TNodeInfo info;
    const uint32_t row = DataRowOf(aNode);
    if (IsFont(aNode)) {
        const int32_t parent = fFontParent[size_t(aNode)];
        info.Level = parent < 0 ? 0 : uint8_t(Group(parent).Level + 1);
    } else {
        const TGroupNode& group = Group(aNode);
        info.Level = group.Level;
        info.Kind = group.Kind;
        info.FamilyCount = group.FamilyCount;
        info.FontCount = group.FontCount;
    }
    info.Data = fDataSet->Row(row);
    info.Info = &fInfoSet->Items(row);
    return info;
}

// Assembles a value from the font arrays or the group. Setting a field of the result changes
// nothing in the tree; SetSelected and SetExpanded do that. For a font the child lists and
// Expanded stay at their defaults.
TTreeNode TVirtualFontTreeView::Node(int32_t aIndex) const {
    TTreeNode node;
    static_cast<TNodeInfo&>(node) = InfoOf(aIndex);
    if (IsFont(aIndex)) {
        const size_t at = size_t(aIndex);
        node.Parent = fFontParent[at];
        node.Row = fFontRow[at];
        node.SiblingIndex = fFontSibling[at];
        node.Visible = fFontFlags[at] & kfVisible;
        node.Deleted = fFontFlags[at] & kfDeleted;
        node.Selected = fFontFlags[at] & kfSelected;
    } else {
        const TGroupNode& group = Group(aIndex);
        node.Parent = group.Parent;
        node.Children = group.Children;
        node.Shown = group.Shown;
        node.Row = group.Row;
        node.SiblingIndex = group.SiblingIndex;
        node.Visible = group.Visible;
        node.Deleted = group.Deleted;
        node.Selected = group.Selected;
        node.Expanded = group.Expanded;
    }
    return node;
}

// A negative number stands for the invisible root. The reference is to the tree's own list, which
// the next UpdateShown refills, so it is for use at once.
const std::vector<int32_t>& TVirtualFontTreeView::ShownChildren(int32_t aParent) const {
    if (aParent < 0) return fShownRoots;
    return IsFont(aParent) ? NoRows() : Group(aParent).Shown;
}

// Changes the mark of this one node, neither its children nor its parent, and fires no event:
// callers report the change themselves.
void TVirtualFontTreeView::SetSelected(int32_t aNode, bool aValue) {
    if (IsFont(aNode)) {
        uint8_t& flags = fFontFlags[size_t(aNode)];
        flags = uint8_t(aValue ? flags | kfSelected : flags & ~kfSelected);
    } else {
        Group(aNode).Selected = aValue;
    }
}

// ---- view data

void TVirtualFontTreeView::EndPress() {
    fWorkingStatus = TWorkingStatus::wsIdle;
    fWorkingNode = -1;
}

// While a TStructureChangeBatch is alive the event is only noted, so many changes inside a batch
// reach the listener as one.
void TVirtualFontTreeView::StructureChanged() {
    if (fHeldStructure > 0) {
        fStructurePending = true;
        return;
    }
    Fire(OnStructureChanged);
}

// Batches may be nested, hence a counter. The number of exceptions in flight is taken now, so the
// destructor can tell whether a new one is ending this batch, even when the batch was itself made
// during the handling of another.
TVirtualFontTreeView::TStructureChangeBatch::TStructureChangeBatch(TVirtualFontTreeView& aTree)
    : fTree(aTree), fUnwinding(std::uncaught_exceptions()) {
    ++fTree.fHeldStructure;
}

// May throw, so that a failing listener reaches the caller after a normal end. During unwinding a
// second exception leaving a destructor would end the program, which is why that path swallows it.
TVirtualFontTreeView::TStructureChangeBatch::~TStructureChangeBatch() noexcept(false) {
    // An inner batch just counts down; the outermost one fires, and only if something changed.
    if (--fTree.fHeldStructure > 0 || !fTree.fStructurePending) return;
    // Cleared before the event, so that a change made by the listener is reported in its own
    // right.
    fTree.fStructurePending = false;
    if (std::uncaught_exceptions() == fUnwinding) {
        fTree.Fire(fTree.OnStructureChanged);
        return;
    }
    // Left by a fault: the model still follows the tree's shape, and the fault is what goes on.
    try {
        fTree.Fire(fTree.OnStructureChanged);
    } catch (...) {
    }
}

// Starts afresh: without a snapshot, selection, expansion, focus and scroll position are dropped.
// UpdateViewData is the variant that keeps them.
void TVirtualFontTreeView::SetViewData(std::unique_ptr<TFontDataSet> aFontData,
                                       std::unique_ptr<TFontInfoSet> aFontInfo) {
    // Tells a MouseRelease that may be waiting in OnFontRateChange further up the stack that its
    // row is gone. The press ends too, since its node number means nothing in the new tree.
    fNodeStillValid = false;
    EndPress();
    TakeSets(std::move(aFontData), std::move(aFontInfo));
    Rebuild(nullptr);
}

void TVirtualFontTreeView::TakeSets(std::unique_ptr<TFontDataSet> aFontData, std::unique_ptr<TFontInfoSet> aFontInfo) {
    // The tree already owns these objects, so the arguments must give up their claim, or both
    // owners would delete them. The caller hands back either both sets or neither: one old set
    // with one new set would leave the old one with two owners. Ranks and keys stay valid on this
    // path.
    if (aFontData.get() == fDataSet.get() && aFontInfo.get() == fInfoSet.get()) {
        // The same sets handed back: kept as they are.
        aFontData.release();
        aFontInfo.release();
        return;
    }
    // The nodes, ranks and keys belong to the old sets.
    fRowCount = 0;
    fGroups.clear();
    fRoots.clear();
    fShownRoots.clear();
    fTie.clear();
    fTieOrder.clear();
    fTextRanks.clear();
    // The old sets move to locals so that the new ones are in place when OnDiscardSets runs.
    // Without a listener the locals delete the old sets at the end of the function.
    auto oldData = std::move(fDataSet);
    auto oldInfo = std::move(fInfoSet);
    fDataSet = std::move(aFontData);
    fInfoSet = std::move(aFontInfo);
    // Nothing of the tree refers to the old sets any more, which may go now.
    if (OnDiscardSets && (oldData || oldInfo)) OnDiscardSets(std::move(oldData), std::move(oldInfo));
}

// The order of steps matters. Representatives come before the sorts because a group is sorted by
// the values of its DataRow, and visibility comes last because it fills the shown lists from the
// sorted ones. A snapshot is both read and written: BuildNodes leaves in it the new number of the
// focused node.
void TVirtualFontTreeView::Rebuild(TFontTreeViewUpdate* aSnapshot) {
    fRowCount = 0;
    fGroups.clear();
    fRoots.clear();
    fShownRoots.clear();
    fFocusedNode = -1;
    // No data means an empty tree, which the listener still has to hear about, as its old indexes
    // are void.
    if (!fDataSet) {
        StructureChanged();
        return;
    }
    if (!fInfoSet) fInfoSet = std::make_unique<TFontInfoSet>();
    // More font data rows than info rows raises the list's index error; extra info rows are ignored.
    if (fInfoSet->size() < size_t(fDataSet->RowCount()))
        throw foundation::Exception(
            foundation::SafeFormat("List index out of bounds (%d)", {int64_t(fInfoSet->size())}));
    foundation::TPerformanceManager::StartTimer("RankTies");
    // The ranking depends on the font data alone. TakeSets empties fTie when the sets change, so a
    // mere regrouping finds the sizes equal and skips the work.
    if (fTie.size() != size_t(fDataSet->RowCount())) RankTies();
    foundation::TPerformanceManager::PauseTimer("RankTies");
    BuildNodes(aSnapshot);
    for (TGroupNode& group : fGroups)
        if (group.Kind == TNodeKind::nkFamily) UpdateRepresentative(group);
    // Chosen with every font visible: the visibility pass chooses again only if it hides one.
    fRepresentativesOfAllFonts = true;
    foundation::TPerformanceManager::StartTimer("SortByCategory");
    SortCategories();
    foundation::TPerformanceManager::PauseTimer("SortByCategory");
    foundation::TPerformanceManager::StartTimer("SortByFamilyGrouping");
    SortFamilies();
    foundation::TPerformanceManager::PauseTimer("SortByFamilyGrouping");
    foundation::TPerformanceManager::StartTimer("SortByColumn");
    SortByColumn();
    foundation::TPerformanceManager::PauseTimer("SortByColumn");
    if (aSnapshot) {
        fOffsetY = aSnapshot->fOffsetY;
        if (aSnapshot->fFocusedNode >= 0) {
            fScrollFocusChange = false;
            fFocusedNode = aSnapshot->fFocusedNode;
            // Opens every group above the focused node; otherwise the restored focus could sit
            // inside a closed family or category.
            for (int32_t p = ParentOf(fFocusedNode); p >= 0; p = Group(p).Parent)
                Group(p).Expanded = true;
            fScrollFocusChange = true;
        }
    } else {
        fOffsetY = 0;
    }
    Fire(OnStartPreviewTimer);
    RethinkTreeVisibility();
}

// Every sort ends in the tie-break chain, which starts with the family name: the names are ranked
// once, each family's once, and every row then gets its place under the whole chain, so that a sort
// by any column compares numbers only.
void TVirtualFontTreeView::RankTies() {
    // A data set may bring a finished ranking along, and then nothing is computed here. Otherwise
    // the ranker reads the whole set in one go.
    if (fDataSet->TakeTies(fTie, fTieOrder)) return;
    TTieRanker ranker;
    ranker.Add(*fDataSet);
    ranker.Finish(*fDataSet, fTie, fTieOrder);
}

// Can be called again as the set grows: fRows remembers how many rows are done and only those
// after it are read. Earlier rows must keep their numbers and names, since later rows are compared
// with the names at the rows stored in fNameRow.
void TTieRanker::Add(const TFontDataSet& aSet) {
    const uint32_t from = fRows, rows = uint32_t(aSet.RowCount());
    if (rows <= from) return;
    struct TName {
        const uint8_t* Units;
        uint32_t Length;
        int32_t FamilyId;
    };
    // Indexed from the first new row, so row r is at r - from. The units point into the set and
    // are not copied.
    std::vector<TName> name(rows - from);
    InStretches(rows - from, [&](size_t aFirst, size_t aCount) {
        for (size_t n = aFirst; n < aFirst + aCount; ++n) {
            const uint32_t r = from + uint32_t(n);
            const TCell family = aSet.Cell(r, fdFamilyName);
            name[n] = {static_cast<const uint8_t*>(family.GetBlobData()), TextLength(family),
                       aSet.NumberAt(r, fdFamilyId)};
        }
    });
    // The same address means the same text without reading it. The comparison is exact: names that
    // differ in case alone become separate entries here and get the same rank in Finish.
    auto sameText = [](const uint8_t* aUnits, uint32_t aLength, const TCell& aOther) {
        const auto* units = static_cast<const uint8_t*>(aOther.GetBlobData());
        return aLength == TextLength(aOther) &&
               (aUnits == units || std::memcmp(aUnits, units, size_t(aLength) * 2) == 0);
    };
    // Each family's name as its first row has it, and the rows under another name (a font outside
    // the catalogue) by their own: the names to rank. Family ids are small numbers as a rule, looked
    // up in a table; others in a map.
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    // Limits the table to 4,194,304 slots of four bytes, 16 MiB, however large an id may be.
    // Negative and larger ids go to the map.
    constexpr int32_t kTableIds = 1 << 22;
    const size_t entriesBefore = fNameRow.size();
    fNameOf.resize(rows);
    for (uint32_t n = 0; n < rows - from; ++n) {
        const uint32_t r = from + n;
        const int32_t id = name[n].FamilyId;
        uint32_t* slot;
        if (id >= 0 && id < kTableIds) {
            // Grows to double the size, but at least to the id and by doubling never past the
            // limit. From 1000 slots, id 1500 leads to 2000 and id 5000 to 5001. New slots say
            // that no row of the family has been seen.
            if (size_t(id) >= fTable.size())
                fTable.resize(std::max(size_t(id) + 1, std::min(fTable.size() * 2, size_t(kTableIds))),
                              kNone);
            slot = &fTable[size_t(id)];
        } else {
            slot = &fOthers.emplace(id, kNone).first->second;
        }
        // Three cases: the first row of a family makes its name entry, a row with the same name
        // shares it, and a row with another name gets its own entry while the family's slot stays.
        // Rows named Alpha, Alpha, Beta under one id yield entries 0, 0, 1.
        if (*slot == kNone) {
            *slot = uint32_t(fNameRow.size());
            fNameRow.push_back(r);
        } else if (!sameText(name[n].Units, name[n].Length, aSet.Cell(fNameRow[*slot], fdFamilyName))) {
            // Two such rows with the same name still get two entries. That costs a little sorting
            // but not correctness, as equal names are ranked equal in Finish.
            fNameOf[r] = uint32_t(fNameRow.size());
            fNameRow.push_back(r);
            continue;
        }
        fNameOf[r] = *slot;
    }
    // The new names folded into bytes whose plain order is the text comparison's, after the others.
    fAt.resize(fNameRow.size() + 1, 0);
    // Entry e occupies the bytes from fAt[e] up to fAt[e + 1], two per unit. New entries come from
    // new rows only, so subtracting from is valid for each of them.
    for (size_t e = entriesBefore; e < fNameRow.size(); ++e)
        fAt[e + 1] = fAt[e] + size_t(name[fNameRow[e] - from].Length) * 2;
    fFolded.resize(fAt.back());
    // fFolded has its full size by now and each entry writes its own range, so the stretches do
    // not disturb one another.
    InStretches(fNameRow.size() - entriesBefore, [&](size_t aFirst, size_t aCount) {
        for (size_t e = entriesBefore + aFirst; e < entriesBefore + aFirst + aCount; ++e)
            Fold(name[fNameRow[e] - from].Units, name[fNameRow[e] - from].Length, fFolded.data() + fAt[e]);
    });
    fRows = rows;
}

// Ranks the rows not added yet, then all of them. It uses up the ranker's state on the way and
// leaves it empty, ready for another set. aTie receives each row's place, aTieOrder the rows
// sorted by it.
void TTieRanker::Finish(const TFontDataSet& aSet, std::vector<uint32_t>& aTie,
                        std::vector<uint32_t>& aTieOrder) {
    Add(aSet);
    const uint32_t rows = fRows;
    auto number = [&](uint32_t aRow, int aColumn) { return aSet.NumberAt(aRow, aColumn); };
    // The chain after the family name, read for the rows of a family with more than one.
    struct TRest {
        // The values in the order in which they decide. Tuple leaves Row out, so that two fonts
        // alike in all of them count as equal and share a place.
        int32_t Width, Weight, Italic, Version;
        int64_t Created, Modified;
        int32_t FileSize, Glyphs, Chars;
        uint32_t Row;
        auto Tuple() const {
            return std::tie(Width, Weight, Italic, Version, Created, Modified, FileSize, Glyphs, Chars);
        }
    };
    auto restOf = [&](uint32_t r) {
        // Reads nine cells for one row, which is why it is not called for a family with a single
        // font.
        return TRest{number(r, fdWidth),
                     number(r, fdWeight),
                     FlagWeight(aSet.Cell(r, fdItalic)),
                     number(r, fdVersion),
                     DateKey(uint32_t(number(r, fdCreated))),
                     DateKey(uint32_t(number(r, fdModified))),
                     number(r, fdFileSize),
                     number(r, fdGlyphs),
                     number(r, fdChars),
                     r};
    };
    fTable = {};
    fOthers = {};
    if (fAt.empty()) fAt.assign(1, 0);
    auto folded = [&](uint32_t n) { return std::string_view(fFolded.data() + fAt[n], fAt[n + 1] - fAt[n]); };
    const std::vector<uint32_t> byName = OrderOfNames(fNameRow.size(), folded);
    std::vector<uint32_t> nameRank(fNameRow.size());
    uint32_t ranks = 0;
    // Neighbours with equal folded names share a rank, so names sorted as ALPHA, ALPHA, BETA give
    // 0, 0, 1. This is what joins families with different ids but the same name.
    for (size_t i = 0; i < byName.size(); ++i) {
        if (i > 0 && folded(byName[i - 1]) != folded(byName[i])) ++ranks;
        nameRank[byName[i]] = ranks;
    }
    // Turns the highest rank into the number of ranks; with no names it stays 0.
    if (!byName.empty()) ++ranks;
    fFolded = {};
    fAt = {};
    fNameRow = {};
    // The rows by family rank (a counting sort, keeping the rows' order), then each family's rows by
    // the rest of the chain.
    std::vector<uint32_t> start(size_t(ranks) + 1, 0);
    // Counts are stored one slot further on, so that after summing start[k] is the first place of
    // name k and start[k + 1] its end. Names with 2, 1 and 3 rows give 0, 2, 3, 6.
    for (uint32_t r = 0; r < rows; ++r)
        ++start[nameRank[fNameOf[r]] + 1];
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    aTieOrder.assign(rows, 0);
    {
        // A working copy, because filling moves these positions forward while start is still
        // needed below as the bounds of each name's rows.
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (uint32_t r = 0; r < rows; ++r)
            aTieOrder[next[nameRank[fNameOf[r]]]++] = r;
    }
    fNameOf = {};
    aTie.assign(rows, 0);
    // A row's place is its family's first place plus the place of its first equal in the family:
    // families side by side, as each numbers its own stretch of places.
    InStretches(
        ranks,
        [&](size_t aFirst, size_t aCount) {
            std::vector<TRest> family;
            for (size_t k = aFirst; k < aFirst + aCount; ++k) {
                const auto first = aTieOrder.begin() + std::ptrdiff_t(start[k]);
                const auto last = aTieOrder.begin() + std::ptrdiff_t(start[k + 1]);
                // The usual short cut: a font alone under its name has its place from the name
                // already, and the rest of the chain is not read.
                if (last - first == 1) {
                    aTie[*first] = start[k];
                    continue;
                }
                family.clear();
                for (auto it = first; it != last; ++it)
                    family.push_back(restOf(*it));
                auto less = [](const TRest& a, const TRest& b) { return a.Tuple() < b.Tuple(); };
                // A family holds a few rows as a rule: sorted in place, as a stable sort orders them,
                // without the buffer a stable sort takes for each.
                constexpr size_t kInPlaceUpTo = 32;
                if (family.size() <= kInPlaceUpTo) {
                    // An insertion sort. It swaps on strictly less, so equal rows keep their
                    // order, the same result as the stable sort in the other branch.
                    for (size_t i = 1; i < family.size(); ++i)
                        for (size_t j = i; j > 0 && less(family[j], family[j - 1]); --j)
                            std::swap(family[j], family[j - 1]);
                } else {
                    std::stable_sort(family.begin(), family.end(), less);
                }
                // Equal rows share the place of the first of them and the next different row skips
                // ahead. If a name starts at place 10 and the first two of its three rows are
                // equal, the places are 10, 10, 12.
                uint32_t place = start[k];
                for (size_t i = 0; i < family.size(); ++i) {
                    if (i > 0 && family[i - 1].Tuple() != family[i].Tuple()) place = start[k] + uint32_t(i);
                    // Writes the sorted rows back into this name's part of aTieOrder. A row
                    // belongs to exactly one name, so no other stretch writes these elements of
                    // aTieOrder or aTie.
                    first[std::ptrdiff_t(i)] = family[i].Row;
                    aTie[family[i].Row] = place;
                }
            }
        },
        4096);
    fRows = 0;
}

int32_t TVirtualFontTreeView::AddGroup(int32_t aParent, TNodeKind aKind, uint32_t aRow,
                                       TFontTreeViewUpdate* aSnapshot) {
    // Computed before the group is appended, so it equals the group's position plus fRowCount.
    // Callers keep this number rather than a reference, since the number stays good as more groups
    // are added.
    const int32_t index = int32_t(fRowCount + fGroups.size());
    TGroupNode& node = fGroups.emplace_back();
    node.Kind = aKind;
    node.Parent = aParent;
    node.Level = aParent < 0 ? 0 : uint8_t(Group(aParent).Level + 1);
    node.DataRow = aRow;
    (aParent < 0 ? fRoots : Group(aParent).Children).push_back(index);
    if (!aSnapshot) return index;
    int64_t key = 0;
    if (aKind == TNodeKind::nkFamily) {
        // A family is recognised by its id. The same family can appear under several categories,
        // and then each appearance is marked selected or expanded if one was.
        key = ColumnInt(fDataSet->Row(aRow), fdFamilyId);
        node.Selected = aSnapshot->fFamilySelection.count(key) != 0;
        node.Expanded = aSnapshot->fFamilyExpand.count(key) != 0;
    } else {
        // InfoOf reads the node just built, so its DataRow and Kind have to be set before this
        // call.
        key = CategoryKey(fCategory, InfoOf(index));
        node.Selected = aSnapshot->fCategorySelection.count(key) != 0;
        node.Expanded = aSnapshot->fCategoryExpand.count(key) != 0;
    }
    // The kind is compared too, because a family id and a category key can be the same number.
    // With several matches the one built last receives the focus.
    if (aKind == aSnapshot->fFocusType && key == aSnapshot->fFocused) aSnapshot->fFocusedNode = index;
    return index;
}

// Unlike a group a font needs no new object: its number is its row, and the arrays already have a
// place for it.
void TVirtualFontTreeView::AddFont(int32_t aParent, uint32_t aRow, TFontTreeViewUpdate* aSnapshot) {
    fFontParent[aRow] = aParent;
    (aParent < 0 ? fRoots : Group(aParent).Children).push_back(int32_t(aRow));
    if (!aSnapshot) return;
    const int64_t key = fInfoSet->FontId(aRow);
    if (aSnapshot->fFontSelection.count(key) != 0) fFontFlags[aRow] |= kfSelected;
    if (aSnapshot->fFocusType == TNodeKind::nkFont && key == aSnapshot->fFocused)
        aSnapshot->fFocusedNode = int32_t(aRow);
    // Fonts without an id were captured by full name. That name is tried for every font the old
    // view did not know by id, so a font that has received an id since then keeps its selection
    // and focus. The first test saves building names when no such font was captured.
    if ((aSnapshot->fUnknownSelection.empty() && aSnapshot->fFocusedUnknown.empty()) ||
        (key >= 0 && aSnapshot->fKnownFonts.count(key) != 0))
        return;
    const std::string name = ColumnText(fDataSet->Row(aRow), fdFullName);
    if (aSnapshot->fUnknownSelection.count(name) != 0) fFontFlags[aRow] |= kfSelected;
    if (!aSnapshot->fFocusedUnknown.empty() && name == aSnapshot->fFocusedUnknown)
        aSnapshot->fFocusedNode = int32_t(aRow);
}

namespace {

// The rows in runs of equal keys, each run in the rows' order: the input sorted stably by the key.
template <class K>
std::vector<std::pair<size_t, size_t>> Runs(std::vector<uint32_t>& aRows, K aKey,
                                            const std::function<int64_t(int64_t)>& aRun) {
    // aKey gives the value to sort by, aRun the value that holds a run together. aRun must give
    // neighbouring keys to the same run, as rating bands do; otherwise one value could yield
    // several runs.
    std::vector<std::pair<int64_t, uint32_t>> keyed(aRows.size());
    for (size_t i = 0; i < aRows.size(); ++i)
        keyed[i] = {aKey(aRows[i]), aRows[i]};
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0, start = 0; i < keyed.size(); ++i) {
        aRows[i] = keyed[i].second;
        // Closes a run at the last row or where the next key leads to another run; the end is
        // exclusive. Keys 5, 3, 5 for rows 0, 1, 2 give the row order 1, 0, 2 and the runs 0 to 1
        // and 1 to 3.
        if (i + 1 == keyed.size() || aRun(keyed[i + 1].first) != aRun(keyed[start].first)) {
            runs.push_back({start, i + 1});
            start = i + 1;
        }
    }
    return runs;
}

int64_t Same(int64_t aKey) {
    return aKey;
}

// The same by family id: family ids are small numbers as a rule, counted into place.
template <class K> std::vector<std::pair<size_t, size_t>> FamilyRuns(std::vector<uint32_t>& aRows, K aId) {
    std::vector<int64_t> ids(aRows.size());
    int64_t lowest = 0, highest = 0;
    // The first id sets both bounds, so that the range is not stretched to include 0.
    for (size_t i = 0; i < aRows.size(); ++i) {
        ids[i] = aId(aRows[i]);
        lowest = i == 0 ? ids[i] : std::min(lowest, ids[i]);
        highest = i == 0 ? ids[i] : std::max(highest, ids[i]);
    }
    // Counting needs one slot per possible id, which pays only if the ids lie close together: 100
    // rows allow a span of up to 1424. A wider span, or an empty list, goes through the general
    // sort.
    if (aRows.empty() || highest - lowest > int64_t(aRows.size()) * 4 + 1024) return Runs(aRows, aId, Same);
    std::vector<uint32_t> start(size_t(highest - lowest) + 2, 0);
    for (int64_t id : ids)
        ++start[size_t(id - lowest) + 1];
    std::vector<std::pair<size_t, size_t>> runs;
    // Makes runs and first places in one pass: at step k, start[k - 1] is already a place while
    // start[k] is still a count. Ids 7, 5, 7 give 0, 1, 0, 2, the runs 0 to 1 and 1 to 3, and then
    // 0, 1, 1, 3 as places.
    for (size_t k = 1; k < start.size(); ++k) {
        if (start[k] > 0) runs.push_back({start[k - 1], start[k - 1] + start[k]});
        start[k] += start[k - 1];
    }
    std::vector<uint32_t> sorted(aRows.size());
    // Filling in row order keeps the rows of one family in the order in which they came.
    for (size_t i = 0; i < aRows.size(); ++i)
        sorted[start[size_t(ids[i] - lowest)]++] = aRows[i];
    aRows.swap(sorted);
    return runs;
}

} // namespace

void TVirtualFontTreeView::BuildNodes(TFontTreeViewUpdate* aSnapshot) {
    const TFontDataSet& set = *fDataSet;
    const uint32_t rows = uint32_t(set.RowCount());
    // Set before the first group is added, since group numbers begin at this value.
    fRowCount = rows;
    fFontParent.assign(rows, -1);
    fFontRow.assign(rows, 0);
    fFontSibling.assign(rows, 0);
    // Every font starts visible and neither selected nor deleted; the representatives are chosen
    // on that basis, before the filters are applied.
    fFontFlags.assign(rows, kfVisible);
    if (fCategory == ckNone && !fFamilyGrouping) {
        // For a flat list with nothing to restore, the roots are simply all row numbers. The
        // parents were set to -1 above, so the result is that of calling AddFont for each row.
        if (!aSnapshot) {
            fRoots.resize(rows);
            std::iota(fRoots.begin(), fRoots.end(), 0);
            return;
        }
        fRoots.reserve(rows);
        for (uint32_t r = 0; r < rows; ++r)
            AddFont(-1, r, aSnapshot);
        return;
    }
    std::vector<uint32_t> order(rows);
    std::iota(order.begin(), order.end(), 0u);
    auto familyId = [&](uint32_t aRow) { return int64_t(ColumnInt(set.Row(aRow), fdFamilyId)); };
    // The fonts of one category, grouped by family (each family in the order of its first font's id).
    auto addFonts = [&](int32_t aParent, size_t aFrom, size_t aTo) {
        // With family grouping off the fonts hang directly under the given parent, a category or
        // the root.
        if (!fFamilyGrouping) {
            for (size_t i = aFrom; i < aTo; ++i)
                AddFont(aParent, order[i], aSnapshot);
            return;
        }
        // A copy, because FamilyRuns reorders what it gets while the runs of the categories still
        // refer to positions in order.
        std::vector<uint32_t> part(order.begin() + std::ptrdiff_t(aFrom),
                                   order.begin() + std::ptrdiff_t(aTo));
        // Families come out by ascending id. Their first row serves as DataRow until
        // UpdateRepresentative chooses.
        for (const auto& [from, to] : FamilyRuns(part, familyId)) {
            const int32_t family = AddGroup(aParent, TNodeKind::nkFamily, part[from], aSnapshot);
            Group(family).FontCount = uint32_t(to - from);
            for (size_t i = from; i < to; ++i)
                AddFont(family, part[i], aSnapshot);
        }
    };
    if (fCategory == ckNone) {
        addFonts(-1, 0, rows);
        return;
    }
    std::vector<std::pair<size_t, size_t>> runs;
    switch (fCategory) {
    case ckFoundry:
        runs = Runs(
            order, [&](uint32_t r) { return int64_t(fInfoSet->FoundryId(r)); }, Same);
        break;
    case ckRating:
        // Rows are sorted by the exact rating but cut into categories by band, so one category can
        // hold several ratings.
        runs = Runs(
            order, [&](uint32_t r) { return int64_t(fInfoSet->Rating(r)); },
            [](int64_t aRating) { return int64_t(RatingBand(int32_t(aRating))); });
        break;
    default: {
        const int column = CategoryColumn(fCategory);
        runs = Runs(
            order, [&](uint32_t r) { return int64_t(ColumnInt(set.Row(r), column)); }, Same);
    }
    }
    for (const auto& [from, to] : runs) {
        // The category shows its first family's first font.
        uint32_t shown = order[from];
        if (fFamilyGrouping) {
            // The comparison is strict, so among rows of the lowest family id the first one is
            // shown. Without family grouping it is simply the first row of the run.
            int64_t lowest = familyId(order[from]);
            for (size_t i = from + 1; i < to; ++i)
                if (familyId(order[i]) < lowest) lowest = familyId(order[i]), shown = order[i];
        }
        const int32_t category = AddGroup(-1, TNodeKind::nkCategory, shown, aSnapshot);
        Group(category).FontCount = uint32_t(to - from);
        addFonts(category, from, to);
        // The count is known only after addFonts has made the families. Without grouping there are
        // none, and the category counts as holding one.
        Group(category).FamilyCount = fFamilyGrouping ? uint32_t(Group(category).Children.size()) : 1;
    }
}

void TVirtualFontTreeView::UpdateViewData(std::unique_ptr<TFontDataSet> aFontData,
                                          std::unique_ptr<TFontInfoSet> aFontInfo) {
    fNodeStillValid = false;
    TFontTreeViewUpdate snapshot;
    snapshot.fOffsetY = fOffsetY;
    // Must come before TakeSets, which clears the nodes and gives away the sets that Capture
    // reads.
    Capture(snapshot);
    EndPress();
    TakeSets(std::move(aFontData), std::move(aFontInfo));
    Rebuild(&snapshot);
}

void TVirtualFontTreeView::Capture(TFontTreeViewUpdate& aSnapshot) const {
    // Fonts that left the tree are skipped, so neither their marks nor their ids are carried over.
    for (uint32_t r = 0; r < fRowCount; ++r) {
        const uint8_t flags = fFontFlags[r];
        if (flags & kfDeleted) continue;
        const int64_t key = fInfoSet->FontId(r);
        if (key < 0) {
            // A font without an id cannot be found again by number, so its full name stands in.
            // Fonts sharing a name are restored together.
            const std::string name = ColumnText(fDataSet->Row(r), fdFullName);
            if (flags & kfSelected) aSnapshot.fUnknownSelection.insert(name);
            if (int32_t(r) == fFocusedNode) aSnapshot.fFocusedUnknown = name;
            continue;
        }
        aSnapshot.fKnownFonts.insert(key);
        if (flags & kfSelected) aSnapshot.fFontSelection.insert(key);
        if (int32_t(r) == fFocusedNode) aSnapshot.fFocused = key, aSnapshot.fFocusType = TNodeKind::nkFont;
    }
    for (size_t g = 0; g < fGroups.size(); ++g) {
        const TGroupNode& node = fGroups[g];
        if (node.Deleted) continue;
        const int32_t index = int32_t(fRowCount + g);
        const bool focused = index == fFocusedNode;
        if (node.Kind == TNodeKind::nkCategory) {
            // Regroup stores the new kind first, so with categories just switched off the old
            // category rows have no key to be kept under.
            if (fCategory == ckNone) continue;
            const int64_t key = CategoryKey(fCategory, InfoOf(index));
            if (node.Selected) aSnapshot.fCategorySelection.insert(key);
            if (node.Expanded) aSnapshot.fCategoryExpand.insert(key);
            if (focused) aSnapshot.fFocused = key, aSnapshot.fFocusType = TNodeKind::nkCategory;
        } else {
            const int64_t key = ColumnInt(fDataSet->Row(node.DataRow), fdFamilyId);
            if (node.Selected) aSnapshot.fFamilySelection.insert(key);
            if (node.Expanded) aSnapshot.fFamilyExpand.insert(key);
            if (focused) aSnapshot.fFocused = key, aSnapshot.fFocusType = TNodeKind::nkFamily;
        }
    }
}

void TVirtualFontTreeView::SetCategory(int aKind) {
    if (aKind == fCategory) return;
    fCategory = aKind;
    Regroup();
}

void TVirtualFontTreeView::SetFamilyGrouping(bool aValue) {
    if (aValue == fFamilyGrouping) return;
    fFamilyGrouping = aValue;
    Regroup();
}

// Rebuilds from the current sets with the new grouping stored first, so category rows are keyed
// by the new kind; the list starts from the top.
void TVirtualFontTreeView::Regroup() {
    TFontTreeViewUpdate snapshot;
    Capture(snapshot);
    fNodeStillValid = false;
    EndPress();
    Rebuild(&snapshot);
}

// The filters are applied again only if the change concerns one that is on. Representatives are
// chosen again in any case, because whether a font is loaded counts in that choice.
void TVirtualFontTreeView::InfoSetChanged(bool aAvailChange, bool aActiveChange) {
    if ((aAvailChange && fHideUnavailable) || (aActiveChange && fHideNotActive)) RethinkTreeVisibility();
    for (TGroupNode& node : fGroups)
        if (node.Kind == TNodeKind::nkFamily && !node.Deleted) UpdateRepresentative(node);
    if (aAvailChange || aActiveChange) Fire(OnStartPreviewTimer);
    Fire(OnInvalidate);
}

// Writes the changes into the info rows and reports through the two flags whether a known font
// changed in a way that can affect the filters. It fires nothing and repaints nothing: the flags
// have the form InfoSetChanged takes.
void TVirtualFontTreeView::ApplyChanges(const service::TChangeNotificationList& aChanges, bool& aAvailChange,
                                        bool& aActiveChange) {
    aAvailChange = aActiveChange = false;
    if (!fInfoSet || aChanges.Count() == 0) return;
    // A changed row gets its object, which holds its values from then on.
    std::unordered_multimap<int32_t, size_t> rows;
    // An index from font id to rows, built once so that each change finds its rows without a scan.
    // It allows several rows per id, as fonts outside the catalogue can share one.
    rows.reserve(fInfoSet->size());
    for (size_t r = 0; r < fInfoSet->size(); ++r)
        rows.emplace(fInfoSet->FontId(r), r);
    for (size_t i = 0; i < aChanges.Count(); ++i) {
        const TChangeNotification& change = aChanges[i];
        auto [from, to] = rows.equal_range(change.FontId());
        for (auto it = from; it != to; ++it)
            fInfoSet->Items(it->second).Update(change);
        // A change for a font that is not in this view leaves the flags alone, so it causes no
        // work later.
        if (from == to) continue;
        aAvailChange |= change.Field() == service::nfAvailable;
        aActiveChange |= change.Field() == service::nfLoaded || change.Field() == service::nfInstalledLoaded ||
                         change.Field() == service::nfInstalled;
    }
}

void TVirtualFontTreeView::SetHideUnavailable(bool aValue) {
    if (aValue == fHideUnavailable) return;
    fHideUnavailable = aValue;
    RethinkTreeVisibility();
    if (aValue) Fire(OnStartPreviewTimer);
}

// Goes from the fonts upwards: mark each font, count it in its groups, remove groups left without
// one, then choose representatives and refill the shown lists. A removed node is not brought back
// here; that takes a rebuild.
void TVirtualFontTreeView::RethinkTreeVisibility() {
    fFontCount = 0;
    bool hidden = false;
    // Counts are rebuilt from the fonts up: a family or category is visible while it shows a font.
    for (TGroupNode& node : fGroups)
        if (!node.Deleted) node.FontCount = node.FamilyCount = 0;
    for (uint32_t r = 0; r < fRowCount; ++r) {
        uint8_t& flags = fFontFlags[r];
        if (flags & kfDeleted) continue;
        const TFontInfoSet& info = *fInfoSet;
        const bool notLoaded = fHideNotActive && !info.Loaded(r);
        const bool unavailable = !info.Available(r) && fHideUnavailable;
        if (notLoaded || unavailable) {
            // Only the visible mark goes. A selected font keeps its selection while hidden, and
            // the selection queries test both marks, unless its group is removed below and clears
            // it.
            flags = uint8_t(flags & ~kfVisible);
            hidden = true;
            foundation::PlainLog("FontTree", foundation::SafeFormat(
                                                 !info.Loaded(r) ? "Not visibile font %d (reason: not loaded)"
                                                                 : "Not visibile font %d (reason: \?\?\?)",
                                                 {info.FontId(r)}));
            continue;
        }
        flags |= kfVisible;
        ++fFontCount;
        // Counts the font in its family and in the category above it, or in whichever of the two
        // exists.
        for (int32_t p = fFontParent[r]; p >= 0; p = Group(p).Parent)
            ++Group(p).FontCount;
    }
    // Runs after all fonts are counted, because a family counts for its category only if it still
    // shows a font.
    for (TGroupNode& node : fGroups)
        if (node.Kind == TNodeKind::nkFamily && !node.Deleted && node.FontCount > 0 && node.Parent >= 0)
            ++Group(node.Parent).FamilyCount;
    std::vector<int32_t> emptied;
    for (size_t g = 0; g < fGroups.size(); ++g) {
        TGroupNode& node = fGroups[g];
        if (node.Deleted) continue;
        if (node.Kind == TNodeKind::nkCategory && !fFamilyGrouping) node.FamilyCount = node.FontCount > 0 ? 1 : 0;
        node.Visible = node.FontCount > 0;
        if (!node.Visible) emptied.push_back(int32_t(fRowCount + g));
    }
    // Rows that lost their last font leave the tree with their children until the view is set again.
    for (int32_t index : emptied) {
        // An explicit stack instead of recursion. A category and its families may both be on the
        // list of emptied groups; marking a node twice does no harm.
        std::vector<int32_t> stack{index};
        while (!stack.empty()) {
            const int32_t at = stack.back();
            stack.pop_back();
            if (IsFont(at)) {
                fFontFlags[size_t(at)] = uint8_t((fFontFlags[size_t(at)] | kfDeleted) & ~kfSelected);
                continue;
            }
            TGroupNode& node = Group(at);
            node.Deleted = true;
            node.Selected = false;
            stack.insert(stack.end(), node.Children.begin(), node.Children.end());
        }
        // Checked after the whole subtree is marked, so a focus on any node inside it is dropped
        // as well.
        if (fFocusedNode >= 0 && IsDeleted(fFocusedNode)) fFocusedNode = -1;
    }
    // Right after a rebuild the choice was made with all fonts visible, so it still holds if this
    // pass hid nothing. The flag covers that one pass: a later one may bring fonts back, and the
    // choice has to be made anew.
    if (hidden || !fRepresentativesOfAllFonts)
        for (TGroupNode& node : fGroups)
            if (node.Kind == TNodeKind::nkFamily && !node.Deleted) UpdateRepresentative(node);
    fRepresentativesOfAllFonts = false;
    UpdateShown();
    foundation::PlainLog("FontTree", foundation::SafeFormat(
                                         "TVirtualFontTreeView.RethinkTreeVisibility FontCount: %d", {fFontCount}));
    // Comes last, when the shown lists already match the reported count.
    if (OnFontCountChange) OnFontCountChange(fFontCount);
}

// Derives what is on display from the complete lists. SiblingIndex counts all children, Row just
// the shown ones: with the middle one of three hidden, the siblings are 0, 1, 2 and the shown rows
// 0 and 1. The hidden node keeps its old Row, which is not to be used.
void TVirtualFontTreeView::UpdateShown() {
    auto fill = [&](const std::vector<int32_t>& aAll, std::vector<int32_t>& aShown) {
        aShown.clear();
        int32_t sibling = 0;
        for (int32_t child : aAll) {
            if (IsFont(child)) {
                const size_t at = size_t(child);
                fFontSibling[at] = sibling++;
                if ((fFontFlags[at] & (kfDeleted | kfVisible)) != kfVisible) continue;
                fFontRow[at] = int32_t(aShown.size());
            } else {
                TGroupNode& node = Group(child);
                node.SiblingIndex = sibling++;
                if (node.Deleted || !node.Visible) continue;
                node.Row = int32_t(aShown.size());
            }
            aShown.push_back(child);
        }
    };
    fill(fRoots, fShownRoots);
    for (TGroupNode& node : fGroups)
        fill(node.Children, node.Shown);
    StructureChanged();
}

// The family's best visible font: upright, normal width, weight 400, newest, "Regular", loaded.
void TVirtualFontTreeView::UpdateRepresentative(TGroupNode& aFamily) {
    // A single font already is the DataRow from BuildNodes, so there is nothing to choose.
    if (aFamily.Children.size() <= 1) return;
    struct TCandidate {
        uint32_t Row;
        int Italic, Width, Weight, Version;
    };
    auto candidate = [&](uint32_t aRow) {
        const TFontRow& row = fDataSet->Row(aRow);
        return TCandidate{aRow, FlagWeight(row.GetFieldByIndex(fdItalic)), ColumnInt(row, fdWidth),
                          ColumnInt(row, fdWeight), ColumnInt(row, fdVersion)};
    };
    bool found = false;
    TCandidate best{};
    for (int32_t child : aFamily.Children) {
        // Fonts that are hidden or removed do not compete. If none is left, DataRow stays as it
        // was.
        if (!IsFont(child) || (fFontFlags[size_t(child)] & (kfDeleted | kfVisible)) != kfVisible) continue;
        const TCandidate c = candidate(uint32_t(child));
        if (!found) {
            best = c;
            found = true;
            continue;
        }
        const TCandidate& f = best;
        // Above zero means the candidate is better, and each further criterion is asked only if
        // the earlier ones are level. Distance counts for width and weight: 300 and 500 are both
        // 100 away from 400, so the version decides between them.
        int r = f.Italic - c.Italic;
        if (!r) r = std::abs(5 - f.Width) - std::abs(5 - c.Width);
        if (!r) r = std::abs(400 - f.Weight) - std::abs(400 - c.Weight);
        if (!r) r = Diff(c.Version, f.Version);
        if (!r) r = TextIs(fDataSet->Row(c.Row).GetFieldByIndex(fdStyle), "Regular") ? 1 : 0;
        if (!r) r = fInfoSet->Loaded(c.Row) && !fInfoSet->Loaded(f.Row) ? 1 : 0;
        if (r > 0) best = c;
    }
    if (found) aFamily.DataRow = best.Row;
}

// ---- sorting

const std::vector<uint32_t>& TVirtualFontTreeView::TextRanks(int aField) {
    // Ranks are kept per field until the sets change. They cover every row of the set, so a list
    // sorted group by group computes them once and all groups share them.
    for (const auto& [field, ranks] : fTextRanks)
        if (field == aField) return ranks;
    const TFontDataSet& set = *fDataSet;
    const size_t rows = size_t(set.RowCount());
    struct TText {
        const uint8_t* Units;
        uint32_t Length;
        uint32_t Row;
    };
    // Holds addresses and lengths instead of texts, so that sorting moves small items; the set
    // must not change meanwhile.
    std::vector<TText> texts(rows);
    InStretches(rows, [&](size_t aFirst, size_t aCount) {
        for (size_t i = aFirst; i < aFirst + aCount; ++i) {
            const TCell field = set.Cell(uint32_t(i), aField);
            texts[i] = {static_cast<const uint8_t*>(field.GetBlobData()), TextLength(field), uint32_t(i)};
        }
    });
    // Cells that share the same stored text are equal without being read.
    auto compare = [](const TText& a, const TText& b) {
        return a.Units == b.Units && a.Length == b.Length
                   ? 0
                   : CompareUnits(a.Units, a.Length, b.Units, b.Length);
    };
    StableSortInStretches(texts, [&](const TText& a, const TText& b) { return compare(a, b) < 0; });
    std::vector<uint32_t> ranks(rows);
    uint32_t rank = 0;
    // Equal texts share a rank and the next different one is one higher: a, a, b gives 0, 0, 1.
    for (size_t i = 0; i < rows; ++i) {
        if (i > 0 && compare(texts[i - 1], texts[i]) != 0) ++rank;
        ranks[texts[i].Row] = rank;
    }
    fTextRanks.emplace_back(aField, std::move(ranks));
    return fTextRanks.back().second;
}

// Returns one number per list entry, in the order of aRows, such that a smaller number comes first
// in an ascending sort. A column without a case keeps all keys at 0 and is ordered by the
// tie-break places alone.
std::vector<int64_t> TVirtualFontTreeView::ColumnKeys(const std::vector<int32_t>& aRows, int aColumn) {
    const size_t count = aRows.size();
    std::vector<int64_t> keys(count, 0);
    // Computes the keys in stretches; each call writes keys[i] for its own entries, so aKey must
    // be able to work for any row independently.
    auto each = [&](auto aKey) {
        InStretches(count, [&](size_t aFirst, size_t aCount) {
            for (size_t i = aFirst; i < aFirst + aCount; ++i)
                keys[i] = aKey(DataRowOf(aRows[i]));
        });
    };
    auto row = [&](uint32_t aRow) { return fDataSet->Row(aRow); };
    auto value = [&](uint32_t aRow, int aField) { return int64_t(ColumnInt(row(aRow), aField)); };
    auto flag = [&](int aField) {
        each([&](uint32_t r) { return int64_t(-FlagWeight(row(r).GetFieldByIndex(aField))); });
    };
    auto number = [&](int aField) { each([&](uint32_t r) { return value(r, aField); }); };
    // Lifts missing values above the real ones: 400 stays 400, 0 becomes 10000 and -1 becomes
    // 9999. It relies on the real values of these fields lying below that.
    auto nonPositiveLast = [&](int aField) {
        each([&](uint32_t r) {
            const int64_t v = value(r, aField);
            return v <= 0 ? v + 10000 : v;
        });
    };
    auto date = [&](int aField) {
        each([&](uint32_t r) {
            const uint32_t v = uint32_t(ColumnInt(row(r), aField));
            return v <= kNoDate ? kLast : int64_t(v);
        });
    };
    // A text of the font data by its rank; aMarked: the rows whose text sorts after every other.
    auto text = [&](int aField, auto aMarked) {
        const std::vector<uint32_t>& ranks = TextRanks(aField);
        each([&](uint32_t r) { return aMarked(row(r).GetFieldByIndex(aField)) ? kLast : int64_t(ranks[r]); });
    };
    const TFontInfoSet& info = *fInfoSet;
    auto infoText = [&](auto aText, const char* aMarked) {
        keys = RankUtf8(
            count, [&](size_t i) { return aText(DataRowOf(aRows[i])); }, aMarked);
    };
    switch (aColumn) {
    case ctState:
        // Three yes-or-no answers as one number, the weightiest first: loaded, installed, has an
        // id. A loaded and installed font with an id gets 0, an installed but not loaded one 4,
        // and a font with none of the three 7.
        each([&](uint32_t r) {
            return int64_t((info.Loaded(r) ? 0 : 4) + (info.Installed(r) ? 0 : 2) +
                           (info.FontId(r) == -1 ? 1 : 0));
        });
        break;
    case ctFullFontName:
        text(fdFullName, [](const TCell&) { return false; });
        break;
    case ctStyle:
        text(fdStyle, [](const TCell&) { return false; });
        break;
    case ctSampleText:
        text(fdSampleText, [](const TCell& f) { return TextLength(f) == 0; });
        break;
    case ctKerning:
        text(fdKerning, [](const TCell& f) { return TextIs(f, "--"); });
        break;
    case ctFontType:
        each([&](uint32_t r) {
            const int64_t v = value(r, fdFontType);
            return v == 0 ? kLast : v;
        });
        break;
    case ctRegular:
        flag(fdRegular);
        break;
    case ctItalic:
        flag(fdItalic);
        break;
    case ctSymbol:
        flag(fdSymbol);
        break;
    case ctMonospaced:
        flag(fdMonospaced);
        break;
    case ctFeatures:
        flag(fdFeatures);
        break;
    case ctEmbedding: {
        // Few distinct values: each one's text ranked once.
        std::vector<std::string> texts(count);
        for (size_t i = 0; i < count; ++i)
            texts[i] = EmbeddingText(ColumnInt(row(DataRowOf(aRows[i])), fdEmbedding));
        keys = RankUtf8(
            count, [&](size_t i) { return std::string_view(texts[i]); }, "--");
        break;
    }
    case ctGlyphs:
        number(fdGlyphs);
        break;
    case ctCharacters:
        number(fdChars);
        break;
    case ctFilesize:
        number(fdFileSize);
        break;
    case ctClassification:
        nonPositiveLast(fdClassification);
        break;
    case ctWeight:
        nonPositiveLast(fdWeight);
        break;
    case ctWidth:
        nonPositiveLast(fdWidth);
        break;
    case ctVersion:
        // Just a negative version counts as missing; version 0 sorts as a real value before the
        // others.
        each([&](uint32_t r) {
            const int64_t v = value(r, fdVersion);
            return v < 0 ? kLast : v;
        });
        break;
    case ctFoundry:
        infoText([&](uint32_t r) { return info.Foundry(r); }, "--");
        break;
    case ctRating:
        // An unrated font gets the smallest key. In the descending order that HeaderClick asks for
        // on this column, unrated fonts therefore come after all rated ones.
        each([&](uint32_t r) {
            const int32_t rating = info.Rating(r);
            return rating == 0 ? std::numeric_limits<int64_t>::min() : int64_t(rating);
        });
        break;
    case ctNote:
        infoText([&](uint32_t r) { return info.Comment(r); }, "");
        break;
    case ctTags:
        infoText([&](uint32_t r) { return info.TagString(r); }, nullptr);
        break;
    case ctGrouped:
        each([&](uint32_t r) { return int64_t(info.Grouped(r) ? 0 : 1); });
        break;
    case ctCreated:
        date(fdCreated);
        break;
    case ctModified:
        date(fdModified);
        break;
    case ctAdded:
        date(fdAdded);
        break;
    default:
        break; // Preview and Family: the tie-break chain alone
    }
    return keys;
}

void TVirtualFontTreeView::SortRows(std::vector<int32_t>& aRows, int aColumn, TSortDirection aDirection) {
    if (aRows.size() < 2) return;
    const std::vector<int64_t> keys = ColumnKeys(aRows, aColumn);
    // Key, tie-break place and place in the list as one unsigned number: descending reverses the
    // first two, and rows equal in both keep their order either way.
    const bool descending = aDirection == TSortDirection::sdDescending;
    using TItem = unsigned __int128;
    std::vector<TItem> items(aRows.size());
    InStretches(aRows.size(), [&](size_t aFirst, size_t aCount) {
        for (size_t i = aFirst; i < aFirst + aCount; ++i) {
            // Flips the sign bit, which maps the signed order onto the unsigned one: the smallest
            // key becomes 0, and -1 comes just below 0.
            uint64_t key = uint64_t(keys[i]) ^ (uint64_t(1) << 63);
            uint32_t tie = fTie[DataRowOf(aRows[i])];
            // Complementing reverses the order without a second comparison function. The position
            // in the list is left alone, so rows equal in key and place keep their order in both
            // directions.
            if (descending) key = ~key, tie = ~tie;
            // The key fills the upper 64 bits, then come 32 for the tie-break place and 32 for the
            // position, so one comparison of numbers settles all three.
            items[i] = (TItem(key) << 64) | (TItem(tie) << 32) | TItem(uint32_t(i));
        }
    });
    StableSortInStretches(items, [](TItem a, TItem b) { return a < b; });
    // The sorted positions refer to the old order, so it is kept while aRows is overwritten. The
    // cast to 32 bits takes just the position out of the item.
    const std::vector<int32_t> before = aRows;
    for (size_t i = 0; i < items.size(); ++i)
        aRows[i] = before[size_t(uint32_t(items[i]))];
}

// Orders the roots when they are categories. Their fonts and families are not touched.
void TVirtualFontTreeView::SortCategories() {
    if (fCategory == ckNone) return;
    // Indexed by the category kind, so the entries must follow the numbers of the kinds from 0 to
    // 5. A kind outside that range is sorted by its displayed name.
    static constexpr int kColumnByKind[] = {ctFontType, ctWidth, ctEmbedding, ctWeight, ctFoundry, ctRating};
    const int kind = fCategory;
    const bool descending = fCatSortDir == TSortDirection::sdDescending;
    std::stable_sort(fRoots.begin(), fRoots.end(), [&](int32_t a, int32_t b) {
        const TNodeInfo x = InfoOf(a), y = InfoOf(b);
        int r = kind >= 0 && kind <= 5 ? CompareColumnKey(x, y, kColumnByKind[kind])
                                       : CompareText(CategoryName(kind, x), CategoryName(kind, y));
        // Categories with equal keys are ordered by the tie-break places of the fonts they show,
        // which also spares the order from depending on how they were built.
        if (!r && kind >= 0 && kind <= 5) r = Diff(fTie[DataRowOf(a)], fTie[DataRowOf(b)]);
        // Descending asks for greater instead of negating the result of less, because equal
        // elements must still compare as not before each other.
        return descending ? r > 0 : r < 0;
    });
}

// The family name column has no keys of its own, so families are ordered by the tie-break places
// of their representatives, a chain that begins with the family name. Under categories each
// category is sorted separately.
void TVirtualFontTreeView::SortFamilies() {
    if (!fFamilyGrouping) return;
    if (fCategory == ckNone) {
        SortRows(fRoots, ctFontFamilyName, fFamGrpSortDir);
    } else {
        for (int32_t category : fRoots)
            SortRows(Group(category).Children, ctFontFamilyName, fFamGrpSortDir);
    }
}

void TVirtualFontTreeView::SortFonts(std::vector<int32_t>& aChildren) {
    const int column = fSort.Column();
    // Rows still in the font data's order take the tie-break order straight.
    if ((column == ctPreview || column == ctFontFamilyName) && fSort.Ascending() && fRowCount > 1 &&
        aChildren.size() == fRowCount && fTieOrder.size() == fRowCount && aChildren.front() == 0 &&
        aChildren.back() == int32_t(fRowCount - 1) && std::is_sorted(aChildren.begin(), aChildren.end())) {
        std::copy(fTieOrder.begin(), fTieOrder.end(), aChildren.begin());
        return;
    }
    SortRows(aChildren, column, fSort.Direction());
}

// Sorts the lists that hold fonts, at whatever depth the grouping puts them; the order of
// categories and families has its own directions and stays.
void TVirtualFontTreeView::SortByColumn() {
    if (fCategory == ckNone && !fFamilyGrouping) {
        SortFonts(fRoots);
    } else if (fCategory == ckNone || !fFamilyGrouping) {
        for (int32_t top : fRoots)
            SortFonts(Group(top).Children);
    } else {
        for (int32_t category : fRoots)
            for (int32_t family : Group(category).Children)
                SortFonts(Group(family).Children);
    }
}

// Sets the order without reporting it through OnSortColumnChange, unlike HeaderClick, which does
// so for a click by the user.
void TVirtualFontTreeView::SetSortColumn(int aColumn, TSortDirection aDirection) {
    fSort.Set(aColumn, aDirection);
    SortByColumn();
    UpdateShown();
}

void TVirtualFontTreeView::HeaderClick(int aColumn) {
    // The best ratings come first.
    fSort.Click(aColumn, aColumn == ctRating ? TSortDirection::sdDescending : TSortDirection::sdAscending);
    SortByColumn();
    // The shown lists and row numbers still follow the old order until this call, so it has to
    // come before anyone is told.
    UpdateShown();
    Fire(OnStartPreviewTimer);
    if (OnSortColumnChange) OnSortColumnChange(uint32_t(fSort.Column()), fSort.Direction());
}

void TVirtualFontTreeView::SetCategorySortDirection(TSortDirection aValue) {
    if (aValue == fCatSortDir) return;
    fCatSortDir = aValue;
    SortCategories();
    UpdateShown();
}

void TVirtualFontTreeView::SetFamilyGroupingDirection(TSortDirection aValue) {
    if (aValue == fFamGrpSortDir) return;
    fFamGrpSortDir = aValue;
    SortFamilies();
    UpdateShown();
}

// ---- selection, focus, expansion

void TVirtualFontTreeView::ClearSelection() {
    // Clears hidden and removed nodes too, so that no old selection can reappear with them. No
    // event is fired.
    for (uint8_t& flags : fFontFlags)
        flags = uint8_t(flags & ~kfSelected);
    for (TGroupNode& node : fGroups)
        node.Selected = false;
}

// For a single node no structure event is fired; the calls that open or close many do that. A font
// cannot be expanded and is left as it is, though the preview timer is still started.
void TVirtualFontTreeView::SetExpanded(int32_t aNode, bool aValue) {
    if (!IsFont(aNode)) Group(aNode).Expanded = aValue;
    Fire(OnStartPreviewTimer);
}

void TVirtualFontTreeView::ExpandCategories() {
    if (!Categorization()) return;
    // With categories on, every root is a group, which Group requires.
    for (int32_t top : fShownRoots)
        Group(top).Expanded = true;
    StructureChanged();
}

void TVirtualFontTreeView::CollapseCategories() {
    if (!Categorization()) return;
    for (int32_t top : fShownRoots) {
        // Closing also deselects the category row itself. The selection of the fonts and families
        // inside is kept.
        Group(top).Selected = false;
        Group(top).Expanded = false;
    }
    StructureChanged();
}

// Lists the families on display at either depth. It is empty without family grouping, so expanding
// or collapsing families then changes no node.
std::vector<int32_t> TVirtualFontTreeView::FamilyNodes() const {
    std::vector<int32_t> families;
    if (!fFamilyGrouping) return families;
    if (Categorization()) {
        for (int32_t top : fShownRoots)
            for (int32_t family : Group(top).Shown)
                families.push_back(family);
    } else {
        families = fShownRoots;
    }
    return families;
}

void TVirtualFontTreeView::ExpandFamilies() {
    for (int32_t family : FamilyNodes())
        Group(family).Expanded = true;
    StructureChanged();
}

void TVirtualFontTreeView::CollapseFamilies() {
    for (int32_t family : FamilyNodes())
        Group(family).Expanded = false;
    StructureChanged();
}

void TVirtualFontTreeView::SelectFirstFont() {
    if (fFontCount == 0 || fShownRoots.empty()) return;
    int32_t node = fShownRoots.front();
    // Goes down the first shown children and stops at a family if families are grouped, otherwise
    // at a font, opening the categories it passes. The old selection is cleared after the search,
    // so giving up on the way leaves it alone.
    while (!IsFont(node) && !(fFamilyGrouping && Group(node).Kind == TNodeKind::nkFamily)) {
        if (Group(node).Shown.empty()) return;
        Group(node).Expanded = true;
        node = Group(node).Shown.front();
    }
    ClearSelection();
    SetSelected(node, true);
    fFocusedNode = node;
    StructureChanged();
}

// ---- selection queries

void TVirtualFontTreeView::WalkDisplayOrder(const std::function<void(int32_t)>& aVisit) const {
    // Depth first with a stack: children are pushed in reverse so that the first is taken next.
    // Closed groups and hidden fonts are visited as well, while removed nodes are left out with
    // all below them. The walk cannot be stopped, so visitors that have enough return at once.
    std::vector<int32_t> stack(fRoots.rbegin(), fRoots.rend());
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (IsFont(index)) {
            if (!(fFontFlags[size_t(index)] & kfDeleted)) aVisit(index);
            continue;
        }
        const TGroupNode& node = Group(index);
        if (node.Deleted) continue;
        aVisit(index);
        stack.insert(stack.end(), node.Children.rbegin(), node.Children.rend());
    }
}

void TVirtualFontTreeView::GetSelectedFontIds(foundation::TCardinalList* aList, int32_t aLimit,
                                              bool aIncludeAllFontsInFamily) const {
    if (!aList) throw EFontTreeViewException("TVirtualFontTreeView.GetSelectedFontIds received null list");
    aList->clear();
    std::vector<int32_t> stack(fRoots.rbegin(), fRoots.rend());
    // Has its own walk because it can end early when the limit is reached; a limit of 0 or less
    // means no limit.
    while (!stack.empty() && (aLimit <= 0 || int32_t(aList->size()) < aLimit)) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (!IsFont(index)) {
            const TGroupNode& node = Group(index);
            if (!node.Deleted) stack.insert(stack.end(), node.Children.rbegin(), node.Children.rend());
            continue;
        }
        const uint8_t flags = fFontFlags[size_t(index)];
        if (flags & kfDeleted) continue;
        const int32_t fontId = fInfoSet->FontId(uint32_t(index));
        // A font counts through its own selection or, if asked for, through that of its family.
        // The two are alternatives, so a font selected in both ways is added once.
        if ((flags & kfSelected) && (flags & kfVisible) && fontId >= 0) {
            aList->push_back(uint32_t(fontId));
        } else if (aIncludeAllFontsInFamily && fFontParent[size_t(index)] >= 0) {
            const int32_t parentIndex = fFontParent[size_t(index)];
            const TGroupNode& parent = Group(parentIndex);
            if (parent.Kind == TNodeKind::nkFamily && parent.Selected && parent.Visible &&
                fInfoSet->FontId(parent.DataRow) >= 0)
                aList->push_back(uint32_t(fontId));
        }
    }
}

void TVirtualFontTreeView::GetSelectedCollectionids(foundation::TCardinalList* aList, int32_t aLimit) const {
    if (!aList) throw EFontTreeViewException("TVirtualFontTreeView.GetSelectedCollectionids received null list");
    aList->clear();
    WalkDisplayOrder([&](int32_t aIndex) {
        // The walk continues past the limit but adds nothing more. Collection ids are listed per
        // font, so one can occur several times.
        if (aLimit > 0 && int32_t(aList->size()) >= aLimit) return;
        if (!IsFont(aIndex)) return;
        const uint8_t flags = fFontFlags[size_t(aIndex)];
        if ((flags & kfSelected) && (flags & kfVisible) && fInfoSet->FontId(uint32_t(aIndex)) >= 0)
            aList->push_back(uint32_t(fInfoSet->CollectionId(uint32_t(aIndex))));
    });
}

void TVirtualFontTreeView::GetSelectedFontCount(int32_t& aSelected, int32_t& aSelectedValid,
                                                bool& aIncludeAllFontsInFamily) const {
    aSelected = aSelectedValid = 0;
    aIncludeAllFontsInFamily = false;
    // A count needs no display order: the rows as stored, less those the walk leaves out (a
    // removed row is marked with all of its children).
    for (uint32_t r = 0; r < fRowCount; ++r) {
        const uint8_t flags = fFontFlags[r];
        if (flags & kfDeleted) continue;
        // As in GetSelectedFontIds, a font counts by itself or else through its selected family,
        // and once at most. Valid means that it has a collection id: a selected family of three
        // fonts, one of them without such an id, gives 3 selected, 2 valid and sets the family
        // flag.
        if ((flags & kfSelected) && (flags & kfVisible)) {
            ++aSelected;
            if (fInfoSet->CollectionId(r) >= 0) ++aSelectedValid;
        } else if (fFontParent[r] >= 0) {
            const TGroupNode& parent = Group(fFontParent[r]);
            if (parent.Kind == TNodeKind::nkFamily && parent.Selected && parent.Visible) {
                ++aSelected;
                if (fInfoSet->CollectionId(r) >= 0) {
                    ++aSelectedValid;
                    aIncludeAllFontsInFamily = true;
                }
            }
        }
    }
}

void TVirtualFontTreeView::GetSelectedFontList(TBasicFontList* aList) const {
    if (!aList) throw EFontTreeViewException("TVirtualFontTreeView.GetSelectedFontList received null list");
    aList->clear();
    WalkDisplayOrder([&](int32_t aIndex) {
        if (!IsFont(aIndex)) return;
        const uint8_t flags = fFontFlags[size_t(aIndex)];
        // The list receives its own objects, made from the rows as they are now.
        if ((flags & kfSelected) && (flags & kfVisible) && fInfoSet->FontId(uint32_t(aIndex)) >= 0)
            aList->push_back(std::make_unique<TBasicFontInfo>(InfoOf(aIndex)));
    });
}

void TVirtualFontTreeView::GetSortedFontList(TBasicFontList* aList, bool aAll, bool aInludeUnknown, bool aSort,
                                             TFontTreeViewColumns aSortColumn) const {
    if (!aList) throw EFontTreeViewException("TVirtualFontTreeView.GetBasicFontList received null list");
    aList->clear();
    TFontListEx nodes;
    nodes.vSortColumn = aSortColumn;
    WalkDisplayOrder([&](int32_t aIndex) {
        if (!IsFont(aIndex)) return;
        const uint8_t flags = fFontFlags[size_t(aIndex)];
        if (!(flags & kfVisible)) return;
        // Hidden fonts are left out even when all are asked for, and fonts without an id unless
        // the caller wants them. Without sorting, the result stays in display order.
        if (((flags & kfSelected) || aAll) && (fInfoSet->FontId(uint32_t(aIndex)) >= 0 || aInludeUnknown))
            nodes.push_back(InfoOf(aIndex));
    });
    // Sorting works on node infos, so the objects for the caller are made after it, in the final
    // order.
    if (aSort) nodes.Sort();
    for (const TNodeInfo& node : nodes)
        aList->push_back(std::make_unique<TBasicFontInfo>(node));
}

void TVirtualFontTreeView::SelectDuplicates() {
    if (!fDataSet || !fInfoSet) return;
    TSortSet set(fDataSet.get(), fInfoSet.get());
    set.SortDupes();
    // Sets the mark of each font to yes or no, so the former selection is replaced and not added
    // to.
    for (uint32_t r = 0; r < fRowCount; ++r)
        SetSelected(int32_t(r), set.IsDupe(fInfoSet->FontId(r)));
    // A family still selected would make the selection queries count fonts that are not
    // duplicates.
    for (TGroupNode& node : fGroups)
        node.Selected = false;
    Fire(OnInvalidate);
}

// ---- texts

std::string TVirtualFontTreeView::CellText(int32_t aNode, int aColumn) const {
    const TTreeNode node = Node(aNode);
    switch (node.Kind) {
    case TNodeKind::nkFont: return GetCellText(node, aColumn, fCellContext);
    case TNodeKind::nkFamily: return FamilyCellText(aNode, aColumn);
    case TNodeKind::nkCategory: return CategoryRowCaption(aNode);
    }
    return "";
}

int TVirtualFontTreeView::NodeWidth(int32_t aNode, int aColumn,
                                    const std::function<int(const std::string&, bool)>& aTextWidth) const {
    const int margins = 2 * TextMargin;
    // The drawn preview and the five stars have fixed widths, whatever the row.
    if (aColumn == ctPreview && PreviewVisible) return margins + 200;
    if (aColumn == ctRating) return margins + 80;
    const TTreeNode node = Node(aNode);
    // A category's caption is the same in every column, so measuring it would widen all of them;
    // the column's default width is used instead.
    if (node.Kind == TNodeKind::nkCategory) return ColumnDef(aColumn).Width;
    int base = margins;
    // The state cell shows an icon without text, so 20 replaces the margins, whereas the type icon
    // is added to them and to the text.
    if (aColumn == ctState) base = 20;
    else if (aColumn == ctFontType && ForceShowTypeIcon) base = margins + 20;
    const bool family = node.Kind == TNodeKind::nkFamily;
    const std::string text = aColumn == ctState ? std::string() : CellText(aNode, aColumn);
    return base + (text.empty() ? 0 : aTextWidth(text, family));
}

std::string TVirtualFontTreeView::CategoryRowCaption(int32_t aNode) const {
    const TTreeNode node = Node(aNode);
    return CategoryCaption(CategoryName(fCategory, node), node.FamilyCount, node.FontCount, fFamilyGrouping,
                           FullSubCountCat);
}

// A family shows a value only if all its shown fonts agree on the text: 400 and 400 show 400,
// while 400 and 700 leave the cell empty. The Preview column is filled from the representative
// instead.
std::string TVirtualFontTreeView::FamilyCellText(int32_t aNode, int aColumn) const {
    const TTreeNode family = Node(aNode);
    if (aColumn == ctPreview) return GetCellText(family, ctPreview, fCellContext);
    std::string common;
    // Needed because an empty text is a value like any other: if the first font has none and the
    // second has one, the cell must stay empty.
    bool first = true;
    for (int32_t child : family.Shown) {
        const std::string text = GetCellText(InfoOf(child), aColumn, fCellContext);
        if (first) {
            common = text;
            first = false;
        } else if (text != common) {
            return "";
        }
    }
    return common;
}

// The icon all shown fonts share, or 100 when they differ or there is none.
int TVirtualFontTreeView::FamilyStateIcon(int32_t aNode) const {
    int common = -1;
    for (int32_t child : ShownChildren(aNode)) {
        const int icon = StateIconIndex(fInfoSet->Items(DataRowOf(child)));
        if (common == -1)
            common = icon;
        else if (icon != common)
            return 100;
    }
    return common == -1 ? 100 : common;
}

// Like the state icon, but -1 stands for both differing ratings and no shown font.
int TVirtualFontTreeView::FamilyRating(int32_t aNode) const {
    int common = -1;
    for (int32_t child : ShownChildren(aNode)) {
        const int rating = fInfoSet->Rating(DataRowOf(child));
        if (common == -1)
            common = rating;
        else if (rating != common)
            return -1;
    }
    return common;
}

// ---- preview size and zoom

void TVirtualFontTreeView::SetPreviewSize(int32_t aValue) {
    // Clamped before the comparison, so that 300 asked for at size 256 is no change and fires
    // nothing.
    aValue = std::clamp(aValue, 5, 256);
    if (aValue == fPreviewSize) return;
    fPreviewSize = aValue;
    Fire(OnZoomChange);
    Fire(OnInvalidateFull);
}

void TVirtualFontTreeView::SetSizeFactor(double aValue) {
    if (aValue == fSizeFactor) return;
    fSizeFactor = aValue;
    Fire(OnSizeFactorChanged);
    Fire(OnInvalidateFull);
}

void TVirtualFontTreeView::ResetFontSize() {
    fSizeFactor = 1.0;
    SetPreviewSize(14);
}

// The result tells the caller whether the wheel was used here; without Ctrl, or with the previews
// off, it is left for scrolling.
bool TVirtualFontTreeView::MouseWheel(int aDelta, bool aCtrl, bool aShift) {
    if (!aCtrl || !PreviewVisible) return false;
    const int32_t size = std::clamp(fPreviewSize + (aDelta > 0 ? 2 : -2), 5, 256);
    if (aShift) {
        // The row height follows size x factor, so it stays while the text grows or shrinks.
        const double factor = fSizeFactor / (double(size) / double(fPreviewSize));
        if (factor < 0.2 || factor > 5.0) return true;
        SetSizeFactor(factor);
    }
    SetPreviewSize(size);
    return true;
}

// ---- interaction

int TVirtualFontTreeView::Scale(int aPixels) const {
    // Converts a length meant for 96 pixels per inch to the current resolution, rounded: 16
    // becomes 24 at 144.
    return int(std::lround(double(aPixels) * PixelsPerInch / 96.0));
}

// Runs the decision and adds position, node, hit flags and column to the message of a failure. The
// new exception replaces the old one; one not derived from std::exception passes through
// unchanged.
void TVirtualFontTreeView::GetHitTestInfoAt(int aX, int aY, uint32_t aPositions, const THit& aHit,
                                            const std::function<void()>& aDecide) const {
    try {
        aDecide();
    } catch (const std::exception& e) {
        throw EFontTreeViewException(foundation::SafeFormat(
            "GetHitTestInfoAt (%d %d %d %d %d) raised an exception: %s",
            {aX, aY, int32_t(uint32_t(aHit.Node)), int64_t(aPositions), aHit.Column, std::string(e.what())}));
    }
}

bool TVirtualFontTreeView::MousePress(const THit& aHit) {
    // A press during a running one is ignored until EndPress has put the state back to idle.
    if (fWorkingStatus != TWorkingStatus::wsIdle || aHit.Node < 0) return false;
    const TTreeNode node = Node(aHit.Node);
    if (node.Kind != TNodeKind::nkFont || !node.Info) return false;
    // From here on the press is taken. An exit that arms neither a toggle nor a rating leaves the
    // state busy, and MouseRelease or a rebuild ends it.
    fWorkingStatus = TWorkingStatus::wsBusy;
    if (aHit.Column == ctState) {
        if (node.Info->FontId <= 0) return false;
        int p = 0;
        // p is the left edge of the 16-pixel icon, 0 when aligned left. In a centred column 60
        // wide at 96 pixels per inch it is 22, and with the tolerance around it X from 19 to 41
        // hits.
        if (aHit.Align == TColumnAlign::caCentre) p = aHit.Width / 2 - Scale(8);
        if (aHit.Align == TColumnAlign::caRight) p = aHit.Width - TextMargin - Scale(16);
        if (-Scale(4) < aHit.X - p && aHit.X - p < Scale(20)) {
            fWorkingStatus = TWorkingStatus::wsInstallTogglePending;
            fWorkingNode = aHit.Node;
        }
    } else if (aHit.Column == ctRating) {
        // The row must have been selected before the press, so a first click on the stars selects
        // it without rating it.
        if (node.Info->FontId > 0 && node.Selected) {
            fWorkingStatus = TWorkingStatus::wsRatingPending;
            fWorkingNode = aHit.Node;
            // Takes over the rating under the pointer at once and shows it, so a click without any
            // movement has a value.
            MouseMove(aHit, false);
        }
    }
    return fWorkingStatus != TWorkingStatus::wsBusy && fWorkingStatus != TWorkingStatus::wsIdle;
}

bool TVirtualFontTreeView::MouseMove(const THit& aHit, bool aDragging) {
    const bool working = fWorkingNode >= 0 && fWorkingNode < int32_t(NodeCount());
    switch (fWorkingStatus) {
    case TWorkingStatus::wsInstallTogglePending:
    case TWorkingStatus::wsInstallToggleStarted:
        // The armed toggle goes on while the pressed row is selected and no drag has begun. True
        // tells the caller that the movement belongs to the press.
        if (!aDragging && working && IsSelected(fWorkingNode)) {
            fWorkingStatus = TWorkingStatus::wsInstallToggleStarted;
            return true;
        }
        return false;
    case TWorkingStatus::wsRatingPending:
    case TWorkingStatus::wsRatingStarted: {
        if (aHit.Column == ctRating || aHit.ColumnSide == 0) {
            const int w = RatingImageWidth;
            int l = 0;
            if (aHit.Align == TColumnAlign::caCentre) l = aHit.Width / 2 - 5 * w / 2;
            if (aHit.Align == TColumnAlign::caRight) l = aHit.Width - TextMargin - 5 * w;
            // Rounds up to the star under the pointer. With stars 16 wide from the left edge, X =
            // 0 gives no star, 1 to 16 one star or 20, and 17 two stars or 40. A negative distance
            // is set to -1 by hand because integer division would round it to 0; the clamp below
            // makes it 0 in the end.
            const int steps = aHit.X + w - l - 1 >= 0 ? (aHit.X + w - l - 1) / w : -1;
            fNewRating = std::clamp(steps * 20, 0, 100);
        } else {
            // Dragging past the right side of the column means full marks, past the left side
            // none.
            fNewRating = aHit.ColumnSide > 0 ? 100 : 0;
        }
        if (!aDragging && working && IsSelected(fWorkingNode)) {
            fWorkingStatus = TWorkingStatus::wsRatingStarted;
            if (OnRepaintNode) OnRepaintNode(fWorkingNode);
            return true;
        }
        return false;
    }
    default: return false;
    }
}

void TVirtualFontTreeView::MouseRelease(const THit& aHit, bool aDragging) {
    const TWorkingStatus status = fWorkingStatus;
    const int32_t working = fWorkingNode;
    // Passing a drag makes MouseMove update fNewRating for the place of release without changing
    // state or repainting.
    if (status == TWorkingStatus::wsRatingPending || status == TWorkingStatus::wsRatingStarted)
        MouseMove(aHit, true);
    // State and node were copied above, so the press can end before the listeners run. One that
    // sets new data or starts a new press then finds the tree idle.
    EndPress();
    if (aDragging || working < 0 || working >= int32_t(NodeCount())) return;
    TFontInfoRow* info = &fInfoSet->Items(DataRowOf(working));
    if (!info) return;
    if (status == TWorkingStatus::wsInstallTogglePending || status == TWorkingStatus::wsInstallToggleStarted) {
        // Releasing outside the state column or off a font row cancels the toggle. The font
        // concerned is the one pressed, wherever in that column the button came up. The tree only
        // asks for the new state and does not change the row itself.
        if (aHit.Column == ctState && aHit.Node >= 0 && IsFont(aHit.Node) && OnFontStateToggle)
            OnFontStateToggle(uint32_t(info->FontId), !info->Loaded);
    } else if (status == TWorkingStatus::wsRatingPending || status == TWorkingStatus::wsRatingStarted) {
        const int32_t rating = fNewRating;
        if (!OnFontRateChange) return;
        // The listener may replace the view data, which deletes the row info points to.
        // SetViewData, UpdateViewData and Regroup clear this flag, so info is not touched
        // afterwards unless it is still set.
        fNodeStillValid = true;
        bool abort = false;
        const uint32_t fontId = uint32_t(info->FontId);
        OnFontRateChange(fontId, rating, abort);
        // A new view during the handler replaced the row: the rating stays with the handler.
        if (!abort && fNodeStillValid) {
            info->Rating = rating;
            if (OnRepaintNode) OnRepaintNode(working);
        }
    }
}

bool TVirtualFontTreeView::ExpanderHit(int32_t aNode, int aColumn, int aX, bool aColumnAtPosition0,
                                       bool aFirstVisibleColumn) const {
    const TTreeNode node = Node(aNode);
    const int indent = 0;
    if (node.Kind == TNodeKind::nkFamily && aColumn == ctPreview) {
        // When Preview is the first column and categories are on, the family's expander is moved
        // one step of 16 pixels to the right, clear of the category's. At 96 pixels per inch it
        // then takes X from 16 to 31.
        const int g = aColumnAtPosition0 && Categorization() ? Scale(16) : 0;
        return aX >= g - indent && aX < g + Scale(16) + indent;
    }
    // A category has its expander in the first visible column, whichever that is, while a family's
    // is bound to Preview. Fonts have none.
    if (node.Kind == TNodeKind::nkCategory && aFirstVisibleColumn) return aX >= -indent && aX < Scale(16) + indent;
    return false;
}

int32_t TVirtualFontTreeView::IncrementalSearch(const std::string& aText, int32_t aFrom) const {
    const std::u16string typed = foundation::Utf8ToUtf16(aText);
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    // The Family cell, a space and the Style cell, cut to the typed length, under the text comparison.
    auto matches = [&](const TFontRow& aRow) {
        const TCell& family = aRow.GetFieldByIndex(fdFamilyName);
        const TCell& style = aRow.GetFieldByIndex(fdStyle);
        const uint32_t familyLength = TextLength(family), styleLength = TextLength(style);
        const size_t total = size_t(familyLength) + 1 + styleLength;
        // Compares unit by unit without joining the texts. For family Noto and style Sans, unit 4
        // is the space and unit 5 the S, so typing "noto s" matches. Typing more than the whole
        // text holds does not match.
        for (size_t i = 0; i < typed.size(); ++i) {
            if (i >= total) return false;
            const char16_t unit = i < familyLength    ? TextUnit(family, uint32_t(i))
                                  : i == familyLength ? u' '
                                                      : TextUnit(style, uint32_t(i - familyLength - 1));
            if (fold(unit) != fold(typed[i])) return false;
        }
        return true;
    };
    // Remembers two hits: the first after aFrom and, for going round, the first before it. A
    // negative aFrom starts at the top. aFrom itself is passed over, so the result is -1 if it is
    // the only match.
    int32_t first = -1;
    bool passed = aFrom < 0;
    int32_t found = -1;
    WalkDisplayOrder([&](int32_t aIndex) {
        if (found >= 0) return;
        if (aIndex == aFrom) {
            passed = true;
            return;
        }
        // The rows' own values: no row objects made for the search.
        if (!IsFont(aIndex) || !IsVisible(aIndex) || !matches(fDataSet->Row(size_t(aIndex)))) return;
        if (passed)
            found = aIndex;
        else if (first < 0)
            first = aIndex;
    });
    return found >= 0 ? found : first;
}

// ---- dropped files

namespace {

// The extension with its dot, or "" when the name has none.
size_t ExtensionAt(const std::string& aPath) {
    // Returns the position of the dot, or npos. A dot before the last slash belongs to a
    // directory, so /a.d/font has no extension.
    const size_t dot = aPath.find_last_of('.');
    const size_t slash = aPath.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string::npos : dot;
}

bool HasExtension(const std::string& aPath, const char* aUpper) {
    const size_t at = ExtensionAt(aPath);
    // Ignores the case of the path's extension; aUpper has to be in upper case and include the
    // dot.
    return at != std::string::npos && foundation::UpperCase(aPath.substr(at)) == aUpper;
}

std::string WithExtension(const std::string& aPath, const char* aExtension) {
    // For a path without an extension the position is npos, substr returns the whole path, and the
    // new extension is appended.
    return aPath.substr(0, ExtensionAt(aPath)) + aExtension;
}

} // namespace

std::vector<std::string> DroppedFilesFromIdList(const std::vector<std::string>& aPaths) {
    std::vector<std::string> files;
    for (std::string path : aPaths) {
        // An outline file is replaced by its metrics file, so dropping x.pfb and x.PFM together
        // gives one entry, x.PFM.
        if (HasExtension(path, ".PFB")) path = WithExtension(path, ".PFM");
        // Duplicates are found without regard to case, and the first spelling met is kept.
        const std::string upper = foundation::UpperCase(path);
        if (std::none_of(files.begin(), files.end(),
                         [&](const std::string& f) { return foundation::UpperCase(f) == upper; }))
            files.push_back(path);
    }
    return files;
}

std::vector<std::string> DroppedFilesFromFileDrop(const std::vector<std::string>& aNames,
                                                  const std::function<bool(const std::string&)>& aExists) {
    std::vector<std::string> files;
    for (const std::string& raw : aNames) {
        const std::string name = foundation::Trim(raw);
        files.push_back(name);
        // Here the metrics file stays and its outline file is added after it, if one exists under
        // either spelling. The first found ends the search, so at most one is added, and without
        // aExists none is.
        if (HasExtension(name, ".PFM")) {
            // File names are case-sensitive here: the upper-case form first, then the lower-case one.
            for (const char* extension : {".PFB", ".pfb"}) {
                const std::string outline = WithExtension(name, extension);
                if (aExists && aExists(outline)) {
                    files.push_back(outline);
                    break;
                }
            }
        }
    }
    return files;
}

} // namespace app
