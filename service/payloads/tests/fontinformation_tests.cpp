/*
 * Builds a short list of font variations and applies one to a font's information, checking the
 * names, weight and variation mark that result.
 */
#include "service/payloads/fontinformation.h"

#include <gtest/gtest.h>

using namespace service;

TEST(FontInformation, ApplyVariationAndVariationList) {
    TFontInformation info;
    info.fFamily = "Sans";
    info.fFamilyPref = "Sans";
    info.fSubFamilyPref = "Regular";
    TFontVariations list;
    list.AddVariation("Light", "Light", "Light", 300, 5, 'N');
    // Dropped as a second "Light", although its other arguments differ; the next call's empty
    // names are filled with "Regular".
    list.AddVariation("Light", "Other", "x", 1, 1, 'Y');
    list.AddVariation("", "", "Regular", 400, 5, 'N');
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->fNameGen, "Regular");
    EXPECT_EQ(list[1]->fNamePart, "Regular");
    info.ApplyVariation(*list[0]);
    EXPECT_EQ(info.fFullFontName, "Sans Light");
    EXPECT_EQ(info.fFamily, "Sans Light");
    EXPECT_EQ(info.fSubFamily, "Light");
    EXPECT_EQ(info.fSubFamilyPref, "Light");
    EXPECT_EQ(info.fWeight, 300);
    EXPECT_EQ(info.fVariation, 'Y');
}
