// The design axes of a variable font, in axis order, and the value maps between their three
// coordinate systems: user (fvar), design space (after the avar map) and normalised (-1..1).
// Only used axes have a place in tuples and coordinate lists.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/charmap/singlenamelist.h"
#include "foundation/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TBaseLayer;
class TDSLocation;
class TNameList;
struct TCombinedAxisProperties;

struct TAxisValueMap {
    double fromCoordinate = 0; // user space
    double toCoordinate = 0;   // design space
};

// Kept in the order added; the conversions rely on increasing from and non-decreasing to values.
class TAxisValueMaps : public std::vector<TAxisValueMap> {
public:
    void AddMap(double aInput, double aOutput) { push_back({aInput, aOutput}); }
    void Assign(const TAxisValueMaps& aSource) { assign(aSource.begin(), aSource.end()); }
    // A map of the three obligatory points alone carries nothing.
    void CleanUp() {
        if (size() < 4) clear();
    }
    double FromTo(double aValue) const;
    double ToFrom(double aValue) const;
    bool NonLinear() const;
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream);
};

class TVariationAxis : public foundation::TObjectEx {
public:
    int32_t fItemIndex = 0;
    int32_t fLocationIndex = -1;
    std::string fInternalName;
    bool fSelected = false;
    bool fMarkedForDeletion = false;
    TTag AxisTag;
    uint16_t axisNameID = 0;
    TSingleNameList Names;
    uint16_t axisOrdering = 0;
    bool axisUsed = true;
    double minValue = 0, defaultValue = 0, maxValue = 0;
    bool axisHidden = false;
    TAxisValueMaps AxisValueMaps;

    int32_t ItemIndex() const { return fItemIndex; }
    int32_t LocationIndex() const { return fLocationIndex; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    uint16_t Flags() const { return axisHidden ? 1 : 0; }
    const std::string& InternalName() const { return fInternalName; }
    void SetInternalName(const std::string& aName) { fInternalName = aName; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool aValue) { fSelected = aValue; }
    double DesignSpaceMin() const { return UserToDesignSpace(minValue); }
    double DesignSpaceDef() const { return UserToDesignSpace(defaultValue); }
    double DesignSpaceMax() const { return UserToDesignSpace(maxValue); }

    // The internal name, the selection and the deletion mark stay.
    void Assign(const TVariationAxis& aSource);
    void AddMap(double aInput, double aOutput) { AxisValueMaps.AddMap(aInput, aOutput); }
    void MarkForDeletion() { fMarkedForDeletion = true; }
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void AddToName(TNameList& aNameTable);

    double UserToDesignSpace(double aValue) const { return AxisValueMaps.FromTo(aValue); }
    double DesignSpaceToUser(double aValue) const { return AxisValueMaps.ToFrom(aValue); }
    double DesignSpaceToNormalized(double aValue) const;
    double NormalizedToDesignSpace(double aValue, bool aAllowExtrapolation) const;
    double UserToNormalized(double aValue) const {
        return DesignSpaceToNormalized(UserToDesignSpace(aValue));
    }
    double NormalizedToUser(double aValue) const {
        return DesignSpaceToUser(NormalizedToDesignSpace(aValue, false));
    }
    bool HasAxisValueMaps() const;

    // The avar segment map record of this axis (big-endian); reading is bounded by the stream.
    void LoadValueMapsFromStream(foundation::TStream& aStream);
    void SaveValueMapsToStream(foundation::TStream& aStream) const;
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream, int32_t aVersion);

    // "from to, from to"; numbers always with a full stop, whatever the locale.
    std::string GetMappingsString() const;
    // Rejected as a whole, leaving the map unchanged, when any part does not parse.
    void SetMappingsString(const std::string& aValue);

protected:
    double LinearNormalizedToUser(double aValue) const;
    int DefaultMapIndex() const;
};

class TVariationAxes : public foundation::TObjectEx {
public:
    // aIndex negative appends; the ids are rebuilt.
    TVariationAxis& AddVariationAxis(int aIndex = -1);
    void Assign(const TVariationAxes& aSource);
    void RebuildIds();
    bool ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString);
    void AddToName(TNameList& aNameTable);
    int IndexByTag(const TTag& aTag) const;
    TVariationAxis* FindByTag(const TTag& aTag) const;
    int IndexByInternalName(const std::string& aName) const;
    int IndexByName(const std::string& aName) const;
    int Used() const;
    bool ValidAxisId(int aIndex) const { return aIndex >= 0 && aIndex < Used(); }
    bool HasAxisValueMaps() const;
    void DefaultCoordinates(TVarCoordinates& aCoordinates) const;
    bool IsDefault(const TVarCoordinates& aCoordinates);
    void SetCoordinates(TVarCoordinates& aCoordinates, const TVarTuple& aTuple,
                        bool aAllowExtrapolation) const;
    void SetTuple(TVarTuple& aTuple, const TVarCoordinates& aCoordinates) const;
    void SetLocation(TDSLocation& aLocation, const TBaseLayer& aBaseLayer) const;
    std::string DisplayName(const TVarCoordinates& aCoordinates) const;
    std::string DisplayName(const TVarTuple& aTuple) const;
    std::string DisplayName(const TBaseLayer& aLayer) const;
    void RecalcTuplesMinMax();
    const TVarTuple& TupleMin() const { return fTupleMin; }
    const TVarTuple& TupleMax() const { return fTupleMax; }
    void SyncSelection(TIntegerList& aSelection, bool aToList);
    void ClearSelection();
    TCombinedAxisProperties CalcCombinedProperties() const;
    // Version 2; loading appends.
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream);

    int Count() const { return int(fAxes.size()); }
    TVariationAxis& Get(int aIndex) const;
    void Delete(int aIndex);
    void Clear() { fAxes.clear(); }

private:
    std::vector<std::unique_ptr<TVariationAxis>> fAxes;
    TVarTuple fTupleMin, fTupleMax;
};

} // namespace fontengine
