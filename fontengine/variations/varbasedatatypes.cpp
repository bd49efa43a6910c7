/*
 * Implements the layer comparison and the metrics objects that can sit at a master or a tuple. One
 * table pairs each metric tag with its member field, and clearing, copying, tag lookup and project
 * storage all walk it, so they agree on the set and order of metrics. Changes by tag go through a
 * lookup that yields a field pointer or null, which is how unknown tags are ignored.
 */
#include "fontengine/variations/varbasedatatypes.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontmasters.h"

#include <utility>

namespace fontengine {

namespace {
// The empty tuple returned by reference for objects without a location. It has static storage so
// that the reference stays valid.
const TVarTuple cNoTuple;

// The MVAR value tags with their fields, in field order.
const std::array<std::pair<const char*, int32_t TVariationMetrics::*>, TVariationMetrics::cTagCount>
    cValueFields = {{
        {"hasc", &TVariationMetrics::f_hasc}, {"hdsc", &TVariationMetrics::f_hdsc},
        {"hlgp", &TVariationMetrics::f_hlgp}, {"hcla", &TVariationMetrics::f_hcla},
        {"hcld", &TVariationMetrics::f_hcld}, {"vasc", &TVariationMetrics::f_vasc},
        {"vdsc", &TVariationMetrics::f_vdsc}, {"vlgp", &TVariationMetrics::f_vlgp},
        {"hcrs", &TVariationMetrics::f_hcrs}, {"hcrn", &TVariationMetrics::f_hcrn},
        {"hcof", &TVariationMetrics::f_hcof}, {"vcrs", &TVariationMetrics::f_vcrs},
        {"vcrn", &TVariationMetrics::f_vcrn}, {"vcof", &TVariationMetrics::f_vcof},
        {"xhgt", &TVariationMetrics::f_xhgt}, {"cpht", &TVariationMetrics::f_cpht},
        {"sbxs", &TVariationMetrics::f_sbxs}, {"sbys", &TVariationMetrics::f_sbys},
        {"sbxo", &TVariationMetrics::f_sbxo}, {"sbyo", &TVariationMetrics::f_sbyo},
        {"spxs", &TVariationMetrics::f_spxs}, {"spys", &TVariationMetrics::f_spys},
        {"spxo", &TVariationMetrics::f_spxo}, {"spyo", &TVariationMetrics::f_spyo},
        {"strs", &TVariationMetrics::f_strs}, {"stro", &TVariationMetrics::f_stro},
        {"unds", &TVariationMetrics::f_unds}, {"undo", &TVariationMetrics::f_undo},
        {"gsp0", &TVariationMetrics::f_gsp0}, {"gsp1", &TVariationMetrics::f_gsp1},
        {"gsp2", &TVariationMetrics::f_gsp2}, {"gsp3", &TVariationMetrics::f_gsp3},
        {"gsp4", &TVariationMetrics::f_gsp4}, {"gsp5", &TVariationMetrics::f_gsp5},
        {"gsp6", &TVariationMetrics::f_gsp6}, {"gsp7", &TVariationMetrics::f_gsp7},
        {"gsp8", &TVariationMetrics::f_gsp8}, {"gsp9", &TVariationMetrics::f_gsp9},
    }};

// Derived from cValueFields so the two cannot disagree. It must stay below that table, since
// objects in one source file are initialized in order of definition.
const std::array<const char*, TVariationMetrics::cTagCount> cTags = [] {
    std::array<const char*, TVariationMetrics::cTagCount> tags{};
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = cValueFields[i].first;
    return tags;
}();
} // namespace

// ---- Layers ------------------------------------------------------------------------------------

TFontMaster& TBaseLayer::AsMaster() const {
    // The cast tests the object's real type, not its layer type, and its pointer form gives null
    // on failure, so the error can be raised as a font exception.
    auto* master = dynamic_cast<TFontMaster*>(const_cast<TBaseLayer*>(this));
    if (!master) RaiseFontException("Error TBaseLayer.GetAsMaster but no master!");
    return *master;
}

bool TBaseLayer::IsDefault() const {
    return IsMaster() && AsMaster().IsDefault();
}

bool TBaseLayer::IsVisible() const {
    return IsMaster() && AsMaster().Visible();
}

// Location decides first and the name only breaks ties. The result is reduced to -1, 0 or 1
// because a string comparison may return any integer.
int TBaseLayer::Compare(const TBaseLayer& aBaseLayer) const {
    int result = CompareVarTuples(GetTuple(), aBaseLayer.GetTuple());
    if (result == 0) result = GetName().compare(aBaseLayer.GetName());
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// ---- Variation metrics -------------------------------------------------------------------------

const std::array<const char*, TVariationMetrics::cTagCount>& TVariationMetrics::Tags() {
    return cTags;
}

const TVarTuple& TVariationMetrics::GetTuple() const {
    return cNoTuple;
}

void TVariationMetrics::Clear() {
    for (const auto& entry : cValueFields)
        this->*entry.second = 0;
}

// Copies the metric values only; the enabled and locked flags, the item index and the location
// stay as they are.
void TVariationMetrics::Assign(const TVariationMetrics& aFontMetrics) {
    for (const auto& entry : cValueFields)
        this->*entry.second = aFontMetrics.*entry.second;
}

int32_t* TVariationMetrics::FieldOfTag(const TTag& aTag) {
    // Only the first four characters count, so "hascX" finds hasc, while a shorter tag matches
    // nothing.
    const std::string_view tag = std::string_view(aTag).substr(0, 4);
    for (const auto& [name, field] : cValueFields)
        if (tag == name) return &(this->*field);
    return nullptr;
}

void TVariationMetrics::ProcessDelta(const TTag& aTag, int32_t aDelta) {
    if (int32_t* field = FieldOfTag(aTag)) *field = AddDeltaClamped(*field, aDelta);
}

int32_t TVariationMetrics::Value(const TTag& aTag) const {
    // The const_cast only lets the lookup be shared with the writing methods; the field is just
    // read here.
    const int32_t* field = const_cast<TVariationMetrics*>(this)->FieldOfTag(aTag);
    return field ? *field : 0;
}

int32_t* TVariationMetrics::GaspField(int aIndex) {
    // Entry 28 of cValueFields is gsp0 and entry 37 is gsp9, so the gasp entries must stay
    // together and in order. A metric inserted before them would require a new offset.
    return aIndex >= 0 && aIndex <= 9 ? &(this->*cValueFields[size_t(28 + aIndex)].second) : nullptr;
}

int32_t TVariationMetrics::Gasp(int aIndex) const {
    const int32_t* field = const_cast<TVariationMetrics*>(this)->GaspField(aIndex);
    return field ? *field : 0;
}

void TVariationMetrics::SetGasp(int aIndex, int32_t aValue) {
    if (int32_t* field = GaspField(aIndex)) *field = aValue;
}

void TVariationMetrics::SaveToProjectStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, cTagCount);
    for (const auto& [tag, field] : cValueFields) {
        WriteTag(aStream, tag);
        WriteInteger(aStream, this->*field);
    }
}

void TVariationMetrics::LoadFromProjectStream(foundation::TStream& aStream) {
    // Needed because the pairs below are added to the fields, not assigned; old values would
    // otherwise be included. For the same reason a tag that occurs twice gives the sum of its
    // values.
    Clear();
    const int32_t count = ReadInteger(aStream);
    // A pair takes eight bytes, so 38 pairs need 304. A negative count or one the stream cannot
    // hold raises before the loop, with the fields already at zero.
    if (count < 0 || !HasBytes(aStream, count, 8)) throw foundation::EReadError("Stream read error");
    for (int32_t i = 0; i < count; ++i) {
        // The tag is read in its own statement because C++ does not fix the order in which call
        // arguments are evaluated, and the tag comes first in the stream.
        const TTag tag = ReadTag(aStream);
        ProcessDelta(tag, ReadInteger(aStream));
    }
}

// ---- Extended metrics --------------------------------------------------------------------------

const TVarTuple& TMetricsExtended::GetTuple() const {
    return cNoTuple;
}

void TMetricsExtended::Assign(const TMetricsExtended& aMetricsEx) {
    fAscender = aMetricsEx.fAscender;
    fDescender = aMetricsEx.fDescender;
    fLineGap = aMetricsEx.fLineGap;
    fItalicAngle = aMetricsEx.fItalicAngle;
}

// The four values carry no tags or count, so their position is their only identity and loading
// must read them in exactly this order.
void TMetricsExtended::SaveToProjectStream(foundation::TStream& aStream) const {
    WriteInteger(aStream, fAscender);
    WriteInteger(aStream, fDescender);
    WriteInteger(aStream, fLineGap);
    WriteDouble(aStream, fItalicAngle);
}

void TMetricsExtended::LoadFromProjectStream(foundation::TStream& aStream) {
    fAscender = ReadInteger(aStream);
    fDescender = ReadInteger(aStream);
    fLineGap = ReadInteger(aStream);
    fItalicAngle = ReadDouble(aStream);
}

// The master is asked on each call, so the location follows it when it changes. The pointer is not
// owned and must stay valid while set; a null master gives the empty tuple.
const TVarTuple& TVariationMetricsPrimary::GetTuple() const {
    return fMaster ? fMaster->GetTuple() : cNoTuple;
}

const TVarTuple& TVariationMetricsExPrimary::GetTuple() const {
    return fMaster ? fMaster->GetTuple() : cNoTuple;
}

} // namespace fontengine
