/*
 * Kerning conversion that turns glyph pairs with equal values into class pairs. For each pair
 * subtable, the first glyphs are grouped by right bearing and the second glyphs by left bearing,
 * and the pairs are indexed in a two-level search tree. A grid is then laid over each combination
 * of groups that share pairs, and repeatedly reduced to rectangles of one value, which leave as
 * one class pair. Finally the class pairs move to subtables of their own behind the glyph pairs,
 * with their classes made disjoint and divided by estimated size. The current subtable, tree, grid
 * and list of replaced pairs are shared between these steps and hold good for one subtable at a
 * time, and cells point into the tree, so the order of the steps matters.
 */
#include "fontengine/shaping/flattoclass.h"

#include "fontengine/shaping/single.h"

#include "foundation/performancemanager.h"
#include "foundation/strings.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace fontengine {

namespace {

using foundation::TPerformanceManager;

// Times a stage under its name for as long as it lives.
class TStageTimer {
public:
    explicit TStageTimer(std::string aName) : fName(std::move(aName)) { TPerformanceManager::StartTimer(fName); }
    // Runs on every way out of the scope, including the early returns inside ProcessGrid, so a
    // timer that was started is paused again.
    ~TStageTimer() { TPerformanceManager::PauseTimer(fName); }
    // Copying is ruled out because the copy's destructor would pause the same timer a second time.
    TStageTimer(const TStageTimer&) = delete;
    TStageTimer& operator=(const TStageTimer&) = delete;

private:
    std::string fName;
};

// True for a pair of exactly one glyph with one glyph. The null tests come first because the later
// terms dereference both classes; a pair lacking a class therefore counts as not being a glyph
// pair.
bool IsGlyphPair(const TGPOSPair& aPair) {
    return aPair.ClassFirst() && aPair.ClassSecond() && aPair.ClassFirst()->IsSingleClass() &&
           aPair.ClassSecond()->IsSingleClass() && aPair.ClassFirst()->Count() == 1 &&
           aPair.ClassSecond()->Count() == 1;
}

// aHas separates a real bearing of 0 from a glyph without default metrics, which also returns 0.
// FormGroups needs the difference; SortByBearing ignores it and sorts such glyphs as 0.
int DefaultRSB(TGlyphContainer* aGlyph, bool& aHas) {
    auto* metrics = aGlyph->DefaultMetrics();
    aHas = metrics != nullptr;
    return aHas ? metrics->GetIntValueRSB() : 0;
}

int DefaultLSB(TGlyphContainer* aGlyph, bool& aHas) {
    auto* metrics = aGlyph->DefaultMetrics();
    aHas = metrics != nullptr;
    return aHas ? metrics->GetIntValueLSB() : 0;
}

// Groups of a sorted glyph list: a glyph whose bearing differs from the current group's opens a
// new one; a glyph without a default layer joins the current group.
void FormGroups(const TGlyphContainerList& aSorted, TFontKerningClasses& aGroups, int (*aBearing)(TGlyphContainer*, bool&),
                TFontKernDirection aDirection) {
    // Needs aSorted ordered by the same bearing, since a glyph is compared with the current group
    // alone. With -10, a glyph without metrics (sorted as 0) and 5, the middle glyph joins the -10
    // group and 5 opens a second one.
    TFontKerningClass* current = nullptr;
    int currentBearing = 0;
    for (TGlyphContainer* glyph : aSorted) {
        bool has = false;
        const int bearing = aBearing(glyph, has);
        // The first glyph has to open a group even when it has no metrics; currentBearing then
        // stays 0, so a following glyph of bearing 0 joins it.
        if (!current || (has && bearing != currentBearing)) {
            current = new TFontKerningClass();
            current->SetDirection(aDirection);
            aGroups.Add(current);
            if (has) currentBearing = bearing;
        }
        current->Glyphs().push_back(glyph);
    }
}

// Sorts by a bearing, equal bearings by glyph index.
void SortByBearing(TGlyphContainerList& aGlyphs, int (*aBearing)(TGlyphContainer*, bool&)) {
    // Each bearing is read once into a key instead of at every comparison. The glyph index as
    // second key makes the groups independent of the order in which the pairs listed their glyphs.
    std::vector<std::pair<int, TGlyphContainer*>> keyed;
    keyed.reserve(aGlyphs.size());
    for (TGlyphContainer* glyph : aGlyphs) {
        bool has = false;
        keyed.emplace_back(aBearing(glyph, has), glyph);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->GlyphIndex() < b.second->GlyphIndex();
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        aGlyphs[i] = keyed[i].second;
}

// Returns a reference in both cases: to the layer's own value, or to one shared empty value when
// there is no default layer, so callers need no null test.
const TOTGPOSValue& DefaultValue(const TGPOSValueLayers& aLayers) {
    static const TOTGPOSValue empty;
    const auto* layer = aLayers.DefaultMaster();
    return layer ? layer->Value() : empty;
}

} // namespace

// ---- TAbstractKernConverter ----------------------------------------------------------------------

TAbstractKernConverter::TAbstractKernConverter(TOpenTypeFeatureSet* aFeatureSet)
    : fFontContainer(aFeatureSet ? aFeatureSet->FontContainer() : nullptr), fFeatureSet(aFeatureSet) {
    // The initializers run before this test, which is why they guard against a null feature set
    // themselves.
    if (!fFeatureSet || !fFontContainer) Raise("A kerning conversion needs a layout model with its font");
}

void TAbstractKernConverter::Convert() {
    ConvertLookups();
    FinishConvert();
}

void TAbstractKernConverter::ConvertLookups() {
    auto& lookups = fFeatureSet->Lookups();
    for (int i = 0; i < lookups.Count(); ++i) {
        TAbstractFeatureSetLookup* lookup = lookups[i];
        const TLookupTypeCode type = lookup->GetLookupType();
        // In GPOS, type 1 is single adjustment and type 2 pair adjustment. Other types are left
        // untouched and are not sorted either. The casts in the two per-lookup methods pass over
        // subtables of another class.
        if (type == 1) ConvertSingleLookup(*lookup);
        else if (type == 2) ConvertPairLookup(*lookup);
        else continue;
        lookup->SortItems();
    }
}

void TAbstractKernConverter::ConvertPairLookup(TAbstractFeatureSetLookup& aLookup) {
    // The conversion may put new subtables behind the one it converts; those are its results.
    std::vector<TAbstractFeatureSetLookupSub*> subs(aLookup.SubTables().begin(), aLookup.SubTables().end());
    for (TAbstractFeatureSetLookupSub* sub : subs)
        if (auto* pair = dynamic_cast<TGPOSPairLookupSub*>(sub)) ConvertPairLookupSub(*pair);
}

void TAbstractKernConverter::ConvertSingleLookup(TAbstractFeatureSetLookup& aLookup) {
    // Works on a copy of the subtable list, like the pair case, so that a conversion may change
    // the lookup's list while this loop runs.
    std::vector<TAbstractFeatureSetLookupSub*> subs(aLookup.SubTables().begin(), aLookup.SubTables().end());
    for (TAbstractFeatureSetLookupSub* sub : subs)
        if (auto* single = dynamic_cast<TGPOSSingleLookupSub*>(sub)) ConvertSingleLookupSub(*single);
}

// Finds or makes the feature set's class for a glyph list. A single glyph goes through
// ForceByGlyph; a longer list becomes an automatic class, which gets a name from aPrefix only if
// ForceByClass returns true. The callers here pass at least one glyph, already sorted by id.
TGlyphClass* TAbstractKernConverter::ClassOfGlyphs(TGlyphContainerList aGlyphs, const std::string& aPrefix) {
    auto& classes = fFeatureSet->GlyphClasses();
    if (aGlyphs.size() == 1) return classes.ForceByGlyph(aGlyphs.front());
    auto* cls = new TGlyphClass(fFeatureSet, gcsAuto);
    cls->Glyphs().Assign(aGlyphs);
    if (classes.ForceByClass(cls)) classes.CreateUniqueAutoClassName(cls, aPrefix);
    return cls;
}

// ---- TKernPairSearchTree -------------------------------------------------------------------------

void TKernPairSearchTree::Build(const TGPOSPairList& aPairs) {
    TStageTimer timer("KernConverter.BuildSearchTree");
    fLevel1.clear();
    for (TGPOSPair* pair : aPairs) {
        if (!IsGlyphPair(*pair)) continue;
        TGlyphContainer* first = pair->ClassFirst()->PrimaryGlyph();
        // A new first-level node opens whenever the first glyph differs from the previous pair's,
        // so pairs with the same first glyph must stand next to each other. BuildSearchTree sorts
        // the subtable beforehand for this.
        if (fLevel1.empty() || fLevel1.back().fGlyph != first) fLevel1.push_back({first, {}});
        fLevel1.back().fLevel2.push_back({pair->ClassSecond()->PrimaryGlyph(), pair, false});
    }
    // The pairs come sorted by glyph index; glyph objects of one index are one object, so a
    // stable sort only orders what a caller left unsorted.
    auto byIndex = [](const auto& a, const auto& b) { return a.fGlyph->GlyphIndex() < b.fGlyph->GlyphIndex(); };
    std::stable_sort(fLevel1.begin(), fLevel1.end(), byIndex);
    for (auto& node : fLevel1)
        std::stable_sort(node.fLevel2.begin(), node.fLevel2.end(), byIndex);
}

// Two binary searches, by first and then by second glyph. The result points into a node vector, so
// it is valid only until the next Build, Clear or RemoveMarked. If two pairs have the same glyphs,
// the earlier one is found.
TSearchTreeLevel2Node* TKernPairSearchTree::Find(const TGlyphContainer* aFirst, const TGlyphContainer* aSecond) {
    auto lower = [](auto& aNodes, const TGlyphContainer* aGlyph) {
        return std::lower_bound(aNodes.begin(), aNodes.end(), aGlyph->GlyphIndex(),
                                [](const auto& node, int index) { return node.fGlyph->GlyphIndex() < index; });
    };
    auto first = lower(fLevel1, aFirst);
    // lower_bound yields the first node whose index is not smaller, which may belong to a higher
    // glyph; the comparison turns that into a miss.
    if (first == fLevel1.end() || first->fGlyph != aFirst) return nullptr;
    auto second = lower(first->fLevel2, aSecond);
    if (second == first->fLevel2.end() || second->fGlyph != aSecond) return nullptr;
    return &*second;
}

// The nodes of all pairs that start with aFirst, or an empty list if there are none. The pointers
// have the same short life as those from Find.
std::vector<const TSearchTreeLevel2Node*> TKernPairSearchTree::Seconds(const TGlyphContainer* aFirst) const {
    std::vector<const TSearchTreeLevel2Node*> nodes;
    auto first = std::lower_bound(fLevel1.begin(), fLevel1.end(), aFirst->GlyphIndex(),
                                  [](const auto& node, int index) { return node.fGlyph->GlyphIndex() < index; });
    if (first != fLevel1.end() && first->fGlyph == aFirst)
        for (const auto& node : first->fLevel2)
            nodes.push_back(&node);
    return nodes;
}

void TKernPairSearchTree::RemoveMarked() {
    TStageTimer timer("KernConverter.SearchTree.RemoveMarked");
    // Second-level nodes go first, as that is what can leave a first-level node empty for the next
    // step. Both erasures move nodes, so pointers from Find must be looked up again afterwards, as
    // ExtractRectangle does.
    for (auto& node : fLevel1)
        std::erase_if(node.fLevel2, [](const TSearchTreeLevel2Node& n) { return n.fMarked; });
    std::erase_if(fLevel1, [](const TSearchTreeLevel1Node& n) { return n.fLevel2.empty(); });
}

int TKernPairSearchTree::Count() const {
    int count = 0;
    for (const auto& node : fLevel1)
        count += int(node.fLevel2.size());
    return count;
}

// ---- TKernGrid -----------------------------------------------------------------------------------

void TKernGrid::Build(TFontKerningClass& aLeft, TFontKerningClass& aRight, TKernPairSearchTree& aTree) {
    TStageTimer timer("KernConverter.BuildGrid");
    fCells.clear();
    fRows.clear();
    fColumns.clear();
    for (TGlyphContainer* glyph : aLeft.Glyphs())
        fRows.push_back(std::make_unique<TKernGridColumn>(&aLeft, glyph));
    for (TGlyphContainer* glyph : aRight.Glyphs())
        fColumns.push_back(std::make_unique<TKernGridColumn>(&aRight, glyph));
    // The cells get their final number before any address is taken, because the lines store
    // pointers to them and a later reallocation would leave those dangling.
    fCells.assign(fRows.size() * fColumns.size(), TKernGridCell());
    for (auto& col : fColumns)
        col->fCells.reserve(fRows.size());
    size_t next = 0;
    for (auto& row : fRows) {
        row->fCells.reserve(fColumns.size());
        for (auto& col : fColumns) {
            TKernGridCell& cell = fCells[next++];
            cell.fRow = row.get();
            cell.fCol = col.get();
            if ((cell.fData = aTree.Find(row->fGlyph, col->fGlyph))) cell.fPair = cell.fData->fPair;
            row->fCells.push_back(&cell);
            col->fCells.push_back(&cell);
        }
    }
    fRowCount = int(fRows.size());
    fColCount = int(fColumns.size());
}

bool TKernGrid::HasPairs() const {
    return std::any_of(fCells.begin(), fCells.end(), [](const TKernGridCell& cell) { return cell.fPair != nullptr; });
}

// Only the visible counts are reset. Lines keep the order that hiding gave them, which does no
// harm because HideLine moves the crossing cell lists along with them.
void TKernGrid::ShowAll() {
    fRowCount = int(fRows.size());
    fColCount = int(fColumns.size());
}

int TKernGrid::TotalColWeight() const {
    int sum = 0;
    for (int i = 0; i < fColCount; ++i)
        sum += fColumns[size_t(i)]->fWeight;
    return sum;
}

int TKernGrid::TotalRowWeight() const {
    int sum = 0;
    for (int i = 0; i < fRowCount; ++i)
        sum += fRows[size_t(i)]->fWeight;
    return sum;
}

// Counts the marked cells of each visible line, looking at visible crossing lines only. It must
// run again after each HideCol or HideRow, since hiding a line lowers the weights of the lines
// that cross it.
void TKernGrid::CalculateWeights() {
    TStageTimer timer("KernConverter.CalculateWeights");
    // A row's cells follow the column list's order, a column's the row list's.
    for (int c = 0; c < fColCount; ++c) {
        TKernGridColumn& col = *fColumns[size_t(c)];
        col.fWeight = 0;
        for (int r = 0; r < fRowCount; ++r)
            col.fWeight += col.fCells[size_t(r)]->fMarked;
    }
    for (int r = 0; r < fRowCount; ++r) {
        TKernGridColumn& row = *fRows[size_t(r)];
        row.fWeight = 0;
        for (int c = 0; c < fColCount; ++c)
            row.fWeight += row.fCells[size_t(c)]->fMarked;
    }
}

namespace {

// The lightest of the first aCount lines. Among equal weights the higher first code point wins,
// and if that is equal too, the earlier line. Returns null when no line is visible.
TKernGridColumn* LowestOf(const TKernGridColumns& aLines, int aCount) {
    TKernGridColumn* best = nullptr;
    for (int i = 0; i < aCount; ++i) {
        TKernGridColumn* line = aLines[size_t(i)].get();
        if (!best || line->fWeight < best->fWeight ||
            (line->fWeight == best->fWeight && line->fGlyph->FirstCodePoint() > best->fGlyph->FirstCodePoint()))
            best = line;
    }
    return best;
}

// Moves aLine to the last visible place of aLines, and its cell to the same place in every
// crossing line's cell list.
void HideLine(TKernGridColumns& aLines, int& aCount, TKernGridColumn* aLine, TKernGridColumns& aCrossing) {
    auto it = std::find_if(aLines.begin(), aLines.begin() + aCount, [&](const auto& l) { return l.get() == aLine; });
    if (it == aLines.begin() + aCount) return;
    // Hiding B in A B C D with all four visible gives A C D B and a count of 3; the lines already
    // hidden behind the count stay where they are.
    const size_t from = size_t(it - aLines.begin()), to = size_t(aCount - 1);
    std::rotate(aLines.begin() + from, aLines.begin() + from + 1, aLines.begin() + to + 1);
    // All crossing lines are updated, hidden ones too, because ShowAll brings them back and their
    // cell lists must still match the line order.
    for (auto& crossing : aCrossing)
        std::rotate(crossing->fCells.begin() + from, crossing->fCells.begin() + from + 1,
                    crossing->fCells.begin() + to + 1);
    --aCount;
}

} // namespace

TKernGridColumn* TKernGrid::LowestWeightCol() const { return LowestOf(fColumns, fColCount); }
TKernGridColumn* TKernGrid::LowestWeightRow() const { return LowestOf(fRows, fRowCount); }
void TKernGrid::HideCol(TKernGridColumn* aCol) { HideLine(fColumns, fColCount, aCol, fRows); }
void TKernGrid::HideRow(TKernGridColumn* aRow) { HideLine(fRows, fRowCount, aRow, fColumns); }

// Hands over the pairs of the visible rectangle and empties their cells, so the next round in
// ProcessGrid does not count them again. The tree nodes are only marked here; RemoveMarked must
// follow before the tree is searched again.
void TKernGrid::ExtractPairs(TGPOSPairReferenceList& aPairs) {
    for (int r = 0; r < fRowCount; ++r) {
        TKernGridColumn& row = *fRows[size_t(r)];
        for (int c = 0; c < fColCount; ++c) {
            TKernGridCell& cell = *row.fCells[size_t(c)];
            if (!cell.fPair) continue;
            aPairs.Add(cell.fPair);
            // Writes through the pointer into the tree, so the tree must not have been compacted
            // since the cell's fData was last looked up.
            cell.fData->fMarked = true;
            cell.fPair = nullptr;
            cell.fData = nullptr;
            cell.fMarked = false;
        }
    }
}

// ---- Value pairs ---------------------------------------------------------------------------------

TValuePair::TValuePair(const TGPOSPair& aPair) : fSample(&aPair) {
    // These two copies hold the default layer alone and serve Dump. Matching goes through fSample
    // instead, so the sampled pair must outlive this object.
    fValue1.Assign(DefaultValue(aPair.LayersFirst()));
    fValue2.Assign(DefaultValue(aPair.LayersSecond()));
}

void TValuePair::Assign(const TValuePair& aSource) {
    fValue1.Assign(aSource.fValue1);
    fValue2.Assign(aSource.fValue2);
    fSample = aSource.fSample;
    fCount = aSource.fCount;
}

// Compares all layers of both values, so two pairs that agree in the default layer but differ in
// another count as different values.
bool TValuePair::Matches(const TGPOSPair& aPair) const {
    return fSample->LayersFirst().Matches(aPair.LayersFirst()) &&
           fSample->LayersSecond().Matches(aPair.LayersSecond());
}

// Counts one more use of the pair's values, adding an entry on first sight. Pairs with -20, -35
// and -20 give two entries with counts 2 and 1.
TValuePair& TValuePairList::Reference(const TGPOSPair& aPair) {
    for (auto& item : fItems)
        if (item->Matches(aPair)) {
            ++item->fCount;
            return *item;
        }
    fItems.push_back(std::make_unique<TValuePair>(aPair));
    fItems.back()->fCount = 1;
    return *fItems.back();
}

void TValuePairList::SortByCountHighToLow() {
    // Stable, so that of equally frequent values the one met first is grouped first.
    std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) { return a->fCount > b->fCount; });
}

std::string TValuePairList::Dump() const {
    std::string text;
    for (const auto& item : fItems)
        text += foundation::SafeFormat("%s / %s: %d\n",
                                       {item->fValue1.ToInfoString(), item->fValue2.ToInfoString(), item->fCount});
    return text;
}

// ---- TAdvancedPairToClassKernConverter -----------------------------------------------------------

TAdvancedPairToClassKernConverter::TAdvancedPairToClassKernConverter(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractKernConverter(aFeatureSet) {}

// The groups and the tree are built once; each grid then takes its pairs out of the subtable and
// the tree. Removing the pairs of one grid does not affect another, because a glyph belongs to at
// most one left and one right group.
void TAdvancedPairToClassKernConverter::ConvertPairLookupSub(TGPOSPairLookupSub& aLookupSub) {
    TStageTimer timer("KernConverter.ConvertPairLookup");
    fLookup = &aLookupSub;
    fClassesLeft = std::make_unique<TFontKerningClasses>(fFontContainer);
    fClassesRight = std::make_unique<TFontKerningClasses>(fFontContainer);
    LogString(foundation::SafeFormat("KerningPairs Before LSBRSB: %d", {fLookup->Items().Count()}));
    BuildGroups();
    BuildSearchTree();
    // Only the right groups a left group has pairs with get a grid.
    std::map<const TGlyphContainer*, int> rightGroup;
    for (int g = 0; g < fClassesRight->Count(); ++g)
        for (TGlyphContainer* glyph : (*fClassesRight)[g]->Glyphs())
            rightGroup[glyph] = g;
    for (TFontKerningClass* left : *fClassesLeft) {
        // The partner groups are collected before the first grid is processed, because ProcessGrid
        // compacts the tree and would invalidate the nodes that Seconds returns.
        std::vector<bool> partners(size_t(fClassesRight->Count()), false);
        for (TGlyphContainer* glyph : left->Glyphs())
            for (const TSearchTreeLevel2Node* node : fSearchTree.Seconds(glyph))
                if (auto it = rightGroup.find(node->fGlyph); it != rightGroup.end()) partners[size_t(it->second)] = true;
        for (int g = 0; g < fClassesRight->Count(); ++g) {
            if (!partners[size_t(g)]) continue;
            fGrid.Build(*left, *(*fClassesRight)[g], fSearchTree);
            if (fGrid.HasPairs()) ProcessGrid();
        }
    }
    LogString(foundation::SafeFormat("KerningPairs Before AdvanceWidth: %d", {fLookup->Items().Count()}));
    LogString(foundation::SafeFormat("KerningPairs Before KerningValue: %d", {fLookup->Items().Count()}));
    LogString(foundation::SafeFormat("KerningPairs In the end: %d", {fLookup->Items().Count()}));
    // Has to come before the cleanup below: it still reads fLookup and adds further replaced pairs
    // to fReplaced.
    SeparateClassPairs();
    fGrid = TKernGrid();
    fSearchTree.Clear();
    fReplaced.clear();
    fLookup = nullptr;
}

void TAdvancedPairToClassKernConverter::BuildGroups() {
    // A first glyph that a later subtable of the lookup covers stays a glyph pair: a class pair
    // would cover it here and stop the lookup before that subtable is reached.
    std::set<const TGlyphContainer*> coveredLater;
    if (TAbstractFeatureSetLookup* lookup = fLookup->Parent()) {
        auto& subs = lookup->SubTables();
        // A subtable its parent does not list has index -1, so i starts at 0 and the i > 0 test
        // keeps the loop from running at all.
        for (int i = subs.IndexOf(fLookup) + 1; i > 0 && i < subs.Count(); ++i)
            if (auto* later = dynamic_cast<TGPOSPairLookupSub*>(subs[i]))
                for (TGPOSPair* pair : later->Items())
                    if (pair->ClassFirst())
                        for (TGlyphContainer* glyph : pair->ClassFirst()->Glyphs())
                            coveredLater.insert(glyph);
    }
    TGlyphContainerList left, right;
    std::set<const TGlyphContainer*> seenLeft, seenRight;
    for (TGPOSPair* pair : fLookup->Items()) {
        if (!pair->ClassFirst() || !pair->ClassSecond()) continue;
        // Each side is judged on its own, so a glyph paired with a class still enters its group.
        // The seen sets let a glyph in once, however many pairs it has.
        if (pair->ClassFirst()->IsSingleClass() && pair->ClassFirst()->Count() == 1) {
            TGlyphContainer* glyph = pair->ClassFirst()->PrimaryGlyph();
            if (!coveredLater.count(glyph) && seenLeft.insert(glyph).second) left.push_back(glyph);
        }
        if (pair->ClassSecond()->IsSingleClass() && pair->ClassSecond()->Count() == 1) {
            TGlyphContainer* glyph = pair->ClassSecond()->PrimaryGlyph();
            if (seenRight.insert(glyph).second) right.push_back(glyph);
        }
    }
    // First glyphs are grouped by their right bearing and second glyphs by their left one, the
    // sides that face each other in a pair. FormGroups relies on these sorts.
    SortByBearing(left, DefaultRSB);
    SortByBearing(right, DefaultLSB);
    FormGroups(left, *fClassesLeft, DefaultRSB, fkdLeft);
    FormGroups(right, *fClassesRight, DefaultLSB, fkdRight);
}

void TAdvancedPairToClassKernConverter::BuildSearchTree() {
    {
        TStageTimer timer("TKernPairSearchTree.SortLookup");
        fLookup->SortItems();
    }
    fSearchTree.Build(fLookup->Items());
}

// Each round takes the most frequent value left in the grid, marks its cells, hides lines until
// the visible cells are all marked and extracts that rectangle. It ends once no value is frequent
// enough. Every extraction empties at least one cell, so the rounds come to an end.
void TAdvancedPairToClassKernConverter::ProcessGrid() {
    TStageTimer timer("KernConverter.ProcessGrid");
    TValuePairList values;
    for (;;) {
        fGrid.ShowAll();
        values.Clear();
        {
            TStageTimer references("KernConverter.CalculateReferences");
            for (TKernGridCell& cell : fGrid.fCells)
                if (cell.fPair) values.Reference(*cell.fPair);
            values.SortByCountHighToLow();
        }
        // The list is sorted by count, so if the first entry falls short all others do as well.
        // The remaining pairs stay glyph pairs.
        if (values.Count() == 0 || values[0].fCount < cMinEqualPairs) return;
        const TValuePair& top = values[0];
        {
            TStageTimer mark("KernConverter.MarkGrid");
            for (TKernGridCell& cell : fGrid.fCells)
                cell.fMarked = cell.fPair && top.Matches(*cell.fPair);
        }
        {
            TStageTimer algorithm("KernConverter.DoAlgorithm");
            for (;;) {
                // Suppose row 1 has all three columns marked and row 2 only the first two. The
                // column weights are 2, 2, 1 and the row weights 3, 2. Column 3 is the lightest
                // and is hidden, leaving a 2 by 2 rectangle whose four cells are all marked.
                fGrid.CalculateWeights();
                const int cols = fGrid.TotalColWeight(), rows = fGrid.TotalRowWeight();
                // Both totals count the same visible marked cells, once by column and once by row.
                if (cols == rows && cols == fGrid.CellCount()) break;
                TKernGridColumn* col = fGrid.LowestWeightCol();
                TKernGridColumn* row = fGrid.LowestWeightRow();
                if (!col || !row) break;
                bool hideCol = col->fWeight < row->fWeight;
                // On equal weights the line with the higher first code point is hidden, and the
                // row if these are equal too, so the result does not depend on chance.
                if (col->fWeight == row->fWeight)
                    hideCol = col->fGlyph->FirstCodePoint() > row->fGlyph->FirstCodePoint();
                if (hideCol) fGrid.HideCol(col);
                else fGrid.HideRow(row);
            }
        }
        // With a marked cell a rectangle always remains; an empty one would repeat forever.
        if (fGrid.fRowCount == 0 || fGrid.fColCount == 0) return;
        ExtractRectangle(top);
    }
}

void TAdvancedPairToClassKernConverter::ExtractRectangle(const TValuePair& aValue) {
    TStageTimer timer("KernConverter.BuildGroupsFromGrid");
    // Keep the sample alive: it may be one of the pairs that leave the subtable now.
    auto* pair = new TGPOSPair(fFeatureSet, nullptr, nullptr);
    pair->AssignLayers(*aValue.fSample);
    {
        TStageTimer extract("KernConverter.SearchTree.ExtractPairsAndRemove");
        TGPOSPairReferenceList pairs(fFeatureSet);
        fGrid.ExtractPairs(pairs);
        for (TGPOSPair* extracted : pairs)
            fReplaced.emplace_back(fLookup->Items().Extract(extracted));
        fSearchTree.RemoveMarked();
    }
    auto visibleGlyphs = [](const TKernGridColumns& aLines, int aCount) {
        TGlyphContainerList glyphs;
        for (int i = 0; i < aCount; ++i)
            glyphs.push_back(aLines[size_t(i)]->fGlyph);
        // Hiding lines has shuffled their order; sorting by id gives equal glyph sets the same
        // list whatever the order of hiding.
        glyphs.SortByGlyphId();
        return glyphs;
    };
    TGlyphClass* second = ClassOfGlyphs(visibleGlyphs(fGrid.fColumns, fGrid.fColCount), "PairClass");
    TGlyphClass* first = ClassOfGlyphs(visibleGlyphs(fGrid.fRows, fGrid.fRowCount), "PairClass");
    pair->SetClassFirst(first);
    pair->SetClassSecond(second);
    // The new pair goes to the subtable but not into the tree, so later rounds and grids do not
    // take it up again.
    fLookup->Items().Add(pair);
    // The tree's nodes point into vectors that RemoveMarked compacted: find the cells again.
    for (TKernGridCell& cell : fGrid.fCells)
        if (cell.fPair) cell.fData = fSearchTree.Find(cell.fRow->fGlyph, cell.fCol->fGlyph);
}

void TAdvancedPairToClassKernConverter::SeparateClassPairs() {
    auto& items = fLookup->Items();
    // The pairs are sorted into lists first, because Extract changes the items and must not run
    // while they are being iterated.
    std::vector<TGPOSPair*> classPairs, glyphPairs;
    for (TGPOSPair* pair : items)
        (IsGlyphPair(*pair) ? glyphPairs : classPairs).push_back(pair);
    TAbstractFeatureSetLookup* lookup = fLookup->Parent();
    // With only one kind of pair there is nothing to separate, and without a parent lookup there
    // is nowhere to put a second subtable.
    if (!lookup || classPairs.empty() || glyphPairs.empty()) return;
    // A second value consumes the second glyph in the whole subtable: both parts must agree on it.
    auto rightFormats = [](const std::vector<TGPOSPair*>& aPairs) {
        TValueFormats formats = 0;
        for (const TGPOSPair* pair : aPairs)
            formats |= pair->GetValueFormatsSecond();
        return formats;
    };
    if (rightFormats(classPairs) != rightFormats(glyphPairs)) return;
    auto* classes = static_cast<TGPOSPairLookupSub*>(lookup->CreateSubTable());
    classes->Name = fLookup->Name.empty() ? std::string("Classes") : fLookup->Name + " Classes";
    // The class pairs go directly behind the glyph pairs. The first subtable that applies ends the
    // lookup for a position, so a glyph pair takes precedence over a class pair covering the same
    // glyphs.
    lookup->SubTables().Insert(lookup->SubTables().IndexOf(fLookup) + 1, classes);
    for (TGPOSPair* pair : classPairs)
        classes->Items().Add(items.Extract(pair));
    // Both sides are made disjoint before the split: a glyph in two first classes could otherwise
    // land in two subtables, and the earlier one would keep the later from being reached.
    MakeClassesDisjoint(*classes, true);
    MakeClassesDisjoint(*classes, false);
    classes->SortItems();
    SplitByFirstClasses(*classes);
}

// Starts with one group per first class and joins groups while that lowers the estimated size;
// each remaining group becomes a subtable. First classes that use different second classes thus
// avoid sharing a matrix that is mostly empty.
void TAdvancedPairToClassKernConverter::SplitByFirstClasses(TGPOSPairLookupSub& aSub) {
    struct TGroup {
        std::vector<TGlyphClass*> First;
        std::vector<int> Second; // sorted numbers of the second classes
        std::vector<TGPOSPair*> Pairs;
    };
    std::vector<TGroup> groups;
    std::map<TGlyphClass*, size_t> groupOf;
    std::map<TGlyphClass*, int> secondNumber;
    for (TGPOSPair* pair : aSub.Items()) {
        auto [it, added] = groupOf.emplace(pair->ClassFirst(), groups.size());
        if (added) groups.push_back({{pair->ClassFirst()}, {}, {}});
        // emplace returns the existing number if the second class was met before and otherwise
        // gives it the next free one, so equal classes have equal numbers across groups.
        groups[it->second].Second.push_back(
            secondNumber.emplace(pair->ClassSecond(), int(secondNumber.size())).first->second);
        groups[it->second].Pairs.push_back(pair);
    }
    for (TGroup& group : groups) {
        std::sort(group.Second.begin(), group.Second.end());
        group.Second.erase(std::unique(group.Second.begin(), group.Second.end()), group.Second.end());
    }
    auto unionSize = [](const std::vector<int>& a, const std::vector<int>& b) {
        // Counts the union of two sorted lists without building it. {0,2,3} and {2,5} count 0, 2
        // and 3 in the loop, and the leftover 5 makes 4.
        size_t i = 0, j = 0, n = 0;
        while (i < a.size() && j < b.size()) {
            ++n;
            if (a[i] < b[j]) ++i;
            else if (b[j] < a[i]) ++j;
            else ++i, ++j;
        }
        return n + (a.size() - i) + (b.size() - j);
    };
    // The floor of 2 keeps the number of records relevant even if both value formats are empty;
    // otherwise each subtable would cost the same.
    const int record = std::max(2, ValueFormatSize(aSub.GetValueFormatsLeft()) + ValueFormatSize(aSub.GetValueFormatsRight()));
    // Records, plus about what a subtable's header, coverage and class definitions cost.
    auto cost = [&](size_t aFirst, size_t aSecond) { return int64_t(aFirst) * int64_t(aSecond + 1) * record + 48; };
    auto costOf = [&](const TGroup& aGroup) { return cost(aGroup.First.size(), aGroup.Second.size()); };
    constexpr int64_t cLargest = 60000;
    // Greedy: join the two groups whose union saves most, while any union saves; a long list only
    // tries its neighbours, so the work stays in proportion to the pairs.
    for (;;) {
        int64_t best = 0;
        size_t bi = 0, bj = 0;
        const size_t n = groups.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n && (n <= 256 || j == i + 1); ++j) {
                const int64_t joined =
                    cost(groups[i].First.size() + groups[j].First.size(), unionSize(groups[i].Second, groups[j].Second));
                const int64_t saving = costOf(groups[i]) + costOf(groups[j]) - joined;
                // The limit applies to unions only; a group that exceeds it from the start stays
                // as it is. Of equal savings the first one found is kept.
                if (joined <= cLargest && saving > best) best = saving, bi = i, bj = j;
            }
        if (best <= 0) break;
        TGroup& into = groups[bi];
        into.First.insert(into.First.end(), groups[bj].First.begin(), groups[bj].First.end());
        std::vector<int> both;
        std::set_union(into.Second.begin(), into.Second.end(), groups[bj].Second.begin(), groups[bj].Second.end(),
                       std::back_inserter(both));
        into.Second = std::move(both);
        into.Pairs.insert(into.Pairs.end(), groups[bj].Pairs.begin(), groups[bj].Pairs.end());
        // bj is greater than bi, so erasing it moves neither the group that took over its contents
        // nor the reference to it. Once 256 or fewer groups remain, the next pass compares all of
        // them with each other.
        groups.erase(groups.begin() + std::ptrdiff_t(bj));
    }
    if (groups.size() < 2) return;
    TAbstractFeatureSetLookup* lookup = aSub.Parent();
    // The groups still hold the pair pointers, and each pair is added back to exactly one
    // subtable: the first group to aSub, the others to new ones.
    aSub.Items().Items().clear();
    for (TGPOSPair* pair : groups[0].Pairs)
        aSub.Items().Add(pair);
    aSub.SortItems();
    int at = lookup->SubTables().IndexOf(&aSub);
    for (size_t g = 1; g < groups.size(); ++g) {
        auto* part = static_cast<TGPOSPairLookupSub*>(lookup->CreateSubTable());
        // The second group gets the suffix 2, as aSub itself stands for the first. The parts
        // follow aSub directly in group order.
        part->Name = aSub.Name + " " + std::to_string(g + 1);
        lookup->SubTables().Insert(++at, part);
        for (TGPOSPair* pair : groups[g].Pairs)
            part->Items().Add(pair);
        part->SortItems();
    }
}

// Splits overlapping classes on one side into parts that share no glyph, and each pair into one
// pair per part with the same values. {A,B,C} and {B,C,D} become A, {B,C} and D, so a pair on the
// first class turns into two, on A and on {B,C}. The glyph pairs covered stay the same.
void TAdvancedPairToClassKernConverter::MakeClassesDisjoint(TGPOSPairLookupSub& aSub, bool aFirst) {
    auto side = [&](const TGPOSPair* aPair) { return aFirst ? aPair->ClassFirst() : aPair->ClassSecond(); };
    std::vector<TGlyphClass*> distinct;
    for (const TGPOSPair* pair : aSub.Items())
        if (std::find(distinct.begin(), distinct.end(), side(pair)) == distinct.end()) distinct.push_back(side(pair));
    // Each glyph's signature: the classes that hold it; glyphs of one signature form one part.
    std::map<const TGlyphContainer*, std::vector<int>> signatures;
    // Classes are visited in ascending number, so glyphs held by the same classes get identical
    // signatures and can share a map key.
    for (size_t i = 0; i < distinct.size(); ++i)
        for (const TGlyphContainer* glyph : distinct[i]->Glyphs())
            signatures[glyph].push_back(int(i));
    bool overlap = false;
    for (const auto& [glyph, classes] : signatures)
        overlap |= classes.size() > 1;
    if (!overlap) return;
    std::map<std::vector<int>, TGlyphContainerList> parts;
    for (const auto& [glyph, classes] : signatures)
        parts[classes].push_back(const_cast<TGlyphContainer*>(glyph));
    // The pieces of each class, as classes of the feature set.
    std::vector<std::vector<TGlyphClass*>> split(distinct.size());
    for (auto& [classes, glyphs] : parts) {
        // The signature map is ordered by address, so the glyphs are sorted by id to give the part
        // an order that does not vary between runs.
        glyphs.SortByGlyphId();
        // A class that overlaps no other has all its glyphs under its own signature and is kept as
        // it is instead of being built again.
        TGlyphClass* part = classes.size() == 1 && glyphs.size() == size_t(distinct[size_t(classes[0])]->Count())
                                ? distinct[size_t(classes[0])]
                                : ClassOfGlyphs(glyphs, "PairClass");
        for (int cls : classes)
            split[size_t(cls)].push_back(part);
    }
    std::vector<TGPOSPair*> pairs(aSub.Items().begin(), aSub.Items().end());
    aSub.Items().Items().clear();
    for (TGPOSPair* pair : pairs) {
        // The search succeeds for every pair, because distinct was collected from these same
        // pairs.
        const size_t at = size_t(std::find(distinct.begin(), distinct.end(), side(pair)) - distinct.begin());
        for (TGlyphClass* part : split[at]) {
            auto* piece = new TGPOSPair(fFeatureSet, aFirst ? part : pair->ClassFirst(), aFirst ? pair->ClassSecond() : part);
            piece->AssignLayers(*pair);
            aSub.Items().Add(piece);
        }
        // The original leaves the subtable but is held in fReplaced until ConvertPairLookupSub
        // cleans up.
        fReplaced.emplace_back(pair);
    }
}

} // namespace fontengine
