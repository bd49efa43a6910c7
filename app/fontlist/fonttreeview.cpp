#include "app/fontlist/fonttreeview.h"

#include "foundation/performancemanager.h"
#include "foundation/plainlog.h"
#include "foundation/strings.h"
#include "foundation/unix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <limits>

namespace app {

namespace {

int FlagWeight(const TCell& aField) {
    if (TextIs(aField, "Y")) return 2;
    if (TextIs(aField, "N")) return 1;
    return 0;
}

template <class T> int Diff(T aA, T aB) {
    return (aA > aB) - (aA < aB);
}

// The order of sibling rows by a comparison, reversed when descending.
// The per-column comparison with the tie-break chain on the node's read keys.
int CompareTreeNodes(const TTreeNode& aA, const TTreeNode& aB, int aColumn) {
    const int r = CompareColumnKey(aA, aB, aColumn);
    return r ? r : TieBreak(aA.Keys, aB.Keys);
}

template <class C> void SortRows(std::vector<int32_t>& aRows, std::vector<TTreeNode>& aNodes, TSortDirection aDir,
                                 C aCompare) {
    const bool descending = aDir == TSortDirection::sdDescending;
    std::stable_sort(aRows.begin(), aRows.end(), [&](int32_t a, int32_t b) {
        const int r = aCompare(aNodes[size_t(a)], aNodes[size_t(b)]);
        return descending ? r > 0 : r < 0;
    });
}

// A row's sort key by one column, read once into a contiguous record: sorting 100,000 rows then
// compares numbers and texts in place instead of walking from each node to its fields.
struct TSortItem {
    int64_t Primary = 0;
    const uint8_t* Text = nullptr; // UTF-16LE units of a font data text
    uint32_t TextLength = 0;
    const std::string* Utf8 = nullptr; // an info row's text
    bool Marked = false;               // the text that sorts last ("--" or empty)
    int32_t Node = 0;
    TSortKeys Keys;
};

constexpr int64_t kLast = std::numeric_limits<int64_t>::max();

// False for the columns whose rule is kept on the nodes themselves (State).
bool MakeItem(const TTreeNode& aNode, int32_t aIndex, int aColumn, std::vector<std::string>& aTexts,
              TSortItem& aItem) {
    aItem.Node = aIndex;
    aItem.Keys = aNode.Keys;
    if (!aNode.Data || !aNode.Info) return true;
    const TFontRow& row = *aNode.Data;
    auto text = [&](int aField) {
        const TCell field = row.GetFieldByIndex(aField);
        aItem.Text = static_cast<const uint8_t*>(field.GetBlobData());
        aItem.TextLength = TextLength(field);
        return field;
    };
    auto value = [&](int aField) { return int64_t(ColumnInt(row, aField)); };
    auto date = [&](int aField) {
        const uint32_t v = uint32_t(ColumnInt(row, aField));
        return v <= 315532800u ? kLast : int64_t(v);
    };
    auto nonPositiveLast = [&](int aField) {
        const int64_t v = value(aField);
        return v <= 0 ? v + 10000 : v;
    };
    const TFontInfoRow& info = *aNode.Info;
    switch (aColumn) {
    case ctState: return false;
    case ctFullFontName: text(fdFullName); break;
    case ctStyle: text(fdStyle); break;
    case ctSampleText: aItem.Marked = TextLength(text(fdSampleText)) == 0; break;
    case ctKerning: aItem.Marked = TextIs(text(fdKerning), "--"); break;
    case ctFontType: aItem.Primary = value(fdFontType) == 0 ? kLast : value(fdFontType); break;
    case ctRegular: aItem.Primary = -FlagWeight(row.GetFieldByIndex(fdRegular)); break;
    case ctItalic: aItem.Primary = -FlagWeight(row.GetFieldByIndex(fdItalic)); break;
    case ctSymbol: aItem.Primary = -FlagWeight(row.GetFieldByIndex(fdSymbol)); break;
    case ctMonospaced: aItem.Primary = -FlagWeight(row.GetFieldByIndex(fdMonospaced)); break;
    case ctFeatures: aItem.Primary = -FlagWeight(row.GetFieldByIndex(fdFeatures)); break;
    case ctEmbedding:
        aItem.Utf8 = &aTexts.emplace_back(EmbeddingText(ColumnInt(row, fdEmbedding)));
        aItem.Marked = *aItem.Utf8 == "--";
        break;
    case ctGlyphs: aItem.Primary = value(fdGlyphs); break;
    case ctCharacters: aItem.Primary = value(fdChars); break;
    case ctFilesize: aItem.Primary = value(fdFileSize); break;
    case ctClassification: aItem.Primary = nonPositiveLast(fdClassification); break;
    case ctWeight: aItem.Primary = nonPositiveLast(fdWeight); break;
    case ctWidth: aItem.Primary = nonPositiveLast(fdWidth); break;
    case ctVersion: aItem.Primary = value(fdVersion) < 0 ? kLast : value(fdVersion); break;
    case ctFoundry:
        aItem.Utf8 = &info.Foundry;
        aItem.Marked = info.Foundry == "--";
        break;
    case ctRating: aItem.Primary = info.Rating == 0 ? std::numeric_limits<int64_t>::min() : info.Rating; break;
    case ctNote:
        aItem.Utf8 = &info.Comment;
        aItem.Marked = info.Comment.empty();
        break;
    case ctTags: aItem.Utf8 = &info.TagString; break;
    case ctGrouped: aItem.Primary = info.Grouped ? 0 : 1; break;
    case ctCreated: aItem.Primary = date(fdCreated); break;
    case ctModified: aItem.Primary = date(fdModified); break;
    case ctAdded: aItem.Primary = date(fdAdded); break;
    default: break; // Preview and Family: the tie-break chain alone
    }
    return true;
}

int CompareItems(const TSortItem& aA, const TSortItem& aB) {
    int r = Diff(aA.Primary, aB.Primary);
    if (r) return r;
    if (aA.Marked || aB.Marked) {
        if (aA.Marked != aB.Marked) return aA.Marked ? 1 : -1;
    } else if (aA.Text || aB.Text) {
        r = CompareUnits(aA.Text, aA.TextLength, aB.Text, aB.TextLength);
    } else if (aA.Utf8 && aB.Utf8) {
        r = CompareText(*aA.Utf8, *aB.Utf8);
    }
    return r ? r : TieBreak(aA.Keys, aB.Keys);
}

// Sorts sibling rows by a tree column; false when the column's rule needs the nodes themselves.
bool SortRowsByItems(std::vector<int32_t>& aRows, const std::vector<TTreeNode>& aNodes, int aColumn,
                     TSortDirection aDir) {
    if (aRows.size() < 2) return aColumn != ctState;
    std::vector<TSortItem> items(aRows.size());
    // The embedding texts are made for the sort; reserved so the items' pointers stay valid.
    std::vector<std::string> texts;
    if (aColumn == ctEmbedding) texts.reserve(aRows.size());
    for (size_t i = 0; i < aRows.size(); ++i)
        if (!MakeItem(aNodes[size_t(aRows[i])], aRows[i], aColumn, texts, items[i])) return false;
    const bool descending = aDir == TSortDirection::sdDescending;
    StableSortInStretches(items, [descending](const TSortItem& a, const TSortItem& b) {
        const int r = CompareItems(a, b);
        return descending ? r > 0 : r < 0;
    });
    for (size_t i = 0; i < aRows.size(); ++i)
        aRows[i] = items[i].Node;
    return true;
}

} // namespace

TVirtualFontTreeView::TVirtualFontTreeView() {
    fCellContext.LocalTimeOffset = foundation::GetLocalTimeOffset();
}

TVirtualFontTreeView::~TVirtualFontTreeView() = default;

// ---- view data

void TVirtualFontTreeView::EndPress() {
    fWorkingStatus = TWorkingStatus::wsIdle;
    fWorkingNode = -1;
}

void TVirtualFontTreeView::SetViewData(std::unique_ptr<TFontDataSet> aFontData,
                                       std::unique_ptr<TFontInfoSet> aFontInfo) {
    fNodeStillValid = false;
    EndPress();
    TakeSets(std::move(aFontData), std::move(aFontInfo));
    Rebuild(nullptr);
}

void TVirtualFontTreeView::TakeSets(std::unique_ptr<TFontDataSet> aFontData, std::unique_ptr<TFontInfoSet> aFontInfo) {
    if (aFontData.get() == fDataSet.get() && aFontInfo.get() == fInfoSet.get()) {
        // The same sets handed back: kept as they are.
        aFontData.release();
        aFontInfo.release();
        return;
    }
    auto oldData = std::move(fDataSet);
    auto oldInfo = std::move(fInfoSet);
    fDataSet = std::move(aFontData);
    fInfoSet = std::move(aFontInfo);
    // Nothing of the tree refers to the old sets any more, which may go now.
    if (OnDiscardSets && (oldData || oldInfo)) OnDiscardSets(std::move(oldData), std::move(oldInfo));
}

void TVirtualFontTreeView::Rebuild(TFontTreeViewUpdate* aSnapshot) {
    fNodes.clear();
    fRoots.clear();
    fShownRoots.clear();
    fFocusedNode = -1;
    if (!fDataSet) {
        Fire(OnStructureChanged);
        return;
    }
    if (!fInfoSet) fInfoSet = std::make_unique<TFontInfoSet>();
    TSortSet set(fDataSet.get(), fInfoSet.get());
    set.Sort(fCategory, fFamilyGrouping);
    // Ranked in the rows' own order, before the nodes take their copies of the keys.
    RankFamilies(set.Entries());
    fNodes.reserve(size_t(fDataSet->RowCount()) * (fFamilyGrouping ? 2 : 1) + 16);
    BuildNodes(set, aSnapshot);
    foundation::TPerformanceManager::StartTimer("SortSet.Clear");
    set.Clear();
    foundation::TPerformanceManager::PauseTimer("SortSet.Clear");
    for (TTreeNode& node : fNodes)
        if (node.Kind == TNodeKind::nkFamily) UpdateRepresentative(node);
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
            for (int32_t p = fNodes[size_t(fFocusedNode)].Parent; p >= 0; p = fNodes[size_t(p)].Parent)
                fNodes[size_t(p)].Expanded = true;
            fScrollFocusChange = true;
        }
    } else {
        fOffsetY = 0;
    }
    Fire(OnStartPreviewTimer);
    RethinkTreeVisibility();
}

// Every sort ends in the family name: the names are ordered once, by family, and the rows then
// compare their family's rank (equal names, told apart by case only, share one).
void TVirtualFontTreeView::RankFamilies(std::vector<TSortSetEntry>& aEntries) {
    // Each family's name once, folded into bytes whose plain order is the text comparison's
    // (upper-case letters, each code unit big-endian).
    struct TName {
        std::string Folded;
        const TSortKeys* Keys;
    };
    std::unordered_map<int32_t, std::pair<const TSortKeys*, int32_t>> rankOf;
    std::vector<TName> names;
    for (const TSortSetEntry& entry : aEntries) {
        if (!rankOf.emplace(entry.Keys.FamilyId, std::pair{&entry.Keys, 0}).second) continue;
        TName& name = names.emplace_back(TName{std::string(size_t(entry.Keys.FamilyLength) * 2, '\0'), &entry.Keys});
        for (uint32_t i = 0; i < entry.Keys.FamilyLength; ++i) {
            char16_t unit = char16_t(entry.Keys.Family[2 * i] | (entry.Keys.Family[2 * i + 1] << 8));
            if (unit >= u'a' && unit <= u'z') unit = char16_t(unit - 32);
            name.Folded[2 * i] = char(unit >> 8);
            name.Folded[2 * i + 1] = char(unit & 0xFF);
        }
    }
    std::sort(names.begin(), names.end(), [](const TName& a, const TName& b) { return a.Folded < b.Folded; });
    int32_t rank = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0 && names[i - 1].Folded != names[i].Folded) ++rank;
        rankOf[names[i].Keys->FamilyId].second = rank;
    }
    // Each row compares its name with its family's: read-only on the ranks, so side by side.
    InStretches(aEntries.size(), [&](size_t aFirst, size_t aCount) {
        for (size_t i = aFirst; i < aFirst + aCount; ++i) {
            TSortSetEntry& entry = aEntries[i];
            auto it = rankOf.find(entry.Keys.FamilyId);
            // A row whose name differs from its family id's (a font outside the catalogue) compares by text.
            const TSortKeys* ranked = it == rankOf.end() ? nullptr : it->second.first;
            const bool same = ranked && entry.Data && ranked->FamilyLength == entry.Keys.FamilyLength &&
                              (ranked->Family == entry.Keys.Family ||
                               std::memcmp(ranked->Family, entry.Keys.Family, size_t(ranked->FamilyLength) * 2) == 0);
            entry.Keys.FamilyRank = same ? it->second.second : -1;
        }
    });
}

int32_t TVirtualFontTreeView::AddNode(int32_t aParent, TNodeKind aKind, const TSortSetEntry* aEntry,
                                      TFontTreeViewUpdate* aSnapshot) {
    const int32_t index = int32_t(fNodes.size());
    TTreeNode& node = fNodes.emplace_back();
    node.Kind = aKind;
    node.Parent = aParent;
    node.Level = aParent < 0 ? 0 : uint8_t(fNodes[size_t(aParent)].Level + 1);
    if (aEntry) {
        node.Data = aEntry->Data;
        node.Info = aEntry->Info;
        node.Keys = aEntry->Keys;
    }
    auto& siblings = aParent < 0 ? fRoots : fNodes[size_t(aParent)].Children;
    siblings.push_back(index);
    if (!aSnapshot || !node.Data) return index;
    int64_t key = 0;
    switch (aKind) {
    case TNodeKind::nkFont:
        key = node.Info->FontId;
        node.Selected = aSnapshot->fFontSelection.count(key) != 0;
        break;
    case TNodeKind::nkFamily:
        key = ColumnInt(*node.Data, fdFamilyId);
        node.Selected = aSnapshot->fFamilySelection.count(key) != 0;
        node.Expanded = aSnapshot->fFamilyExpand.count(key) != 0;
        break;
    case TNodeKind::nkCategory:
        key = CategoryKey(fCategory, node);
        node.Selected = aSnapshot->fCategorySelection.count(key) != 0;
        node.Expanded = aSnapshot->fCategoryExpand.count(key) != 0;
        break;
    }
    if (aKind == aSnapshot->fFocusType && key == aSnapshot->fFocused) aSnapshot->fFocusedNode = index;
    return index;
}

void TVirtualFontTreeView::BuildNodes(const TSortSet& aSet, TFontTreeViewUpdate* aSnapshot) {
    auto addFamily = [&](int32_t aParent, int a, int b) {
        const int32_t family = AddNode(aParent, TNodeKind::nkFamily, aSet.GetNode(a, b, 0), aSnapshot);
        const int fonts = aSet.GetFontCount(a, b);
        fNodes[size_t(family)].FontCount = uint32_t(fonts);
        for (int c = 0; c < fonts; ++c)
            AddNode(family, TNodeKind::nkFont, aSet.GetNode(a, b, c), aSnapshot);
    };
    if (fCategory != ckNone) {
        for (int a = 0; a < aSet.GetCategoryCount(); ++a) {
            const int32_t category = AddNode(-1, TNodeKind::nkCategory, aSet.GetNode(a, 0, 0), aSnapshot);
            fNodes[size_t(category)].FamilyCount = uint32_t(aSet.GetFamilyCount(a));
            fNodes[size_t(category)].FontCount = uint32_t(aSet.GetFontCount(a));
            if (fFamilyGrouping) {
                for (int b = 0; b < aSet.GetFamilyCount(a); ++b)
                    addFamily(category, a, b);
            } else {
                for (int c = 0; c < aSet.GetFontCount(a, 0); ++c)
                    AddNode(category, TNodeKind::nkFont, aSet.GetNode(a, 0, c), aSnapshot);
            }
        }
    } else if (aSet.GetCategoryCount() > 0) {
        if (fFamilyGrouping) {
            for (int b = 0; b < aSet.GetFamilyCount(0); ++b)
                addFamily(-1, 0, b);
        } else if (aSet.GetFamilyCount(0) > 0) {
            for (int c = 0; c < aSet.GetFontCount(0, 0); ++c)
                AddNode(-1, TNodeKind::nkFont, aSet.GetNode(0, 0, c), aSnapshot);
        }
    }
}

void TVirtualFontTreeView::UpdateViewData(std::unique_ptr<TFontDataSet> aFontData,
                                          std::unique_ptr<TFontInfoSet> aFontInfo) {
    fNodeStillValid = false;
    TFontTreeViewUpdate snapshot;
    snapshot.fOffsetY = fOffsetY;
    Capture(snapshot);
    EndPress();
    TakeSets(std::move(aFontData), std::move(aFontInfo));
    Rebuild(&snapshot);
}

void TVirtualFontTreeView::Capture(TFontTreeViewUpdate& aSnapshot) const {
    for (size_t i = 0; i < fNodes.size(); ++i) {
        const TTreeNode& node = fNodes[i];
        if (!node.Data || node.Deleted) continue;
        const bool focused = int32_t(i) == fFocusedNode;
        switch (node.Kind) {
        case TNodeKind::nkCategory: {
            if (fCategory == ckNone) break;
            const int64_t key = CategoryKey(fCategory, node);
            if (node.Selected) aSnapshot.fCategorySelection.insert(key);
            if (node.Expanded) aSnapshot.fCategoryExpand.insert(key);
            if (focused) aSnapshot.fFocused = key, aSnapshot.fFocusType = TNodeKind::nkCategory;
            break;
        }
        case TNodeKind::nkFamily: {
            const int64_t key = ColumnInt(*node.Data, fdFamilyId);
            if (node.Selected) aSnapshot.fFamilySelection.insert(key);
            if (node.Expanded) aSnapshot.fFamilyExpand.insert(key);
            if (focused) aSnapshot.fFocused = key, aSnapshot.fFocusType = TNodeKind::nkFamily;
            break;
        }
        case TNodeKind::nkFont: {
            const int64_t key = node.Info->FontId;
            if (key < 0) break;
            if (node.Selected) aSnapshot.fFontSelection.insert(key);
            if (focused) aSnapshot.fFocused = key, aSnapshot.fFocusType = TNodeKind::nkFont;
            break;
        }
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

void TVirtualFontTreeView::InfoSetChanged(bool aAvailChange, bool aActiveChange) {
    if ((aAvailChange && fHideUnavailable) || (aActiveChange && fHideNotActive)) RethinkTreeVisibility();
    for (TTreeNode& node : fNodes)
        if (node.Kind == TNodeKind::nkFamily && !node.Deleted) UpdateRepresentative(node);
    if (aAvailChange || aActiveChange) Fire(OnStartPreviewTimer);
    Fire(OnInvalidate);
}

void TVirtualFontTreeView::ApplyChanges(const service::TChangeNotificationList& aChanges, bool& aAvailChange,
                                        bool& aActiveChange) {
    aAvailChange = aActiveChange = false;
    if (!fInfoSet || aChanges.Count() == 0) return;
    std::unordered_multimap<int32_t, TFontInfoRow*> rows;
    rows.reserve(fInfoSet->size());
    for (const auto& row : *fInfoSet)
        rows.emplace(row->FontId, row.get());
    for (size_t i = 0; i < aChanges.Count(); ++i) {
        const TChangeNotification& change = aChanges[i];
        auto [from, to] = rows.equal_range(change.FontId());
        for (auto it = from; it != to; ++it)
            it->second->Update(change);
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

void TVirtualFontTreeView::RethinkTreeVisibility() {
    fFontCount = 0;
    std::vector<int32_t> emptied;
    // Counts are rebuilt from the fonts up: a family or category is visible while it shows a font.
    for (TTreeNode& node : fNodes)
        if (node.Kind != TNodeKind::nkFont && !node.Deleted) node.FontCount = node.FamilyCount = 0;
    for (size_t i = 0; i < fNodes.size(); ++i) {
        TTreeNode& node = fNodes[i];
        if (node.Kind != TNodeKind::nkFont || node.Deleted || !node.Info) continue;
        const bool notLoaded = fHideNotActive && !node.Info->Loaded;
        const bool unavailable = !node.Info->Available && fHideUnavailable;
        node.Visible = !notLoaded && !unavailable;
        if (!node.Visible) {
            foundation::PlainLog("FontTree", foundation::SafeFormat(!node.Info->Loaded
                                                                        ? "Not visibile font %d (reason: not loaded)"
                                                                        : "Not visibile font %d (reason: \?\?\?)",
                                                                    {node.Info->FontId}));
            continue;
        }
        ++fFontCount;
        for (int32_t p = node.Parent; p >= 0; p = fNodes[size_t(p)].Parent)
            ++fNodes[size_t(p)].FontCount;
    }
    for (TTreeNode& node : fNodes)
        if (node.Kind == TNodeKind::nkFamily && !node.Deleted && node.FontCount > 0 && node.Parent >= 0)
            ++fNodes[size_t(node.Parent)].FamilyCount;
    for (size_t i = 0; i < fNodes.size(); ++i) {
        TTreeNode& node = fNodes[i];
        if (node.Kind == TNodeKind::nkFont || node.Deleted) continue;
        if (node.Kind == TNodeKind::nkCategory && !fFamilyGrouping) node.FamilyCount = node.FontCount > 0 ? 1 : 0;
        node.Visible = node.FontCount > 0;
        if (!node.Visible) emptied.push_back(int32_t(i));
    }
    // Rows that lost their last font leave the tree with their children until the view is set again.
    for (int32_t index : emptied) {
        std::vector<int32_t> stack{index};
        while (!stack.empty()) {
            TTreeNode& node = fNodes[size_t(stack.back())];
            stack.pop_back();
            node.Deleted = true;
            node.Selected = false;
            stack.insert(stack.end(), node.Children.begin(), node.Children.end());
        }
        if (fFocusedNode >= 0 && fNodes[size_t(fFocusedNode)].Deleted) fFocusedNode = -1;
    }
    for (TTreeNode& node : fNodes)
        if (node.Kind == TNodeKind::nkFamily && !node.Deleted) UpdateRepresentative(node);
    UpdateShown();
    foundation::PlainLog("FontTree", foundation::SafeFormat(
                                         "TVirtualFontTreeView.RethinkTreeVisibility FontCount: %d", {fFontCount}));
    if (OnFontCountChange) OnFontCountChange(fFontCount);
}

void TVirtualFontTreeView::UpdateShown() {
    auto fill = [&](const std::vector<int32_t>& aAll, std::vector<int32_t>& aShown) {
        aShown.clear();
        int32_t sibling = 0;
        for (int32_t child : aAll) {
            TTreeNode& node = fNodes[size_t(child)];
            node.SiblingIndex = sibling++;
            if (node.Deleted || !node.Visible) continue;
            node.Row = int32_t(aShown.size());
            aShown.push_back(child);
        }
    };
    fill(fRoots, fShownRoots);
    for (TTreeNode& node : fNodes)
        if (node.Kind != TNodeKind::nkFont) fill(node.Children, node.Shown);
    Fire(OnStructureChanged);
}

// The family's best visible font: upright, normal width, weight 400, newest, "Regular", loaded.
void TVirtualFontTreeView::UpdateRepresentative(TTreeNode& aFamily) {
    if (aFamily.Children.size() <= 1 && aFamily.Data) return;
    const TTreeNode* best = nullptr;
    for (int32_t child : aFamily.Children) {
        const TTreeNode& c = fNodes[size_t(child)];
        if (c.Deleted || !c.Visible || !c.Data) continue;
        if (!best) {
            best = &c;
            continue;
        }
        const TTreeNode& f = *best;
        int r = f.Keys.Italic - c.Keys.Italic;
        if (!r) r = std::abs(5 - f.Keys.Width) - std::abs(5 - c.Keys.Width);
        if (!r) r = std::abs(400 - f.Keys.Weight) - std::abs(400 - c.Keys.Weight);
        if (!r) r = Diff(c.Keys.Version, f.Keys.Version);
        if (!r) r = TextIs(c.Data->GetFieldByIndex(fdStyle), "Regular") ? 1 : 0;
        if (!r) r = c.Info->Loaded && !f.Info->Loaded ? 1 : 0;
        if (r > 0) best = &c;
    }
    if (best) {
        aFamily.Data = best->Data;
        aFamily.Info = best->Info;
        aFamily.Keys = best->Keys;
    }
}

// ---- sorting

void TVirtualFontTreeView::SortCategories() {
    if (fCategory == ckNone) return;
    static constexpr int kColumnByKind[] = {ctFontType, ctWidth, ctEmbedding, ctWeight, ctFoundry, ctRating};
    const int kind = fCategory;
    SortRows(fRoots, fNodes, fCatSortDir, [kind](const TTreeNode& a, const TTreeNode& b) {
        if (kind >= 0 && kind <= 5) return CompareTreeNodes(a, b, kColumnByKind[kind]);
        return CompareText(CategoryName(kind, a), CategoryName(kind, b));
    });
}

void TVirtualFontTreeView::SortFamilies() {
    if (!fFamilyGrouping) return;
    if (fCategory == ckNone) {
        SortRowsByItems(fRoots, fNodes, ctFontFamilyName, fFamGrpSortDir);
    } else {
        for (int32_t category : fRoots)
            SortRowsByItems(fNodes[size_t(category)].Children, fNodes, ctFontFamilyName, fFamGrpSortDir);
    }
}

void TVirtualFontTreeView::SortFonts(std::vector<int32_t>& aChildren) {
    const int column = fSort.Column();
    if (SortRowsByItems(aChildren, fNodes, column, fSort.Direction())) return;
    SortRows(aChildren, fNodes, fSort.Direction(),
             [column](const TTreeNode& a, const TTreeNode& b) { return CompareTreeNodes(a, b, column); });
}

void TVirtualFontTreeView::SortByColumn() {
    if (fCategory == ckNone && !fFamilyGrouping) {
        SortFonts(fRoots);
    } else if (fCategory == ckNone || !fFamilyGrouping) {
        for (int32_t top : fRoots)
            SortFonts(fNodes[size_t(top)].Children);
    } else {
        for (int32_t category : fRoots)
            for (int32_t family : fNodes[size_t(category)].Children)
                SortFonts(fNodes[size_t(family)].Children);
    }
}

void TVirtualFontTreeView::SetSortColumn(int aColumn, TSortDirection aDirection) {
    fSort.Set(aColumn, aDirection);
    SortByColumn();
    UpdateShown();
}

void TVirtualFontTreeView::HeaderClick(int aColumn) {
    // The best ratings come first.
    fSort.Click(aColumn, aColumn == ctRating ? TSortDirection::sdDescending : TSortDirection::sdAscending);
    SortByColumn();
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
    for (TTreeNode& node : fNodes)
        node.Selected = false;
}

void TVirtualFontTreeView::SetExpanded(int32_t aNode, bool aValue) {
    fNodes[size_t(aNode)].Expanded = aValue;
    Fire(OnStartPreviewTimer);
}

void TVirtualFontTreeView::ExpandCategories() {
    if (!Categorization()) return;
    for (int32_t top : fShownRoots)
        fNodes[size_t(top)].Expanded = true;
    Fire(OnStructureChanged);
}

void TVirtualFontTreeView::CollapseCategories() {
    if (!Categorization()) return;
    for (int32_t top : fShownRoots) {
        fNodes[size_t(top)].Selected = false;
        fNodes[size_t(top)].Expanded = false;
    }
    Fire(OnStructureChanged);
}

std::vector<int32_t> TVirtualFontTreeView::FamilyNodes() const {
    std::vector<int32_t> families;
    if (!fFamilyGrouping) return families;
    if (Categorization()) {
        for (int32_t top : fShownRoots)
            for (int32_t family : fNodes[size_t(top)].Shown)
                families.push_back(family);
    } else {
        families = fShownRoots;
    }
    return families;
}

void TVirtualFontTreeView::ExpandFamilies() {
    for (int32_t family : FamilyNodes())
        fNodes[size_t(family)].Expanded = true;
    Fire(OnStructureChanged);
}

void TVirtualFontTreeView::CollapseFamilies() {
    for (int32_t family : FamilyNodes())
        fNodes[size_t(family)].Expanded = false;
    Fire(OnStructureChanged);
}

void TVirtualFontTreeView::SelectFirstFont() {
    if (fFontCount == 0 || fShownRoots.empty()) return;
    int32_t node = fShownRoots.front();
    while (fNodes[size_t(node)].Kind != TNodeKind::nkFont &&
           !(fFamilyGrouping && fNodes[size_t(node)].Kind == TNodeKind::nkFamily)) {
        if (fNodes[size_t(node)].Shown.empty()) return;
        fNodes[size_t(node)].Expanded = true;
        node = fNodes[size_t(node)].Shown.front();
    }
    ClearSelection();
    fNodes[size_t(node)].Selected = true;
    fFocusedNode = node;
    Fire(OnStructureChanged);
}

// ---- selection queries

void TVirtualFontTreeView::WalkDisplayOrder(const std::function<void(int32_t)>& aVisit) const {
    std::vector<int32_t> stack(fRoots.rbegin(), fRoots.rend());
    while (!stack.empty()) {
        const int32_t index = stack.back();
        stack.pop_back();
        const TTreeNode& node = fNodes[size_t(index)];
        if (node.Deleted) continue;
        aVisit(index);
        // Most rows are fonts without children: nothing to push for them.
        if (!node.Children.empty()) stack.insert(stack.end(), node.Children.rbegin(), node.Children.rend());
    }
}

void TVirtualFontTreeView::GetSelectedFontIds(foundation::TCardinalList* aList, int32_t aLimit,
                                              bool aIncludeAllFontsInFamily) const {
    if (!aList) throw EFontTreeViewException("TVirtualFontTreeView.GetSelectedFontIds received null list");
    aList->clear();
    std::vector<int32_t> stack(fRoots.rbegin(), fRoots.rend());
    while (!stack.empty() && (aLimit <= 0 || int32_t(aList->size()) < aLimit)) {
        const TTreeNode& node = fNodes[size_t(stack.back())];
        stack.pop_back();
        if (node.Deleted) continue;
        stack.insert(stack.end(), node.Children.rbegin(), node.Children.rend());
        if (node.Kind != TNodeKind::nkFont || !node.Info) continue;
        if (node.Selected && node.Visible && node.Info->FontId >= 0) {
            aList->push_back(uint32_t(node.Info->FontId));
        } else if (aIncludeAllFontsInFamily && node.Parent >= 0) {
            const TTreeNode& parent = fNodes[size_t(node.Parent)];
            if (parent.Kind == TNodeKind::nkFamily && parent.Selected && parent.Visible && parent.Info &&
                parent.Info->FontId >= 0)
                aList->push_back(uint32_t(node.Info->FontId));
        }
    }
}

void TVirtualFontTreeView::GetSelectedCollectionids(foundation::TCardinalList* aList, int32_t aLimit) const {
    if (!aList) throw EFontTreeViewException("TVirtualFontTreeView.GetSelectedCollectionids received null list");
    aList->clear();
    WalkDisplayOrder([&](int32_t aIndex) {
        const TTreeNode& node = fNodes[size_t(aIndex)];
        if (aLimit > 0 && int32_t(aList->size()) >= aLimit) return;
        if (node.Kind == TNodeKind::nkFont && node.Selected && node.Visible && node.Info && node.Info->FontId >= 0)
            aList->push_back(uint32_t(node.Info->CollectionId));
    });
}

void TVirtualFontTreeView::GetSelectedFontCount(int32_t& aSelected, int32_t& aSelectedValid,
                                                bool& aIncludeAllFontsInFamily) const {
    aSelected = aSelectedValid = 0;
    aIncludeAllFontsInFamily = false;
    // A count needs no display order: the nodes as stored, less those the walk leaves out (a
    // removed row is marked with all of its children).
    for (const TTreeNode& node : fNodes) {
        if (node.Deleted || node.Kind != TNodeKind::nkFont || !node.Info) continue;
        if (node.Selected && node.Visible) {
            ++aSelected;
            if (node.Info->CollectionId >= 0) ++aSelectedValid;
        } else if (node.Parent >= 0) {
            const TTreeNode& parent = fNodes[size_t(node.Parent)];
            if (parent.Kind == TNodeKind::nkFamily && parent.Selected && parent.Visible) {
                ++aSelected;
                if (node.Info->CollectionId >= 0) {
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
        const TTreeNode& node = fNodes[size_t(aIndex)];
        if (node.Kind == TNodeKind::nkFont && node.Selected && node.Visible && node.Info && node.Info->FontId >= 0)
            aList->push_back(std::make_unique<TBasicFontInfo>(node));
    });
}

void TVirtualFontTreeView::GetSortedFontList(TBasicFontList* aList, bool aAll, bool aInludeUnknown, bool aSort,
                                             TFontTreeViewColumns aSortColumn) const {
    if (!aList) throw EFontTreeViewException("TVirtualFontTreeView.GetBasicFontList received null list");
    aList->clear();
    std::vector<const TNodeInfo*> nodes;
    WalkDisplayOrder([&](int32_t aIndex) {
        const TTreeNode& node = fNodes[size_t(aIndex)];
        if (node.Kind != TNodeKind::nkFont || !node.Visible || !node.Info) return;
        if ((node.Selected || aAll) && (node.Info->FontId >= 0 || aInludeUnknown)) nodes.push_back(&node);
    });
    if (aSort)
        std::stable_sort(nodes.begin(), nodes.end(), [aSortColumn](const TNodeInfo* a, const TNodeInfo* b) {
            return CompareNodes(*a, *b, aSortColumn) < 0;
        });
    for (const TNodeInfo* node : nodes)
        aList->push_back(std::make_unique<TBasicFontInfo>(*node));
}

void TVirtualFontTreeView::SelectDuplicates() {
    if (!fDataSet || !fInfoSet) return;
    TSortSet set(fDataSet.get(), fInfoSet.get());
    set.SortDupes();
    for (TTreeNode& node : fNodes)
        node.Selected = node.Kind == TNodeKind::nkFont && node.Info && set.IsDupe(node.Info->FontId);
    Fire(OnInvalidate);
}

// ---- texts

std::string TVirtualFontTreeView::CellText(int32_t aNode, int aColumn) const {
    const TTreeNode& node = fNodes[size_t(aNode)];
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
    const TTreeNode& node = fNodes[size_t(aNode)];
    if (node.Kind == TNodeKind::nkCategory) return ColumnDef(aColumn).Width;
    int base = margins;
    if (aColumn == ctState) base = 20;
    else if (aColumn == ctFontType && ForceShowTypeIcon) base = margins + 20;
    const bool family = node.Kind == TNodeKind::nkFamily;
    const std::string text = aColumn == ctState ? std::string() : CellText(aNode, aColumn);
    return base + (text.empty() ? 0 : aTextWidth(text, family));
}

std::string TVirtualFontTreeView::CategoryRowCaption(int32_t aNode) const {
    const TTreeNode& node = fNodes[size_t(aNode)];
    return CategoryCaption(CategoryName(fCategory, node), node.FamilyCount, node.FontCount, fFamilyGrouping,
                           FullSubCountCat);
}

std::string TVirtualFontTreeView::FamilyCellText(int32_t aNode, int aColumn) const {
    const TTreeNode& family = fNodes[size_t(aNode)];
    if (aColumn == ctPreview) return GetCellText(family, ctPreview, fCellContext);
    std::string common;
    bool first = true;
    for (int32_t child : family.Shown) {
        const std::string text = GetCellText(fNodes[size_t(child)], aColumn, fCellContext);
        if (first) {
            common = text;
            first = false;
        } else if (text != common) {
            return "";
        }
    }
    return common;
}

int TVirtualFontTreeView::FamilyStateIcon(int32_t aNode) const {
    int common = -1;
    for (int32_t child : fNodes[size_t(aNode)].Shown) {
        const int icon = StateIconIndex(*fNodes[size_t(child)].Info);
        if (common == -1)
            common = icon;
        else if (icon != common)
            return 100;
    }
    return common == -1 ? 100 : common;
}

int TVirtualFontTreeView::FamilyRating(int32_t aNode) const {
    int common = -1;
    for (int32_t child : fNodes[size_t(aNode)].Shown) {
        const int rating = fNodes[size_t(child)].Info->Rating;
        if (common == -1)
            common = rating;
        else if (rating != common)
            return -1;
    }
    return common;
}

// ---- preview size and zoom

void TVirtualFontTreeView::SetPreviewSize(int32_t aValue) {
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
    return int(std::lround(double(aPixels) * PixelsPerInch / 96.0));
}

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
    if (fWorkingStatus != TWorkingStatus::wsIdle || aHit.Node < 0) return false;
    const TTreeNode& node = fNodes[size_t(aHit.Node)];
    if (node.Kind != TNodeKind::nkFont || !node.Info) return false;
    fWorkingStatus = TWorkingStatus::wsBusy;
    if (aHit.Column == ctState) {
        if (node.Info->FontId <= 0) return false;
        int p = 0;
        if (aHit.Align == TColumnAlign::caCentre) p = aHit.Width / 2 - Scale(8);
        if (aHit.Align == TColumnAlign::caRight) p = aHit.Width - TextMargin - Scale(16);
        if (-Scale(4) < aHit.X - p && aHit.X - p < Scale(20)) {
            fWorkingStatus = TWorkingStatus::wsInstallTogglePending;
            fWorkingNode = aHit.Node;
        }
    } else if (aHit.Column == ctRating) {
        if (node.Info->FontId > 0 && node.Selected) {
            fWorkingStatus = TWorkingStatus::wsRatingPending;
            fWorkingNode = aHit.Node;
            MouseMove(aHit, false);
        }
    }
    return fWorkingStatus != TWorkingStatus::wsBusy && fWorkingStatus != TWorkingStatus::wsIdle;
}

bool TVirtualFontTreeView::MouseMove(const THit& aHit, bool aDragging) {
    const bool working = fWorkingNode >= 0 && fWorkingNode < int32_t(fNodes.size());
    switch (fWorkingStatus) {
    case TWorkingStatus::wsInstallTogglePending:
    case TWorkingStatus::wsInstallToggleStarted:
        if (!aDragging && working && fNodes[size_t(fWorkingNode)].Selected) {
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
            const int steps = aHit.X + w - l - 1 >= 0 ? (aHit.X + w - l - 1) / w : -1;
            fNewRating = std::clamp(steps * 20, 0, 100);
        } else {
            fNewRating = aHit.ColumnSide > 0 ? 100 : 0;
        }
        if (!aDragging && working && fNodes[size_t(fWorkingNode)].Selected) {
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
    if (status == TWorkingStatus::wsRatingPending || status == TWorkingStatus::wsRatingStarted)
        MouseMove(aHit, true);
    EndPress();
    if (aDragging || working < 0 || working >= int32_t(fNodes.size())) return;
    TFontInfoRow* info = fNodes[size_t(working)].Info;
    if (!info) return;
    if (status == TWorkingStatus::wsInstallTogglePending || status == TWorkingStatus::wsInstallToggleStarted) {
        if (aHit.Column == ctState && aHit.Node >= 0 && fNodes[size_t(aHit.Node)].Kind == TNodeKind::nkFont &&
            OnFontStateToggle)
            OnFontStateToggle(uint32_t(info->FontId), !info->Loaded);
    } else if (status == TWorkingStatus::wsRatingPending || status == TWorkingStatus::wsRatingStarted) {
        const int32_t rating = fNewRating;
        if (!OnFontRateChange) return;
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
    const TTreeNode& node = fNodes[size_t(aNode)];
    const int indent = 0;
    if (node.Kind == TNodeKind::nkFamily && aColumn == ctPreview) {
        const int g = aColumnAtPosition0 && Categorization() ? Scale(16) : 0;
        return aX >= g - indent && aX < g + Scale(16) + indent;
    }
    if (node.Kind == TNodeKind::nkCategory && aFirstVisibleColumn) return aX >= -indent && aX < Scale(16) + indent;
    return false;
}

int32_t TVirtualFontTreeView::IncrementalSearch(const std::string& aText, int32_t aFrom) const {
    const std::u16string typed = foundation::Utf8ToUtf16(aText);
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    // The Family cell, a space and the Style cell, cut to the typed length, under the text comparison.
    auto matches = [&](const TTreeNode& aNode) {
        const TCell& family = aNode.Data->GetFieldByIndex(fdFamilyName);
        const TCell& style = aNode.Data->GetFieldByIndex(fdStyle);
        const uint32_t familyLength = TextLength(family), styleLength = TextLength(style);
        const size_t total = size_t(familyLength) + 1 + styleLength;
        for (size_t i = 0; i < typed.size(); ++i) {
            if (i >= total) return false;
            const char16_t unit = i < familyLength    ? TextUnit(family, uint32_t(i))
                                  : i == familyLength ? u' '
                                                      : TextUnit(style, uint32_t(i - familyLength - 1));
            if (fold(unit) != fold(typed[i])) return false;
        }
        return true;
    };
    int32_t first = -1;
    bool passed = aFrom < 0;
    int32_t found = -1;
    WalkDisplayOrder([&](int32_t aIndex) {
        if (found >= 0) return;
        const TTreeNode& node = fNodes[size_t(aIndex)];
        if (aIndex == aFrom) {
            passed = true;
            return;
        }
        if (node.Kind != TNodeKind::nkFont || !node.Visible || !node.Data || !matches(node)) return;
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
    const size_t dot = aPath.find_last_of('.');
    const size_t slash = aPath.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string::npos : dot;
}

bool HasExtension(const std::string& aPath, const char* aUpper) {
    const size_t at = ExtensionAt(aPath);
    return at != std::string::npos && foundation::UpperCase(aPath.substr(at)) == aUpper;
}

std::string WithExtension(const std::string& aPath, const char* aExtension) {
    return aPath.substr(0, ExtensionAt(aPath)) + aExtension;
}

} // namespace

std::vector<std::string> DroppedFilesFromIdList(const std::vector<std::string>& aPaths) {
    std::vector<std::string> files;
    for (std::string path : aPaths) {
        if (HasExtension(path, ".PFB")) path = WithExtension(path, ".PFM");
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
