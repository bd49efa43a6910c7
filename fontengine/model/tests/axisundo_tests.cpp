/*
 * Checks that the undo stream of the variation axes brings back master locations, instance
 * coordinates and STAT values. Describe turns that state into text, so a test compares strings
 * taken before an edit, after it and after the undo. Build gives every test the same font, with
 * the width axis at index 1, the place DeleteWidthAndPutItBack works on. That helper puts an equal
 * axis back before the stream is loaded, so the undo has an axis to restore values for.
 */
#include "fontengine/model/fontcontainer.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace fontengine;

namespace {

// Four fixed decimals give float and double coordinates the same text form, so 75 always reads
// "75.0000" and the descriptions can be compared as strings.
std::string Number(double aValue) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", aValue);
    return text;
}

// Everything the axis undo stream covers, as text.
std::string Describe(TFontContainer& aFont) {
    std::string out;
    TFontMasters& masters = aFont.FontMasters();
    for (int i = 0; i < masters.Count(); ++i) {
        out += "master " + masters.Get(i).GetName() + " tuple";
        for (double v : masters.Get(i).GetTuple())
            out += " " + Number(v);
        out += " at";
        for (double v : masters.Get(i).Coordinates())
            out += " " + Number(v);
        out += "\n";
    }
    TVarInstances& instances = aFont.VarInstances();
    for (int i = 0; i < instances.Count(); ++i) {
        out += "instance";
        for (float v : instances.Get(i).fCoordinates)
            out += " " + Number(v);
        out += "\n";
    }
    TStatAxisValues& values = aFont.StyleAttributes().StatAxisValues;
    for (int i = 0; i < values.Count(); ++i) {
        const TStatAxisValue& value = values.Get(i);
        out += "value " + std::to_string(value.format) + " " + value.ValueNames.DefaultName() + " flags " +
               std::to_string(value.Flags());
        for (int k = 0; k < value.axisCombinations.Count(); ++k) {
            const TAxisItem& item = value.axisCombinations.Get(k);
            // A value that has lost its axis prints "?", so a missing link shows up as a
            // difference instead of a null dereference.
            out += " " + (item.axis ? item.axis->AxisTag : std::string("?")) + "=" + Number(item.value);
        }
        out += "\n";
    }
    return out;
}

TVariationAxis& AddAxis(TFontContainer& aFont, int aIndex, const char* aTag, double aMin, double aDefault,
                        double aMax) {
    TVariationAxis& axis = aFont.AddVariationAxis(aIndex, false);
    axis.AxisTag = aTag, axis.minValue = aMin, axis.defaultValue = aDefault, axis.maxValue = aMax;
    return axis;
}

void StatValue(TFontContainer& aFont, uint16_t aFormat, const char* aName,
               std::vector<std::pair<int, double>> aItems) {
    TStatAxisValue& value = aFont.StyleAttributes().StatAxisValues.AddStatAxisValue();
    value.format = aFormat;
    value.ValueNames.SetDefaultName(aName);
    // The pairs name axes by index, so the axes must have been added before any value is built.
    for (auto [axis, v] : aItems)
        value.AddAxisValue(&aFont.VariationAxes().Get(axis), v);
}

// Weight and width axes, three masters, two instances and four STAT values, two on the width.
void Build(TFontContainer& aFont) {
    // Weight comes first and width second; the coordinate pairs and the axis indexes below follow
    // that order, so {900, 50} is weight 900, width 50.
    AddAxis(aFont, -1, "wght", 100, 400, 900);
    AddAxis(aFont, -1, "wdth", 50, 100, 100);
    aFont.ForceDefaultInstance();
    aFont.FontMasters().DefaultMaster()->SetName("Regular");
    for (auto [name, coordinates] : {std::pair{"Bold Condensed", TVarCoordinates{900, 50}},
                                     std::pair{"Light", TVarCoordinates{100, 100}}}) {
        TFontMaster& master = aFont.AddFontMaster(-1);
        master.SetName(name);
        master.SetCoordinates(coordinates);
    }
    aFont.AddVarInstance().fCoordinates = TVarCoordinates{600, 100};
    aFont.AddVarInstance().fCoordinates = TVarCoordinates{400, 75};
    StatValue(aFont, 1, "Regular", {{0, 400}});
    StatValue(aFont, 1, "Condensed", {{1, 75}});
    StatValue(aFont, 4, "Bold Condensed", {{0, 700}, {1, 75}});
    StatValue(aFont, 2, "Normal", {{1, 100}});
    // Index 3 is the value "Normal" added just above. Its flags differ from the others' so that
    // the undo has to restore them as well.
    aFont.StyleAttributes().StatAxisValues.Get(3).SetFlags(2);
}

// Deletes the width axis as the editor does, keeping its undo stream, and puts an equal axis
// back in its place.
std::string DeleteWidthAndPutItBack(TFontContainer& aFont) {
    // The order matters: the axis is marked, then the stream is written while the coordinates on
    // it still exist, and only then is the axis deleted.
    aFont.VariationAxes().Get(1).MarkForDeletion();
    TMemoryStream undo;
    aFont.SaveToUndoStreamAxis(undo);
    aFont.DeleteVariationAxis(1);
    AddAxis(aFont, 1, "wdth", 50, 100, 100);
    // Copies the bytes out, because the memory stream and its buffer end with this function.
    return std::string(reinterpret_cast<const char*>(undo.Memory()), size_t(undo.GetSize()));
}

class AxisUndo : public ::testing::Test {
protected:
    AxisUndo() { Build(font); }
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no font.
    std::string DeleteWidthAndPutItBack() { return ::DeleteWidthAndPutItBack(font); }
    TFontContainer font;
};

TEST_F(AxisUndo, UndoingAnAxisDeletionRestoresLocationsAndValues) {
    const std::string before = Describe(font);
    const std::string undo = DeleteWidthAndPutItBack();
    const std::string deleted = Describe(font);
    // Without this check the final comparison could pass on a font that the deletion had never
    // altered.
    ASSERT_NE(deleted, before);
    EXPECT_EQ(deleted.find("Condensed\n"), std::string::npos); // the values on the width axis went
    TMemoryStream stream(undo);
    font.LoadFromUndoStreamAxis(stream);
    EXPECT_EQ(Describe(font), before);
    // The load must use up the whole stream; bytes left over would mean that writer and reader
    // disagree about the layout.
    EXPECT_EQ(stream.Position(), stream.GetSize());
}

TEST_F(AxisUndo, UndoingALocationChangeRestoresIt) {
    const std::string before = Describe(font);
    TMemoryStream undo;
    font.SaveToUndoStreamAxis(undo);
    // No axis goes away here, so only the stored locations can bring the old numbers back.
    font.FontMasters().Get(1).SetCoordinates(TVarCoordinates{700, 80});
    font.VarInstances().Get(0).fCoordinates = TVarCoordinates{650, 90};
    ASSERT_NE(Describe(font), before);
    // Writing left the position at the end; the load has to start from the first byte.
    undo.SetPosition(0);
    font.LoadFromUndoStreamAxis(undo);
    EXPECT_EQ(Describe(font), before);
}

TEST_F(AxisUndo, ACutOrDamagedStreamRaisesAndChangesNothing) {
    const std::string undo = DeleteWidthAndPutItBack();
    const std::string state = Describe(font);
    // Tries every proper prefix, from no bytes at all to one byte short. The same font serves all
    // of them, which works only because a failed load leaves it as it was.
    for (size_t length = 0; length < undo.size(); ++length) {
        TMemoryStream stream(undo.substr(0, length));
        EXPECT_ANY_THROW(font.LoadFromUndoStreamAxis(stream)) << length;
        ASSERT_EQ(Describe(font), state) << length;
    }
    // Damaged bytes either read as other data or raise; a raise changes nothing.
    for (size_t at = 0; at < undo.size(); ++at) {
        // A fresh font for each damaged byte, since a load that succeeds with altered data may
        // change the font.
        TFontContainer damagedFont;
        Build(damagedFont);
        const std::string damagedUndo = ::DeleteWidthAndPutItBack(damagedFont);
        // The same edits must give the same bytes, or position at would not mean the same field in
        // both streams.
        ASSERT_EQ(damagedUndo, undo);
        const std::string unchanged = Describe(damagedFont);
        std::string damaged = undo;
        damaged[at] = char(0x7F);
        TMemoryStream stream(damaged);
        try {
            damagedFont.LoadFromUndoStreamAxis(stream);
        } catch (const std::exception&) {
            EXPECT_EQ(Describe(damagedFont), unchanged) << at;
        }
    }
}

} // namespace
