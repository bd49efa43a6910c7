// The font-level data of a variable font that is not interpolation itself: named instances, the
// style attributes of the STAT table with their axis values, the design-axis tags met while STAT
// is read, and a non-owning list of masters.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/singlenamelist.h"

#include <memory>
#include <vector>

namespace fontengine {

class TVariationAxes;
class TVariationAxis;
class TFontMaster;
class TNameList;
struct TCombinedInstanceProperties;
struct TCombinedAxisValueProperties;

class TVarInstance {
public:
    int32_t fItemIndex = 0;
    bool fInclude = false;
    bool fSelected = false;
    TVarCoordinates fCoordinates;
    TSingleNameList fStyleName, fNamePostScript, fNameTypographicFamily, fNameTypographicSubfamily,
        fNameFontFamily, fNameFontSubfamily, fNameUniqueFontID, fNameFullFontName, fNameVersion,
        fNameCompatibleFull, fNamePostScriptCIDFindfontName, fNameWWSFamily, fNameWWSSubfamily;
    int32_t fWeightClass = 400;
    int32_t fWidthClass = 5;
    int32_t fFamilyClass = 0;
    TPanose fPanose{};
    int32_t fSelection = 0;
    int32_t SubfamilyNameID = -1;
    int32_t PostScriptNameID = -1;
    uint16_t flags = 0;

    void Assign(const TVarInstance& aSource);
    // Stores the style name (and the PostScript name, when there is one) in the name table.
    void AddToName(TNameList& aNameTable);
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);

private:
    // The eleven name lists after the PostScript names, in stream order.
    std::vector<TSingleNameList*> LaterNames();
};

class TVarInstances {
public:
    explicit TVarInstances(const TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}
    TVarInstance& AddInstance();
    void DeleteInstance(int aIndex);
    void Assign(const TVarInstances& aSource);
    // The names of the instances written to the font.
    void AddToName(TNameList& aNameTable);
    // The properties of the selected instances folded into one record.
    TCombinedInstanceProperties CalcCombinedProperties() const;
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void AddVariationAxis(int aIndex);
    void DeleteVariationAxis(int aIndex);
    int FindByCoordinates(const TVarCoordinates& aCoordinates) const;
    bool FindByCoordinates(const TVarCoordinates& aCoordinates, TVarInstance*& aVarInstance) const;
    TVarInstance* FindBySubfamilyName(const std::string& aName) const;
    TVarInstance& ForceInstance(const TVarCoordinates& aCoordinates);
    void SetFirst(const TVarCoordinates& aCoordinates);
    void SortByTags();
    bool IncludesPostScriptNames() const;
    int IncludesCount() const;
    void RebuildIds();
    void ClearSelection();
    void SyncSelection(TIntegerList& aSelection, bool aToList);
    int Count() const { return int(fItems.size()); }
    TVarInstance& Get(int aIndex) const;
    TVarInstance& Dummy() { return fDummy; }
    void Clear() { fItems.clear(); }
    // Native little-endian project form, version 4.
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromProjectStream(TStream& aStream);
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);

private:
    const TVariationAxes* fVariationAxes;
    std::vector<std::unique_ptr<TVarInstance>> fItems;
    TVarInstance fDummy;
};

class TAxisItem {
public:
    bool fSelected = false;
    TVariationAxis* axis = nullptr; // not owned
    double value = 0;
};

class TAxisCombinations {
public:
    explicit TAxisCombinations(const TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}
    TAxisItem& AddAxisValue(TVariationAxis* aAxis, double aValue);
    void Assign(const TAxisCombinations& aSource);
    TAxisItem* FindByTag(const TTag& aTag) const;
    void ClearSelection();
    void SyncSelection(TIntegerList& aSelection, bool aToList);
    // aCount STAT axis value records: axis index (UInt16BE) and value (Fixed).
    void LoadFromStream(TStream& aStream, int aCount, const TVariationAxes& aVariationAxes);
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromProjectStream(TStream& aStream);
    int Count() const { return int(fItems.size()); }
    TAxisItem& Get(int aIndex) const;
    void Clear() { fItems.clear(); }

private:
    const TVariationAxes* fVariationAxes;
    std::vector<std::unique_ptr<TAxisItem>> fItems;
};

class TStatAxisValue {
public:
    explicit TStatAxisValue(const TVariationAxes* aVariationAxes) : axisCombinations(aVariationAxes) {}
    int32_t fItemIndex = 0;
    bool fOlderSiblingFont = false;
    bool fElidable = false;
    bool fSelected = false;
    uint16_t format = 0;
    uint16_t valueNameID = 0;
    TSingleNameList ValueNames;
    TFixedRec rangeMinValue, rangeMaxValue;
    double linkedValue = 0;
    TAxisCombinations axisCombinations;

    int32_t ItemIndex() const { return fItemIndex; }
    uint16_t Flags() const { return uint16_t(fOlderSiblingFont | fElidable << 1); }
    void SetFlags(uint16_t aFlags) { fOlderSiblingFont = aFlags & 1, fElidable = aFlags & 2; }
    void Assign(const TStatAxisValue& aSource);
    TAxisItem& AddAxisValue(TVariationAxis* aAxis, double aValue) {
        return axisCombinations.AddAxisValue(aAxis, aValue);
    }
    bool ContainsAxis(int aIndex) const;
    bool ContainsAxisMarkedForDeletion() const;
    bool InRange(double aValue) const;
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    std::string FlagsToString() const;
    std::string FormatToString() const;
    std::string LinkedToString() const;
    std::string ValuesToString() const;
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
};

class TStatAxisValues {
public:
    explicit TStatAxisValues(const TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}
    TStatAxisValue& AddStatAxisValue();
    TStatAxisValue& InsertStatAxisValue(int aIndex);
    void Assign(const TStatAxisValues& aSource);
    void DeleteVariationAxis(int aIndex);
    // The single-axis value on aAxis closest to aValue, the first of equally close ones.
    TStatAxisValue* GetBestValue(const TVariationAxis* aAxis, double aValue) const;
    void RebuildIds();
    void ClearSelection();
    void SyncSelection(TIntegerList& aSelection, bool aToList);
    TCombinedAxisValueProperties CalcCombinedProperties() const;
    int Count() const { return int(fItems.size()); }
    TStatAxisValue& Get(int aIndex) const;
    void SaveToProjectStream(TStream& aStream) const;
    // Appends to the values present.
    void LoadFromProjectStream(TStream& aStream, int32_t aVersion);
    void SaveToUndoStreamAxis(TStream& aStream) const;
    void LoadFromUndoStreamAxis(TStream& aStream);

private:
    const TVariationAxes* fVariationAxes;
    std::vector<std::unique_ptr<TStatAxisValue>> fItems;
};

class TStyleAttributes {
public:
    explicit TStyleAttributes(const TVariationAxes* aVariationAxes) : StatAxisValues(aVariationAxes) {}
    TStatAxisValues StatAxisValues;
    int32_t ElidedFallbackNameID = -1;
    TSingleNameList ElidedFallbackNames;

    void Assign(const TStyleAttributes& aSource);
    // The elided fallback name ("Regular" when it has none) and every axis value's name.
    void AddToName(TNameList& aNameTable);
    // The elided fallback name is kept under the default language, whatever the record's is.
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void SaveToProjectStream(TStream& aStream) const;
    void LoadFromProjectStream(TStream& aStream);
};

class TDesignAxes : public std::vector<TTag> {};

class TFontMasterReferenceList : public std::vector<TFontMaster*> {
public:
    void AddUnique(TFontMaster* aFontMaster);
    TFontMaster* FindByTuple(const TVarTuple& aTuple) const;
    // Nearest to aOrigin's location first.
    void SortByOrigin(const TFontMaster& aOrigin);
};

} // namespace fontengine
