// The font-wide metrics a variable font can vary (one per MVAR value tag) and the extended
// per-master metrics.
#pragma once

#include "fontengine/model/fontdatatypes.h"

namespace fontengine {

class TVariationMetrics {
public:
    int32_t f_hasc = 0, f_hdsc = 0, f_hlgp = 0, f_hcla = 0, f_hcld = 0, f_vasc = 0, f_vdsc = 0, f_vlgp = 0,
            f_hcrs = 0, f_hcrn = 0, f_hcof = 0, f_vcrs = 0, f_vcrn = 0, f_vcof = 0, f_xhgt = 0, f_cpht = 0,
            f_sbxs = 0, f_sbys = 0, f_sbxo = 0, f_sbyo = 0, f_spxs = 0, f_spys = 0, f_spxo = 0, f_spyo = 0,
            f_strs = 0, f_stro = 0, f_unds = 0, f_undo = 0, f_gsp0 = 0, f_gsp1 = 0, f_gsp2 = 0, f_gsp3 = 0,
            f_gsp4 = 0, f_gsp5 = 0, f_gsp6 = 0, f_gsp7 = 0, f_gsp8 = 0, f_gsp9 = 0;

    // The gasp range limit gsp0 .. gsp9; 0 outside 0..9.
    int32_t Gasp(int aIndex) const;
    void SetGasp(int aIndex, int32_t aValue);
    // The field of an MVAR value tag, or nullptr for an unknown tag.
    int32_t* FieldOfTag(const TTag& aTag);

private:
    int32_t* GaspField(int aIndex);
};

class TMetricsExtended {
public:
    int32_t fAscender = 0, fDescender = 0, fLineGap = 0;
    double fItalicAngle = 0;
};

} // namespace fontengine
