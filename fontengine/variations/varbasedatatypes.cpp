#include "fontengine/variations/varbasedatatypes.h"

#include <array>
#include <utility>

namespace fontengine {

namespace {
// The MVAR value tags with their fields, in field order.
const std::array<std::pair<const char*, int32_t TVariationMetrics::*>, 38> cValueFields = {{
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
} // namespace

int32_t* TVariationMetrics::GaspField(int aIndex) {
    return aIndex >= 0 && aIndex <= 9 ? &(this->*cValueFields[size_t(28 + aIndex)].second) : nullptr;
}

int32_t TVariationMetrics::Gasp(int aIndex) const {
    const int32_t* field = const_cast<TVariationMetrics*>(this)->GaspField(aIndex);
    return field ? *field : 0;
}

void TVariationMetrics::SetGasp(int aIndex, int32_t aValue) {
    if (int32_t* field = GaspField(aIndex)) *field = aValue;
}

int32_t* TVariationMetrics::FieldOfTag(const TTag& aTag) {
    for (const auto& [tag, field] : cValueFields)
        if (aTag == tag) return &(this->*field);
    return nullptr;
}

} // namespace fontengine
