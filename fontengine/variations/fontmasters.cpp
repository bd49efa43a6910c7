#include "fontengine/variations/fontmasters.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/interpolators.h"
#include "fontengine/variations/variationaxes.h"
#include "fontengine/variations/varlists.h"
#include "foundation/strings.h"

#include <algorithm>
#include <array>

namespace fontengine {

namespace {
constexpr int32_t cMastersStreamVersion = 5;

// Opaque ARGB, one per master in turn.
constexpr std::array<TAlphaColor, 12> cMasterColors = {0xFFB94030, 0xFF558416, 0xFF2A3BAB, 0xFFB24A90,
                                                       0xFFB19C1D, 0xFF497D87, 0xFFDC762E, 0xFFA66712,
                                                       0xFF5E3DB7, 0xFFE9BC30, 0xFF9DBA24, 0xFF5083DE};

// Line metrics follow the metric variations between masters unless a caller puts others here.
TMetricsInterpolatorFactories& Factories() {
    static TMetricsInterpolatorFactories factories = MetricsInterpolatorFactories();
    return factories;
}

template <typename TList> void InsertZero(TList& aList, int aIndex) {
    if (aIndex < 0 || size_t(aIndex) >= aList.size())
        aList.push_back(0);
    else
        aList.insert(aList.begin() + aIndex, 0);
}

template <typename TList> void DeleteAt(TList& aList, int aIndex) {
    CheckedAt(aList, aIndex);
    aList.erase(aList.begin() + aIndex);
}

TTag CutTag(const TTag& aTag) {
    return aTag.substr(0, 4);
}
} // namespace

// ---- Interpolated layer and locations ----------------------------------------------------------

void TLayerInterpolated::AddVariationAxis(int aIndex) {
    InsertZero(fTuple, aIndex);
}

void TLayerInterpolated::DeleteVariationAxis(int aIndex) {
    DeleteAt(fTuple, aIndex);
}

TAxisValue& TDSLocation::AddAxisValue(const TTag& aTag, double aValue) {
    auto value = std::make_unique<TAxisValue>();
    value->Tag = CutTag(aTag);
    value->Value = aValue;
    fValues.push_back(std::move(value));
    return *fValues.back();
}

TAxisValue* TDSLocation::FindAxis(const TTag& aTag) const {
    const TTag tag = CutTag(aTag);
    for (const auto& value : fValues)
        if (value->Tag == tag) return value.get();
    return nullptr;
}

TAxisValue& TDSLocation::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndexOutOfRange(aIndex);
    return *fValues[size_t(aIndex)];
}

void TDSLocation::SaveToStream(TStream& aStream) const {
    WriteUnicodeString(aStream, foundation::Utf8ToUtf16(fName));
    WriteInteger(aStream, Count());
    for (const auto& value : fValues) {
        WriteTag(aStream, value->Tag);
        WriteDouble(aStream, value->Value);
    }
}

void TDSLocation::LoadFromStream(TStream& aStream) {
    fName = foundation::Utf16ToUtf8(ReadUnicodeString(aStream));
    const int32_t count = ReadInteger(aStream);
    if (count < 0 || !HasBytes(aStream, count, 12)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        const TTag tag = ReadTag(aStream);
        AddAxisValue(tag, ReadDouble(aStream));
    }
}

// ---- Master ------------------------------------------------------------------------------------

TFontMaster::TFontMaster(TFontMasters* aOwner)
    : fOwner(aOwner), fMetrics(std::make_unique<TVariationMetricsPrimary>(this)),
      fMetricsEx(std::make_unique<TVariationMetricsExPrimary>(this)) {}

bool TFontMaster::IsDefault() const {
    return fOwner && fOwner->DefaultMaster() == this;
}

void TFontMaster::Assign(const TFontMaster& aSource) {
    if (&aSource == this) return;
    fItemIndex = aSource.fItemIndex;
    SetEnabled(aSource.Enabled());
    fLayerType = aSource.fLayerType;
    fName = aSource.fName;
    fMetrics->Assign(*aSource.fMetrics);
    fMetricsEx->Assign(*aSource.fMetricsEx);
    fNote = aSource.fNote;
    fTuple.Assign(aSource.fTuple);
    fCoordinates.Assign(aSource.fCoordinates);
    fVisible = aSource.fVisible;
    fLocked = aSource.fLocked;
    fColor = aSource.fColor;
}

int TFontMaster::Compare(const TFontMaster& aMaster) const {
    int result = CompareVarCoordinates(fCoordinates, aMaster.fCoordinates);
    if (result == 0) result = fName.compare(aMaster.fName);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

void TFontMaster::SetNameFromCoordinates() {
    if (fOwner) fName = fOwner->VariationAxes().DisplayName(fCoordinates);
}

void TFontMaster::SetTuple(const TVarTuple& aTuple) {
    fTuple.Assign(aTuple);
    RecalcCoordinates();
}

void TFontMaster::SetCoordinates(const TVarCoordinates& aCoordinates) {
    fCoordinates.Assign(aCoordinates);
    RecalcTuple();
}

void TFontMaster::RecalcCoordinates() {
    if (fOwner) fOwner->VariationAxes().SetCoordinates(fCoordinates, fTuple, true);
}

void TFontMaster::RecalcTuple() {
    if (fOwner) fOwner->VariationAxes().SetTuple(fTuple, fCoordinates);
}

void TFontMaster::SetLayerType(TLayerType aLayerType) {
    if (fLayerType == TLayerType::ltIntermediateMaster && aLayerType == TLayerType::ltPrimaryMaster && fOwner)
        fOwner->InterpolateMasterMetrics(*this);
    fLayerType = aLayerType;
}

void TFontMaster::ForceColor() {
    fColor = cMasterColors[size_t(fItemIndex < 0 ? 0 : fItemIndex) % cMasterColors.size()];
}

bool TFontMaster::MatchLocation(const TDSLocation& aLocation) const {
    if (!fOwner) return false;
    const TVariationAxes& axes = fOwner->VariationAxes();
    for (int i = 0; i < axes.Count(); ++i) {
        const TVariationAxis& axis = axes.Get(i);
        if (!axis.axisUsed) continue;
        const TAxisValue* value = aLocation.FindAxis(axis.AxisTag);
        if (!SameValueLoose(value ? value->Value : axis.defaultValue,
                            CheckedAt(fCoordinates, axis.LocationIndex())))
            return false;
    }
    return true;
}

void TFontMaster::SaveToProjectStream(TStream& aStream) const {
    const bool primary = fLayerType == TLayerType::ltPrimaryMaster;
    WriteUnicodeString(aStream, foundation::Utf8ToUtf16(fName));
    WriteBoolean(aStream, primary);
    fTuple.SaveToStreamEx2(aStream);
    fCoordinates.SaveToStreamInk14(aStream);
    WriteBoolean(aStream, IsDefault());
    WriteBoolean(aStream, fVisible);
    WriteBoolean(aStream, fLocked);
    WriteAlphaColor(aStream, fColor);
    if (primary) {
        fMetrics->SaveToProjectStream(aStream);
        fMetricsEx->SaveToProjectStream(aStream);
        WriteUnicodeString(aStream, foundation::Utf8ToUtf16(fNote));
    }
}

void TFontMaster::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    fName = foundation::Utf16ToUtf8(ReadUnicodeString(aStream));
    const bool primary = ReadBoolean(aStream);
    fLayerType = primary ? TLayerType::ltPrimaryMaster : TLayerType::ltIntermediateMaster;
    if (aVersion >= 4)
        fTuple.LoadFromStreamEx2(aStream);
    else
        fTuple.LoadFromStreamExOld(aStream);
    if (aVersion >= 5)
        fCoordinates.LoadFromStreamInk14(aStream);
    else
        RecalcCoordinates();
    if (ReadBoolean(aStream) && fOwner) fOwner->PutDefaultMaster(this);
    fVisible = ReadBoolean(aStream);
    fLocked = ReadBoolean(aStream);
    fColor = ReadAlphaColor(aStream);
    if (primary) {
        fMetrics->LoadFromProjectStream(aStream);
        if (aVersion >= 3) fMetricsEx->LoadFromProjectStream(aStream);
        if (aVersion >= 2) fNote = foundation::Utf16ToUtf8(ReadUnicodeString(aStream));
    }
}

void TFontMaster::SaveToUndoStream(TStream& aStream) const {
    WriteUnicodeString(aStream, foundation::Utf8ToUtf16(fName));
    fMetrics->SaveToProjectStream(aStream);
    fMetricsEx->SaveToProjectStream(aStream);
}

void TFontMaster::LoadFromUndoStream(TStream& aStream) {
    fName = foundation::Utf16ToUtf8(ReadUnicodeString(aStream));
    fMetrics->LoadFromProjectStream(aStream);
    fMetricsEx->LoadFromProjectStream(aStream);
}

// ---- Metrics at a location ---------------------------------------------------------------------

TMetricsInstance::TMetricsInstance(TFontMasters& aFontMasters, const TBaseLayer& aLayer) {
    TFontMaster* master = nullptr;
    if (aFontMasters.FindByLayer(&aLayer, master) && master->GetLayerType() == TLayerType::ltPrimaryMaster) {
        fMetrics = &master->Metrics();
        fMetricsEx = &master->MetricsEx();
        return;
    }
    fOwnsLayer = true;
    fOwnedMetrics = std::make_unique<TVariationMetricsInterpolated>(aLayer.Tuple());
    fOwnedMetricsEx = std::make_unique<TVariationMetricsExInterpolated>(aLayer.Tuple());
    fMetrics = fOwnedMetrics.get();
    fMetricsEx = fOwnedMetricsEx.get();
    aFontMasters.GenerateMetrics(*fMetrics, *fMetricsEx);
}

// ---- Master list -------------------------------------------------------------------------------

TFontMasters::~TFontMasters() {
    InvalidateInstance();
    PutDefaultMaster(nullptr);
}

void TFontMasters::SetInterpolatorFactories(TMetricsInterpolatorFactories aFactories) {
    Factories() = std::move(aFactories);
}

TFontMaster& TFontMasters::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndexOutOfRange(aIndex);
    return *fMasters[size_t(aIndex)];
}

void TFontMasters::SetDefaultMaster(TFontMaster* aMaster) {
    if (aMaster && aMaster->GetLayerType() == TLayerType::ltIntermediateMaster)
        aMaster->SetLayerType(TLayerType::ltPrimaryMaster);
    PutDefaultMaster(aMaster);
    InvalidateInstance();
}

TFontMaster& TFontMasters::InsertNewMaster(int aIndex, const TVarTuple& aTuple, bool aInterpolateMetrics) {
    auto master = std::make_unique<TFontMaster>(this);
    master->SetTuple(aTuple);
    master->SetName(fVariationAxes->DisplayName(static_cast<const TBaseLayer&>(*master)));
    if (aInterpolateMetrics) InterpolateMasterMetrics(*master);
    TFontMaster& inserted = *master;
    if (aIndex < 0 || aIndex > Count()) RaiseIndexOutOfRange(aIndex);
    fMasters.insert(fMasters.begin() + aIndex, std::move(master));
    RenumberItems();
    InvalidateInstance();
    return inserted;
}

TFontMaster& TFontMasters::AddMaster(const TVarTuple& aTuple) {
    if (!fDefaultMaster) RaiseFontException("No default master");
    TFontMaster& master = AppendNewMaster(aTuple, false);
    master.Metrics().Assign(fDefaultMaster->Metrics());
    master.MetricsEx().Assign(fDefaultMaster->MetricsEx());
    return master;
}

TFontMaster& TFontMasters::AddMaster() {
    if (!fDefaultMaster) RaiseFontException("No default master");
    return AddMaster(TVarTuple(fDefaultMaster->GetTuple()));
}

TFontMaster& TFontMasters::InsertMaster(int aIndex) {
    if (!fDefaultMaster) RaiseFontException("No default master");
    return InsertNewMaster(aIndex, TVarTuple(fDefaultMaster->GetTuple()), false);
}

TFontMaster& TFontMasters::AddDefault() {
    TFontMaster& master = AppendNewMaster(TVarTuple(size_t(fVariationAxes->Used()), 0.0), false);
    SetDefaultMaster(&master);
    master.SetSelected(true);
    return master;
}

TFontMaster& TFontMasters::ForceMaster(const TVarTuple& aTuple) {
    TFontMaster* master = nullptr;
    if (FindByTuple(aTuple, master)) return *master;
    master = &AppendNewMaster(aTuple, true);
    master->fLayerType = aTuple.OnAxis() ? TLayerType::ltPrimaryMaster : TLayerType::ltIntermediateMaster;
    return *master;
}

TFontMaster* TFontMasters::FindByLocation(const TDSLocation& aLocation, bool aSameName) const {
    TFontMaster* found = nullptr;
    for (const auto& master : fMasters) {
        if (!master->MatchLocation(aLocation)) continue;
        if (master->fName == aLocation.Name()) return master.get();
        if (!aSameName && !found) found = master.get();
    }
    return found;
}

TFontMaster& TFontMasters::ForceByLocation(const TDSLocation& aLocation, bool aSameName) {
    if (TFontMaster* found = FindByLocation(aLocation, aSameName)) return *found;
    TFontMaster& master = AddMaster();
    for (int i = 0; i < aLocation.Count(); ++i) {
        const TAxisValue& value = aLocation.Get(i);
        const TVariationAxis* axis = fVariationAxes->FindByTag(value.Tag);
        if (!axis || !axis->axisUsed) continue;
        CheckedAt(master.fCoordinates, axis->LocationIndex());
        master.fCoordinates[size_t(axis->LocationIndex())] = float(value.Value);
    }
    master.RecalcTuple();
    master.SetName(aLocation.Name());
    return master;
}

void TFontMasters::DeleteMaster(int aIndex) {
    const bool wasDefault = &Get(aIndex) == fDefaultMaster;
    // The interpolators refer to the masters they were prepared from.
    InvalidateInstance();
    if (wasDefault) PutDefaultMaster(nullptr);
    fMasters.erase(fMasters.begin() + aIndex);
    if (wasDefault) SetDefaultMaster(&Get(0));
    RenumberItems();
}

void TFontMasters::DeleteNonDefault() {
    InvalidateInstance();
    for (int i = Count() - 1; i >= 0; --i)
        if (fMasters[size_t(i)].get() != fDefaultMaster) fMasters.erase(fMasters.begin() + i);
}

void TFontMasters::ClearFull() {
    InvalidateInstance();
    PutDefaultMaster(nullptr);
    fMasters.clear();
}

void TFontMasters::Assign(const TFontMasters& aSource) {
    if (&aSource == this) return;
    ClearFull();
    for (const auto& source : aSource.fMasters) {
        auto master = std::make_unique<TFontMaster>(this);
        master->Assign(*source);
        fMasters.push_back(std::move(master));
    }
    TFontMaster* found = nullptr;
    if (aSource.fDefaultMaster && FindByName(aSource.fDefaultMaster->fName, found)) PutDefaultMaster(found);
}

bool TFontMasters::FindByTuple(const TVarTuple& aTuple, TFontMaster*& aFontMaster) const {
    for (const auto& master : fMasters)
        if (master->fTuple.Equals(aTuple)) {
            aFontMaster = master.get();
            return true;
        }
    return false;
}

bool TFontMasters::ExistsByTuple(const TVarTuple& aTuple) const {
    TFontMaster* master = nullptr;
    return FindByTuple(aTuple, master);
}

TFontMaster* TFontMasters::FindByCoordinates(const TVarCoordinates& aCoordinates) const {
    for (const auto& master : fMasters)
        if (master->fCoordinates.Equals(aCoordinates)) return master.get();
    return nullptr;
}

bool TFontMasters::FindByLayer(const TBaseLayer* aLayer, TFontMaster*& aFontMaster) const {
    for (const auto& master : fMasters)
        if (master.get() == aLayer) {
            aFontMaster = master.get();
            return true;
        }
    return false;
}

bool TFontMasters::FindByName(const std::string& aName, TFontMaster*& aFontMaster) const {
    for (const auto& master : fMasters)
        if (master->fName == aName) {
            aFontMaster = master.get();
            return true;
        }
    return false;
}

TFontMaster& TFontMasters::FindNextLayer(const TBaseLayer* aLayer) const {
    if (fMasters.empty()) RaiseIndexOutOfRange(0);
    for (size_t i = 0; i < fMasters.size(); ++i)
        if (fMasters[i].get() == aLayer) return *fMasters[(i + 1) % fMasters.size()];
    return *fMasters.front();
}

TFontMaster& TFontMasters::FindPreviousLayer(const TBaseLayer* aLayer) const {
    if (fMasters.empty()) RaiseIndexOutOfRange(0);
    for (size_t i = 0; i < fMasters.size(); ++i)
        if (fMasters[i].get() == aLayer) return *fMasters[(i + fMasters.size() - 1) % fMasters.size()];
    return *fMasters.front();
}

void TFontMasters::ForceUniqueNames() {
    for (size_t i = 0; i < fMasters.size(); ++i) {
        int counter = 0;
        for (size_t j = i + 1; j < fMasters.size(); ++j)
            if (fMasters[j]->fName == fMasters[i]->fName)
                fMasters[j]->fName = foundation::Format("%s (%d)", {fMasters[i]->fName, ++counter});
    }
}

void TFontMasters::ForceColors() {
    RenumberItems();
    for (const auto& master : fMasters)
        master->ForceColor();
}

void TFontMasters::SortByTags() {
    std::sort(fMasters.begin(), fMasters.end(), [](const auto& a, const auto& b) {
        return CompareVarCoordinates(a->fCoordinates, b->fCoordinates) < 0;
    });
    RenumberItems();
}

void TFontMasters::RenumberItems() {
    for (size_t i = 0; i < fMasters.size(); ++i)
        fMasters[i]->fItemIndex = int32_t(i);
}

void TFontMasters::AddVariationAxis(int aIndex) {
    for (const auto& master : fMasters) {
        InsertZero(master->fCoordinates, aIndex);
        InsertZero(master->fTuple, aIndex);
    }
}

void TFontMasters::DeleteVariationAxis(int aIndex) {
    for (const auto& master : fMasters) {
        DeleteAt(master->fCoordinates, aIndex);
        DeleteAt(master->fTuple, aIndex);
    }
}

void TFontMasters::SyncSelection(TIntegerList& aSelection, bool aToList) {
    RenumberItems();
    SyncSelectionOf(fMasters, aSelection, aToList);
}

void TFontMasters::ClearSelection() {
    for (const auto& master : fMasters)
        master->fSelected = false;
}

std::unique_ptr<TMetricsInstance> TFontMasters::MetricsNeeded(const TBaseLayer& aLayer) {
    return std::make_unique<TMetricsInstance>(*this, aLayer);
}

void TFontMasters::InterpolateMasterMetrics(TFontMaster& aMaster) {
    const std::unique_ptr<TMetricsInstance> instance = MetricsNeeded(aMaster);
    aMaster.Metrics().Assign(instance->Metrics());
    aMaster.MetricsEx().Assign(instance->MetricsEx());
}

void TFontMasters::ForceInterpolators() {
    if (!fInterpolator && Factories().Metrics) fInterpolator = Factories().Metrics(*fVariationAxes, *this);
    if (!fInterpolatorEx && Factories().MetricsEx)
        fInterpolatorEx = Factories().MetricsEx(*fVariationAxes, *this);
}

void TFontMasters::GenerateMetrics(TVariationMetrics& aMetrics, TMetricsExtended& aMetricsEx) {
    ForceInterpolators();
    // Without an interpolator the metrics do not vary: every location has the default's.
    if (fInterpolator)
        fInterpolator->Generate(aMetrics);
    else if (fDefaultMaster)
        aMetrics.Assign(fDefaultMaster->Metrics());
    if (fInterpolatorEx)
        fInterpolatorEx->Generate(aMetricsEx);
    else if (fDefaultMaster)
        aMetricsEx.Assign(fDefaultMaster->MetricsEx());
}

bool TFontMasters::HasVariableMetrics() {
    ForceInterpolators();
    return fInterpolator && fInterpolator->HasVariableMetrics();
}

void TFontMasters::InvalidateInstance() {
    auto interpolator = std::move(fInterpolator);
    auto interpolatorEx = std::move(fInterpolatorEx);
}

void TFontMasters::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, cMastersStreamVersion);
    WriteInteger(aStream, Count());
    for (const auto& master : fMasters)
        master->SaveToProjectStream(aStream);
}

void TFontMasters::LoadFromProjectStream(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    // The smallest record: empty name, flag, empty tuple, four flags and a colour.
    if (count < 0 || !HasBytes(aStream, count, 16)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        auto master = std::make_unique<TFontMaster>(this);
        master->LoadFromProjectStream(aStream, version);
        fMasters.push_back(std::move(master));
    }
    RenumberItems();
    InvalidateInstance();
}

void TFontMasters::SaveToUndoStreamAxis(TStream& aStream) const {
    for (const auto& master : fMasters)
        master->fTuple.SaveToStreamEx2(aStream);
}

void TFontMasters::LoadFromUndoStreamAxis(TStream& aStream) {
    for (const auto& master : fMasters) {
        master->fTuple.LoadFromStreamEx2(aStream);
        fVariationAxes->SetCoordinates(master->fCoordinates, master->fTuple, false);
    }
    InvalidateInstance();
}

// ---- Layer instance ----------------------------------------------------------------------------

void TBaseLayerInstance::SetLayer(TBaseLayer* aLayer) {
    if (aLayer && aLayer->GetLayerType() == TLayerType::ltInterpolated) {
        SetInstance(aLayer->GetTuple());
        return;
    }
    fOwned.reset();
    fOwnsLayer = false;
    fLayer = aLayer;
}

void TBaseLayerInstance::SetInstance(const TVarTuple& aTuple) {
    // The tuple may belong to the layer replaced here.
    auto layer = std::make_unique<TLayerInterpolated>(TVarTuple(aTuple));
    fOwned = std::move(layer);
    fLayer = fOwned.get();
    fOwnsLayer = true;
}

void TBaseLayerInstance::Assign(const TBaseLayerInstance& aSource) {
    if (&aSource == this) return;
    if (aSource.fOwnsLayer && aSource.fLayer)
        SetInstance(aSource.fLayer->GetTuple());
    else
        SetLayer(aSource.fLayer);
}

bool TBaseLayerInstance::Matches(const TBaseLayer& aLayer) const {
    if (!fLayer || fLayer->GetLayerType() != aLayer.GetLayerType()) return false;
    if (aLayer.GetLayerType() == TLayerType::ltInterpolated)
        return fLayer->GetTuple().Equals(aLayer.GetTuple());
    return fLayer == &aLayer;
}

void TBaseLayerInstance::AddVariationAxis(int aIndex) {
    if (fOwnsLayer && fLayer) fLayer->AddVariationAxis(aIndex);
}

void TBaseLayerInstance::DeleteVariationAxis(int aIndex) {
    if (fOwnsLayer && fLayer) fLayer->DeleteVariationAxis(aIndex);
}

} // namespace fontengine
