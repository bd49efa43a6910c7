// Named instances and STAT axis values in the name table, and their properties over a selection.
#include "fontengine/charmap/tablename.h"
#include "fontengine/variations/combinedproperties.h"
#include "fontengine/variations/vardatatypes.h"
#include "fontengine/variations/variationaxes.h"

namespace fontengine {

namespace {

// Which existing name IDs ForceNameString may reuse.
enum TValidNameIds : int { vniAll, vniFontSpecific, vniSubfamily, vniPostScript };

// Only the default name counts: a list with an empty default is treated as having no text, even if
// it holds names in other languages.
bool HasDefaultText(const TSingleNameList& aNames) {
    return !aNames.DefaultName().empty();
}

} // namespace

// Enters the instance's style and PostScript names in the name table and keeps the IDs that come
// back. The last argument limits which existing IDs may be reused for each.
void TVarInstance::AddToName(TNameList& aNameTable) {
    SubfamilyNameID = aNameTable.ForceNameString(fStyleName, vniSubfamily);
    // In fvar, 0xFFFF as the PostScript name ID says that the instance has no such name.
    PostScriptNameID =
        HasDefaultText(fNamePostScript) ? aNameTable.ForceNameString(fNamePostScript, vniPostScript) : 0xFFFF;
}

void TVarInstances::AddToName(TNameList& aNameTable) {
    // An instance that is not included adds nothing to the table, and its two IDs keep their
    // former values.
    for (auto& instance : fItems)
        if (instance->fInclude) instance->AddToName(aNameTable);
}

void TStyleAttributes::AddToName(TNameList& aNameTable) {
    // The fallback text is written into the model's own list, so it is still there after the call.
    if (!HasDefaultText(ElidedFallbackNames)) ElidedFallbackNames.ForceName(cDefaultLanguage, "Regular");
    ElidedFallbackNameID = aNameTable.ForceNameString(ElidedFallbackNames, vniAll);
    // Every axis value gets a name ID; neither selection nor any other flag is looked at here.
    for (int i = 0; i < StatAxisValues.Count(); ++i) {
        TStatAxisValue& value = StatAxisValues.Get(i);
        value.valueNameID = aNameTable.ForceNameString(value.ValueNames, vniAll);
    }
}

// Gathers the properties of the selected instances. With nothing selected, the result is as Init
// left it.
TCombinedInstanceProperties TVarInstances::CalcCombinedProperties() const {
    TCombinedInstanceProperties r;
    const int used = fVariationAxes ? fVariationAxes->Used() : 0;
    r.Init(used);
    for (const auto& instance : fItems) {
        if (!instance->fSelected) continue;
        // An instance may hold fewer coordinates than there are axes in use. With 4 axes and 3
        // coordinates, it adds nothing for the last axis.
        const int have = std::min(used, int(instance->fCoordinates.size()));
        for (int k = 0; k < have; ++k)
            r.AddAxisValue(k, instance->fCoordinates[size_t(k)]);
        r.fInclude.Add(instance->fInclude);
        r.fName.Add(instance->fStyleName);
        r.fNamePostscript.Add(instance->fNamePostScript);
        r.fNameTypographicFamily.Add(instance->fNameTypographicFamily);
        r.fNameTypographicSubfamily.Add(instance->fNameTypographicSubfamily);
        r.fNameFontFamily.Add(instance->fNameFontFamily);
        r.fNameFontSubfamily.Add(instance->fNameFontSubfamily);
        r.fNameUniqueFontID.Add(instance->fNameUniqueFontID);
        r.fNameFullFontName.Add(instance->fNameFullFontName);
        r.fNameVersion.Add(instance->fNameVersion);
        r.fNameCompatibleFull.Add(instance->fNameCompatibleFull);
        r.fNamePostScriptCIDFindfontName.Add(instance->fNamePostScriptCIDFindfontName);
        r.fNameWWSFamily.Add(instance->fNameWWSFamily);
        r.fNameWWSSubfamily.Add(instance->fNameWWSSubfamily);
        r.fWeightClass.Add(instance->fWeightClass);
        r.fWidthClass.Add(instance->fWidthClass);
        r.fPanose.Add(instance->fPanose);
        // The high byte is the class and the low byte the subclass: 2053 (0x0805) is added as 8
        // and 5.
        r.fFamilyClass.Add(instance->fFamilyClass / 256, instance->fFamilyClass % 256);
    }
    return r;
}

TCombinedAxisValueProperties TStatAxisValues::CalcCombinedProperties() const {
    TCombinedAxisValueProperties r;
    r.Init();
    for (const auto& value : fItems) {
        if (!value->fSelected) continue;
        r.fFormat.Add(value->format);
        r.fName.Add(value->ValueNames);
        // A value that names several axes is represented by its first one only. A value without
        // axes adds neither an axis index nor a default value, but still takes part in the
        // properties below.
        if (value->axisCombinations.Count() > 0) {
            const TAxisItem& first = value->axisCombinations.Get(0);
            // -1 stands for an item that has no axis assigned.
            r.fAxisIndex.Add(first.axis ? first.axis->ItemIndex() : -1);
            r.fValueDefault.Add(first.value);
        }
        r.fValueMin.Add(value->rangeMinValue);
        r.fValueMax.Add(value->rangeMaxValue);
        r.fValueLinked.Add(value->linkedValue);
        r.fElidable.Add(value->fElidable);
        r.fOlderSiblingFont.Add(value->fOlderSiblingFont);
    }
    return r;
}

} // namespace fontengine
