// The font's axis undo stream with the layout model's feature variations, which the importer's
// preparation registers.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/featurevariations.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// Flattens the conditions to text, so one string comparison covers their count, order, axis and
// range. A variation without conditions still gives its own line, so losing the whole variation
// reads differently from losing its conditions.
std::string Conditions(TFontContainer& aFont) {
    std::string out;
    TOpenTypeFeatureVariationList& variations = aFont.FeatureSet()->FeatureVariations();
    for (int v = 0; v < variations.Count(); ++v) {
        out += "variation";
        TVarConditions& conditions = variations[v]->Conditions();
        for (int c = 0; c < conditions.Count(); ++c)
            out += " " + conditions[c]->Axis()->AxisTag + " " + std::to_string(conditions[c]->MinValue()) +
                   ".." + std::to_string(conditions[c]->MaxValue());
        out += "\n";
    }
    return out;
}

TEST(AxisUndoWithLayout, FeatureVariationConditionsOnAMarkedAxisComeBackAndACutChangesNothing) {
    PrepareLayoutImport();
    TFontContainer font;
    ASSERT_NE(font.FeatureSet(), nullptr);
    for (const char* tag : {"wght", "wdth"}) {
        TVariationAxis& axis = font.AddVariationAxis(-1, false);
        axis.AxisTag = tag, axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
    }
    font.ForceDefaultInstance();
    TVariationAxis& weight = font.VariationAxes().Get(0);
    TVariationAxis& width = font.VariationAxes().Get(1);
    TOpenTypeFeatureVariationList& variations = font.FeatureSet()->FeatureVariations();
    TOpenTypeFeatureVariation* first = variations.AddVariation();
    first->Conditions().AddConditionUser(&weight, 500, 900);
    first->Conditions().AddConditionUser(&width, 400, 700);
    // This variation depends on the width axis alone, so the deletion below empties it, while the
    // first keeps its weight condition.
    variations.AddVariation()->Conditions().AddConditionUser(&width, 100, 300);
    const std::string before = Conditions(font);

    // The mark and the save both come while the width conditions still exist; the stream must hold
    // them for the restore at the end.
    width.MarkForDeletion();
    TMemoryStream undo;
    font.SaveToUndoStreamAxis(undo);
    const std::string bytes(reinterpret_cast<const char*>(undo.Memory()), size_t(undo.GetSize()));
    // The editor takes the width conditions out with the axis; the undo stream puts them back.
    first->Conditions().Delete(1);
    variations[1]->Conditions().Delete(0);
    const std::string deleted = Conditions(font);
    // Without a visible deletion, the comparisons below could pass with nothing restored.
    ASSERT_NE(deleted, before);

    // Tries each proper prefix, from zero bytes to one short of the whole. A load must throw
    // without applying part of what it read; the assertion stops at the first change, as later
    // lengths would start from an altered font.
    for (size_t length = 0; length < bytes.size(); ++length) {
        TMemoryStream cut(bytes.substr(0, length));
        EXPECT_ANY_THROW(font.LoadFromUndoStreamAxis(cut)) << length;
        ASSERT_EQ(Conditions(font), deleted) << length;
    }
    // Loads into the same font that refused the prefixes, so those failures must not hinder a
    // complete restore.
    TMemoryStream whole(bytes);
    font.LoadFromUndoStreamAxis(whole);
    EXPECT_EQ(Conditions(font), before);
}

} // namespace
