// The masters of a variable font (named locations in the design space that carry outlines and
// metrics), the interpolated layer that stands for any other location, the holder of the location
// currently shown, the metrics at any location, and named design-space locations.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "foundation/stream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TVariationAxes;
class TFontMasters;
struct TCombinedMasterProperties;

enum TMasterState : uint8_t { msProcessed = 1 };
using TMasterStates = uint8_t;

class TLayerInterpolated : public TBaseLayer {
public:
    explicit TLayerInterpolated(const TVarTuple& aTuple) : fTuple(aTuple) {}
    const TVarTuple& GetTuple() const override { return fTuple; }
    TLayerType GetLayerType() const override { return TLayerType::ltInterpolated; }
    void AddVariationAxis(int aIndex) override;
    void DeleteVariationAxis(int aIndex) override;

private:
    TVarTuple fTuple;
};

class TAxisValue : public foundation::TObjectEx {
public:
    TTag Tag;
    double Value = 0; // design space
};

// Axes a location does not name stand at their default.
class TDSLocation : public foundation::TObjectEx {
public:
    const std::string& Name() const { return fName; }
    void SetName(const std::string& aName) { fName = aName; }
    TAxisValue& AddAxisValue(const TTag& aTag, double aValue);
    TAxisValue* FindAxis(const TTag& aTag) const;
    int Count() const { return int(fValues.size()); }
    TAxisValue& Get(int aIndex) const;
    void Clear() { fValues.clear(); }
    // Name, count, then (tag, Double) pairs; loading appends and replaces the name.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);

private:
    std::string fName;
    std::vector<std::unique_ptr<TAxisValue>> fValues;
};

class TFontMaster : public TBaseLayer {
public:
    // An unowned master (no list) has no axes to convert its location through.
    explicit TFontMaster(TFontMasters* aOwner = nullptr);
    TFontMaster(const TFontMaster&) = delete;
    TFontMaster& operator=(const TFontMaster&) = delete;

    const TVarTuple& GetTuple() const override { return fTuple; }
    TLayerType GetLayerType() const override { return fLayerType; }
    std::string GetName() const override { return fName; }

    TVariationMetrics& Metrics() const { return *fMetrics; }
    TMetricsExtended& MetricsEx() const { return *fMetricsEx; }
    const TVarCoordinates& Coordinates() const { return fCoordinates; }
    TMasterStates States() const { return fStates; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    const std::string& Note() const { return fNote; }
    void SetNote(const std::string& aNote) { fNote = aNote; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool aValue) { fVisible = aValue; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool aValue) { fSelected = aValue; }
    TAlphaColor Color() const { return fColor; }
    void SetColor(TAlphaColor aValue) { fColor = aValue; }
    bool IsDefault() const;
    TFontMasters* Owner() const { return fOwner; }

    // Selection, states and deletion mark stay.
    void Assign(const TFontMaster& aSource);
    int Compare(const TFontMaster& aMaster) const;
    void SetName(const std::string& aName) { fName = aName; }
    void SetNameFromCoordinates();
    void SetTuple(const TVarTuple& aTuple);
    void SetCoordinates(const TVarCoordinates& aCoordinates);
    void RecalcCoordinates();
    void RecalcTuple();
    // An intermediate master made primary first takes the metrics interpolated at its location.
    void SetLayerType(TLayerType aLayerType);
    void ForceColor();
    bool MatchLocation(const TDSLocation& aLocation) const;
    void MarkForDeletion() { fMarkedForDeletion = true; }
    void MarkProcessed() { fStates |= msProcessed; }
    void ResetStates() { fStates = 0; }
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream, int32_t aVersion);
    void SaveToUndoStream(foundation::TStream& aStream) const;
    void LoadFromUndoStream(foundation::TStream& aStream);

    // Public for the loaders and the reference lists of the font model.
    TVarTuple fTuple;
    TVarCoordinates fCoordinates;

private:
    friend class TFontMasters;
    TFontMasters* fOwner;
    TLayerType fLayerType = TLayerType::ltPrimaryMaster;
    std::string fName;
    std::unique_ptr<TVariationMetrics> fMetrics;
    std::unique_ptr<TMetricsExtended> fMetricsEx;
    bool fVisible = false;
    TAlphaColor fColor = 0;
    bool fSelected = false;
    std::string fNote;
    TMasterStates fStates = 0;
    bool fMarkedForDeletion = false;
};

// What the masters need of the font-metrics interpolator: it fills a metrics object at the tuple
// the object reports, and says whether the metrics vary at all.
class IFontMetricsInterpolator {
public:
    virtual ~IFontMetricsInterpolator() = default;
    virtual void Generate(TVariationMetrics& aMetrics) = 0;
    virtual bool HasVariableMetrics() const = 0;
};

class IFontMetricsExInterpolator {
public:
    virtual ~IFontMetricsExInterpolator() = default;
    virtual void Generate(TMetricsExtended& aMetricsEx) = 0;
};

// Makes prepared interpolators over the current masters; the interpolation code registers them.
struct TMetricsInterpolatorFactories {
    std::function<std::unique_ptr<IFontMetricsInterpolator>(const TVariationAxes&, TFontMasters&)> Metrics;
    std::function<std::unique_ptr<IFontMetricsExInterpolator>(const TVariationAxes&, TFontMasters&)>
        MetricsEx;
};

class TMetricsInstance : public foundation::TObjectEx {
public:
    TMetricsInstance(TFontMasters& aFontMasters, const TBaseLayer& aLayer);
    TVariationMetrics& Metrics() const { return *fMetrics; }
    TMetricsExtended& MetricsEx() const { return *fMetricsEx; }
    bool OwnsLayer() const { return fOwnsLayer; }

private:
    bool fOwnsLayer = false;
    TVariationMetrics* fMetrics = nullptr;
    TMetricsExtended* fMetricsEx = nullptr;
    std::unique_ptr<TVariationMetrics> fOwnedMetrics;
    std::unique_ptr<TMetricsExtended> fOwnedMetricsEx;
};

class TFontMasters : public foundation::TObjectEx {
public:
    explicit TFontMasters(TVariationAxes& aVariationAxes) : fVariationAxes(&aVariationAxes) {}
    ~TFontMasters() override;
    TFontMasters(const TFontMasters&) = delete;
    TFontMasters& operator=(const TFontMasters&) = delete;

    // The interpolators every list makes on demand; without them metrics do not vary.
    static void SetInterpolatorFactories(TMetricsInterpolatorFactories aFactories);

    TVariationAxes& VariationAxes() const { return *fVariationAxes; }
    TFontMaster* DefaultMaster() const { return fDefaultMaster; }
    void SetDefaultMaster(TFontMaster* aMaster);
    // Rises whenever any list's default master changes (never 0): what was found from the
    // default flags holds while the count it was found at stands.
    static uint64_t DefaultMasterEpoch() { return sDefaultMasterEpoch.load(std::memory_order_relaxed); }
    int Count() const { return int(fMasters.size()); }
    TFontMaster& Get(int aIndex) const;

    TFontMaster& AddMaster(const TVarTuple& aTuple);
    TFontMaster& AddMaster();
    TFontMaster& InsertMaster(int aIndex);
    TFontMaster& AddDefault();
    TFontMaster& ForceMaster(const TVarTuple& aTuple);
    TFontMaster& ForceByLocation(const TDSLocation& aLocation, bool aSameName);
    void DeleteMaster(int aIndex);
    void DeleteNonDefault();
    void ClearFull();
    void Assign(const TFontMasters& aSource);
    bool FindByTuple(const TVarTuple& aTuple, TFontMaster*& aFontMaster) const;
    bool ExistsByTuple(const TVarTuple& aTuple) const;
    TFontMaster* FindByCoordinates(const TVarCoordinates& aCoordinates) const;
    bool FindByLayer(const TBaseLayer* aLayer, TFontMaster*& aFontMaster) const;
    bool FindByName(const std::string& aName, TFontMaster*& aFontMaster) const;
    TFontMaster* FindByLocation(const TDSLocation& aLocation, bool aSameName) const;
    TFontMaster& FindNextLayer(const TBaseLayer* aLayer) const;
    TFontMaster& FindPreviousLayer(const TBaseLayer* aLayer) const;
    void ForceUniqueNames();
    void ForceColors();
    void SortByTags();
    void AddVariationAxis(int aIndex);
    void DeleteVariationAxis(int aIndex);
    void SyncSelection(TIntegerList& aSelection, bool aToList);
    void ClearSelection();
    // The caller owns the result.
    std::unique_ptr<TMetricsInstance> MetricsNeeded(const TBaseLayer& aLayer);
    bool HasVariableMetrics();
    void InvalidateInstance();
    TCombinedMasterProperties CalcCombinedProperties() const;
    // The metrics interpolators, made on demand; null without the interpolation code.
    IFontMetricsInterpolator* GetMetricsInterpolator() {
        ForceInterpolators();
        return fInterpolator.get();
    }
    IFontMetricsExInterpolator* GetMetricsExInterpolator() {
        ForceInterpolators();
        return fInterpolatorEx.get();
    }
    void GenerateMetrics(TVariationMetrics& aMetrics, TMetricsExtended& aMetricsEx);
    // Version 5; reads 1 to 5 and appends.
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream);
    void SaveToUndoStreamAxis(foundation::TStream& aStream) const;
    void LoadFromUndoStreamAxis(foundation::TStream& aStream);

protected:
    TFontMaster& InsertNewMaster(int aIndex, const TVarTuple& aTuple, bool aInterpolateMetrics);
    TFontMaster& AppendNewMaster(const TVarTuple& aTuple, bool aInterpolateMetrics) {
        return InsertNewMaster(Count(), aTuple, aInterpolateMetrics);
    }
    void RenumberItems();
    void ForceInterpolators();

private:
    friend class TFontMaster;
    void InterpolateMasterMetrics(TFontMaster& aMaster);
    // Every change of the default master goes through here.
    void PutDefaultMaster(TFontMaster* aMaster) {
        fDefaultMaster = aMaster;
        sDefaultMasterEpoch.fetch_add(1, std::memory_order_relaxed);
    }

    static inline std::atomic<uint64_t> sDefaultMasterEpoch{1};
    TVariationAxes* fVariationAxes;
    std::vector<std::unique_ptr<TFontMaster>> fMasters;
    TFontMaster* fDefaultMaster = nullptr;
    std::unique_ptr<IFontMetricsInterpolator> fInterpolator;
    std::unique_ptr<IFontMetricsExInterpolator> fInterpolatorEx;
};

// The layer at the location being shown: a borrowed master or an owned interpolated layer.
class TBaseLayerInstance : public foundation::TObjectEx {
public:
    TBaseLayer* Layer() const { return fLayer; }
    bool OwnsLayer() const { return fOwnsLayer; }
    void SetLayer(TBaseLayer* aLayer);
    void SetInstance(const TVarTuple& aTuple);
    void Assign(const TBaseLayerInstance& aSource);
    bool Matches(const TBaseLayer& aLayer) const;
    void AddVariationAxis(int aIndex);
    void DeleteVariationAxis(int aIndex);

private:
    bool fOwnsLayer = false;
    TBaseLayer* fLayer = nullptr;
    std::unique_ptr<TBaseLayer> fOwned;
};

using TCoordinatesChangedEvent = std::function<void(void* aSender, const TVarCoordinates& aCoordinates)>;

} // namespace fontengine
