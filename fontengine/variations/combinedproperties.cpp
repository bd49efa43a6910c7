/*
 * Merges the properties of the selected axes or masters into one record, so that each field tells
 * whether the selection agrees on a value. Both CalcCombinedProperties methods start from an empty
 * record and call Add once per selected item, and the state in each field moves from none through
 * single and same to multiple. Names, pairs and PANOSE records have their own Add because they
 * compare more than one value. With nothing selected, the fields stay at cpNone.
 */
#include "fontengine/variations/combinedproperties.h"

#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationaxes.h"

namespace fontengine {

namespace {
// For the name and pair records, which carry a state but do not derive from TCombinedValue.
bool HoldsValue(TCombinedProperty aState) {
    return aState == TCombinedProperty::cpSingle || aState == TCombinedProperty::cpSame;
}
} // namespace

// Whether a default name exists is compared apart from its text, so a list without one does not
// merge as equal with a list that has one, whatever DefaultName returns for it.
void TCombinedName::Add(const TSingleNameList& aList) {
    const bool hasDefault = aList.ContainsDefault();
    const std::string name = aList.DefaultName();
    if (fCombined == TCombinedProperty::cpNone) {
        fCombined = TCombinedProperty::cpSingle;
        fHasDefault = hasDefault;
        fValue = name;
    } else if (HoldsValue(fCombined)) {
        fCombined = TCombinedProperty::cpSame;
        // Names in other languages are not compared: any of them makes the merge mixed.
        if (hasDefault != fHasDefault || name != fValue || fNonDefaultCount > 0) {
            fCombined = TCombinedProperty::cpMultiple;
            fValue.clear();
        }
    }
    // Runs in every state, so a merge that is already mixed can still raise the count. It is a
    // maximum and not a sum: lists with 2, 0 and 3 other names give 3.
    fNonDefaultCount = std::max(fNonDefaultCount, int32_t(aList.NonDefaultCount()));
}

// The pair has its own state beside those of its halves. Adding (8, 1) and then (8, 2) makes the
// pair and fSub cpMultiple, while fMain stays cpSame with 8.
void TCombinedPair::Add(int32_t aMain, int32_t aSub) {
    if (fCombined == TCombinedProperty::cpNone)
        fCombined = TCombinedProperty::cpSingle;
    else if (HoldsValue(fCombined))
        fCombined = Equals(aMain, aSub) ? TCombinedProperty::cpSame : TCombinedProperty::cpMultiple;
    fMain.Add(aMain);
    fSub.Add(aSub);
}

// The order must be that of the bytes in TPanose, because Add and Equals match entry i with
// aPanose[i]. The pointers lead into this object and are good only while it lives.
std::array<TCombinedInteger*, 10> TCombinedPanose::Bytes() {
    return {&fFamilyType,      &fSerifStyle, &fWeight,     &fProportion, &fContrast,
            &fStrokeVariation, &fArmStyle,   &fLetterform, &fMidline,    &fXHeight};
}

std::array<const TCombinedInteger*, 10> TCombinedPanose::Bytes() const {
    // Casting away const is harmless here: the other overload only takes addresses, and they are
    // handed on as pointers to const.
    auto bytes = const_cast<TCombinedPanose*>(this)->Bytes();
    std::array<const TCombinedInteger*, 10> result{};
    // An array of pointers does not convert to an array of pointers to const, so they are copied
    // one by one.
    for (size_t i = 0; i < bytes.size(); ++i)
        result[i] = bytes[i];
    return result;
}

bool TCombinedPanose::Equals(const TPanose& aPanose) const {
    if (fCombined != TCombinedProperty::cpSame) return false;
    const auto bytes = Bytes();
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!bytes[i]->Equals(int32_t(aPanose[i]))) return false;
    return true;
}

// Two mixed records can be equal: the same bytes must be mixed and the others must agree in state
// and value.
bool TCombinedPanose::Equals(const TCombinedPanose& aOther) const {
    if (fCombined != aOther.fCombined) return false;
    const auto mine = Bytes(), theirs = aOther.Bytes();
    for (size_t i = 0; i < mine.size(); ++i)
        if (!mine[i]->TCombinedValue::Equals(*theirs[i])) return false;
    return true;
}

void TCombinedPanose::Add(const TPanose& aPanose) {
    // A PANOSE record has no single state: the first one counts as the same.
    if (fCombined == TCombinedProperty::cpNone)
        fCombined = TCombinedProperty::cpSame;
    else if (fCombined == TCombinedProperty::cpSame && !Equals(aPanose))
        fCombined = TCombinedProperty::cpMultiple;
    const auto bytes = Bytes();
    // Bytes go on merging after the record is mixed. If only the weight differs, 5 and then 7,
    // fWeight becomes cpMultiple and the other nine still hold their common values.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i]->Add(int32_t(aPanose[i]));
}

void AddAxisValue(TAxesLocation& aLocation, int aIndex, double aValue) {
    // A negative index is ignored. Index 2 on an empty location makes three entries, of which 0
    // and 1 stay cpNone.
    if (aIndex < 0) return;
    if (aLocation.size() < size_t(aIndex) + 1) aLocation.resize(size_t(aIndex) + 1);
    aLocation[size_t(aIndex)].Add(aValue);
}

TCombinedAxisProperties TVariationAxes::CalcCombinedProperties() const {
    TCombinedAxisProperties result;
    result.Init();
    for (const auto& axis : fAxes) {
        if (!axis->fSelected) continue;
        result.fTag.Add(axis->AxisTag);
        result.fName.Add(axis->Names);
        result.fOrdering.Add(axis->axisOrdering);
        result.fAxisUse.Add(axis->axisUsed);
        result.fAxisHidden.Add(axis->axisHidden);
        result.fAxisMappings.Add(axis->GetMappingsString());
    }
    return result;
}

TCombinedMasterProperties TFontMasters::CalcCombinedProperties() const {
    TCombinedMasterProperties r;
    // Sized by the used axes, so an axis for which no master has a coordinate still gets an entry,
    // in state cpNone.
    r.Init(fVariationAxes->Used());
    for (const auto& master : fMasters) {
        if (!master->Selected()) continue;
        r.fName.Add(master->GetName());
        for (int i = 0; i < fVariationAxes->Count(); ++i) {
            const TVariationAxis& axis = fVariationAxes->Get(i);
            // The coordinates are indexed by LocationIndex, not by the axis position i. A negative
            // index turns into a huge size_t and fails the test, as does a master with too few
            // coordinates.
            if (axis.axisUsed && size_t(axis.LocationIndex()) < master->fCoordinates.size())
                r.AddAxisValue(axis.LocationIndex(), master->fCoordinates[size_t(axis.LocationIndex())]);
        }
        const bool primary = master->GetLayerType() == TLayerType::ltPrimaryMaster;
        r.fIncludeMetrics.Add(primary);
        // Other masters add only their name, location and the flag above, so the metrics below are
        // merged over the selected primary masters alone.
        if (!primary) continue;
        const TVariationMetrics& m = master->Metrics();
        r.fTypoAscender.Add(m.f_hasc);
        r.fTypoDescender.Add(m.f_hdsc);
        r.fTypoLineGap.Add(m.f_hlgp);
        r.fWinAscent.Add(m.f_hcla);
        r.fWinDescent.Add(m.f_hcld);
        r.fVertTypoAscender.Add(m.f_vasc);
        r.fVertTypoDescender.Add(m.f_vdsc);
        r.fVertTypoLineGap.Add(m.f_vlgp);
        // The slope is merged as an angle, so masters are compared by angle and not by rise and
        // run.
        r.fCaretSlope.Add(SlopeToAngle(m.f_hcrs, m.f_hcrn));
        r.fVertCaretSlope.Add(SlopeToAngle(m.f_vcrs, m.f_vcrn));
        r.fCaretOffset.Add(m.f_hcof);
        r.fVertCaretOffset.Add(m.f_vcof);
        r.fxHeight.Add(m.f_xhgt);
        r.fCapHeight.Add(m.f_cpht);
        // The order must follow the tag table, since entry i takes tag 16 + i: fStrikeoutSize at 8
        // reads tag 24, and fGaspRange9 at 21 reads tag 37.
        TCombinedInteger* later[] = {
            &r.fSubscriptXSize,   &r.fSubscriptYSize,    &r.fSubscriptXOffset,   &r.fSubscriptYOffset,
            &r.fSuperscriptXSize, &r.fSuperscriptYSize,  &r.fSuperscriptXOffset, &r.fSuperscriptYOffset,
            &r.fStrikeoutSize,    &r.fStrikeoutPosition, &r.fUnderlineThickness, &r.fUnderlinePosition,
            &r.fGaspRange0,       &r.fGaspRange1,        &r.fGaspRange2,         &r.fGaspRange3,
            &r.fGaspRange4,       &r.fGaspRange5,        &r.fGaspRange6,         &r.fGaspRange7,
            &r.fGaspRange8,       &r.fGaspRange9};
        // sbxs .. gsp9 stand at 16 .. 37 of the tag table.
        for (size_t i = 0; i < std::size(later); ++i)
            later[i]->Add(m.Value(TVariationMetrics::Tags()[16 + i]));
        const TMetricsExtended& ex = master->MetricsEx();
        r.fAscender.Add(ex.fAscender);
        r.fDescender.Add(ex.fDescender);
        r.fLineGap.Add(ex.fLineGap);
        r.fItalicAngle.Add(ex.fItalicAngle);
        r.fNote.Add(master->Note());
    }
    return r;
}

} // namespace fontengine
