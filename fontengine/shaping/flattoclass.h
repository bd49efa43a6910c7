// Flat kerning to class kerning: wherever a block of first glyphs and a block of second glyphs of a
// pair adjustment subtable all carry one value, their glyph pairs become one class pair. Glyphs are
// first sorted into groups of equal side bearings (a left group shares its right side bearing, a
// right group its left one), since such glyphs tend to kern alike; each pair of groups is laid out
// as a grid of its glyph pairs and reduced, value by value, to full rectangles of equal cells.
#pragma once

#include "fontengine/shaping/defclasses.h"
#include "fontengine/shaping/pair.h"

#include "foundation/exceptions.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TGPOSSingleLookupSub;

FOUNDATION_EXCEPTION(EKernConverterException, TKerningExceptionBase);

class TAbstractKernConverter : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TAbstractKernConverter, EKernConverterException, "KernConverter");
    explicit TAbstractKernConverter(TOpenTypeFeatureSet* aFeatureSet);

    // Every lookup, then FinishConvert.
    void Convert();
    // Single adjustment lookups (type code 1) and pair adjustment lookups (2), in order; each
    // converted lookup is sorted afterwards.
    virtual void ConvertLookups();
    virtual void FinishConvert() {}
    virtual void ConvertPairLookupSub(TGPOSPairLookupSub& /*aLookupSub*/) {}
    virtual void ConvertSingleLookupSub(TGPOSSingleLookupSub& /*aLookupSub*/) {}
    virtual void ConvertPairLookup(TAbstractFeatureSetLookup& aLookup);
    virtual void ConvertSingleLookup(TAbstractFeatureSetLookup& aLookup);

protected:
    // A class of aGlyphs for a converted item: the glyph's own class for one glyph, else an equal
    // class of the feature set, else a new automatic class named with aPrefix.
    TGlyphClass* ClassOfGlyphs(TGlyphContainerList aGlyphs, const std::string& aPrefix);

    TFontContainer* fFontContainer;
    TOpenTypeFeatureSet* fFeatureSet;
};

// ---- The search tree: the subtable's glyph pairs by first, then second glyph -------------------

struct TSearchTreeLevel2Node {
    TGlyphContainer* fGlyph = nullptr;
    TGPOSPair* fPair = nullptr;
    bool fMarked = false;
};

struct TSearchTreeLevel1Node {
    TGlyphContainer* fGlyph = nullptr;
    std::vector<TSearchTreeLevel2Node> fLevel2;
};

class TKernPairSearchTree {
public:
    // The glyph pairs (both classes single-glyph) of a subtable sorted by glyph index.
    void Build(const TGPOSPairList& aPairs);
    void Clear() { fLevel1.clear(); }
    // By bisection on both levels; null when the tree does not hold the pair.
    TSearchTreeLevel2Node* Find(const TGlyphContainer* aFirst, const TGlyphContainer* aSecond);
    // The second-level nodes of aFirst, in glyph order.
    std::vector<const TSearchTreeLevel2Node*> Seconds(const TGlyphContainer* aFirst) const;
    // Drops every marked node, and every first glyph left without second glyphs.
    void RemoveMarked();
    int Count() const;

private:
    std::vector<TSearchTreeLevel1Node> fLevel1;
};

// ---- The grid of one left group against one right group ----------------------------------------

class TKernGridColumn;

class TKernGridCell {
public:
    TKernGridColumn* fRow = nullptr;
    TKernGridColumn* fCol = nullptr;
    bool fMarked = false;
    TGPOSPair* fPair = nullptr;
    TSearchTreeLevel2Node* fData = nullptr;
};

// A row or a column: the glyph it stands for, its cells in the order of the crossing lines, and
// its weight (marked cells among the visible crossing lines).
class TKernGridColumn {
public:
    TKernGridColumn(TFontKerningClass* aClass, TGlyphContainer* aGlyph) : fClass(aClass), fGlyph(aGlyph) {}
    TFontKerningClass* GlyphClass() const { return fClass; }
    TGlyphContainer* Glyph() const { return fGlyph; }
    int Weight() const { return fWeight; }

    TFontKerningClass* fClass;
    TGlyphContainer* fGlyph;
    std::vector<TKernGridCell*> fCells;
    int fWeight = 0;
};

using TKernGridColumns = std::vector<std::unique_ptr<TKernGridColumn>>;

class TKernGrid {
public:
    // One row per glyph of the left group, one column per glyph of the right group, and a cell
    // for each crossing, holding the pair the tree has for it.
    void Build(TFontKerningClass& aLeft, TFontKerningClass& aRight, TKernPairSearchTree& aTree);
    bool HasPairs() const;
    void ShowAll();
    int CellCount() const { return fColCount * fRowCount; }
    int TotalColWeight() const;
    int TotalRowWeight() const;
    // Of equal weights the line whose glyph has the greater first code point, then the earlier.
    TKernGridColumn* LowestWeightCol() const;
    TKernGridColumn* LowestWeightRow() const;
    void CalculateWeights();
    // Moves the line behind the visible ones, in its list and in every crossing line's cells.
    void HideCol(TKernGridColumn* aCol);
    void HideRow(TKernGridColumn* aRow);
    // The pairs of the visible cells, in row order; their cells are emptied and their tree nodes
    // marked for removal.
    void ExtractPairs(TGPOSPairReferenceList& aPairs);

    // Sized once per build, so that the lines' cell pointers stay valid.
    std::vector<TKernGridCell> fCells;
    TKernGridColumns fColumns;
    TKernGridColumns fRows;
    int fColCount = 0;
    int fRowCount = 0;
};

// ---- Value pairs ---------------------------------------------------------------------------------

class TValuePair : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TValuePair);
    explicit TValuePair(const TGPOSPair& aPair);
    void Assign(const TValuePair& aSource);
    // Both sides equal in every layer.
    bool Matches(const TGPOSPair& aPair) const;

    TOTGPOSValue fValue1, fValue2;
    // The pair whose layers the value stands for; a class pair made from it copies them all.
    const TGPOSPair* fSample;
    int fCount = 0;
};

class TValuePairList {
public:
    // The entry whose values equal the pair's in every layer, appended when new; counted once more.
    TValuePair& Reference(const TGPOSPair& aPair);
    void SortByCountHighToLow();
    void Clear() { fItems.clear(); }
    int Count() const { return int(fItems.size()); }
    TValuePair& operator[](int aIndex) { return *fItems.at(size_t(aIndex)); }
    std::string Dump() const;

private:
    std::vector<std::unique_ptr<TValuePair>> fItems;
};

class TAdvancedPairToClassKernConverter : public TAbstractKernConverter {
public:
    FOUNDATION_CLASS(TAdvancedPairToClassKernConverter, EKernConverterException, "DEBUG:CONVERT-SORTING");
    explicit TAdvancedPairToClassKernConverter(TOpenTypeFeatureSet* aFeatureSet);

    void ConvertPairLookupSub(TGPOSPairLookupSub& aLookupSub) override;

    // The fewest equal pairs that make a class pair.
    static constexpr int cMinEqualPairs = 4;

private:
    void BuildGroups();
    void BuildSearchTree();
    void ProcessGrid();
    void ExtractRectangle(const TValuePair& aValue);
    // Class pairs and the glyph pairs left over go to subtables of their own, so that each can be
    // written in its own format.
    void SeparateClassPairs();
    // Class pairs of overlapping classes are written flat; cut each side's classes into the pieces
    // no two of them share, so that the class pairs keep their class form.
    void MakeClassesDisjoint(TGPOSPairLookupSub& aSub, bool aFirst);
    // A class subtable holds a record for every first class and every second class it names;
    // first classes that kern with few second classes are better off in subtables of their own.
    // Each first class keeps all its pairs in one subtable, so no subtable hides another's.
    void SplitByFirstClasses(TGPOSPairLookupSub& aSub);

    TKernPairSearchTree fSearchTree;
    TKernGrid fGrid;
    TGPOSPairLookupSub* fLookup = nullptr;
    std::unique_ptr<TFontKerningClasses> fClassesLeft, fClassesRight;
    std::vector<std::unique_ptr<TGPOSPair>> fReplaced;
};

} // namespace fontengine
