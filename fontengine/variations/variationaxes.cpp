/*
 * Converts axis positions between user, design and normalized values, and keeps the ordered list
 * of axes with their piecewise-linear value maps. Coordinates and tuples hold one entry per used
 * axis, and fLocationIndex ties an axis to its entry, so RebuildIds must have run after a change
 * to the list or to axisUsed before a conversion reads them. Value maps come from a binary table
 * record, a project stream or an editable string. The binary form stores fractions relative to the
 * axis limits, so those limits must be set before it is loaded.
 */
#include "fontengine/variations/variationaxes.h"

#include "fontengine/base/numberformats.h"
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/tablename.h"
#include "fontengine/variations/combinedproperties.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/varlists.h"
#include "foundation/strings.h"

#include <algorithm>
#include <charconv>

namespace fontengine {

namespace {
// LoadFromProjectStream hands the stored version to each axis, which tells its name list whether
// that version is below 2.
constexpr int32_t cAxesStreamVersion = 2;

// The piecewise-linear walk shared by both directions; aKey picks the searched column.
double MapValue(const TAxisValueMaps& aMaps, double aValue, bool aForward) {
    // Forward searches the from column and answers from the to column; backward swaps them. The
    // walk relies on the searched column being in ascending order.
    const auto key = [&](const TAxisValueMap& m) { return aForward ? m.fromCoordinate : m.toCoordinate; };
    const auto result = [&](const TAxisValueMap& m) { return aForward ? m.toCoordinate : m.fromCoordinate; };
    const size_t n = aMaps.size();
    // A single point defines no segment, so the value passes through unchanged.
    if (n <= 1) return aValue;
    // Values outside the mapped range are returned as they are, neither extrapolated nor moved to
    // the nearest end.
    if (aValue < key(aMaps.front()) || aValue > key(aMaps.back())) return aValue;
    // Stops at the first point at or above the value and interpolates from the point before it.
    // With points 400→400 and 700→600, 550 gives 400 + 150 / 300 * 200 = 500, and walking back
    // from 500 gives 550 again.
    for (size_t i = 1; i < n; ++i) {
        if (aValue > key(aMaps[i])) continue;
        if (SameValueLoose(key(aMaps[i]), aValue)) return result(aMaps[i]);
        const double span = key(aMaps[i]) - key(aMaps[i - 1]);
        if (span == 0) return result(aMaps[i]);
        return result(aMaps[i - 1]) +
               (aValue - key(aMaps[i - 1])) / span * (result(aMaps[i]) - result(aMaps[i - 1]));
    }
    return aValue;
}

std::string Trim(std::string_view aText) {
    const size_t first = aText.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = aText.find_last_not_of(" \t\r\n");
    return std::string(aText.substr(first, last - first + 1));
}

// Always a full stop as the decimal separator: the text must read back whatever the locale.
bool ParseDouble(const std::string& aText, double& aValue) {
    const std::string text = Trim(aText);
    if (text.empty()) return false;
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, aValue);
    // The whole text has to be consumed: "12x" is refused although its start is a number.
    return ec == std::errc() && ptr == end;
}
} // namespace

// ---- Value maps --------------------------------------------------------------------------------

double TAxisValueMaps::FromTo(double aValue) const {
    return MapValue(*this, aValue, true);
}

double TAxisValueMaps::ToFrom(double aValue) const {
    return MapValue(*this, aValue, false);
}

// One point whose two coordinates differ is enough; an empty list counts as linear.
bool TAxisValueMaps::NonLinear() const {
    return std::any_of(begin(), end(), [](const TAxisValueMap& m) {
        return !SameValueLoose(m.fromCoordinate, m.toCoordinate);
    });
}

void TAxisValueMaps::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, int32_t(size()));
    for (const TAxisValueMap& map : *this) {
        WriteDouble(aStream, map.fromCoordinate);
        WriteDouble(aStream, map.toCoordinate);
    }
}

void TAxisValueMaps::LoadFromProjectStream(TStream& aStream) {
    clear();
    const int32_t count = ReadInteger(aStream);
    // Each pair takes two 8-byte doubles. The count is checked against the bytes left before the
    // loop, so a damaged count fails before any pair is read.
    if (count < 0 || !HasBytes(aStream, count, 16)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        // Read into a local first, because C++ does not fix the order in which function arguments
        // are evaluated and the two reads could otherwise swap.
        const double from = ReadDouble(aStream);
        AddMap(from, ReadDouble(aStream));
    }
}

// ---- Axis --------------------------------------------------------------------------------------

void TVariationAxis::Assign(const TVariationAxis& aSource) {
    // The two indexes are copied along with the data, so they describe the source's place in its
    // own list. TVariationAxes::Assign depends on this.
    fItemIndex = aSource.fItemIndex;
    fLocationIndex = aSource.fLocationIndex;
    AxisTag = aSource.AxisTag;
    axisNameID = aSource.axisNameID;
    Names.Assign(aSource.Names);
    axisOrdering = aSource.axisOrdering;
    axisUsed = aSource.axisUsed;
    minValue = aSource.minValue;
    defaultValue = aSource.defaultValue;
    maxValue = aSource.maxValue;
    axisHidden = aSource.axisHidden;
    AxisValueMaps.Assign(aSource.AxisValueMaps);
}

// The result tells the caller whether the name id belongs to this axis; a name with another id is
// left alone.
bool TVariationAxis::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    if (aNameID != axisNameID) return false;
    Names.ForceName(aLanguageID, aNameString);
    return true;
}

void TVariationAxis::AddToName(TNameList& aNameTable) {
    axisNameID = aNameTable.ForceNameString(Names, 0);
}

// Each side of the default is scaled by its own width. With limits 100, 400 and 900, 650 gives 250
// / 500 = 0.5 and 250 gives -150 / 300 = -0.5. Nothing is clamped, so 1000 gives 1.2. If one side
// has no width, the other side's width is used, which avoids dividing by zero; an axis with no
// width at all gives 0.
double TVariationAxis::DesignSpaceToNormalized(double aValue) const {
    const double min = DesignSpaceMin(), def = DesignSpaceDef(), max = DesignSpaceMax();
    if (SameValueLoose(min, def) && SameValueLoose(def, max)) return 0;
    if (SameValueLoose(aValue, def)) return 0;
    if (aValue > def)
        return SameValueLoose(max, def) ? (aValue - def) / (def - min) : (aValue - def) / (max - def);
    return SameValueLoose(def, min) ? (aValue - def) / (max - def) : (aValue - def) / (def - min);
}

double TVariationAxis::NormalizedToDesignSpace(double aValue, bool aAllowExtrapolation) const {
    const double min = DesignSpaceMin(), def = DesignSpaceDef(), max = DesignSpaceMax();
    if (!aAllowExtrapolation) aValue = std::clamp(aValue, -1.0, 1.0);
    if (aValue == 0) return def;
    if (aValue > 0)
        return aAllowExtrapolation && SameValueStrict(max, def) ? def + (def - min) * aValue
                                                                : def + (max - def) * aValue;
    return aAllowExtrapolation && SameValueStrict(def, min) ? def + (max - def) * aValue
                                                            : def + (def - min) * aValue;
}

// Works from the three axis limits alone and ignores the value maps, so it can be used while those
// maps are still being loaded. With limits 100, 400 and 900, -0.5 gives 400 - 150 = 250.
double TVariationAxis::LinearNormalizedToUser(double aValue) const {
    if (SameValueLoose(aValue, 0)) return defaultValue;
    if (aValue < 0) return defaultValue + (defaultValue - minValue) * aValue;
    return defaultValue + (maxValue - defaultValue) * aValue;
}

// Gives -1 both for a list of two points or fewer and for one with no point at the default value.
int TVariationAxis::DefaultMapIndex() const {
    if (AxisValueMaps.size() <= 2) return -1;
    for (size_t i = 0; i < AxisValueMaps.size(); ++i)
        if (SameValueLoose(AxisValueMaps[i].fromCoordinate, defaultValue)) return int(i);
    return -1;
}

// Minimum, default and maximum already take three points, so a fourth is needed before the map can
// bend anything between them.
bool TVariationAxis::HasAxisValueMaps() const {
    return AxisValueMaps.size() >= 4 && DefaultMapIndex() != -1;
}

// Needs minValue, defaultValue and maxValue in place, since every fraction read is turned into
// user units with them.
void TVariationAxis::LoadValueMapsFromStream(TStream& aStream) {
    AxisValueMaps.clear();
    int count = ReadUInt16BE(aStream);
    // A truncated record loses its missing pairs, and with them the obligatory last point.
    count = int(std::min<int64_t>(count, Remaining(aStream) / 4));
    bool firstIsMin = false, hasZero = false, lastIsMax = false;
    double previousFrom = 0, previousTo = 0;
    for (int i = 0; i < count; ++i) {
        const double from = ReadF2Dot14(aStream);
        const double to = ReadF2Dot14(aStream);
        // The end points are recognised by position as well as by value. A record with a single
        // pair never sets lastIsMax and therefore ends up empty.
        if (i == 0)
            firstIsMin = from == -1 && to == -1;
        else if (i == count - 1)
            lastIsMax = from == 1 && to == 1;
        else if (from == 0 && to == 0)
            hasZero = true;
        const double userFrom = LinearNormalizedToUser(from);
        double userTo = LinearNormalizedToUser(to);
        // Drops a point whose from value does not rise or whose to value falls. The comparison is
        // with the previous pair in the stream, even if that pair was itself dropped.
        const bool skip = i > 0 && (previousFrom >= from || previousTo > to);
        // When two neighbours share a to value, the second is raised slightly, so that ToFrom
        // finds a small span between them instead of none.
        if (i > 0 && to == previousTo) userTo += 0.0002;
        if (!skip) AddMap(userFrom, userTo);
        previousFrom = from, previousTo = to;
    }
    // A record lacking any of its -1, 0 or 1 points is discarded whole, which leaves the axis
    // without maps.
    if (firstIsMin && hasZero && lastIsMax)
        AxisValueMaps.CleanUp();
    else
        AxisValueMaps.clear();
}

void TVariationAxis::SaveValueMapsToStream(TStream& aStream) const {
    // An axis without a usable map still writes a count of zero. Past this check DefaultMapIndex
    // cannot return -1, so using it as an index below is valid.
    if (!HasAxisValueMaps()) {
        WriteUInt16BE(aStream, 0);
        return;
    }
    const size_t n = AxisValueMaps.size();
    WriteUInt16BE(aStream, uint32_t(n));
    const TAxisValueMap &first = AxisValueMaps.front(), &last = AxisValueMaps.back();
    const size_t d = size_t(DefaultMapIndex());
    const TAxisValueMap& def = AxisValueMaps[d];
    // Gives the signed distance from the default as a share of that side's width. Before the
    // default, 250 with default 400 and first point 100 gives -150 / 300 = -0.5; after it, 650
    // with last point 900 gives 0.5.
    const auto fraction = [](double aValue, double aDefault, double aReference, bool aBefore) {
        if (SameValueLoose(aDefault, aReference)) return 0.0;
        return aBefore ? (aValue - aDefault) / (aDefault - aReference)
                       : (aValue - aDefault) / (aReference - aDefault);
    };
    // The end points and the default are written as exact constants, because the loader compares
    // them with -1, 0 and 1 without tolerance.
    WriteF2Dot14(aStream, -1);
    WriteF2Dot14(aStream, -1);
    for (size_t i = 1; i + 1 < n; ++i) {
        const TAxisValueMap& e = AxisValueMaps[i];
        if (i == d) {
            WriteF2Dot14(aStream, 0);
            WriteF2Dot14(aStream, 0);
        } else if (i < d) {
            // Each column is scaled against its own first, default and last values, so the from
            // and to fractions of one point may differ.
            WriteF2Dot14(aStream, fraction(e.fromCoordinate, def.fromCoordinate, first.fromCoordinate, true));
            WriteF2Dot14(aStream, fraction(e.toCoordinate, def.toCoordinate, first.toCoordinate, true));
        } else {
            WriteF2Dot14(aStream, fraction(e.fromCoordinate, def.fromCoordinate, last.fromCoordinate, false));
            WriteF2Dot14(aStream, fraction(e.toCoordinate, def.toCoordinate, last.toCoordinate, false));
        }
    }
    WriteF2Dot14(aStream, 1);
    WriteF2Dot14(aStream, 1);
}

// The order of fields must match LoadFromProjectStream. The two indexes are not stored, as the
// list derives them again after loading.
void TVariationAxis::SaveToProjectStream(TStream& aStream) const {
    WriteTag(aStream, AxisTag);
    Names.SaveToStream(aStream);
    WriteInteger(aStream, axisOrdering);
    WriteBoolean(aStream, axisUsed);
    WriteDouble(aStream, minValue);
    WriteDouble(aStream, defaultValue);
    WriteDouble(aStream, maxValue);
    WriteBoolean(aStream, axisHidden);
    AxisValueMaps.SaveToProjectStream(aStream);
}

void TVariationAxis::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    AxisTag = ReadTag(aStream);
    Names.LoadFromStream(aStream, aVersion < 2);
    axisOrdering = uint16_t(ReadInteger(aStream));
    axisUsed = ReadBoolean(aStream);
    minValue = ReadDouble(aStream);
    defaultValue = ReadDouble(aStream);
    maxValue = ReadDouble(aStream);
    axisHidden = ReadBoolean(aStream);
    AxisValueMaps.LoadFromProjectStream(aStream);
}

std::string TVariationAxis::GetMappingsString() const {
    std::string text;
    for (const TAxisValueMap& map : AxisValueMaps) {
        if (!text.empty()) text += ", ";
        text += FormatFloatValue(map.fromCoordinate, true) + " " + FormatFloatValue(map.toCoordinate, true);
    }
    return text;
}

// Reads the form GetMappingsString produces, such as "100 100, 400 350". Pairs are gathered in a
// local list, so one malformed pair, or a trailing comma, leaves the current maps untouched. Blank
// text clears them.
void TVariationAxis::SetMappingsString(const std::string& aValue) {
    TAxisValueMaps maps;
    if (!Trim(aValue).empty()) {
        size_t start = 0;
        while (true) {
            const size_t comma = aValue.find(',', start);
            // After the last comma the length is npos minus start, which substr cuts to the end of
            // the text.
            const std::string part = Trim(std::string_view(aValue).substr(start, comma - start));
            std::string left, right;
            double from = 0, to = 0;
            if (!SplitAtSeparator(part, " ", left, right) || !ParseDouble(left, from) ||
                !ParseDouble(right, to))
                return;
            maps.AddMap(from, to);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    AxisValueMaps.Assign(maps);
}

// ---- Axis list ---------------------------------------------------------------------------------

TVariationAxis& TVariationAxes::AddVariationAxis(int aIndex) {
    auto axis = std::make_unique<TVariationAxis>();
    // Taken before insertion, so the ordering is the old axis count even when the axis goes into
    // the middle of the list.
    axis->axisOrdering = uint16_t(Count());
    // The axis lives on the heap, so this reference outlasts the move of its pointer and later
    // growth of the list, until the axis is deleted.
    TVariationAxis& added = *axis;
    if (aIndex < 0 || aIndex >= Count())
        fAxes.push_back(std::move(axis));
    else
        fAxes.insert(fAxes.begin() + aIndex, std::move(axis));
    RebuildIds();
    return added;
}

void TVariationAxes::Assign(const TVariationAxes& aSource) {
    // Without this check, clearing the list below would destroy the axes about to be copied.
    if (&aSource == this) return;
    fAxes.clear();
    // The copied axes take over the source's indexes, overwriting those AddVariationAxis has just
    // set, so the source's must be current first.
    const_cast<TVariationAxes&>(aSource).RebuildIds();
    for (const auto& axis : aSource.fAxes)
        AddVariationAxis(-1).Assign(*axis);
}

// fItemIndex counts all axes, fLocationIndex only the used ones. Three axes of which the middle
// one is unused get locations 0, -1 and 1.
void TVariationAxes::RebuildIds() {
    int location = 0;
    for (size_t i = 0; i < fAxes.size(); ++i) {
        fAxes[i]->fItemIndex = int32_t(i);
        fAxes[i]->fLocationIndex = fAxes[i]->axisUsed ? location++ : -1;
    }
}

// Several axes may share a name id, so the call stands left of the "or" to ensure that every axis
// is asked.
bool TVariationAxes::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    bool taken = false;
    for (const auto& axis : fAxes)
        taken = axis->ProcessNaming(aLanguageID, aNameID, aNameString) || taken;
    return taken;
}

void TVariationAxes::AddToName(TNameList& aNameTable) {
    for (const auto& axis : fAxes)
        axis->AddToName(aNameTable);
}

// Only the first four characters of the requested tag count; they must equal the axis tag exactly.
// The first match wins.
int TVariationAxes::IndexByTag(const TTag& aTag) const {
    const std::string_view tag = std::string_view(aTag).substr(0, 4);
    for (size_t i = 0; i < fAxes.size(); ++i)
        if (fAxes[i]->AxisTag == tag) return int(i);
    return -1;
}

// The list keeps ownership of the returned axis, and the pointer ends with it.
TVariationAxis* TVariationAxes::FindByTag(const TTag& aTag) const {
    const int index = IndexByTag(aTag);
    return index < 0 ? nullptr : fAxes[size_t(index)].get();
}

int TVariationAxes::IndexByInternalName(const std::string& aName) const {
    for (size_t i = 0; i < fAxes.size(); ++i)
        if (fAxes[i]->fInternalName == aName) return int(i);
    return -1;
}

int TVariationAxes::IndexByName(const std::string& aName) const {
    for (size_t i = 0; i < fAxes.size(); ++i)
        if (fAxes[i]->Names.DefaultName() == aName) return int(i);
    return -1;
}

int TVariationAxes::Used() const {
    int used = 0;
    for (const auto& axis : fAxes)
        used += axis->axisUsed;
    return used;
}

bool TVariationAxes::HasAxisValueMaps() const {
    return std::any_of(fAxes.begin(), fAxes.end(), [](const auto& axis) { return axis->HasAxisValueMaps(); });
}

void TVariationAxes::DefaultCoordinates(TVarCoordinates& aCoordinates) const {
    aCoordinates.clear();
    for (const auto& axis : fAxes)
        if (axis->axisUsed) aCoordinates.push_back(float(axis->DesignSpaceDef()));
}

// Expects one coordinate per used axis. The indexes are rebuilt first, which is why this test is
// not const; with no used axis the answer is true.
bool TVariationAxes::IsDefault(const TVarCoordinates& aCoordinates) {
    RebuildIds();
    for (const auto& axis : fAxes)
        if (axis->axisUsed &&
            !SameValueLoose(axis->DesignSpaceDef(), CheckedAt(aCoordinates, axis->fLocationIndex)))
            return false;
    return true;
}

void TVariationAxes::SetCoordinates(TVarCoordinates& aCoordinates, const TVarTuple& aTuple,
                                    bool aAllowExtrapolation) const {
    // Built aside and assigned at the end, so aCoordinates keeps its old content until every used
    // axis has been converted.
    TVarCoordinates result;
    for (const auto& axis : fAxes)
        if (axis->axisUsed)
            result.push_back(float(
                axis->NormalizedToDesignSpace(CheckedAt(aTuple, axis->fLocationIndex), aAllowExtrapolation)));
    aCoordinates.Assign(result);
}

// Counterpart of SetCoordinates. It does not clamp, so coordinates beyond the axis limits give
// entries outside -1..1.
void TVariationAxes::SetTuple(TVarTuple& aTuple, const TVarCoordinates& aCoordinates) const {
    TVarTuple result;
    for (const auto& axis : fAxes)
        if (axis->axisUsed)
            result.push_back(axis->DesignSpaceToNormalized(CheckedAt(aCoordinates, axis->fLocationIndex)));
    aTuple.Assign(result);
}

void TVariationAxes::SetLocation(TDSLocation& aLocation, const TBaseLayer& aBaseLayer) const {
    aLocation.Clear();
    aLocation.SetName(aBaseLayer.Name());
    for (const auto& axis : fAxes) {
        if (!axis->axisUsed) continue;
        // A master carries design coordinates that are used directly. Any other layer has a
        // normalized tuple, which is converted with clamping to the axis range.
        const double value =
            aBaseLayer.IsMaster()
                ? double(CheckedAt(aBaseLayer.AsMaster().Coordinates(), axis->fLocationIndex))
                : axis->NormalizedToDesignSpace(CheckedAt(aBaseLayer.Tuple(), axis->fLocationIndex), false);
        aLocation.AddAxisValue(axis->AxisTag, value);
    }
}

std::string TVariationAxes::DisplayName(const TVarCoordinates& aCoordinates) const {
    std::string text;
    for (size_t i = 0; i < aCoordinates.size(); ++i)
        text += " " + Get(int(i)).AxisTag + " " + FormatFloatValue(aCoordinates[i], false);
    return Trim(text);
}

std::string TVariationAxes::DisplayName(const TVarTuple& aTuple) const {
    TVarCoordinates coordinates;
    // Extrapolation is allowed here so that a tuple beyond the axis range is shown at its real
    // position.
    SetCoordinates(coordinates, aTuple, true);
    return DisplayName(coordinates);
}

std::string TVariationAxes::DisplayName(const TBaseLayer& aLayer) const {
    return aLayer.IsMaster() ? aLayer.Name() : DisplayName(aLayer.Tuple());
}

// Adding, deleting or loading axes does not refresh these two tuples; they hold what the last call
// computed.
void TVariationAxes::RecalcTuplesMinMax() {
    fTupleMin.clear();
    fTupleMax.clear();
    for (const auto& axis : fAxes)
        if (axis->axisUsed) {
            fTupleMin.push_back(axis->DesignSpaceToNormalized(axis->minValue));
            fTupleMax.push_back(axis->DesignSpaceToNormalized(axis->maxValue));
        }
}

void TVariationAxes::SyncSelection(TIntegerList& aSelection, bool aToList) {
    // Brings fItemIndex in line with the list positions before the selection is exchanged.
    RebuildIds();
    SyncSelectionOf(fAxes, aSelection, aToList);
}

void TVariationAxes::ClearSelection() {
    for (const auto& axis : fAxes)
        axis->fSelected = false;
}

void TVariationAxes::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, cAxesStreamVersion);
    WriteInteger(aStream, Count());
    for (const auto& axis : fAxes)
        axis->SaveToProjectStream(aStream);
}

void TVariationAxes::LoadFromProjectStream(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    // An axis record takes at least 4 + 4 + 4 + 1 + 24 + 1 + 4 bytes.
    if (count < 0 || !HasBytes(aStream, count, 42)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        auto axis = std::make_unique<TVariationAxis>();
        axis->LoadFromProjectStream(aStream, version);
        fAxes.push_back(std::move(axis));
    }
    // The stream carries no indexes, so they are derived once all axes are in place.
    RebuildIds();
}

TVariationAxis& TVariationAxes::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndexOutOfRange(aIndex);
    return *fAxes[size_t(aIndex)];
}

void TVariationAxes::Delete(int aIndex) {
    // Called for its range check alone, so that a bad index is reported before erase sees it.
    Get(aIndex);
    fAxes.erase(fAxes.begin() + aIndex);
    // The axes behind the deleted one have moved down, so their indexes are stale until this runs.
    RebuildIds();
}

} // namespace fontengine
