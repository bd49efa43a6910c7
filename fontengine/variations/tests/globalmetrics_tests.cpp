/*
 * Checks the metrics that vary with the location and the global ones that do not, mainly through
 * their stream forms. Each is filled, saved and read back, then read again from bytes put together
 * by hand, to fix which fields an older or unusual layout sets, resets or leaves alone. The
 * objects read into are reused on purpose: what they still hold from the load before is part of
 * the check.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/varbasedatatypes.h"

#include <gtest/gtest.h>

using namespace fontengine;

TEST(VariationMetrics, DeltasValuesGaspAndTheProjectForm) {
    TVariationMetrics metrics;
    metrics.ProcessDelta("hasc", 20);
    // Deltas add up, and a fifth character in the tag is ignored, so 20 + 20 gives 40. A tag that
    // is no metric is dropped without an error.
    metrics.ProcessDelta("hascX", 20);
    metrics.ProcessDelta("wdth", 5);
    metrics.SetGasp(3, 16);
    EXPECT_EQ(metrics.TypoAscender(), 40);
    EXPECT_EQ(metrics.Value("wdth"), 0);
    // Gasp values are ordinary metrics under their own tags; an index outside the range reads as
    // 0.
    EXPECT_EQ(metrics.Gasp(3), metrics.Value("gsp3"));
    EXPECT_EQ(metrics.Gasp(10), 0);
    EXPECT_EQ(metrics.Gasp(-1), 0);

    TMemoryStream stream;
    metrics.SaveToProjectStream(stream);
    // A 4-byte count, then 38 pairs of a 4-byte tag and a 4-byte value; metrics that are 0 are
    // written too.
    EXPECT_EQ(stream.GetSize(), 4 + 38 * 8);
    stream.SetPosition(0);
    TVariationMetrics back;
    // A value from before the load must not survive it.
    back.f_xhgt = 9;
    back.LoadFromProjectStream(stream);
    EXPECT_EQ(back.TypoAscender(), 40);
    EXPECT_EQ(back.Gasp(3), 16);
    EXPECT_EQ(back.xHeight(), 0);

    // Pairs in any order, unknown tags skipped, a repeated tag adds up.
    TMemoryStream pairs(std::string("\x03\0\0\0", 4) + "xhgt" + std::string("\x05\0\0\0", 4) + "zzzz" +
                        std::string("\x01\0\0\0", 4) + "xhgt" + std::string("\x02\0\0\0", 4));
    back.LoadFromProjectStream(pairs);
    // 5 + 2; the ascender of 40 from the load before is cleared.
    EXPECT_EQ(back.xHeight(), 7);
    EXPECT_EQ(back.TypoAscender(), 0);
    TMemoryStream hostile(std::string("\xFF\xFF\xFF\x7F", 4));
    EXPECT_THROW(back.LoadFromProjectStream(hostile), foundation::EReadError);
}

TEST(GlobalMetrics, EqualityRevisionLastResortAndOlderLayouts) {
    TGlobalMetrics a, b;
    EXPECT_TRUE(a.Equals(b));
    b.fNameLicense.ForceName(1033, "OFL");
    EXPECT_FALSE(a.Equals(b));

    a.fFontRevision.SetAsDouble(1.5);
    a.fMaxZones = 1;
    a.fFlags = 3;
    a.SetLastResort(true);
    // The last-resort flag is bit 14 and joins the flags already set.
    EXPECT_EQ(a.fFlags, 16384 + 3);
    a.fDataDlng = "Latn";
    a.fUseTypoMetrics = true;
    a.fNameDesigner.ForceName(1031, "Gestalter");
    TMemoryStream stream;
    a.SaveToStream(stream);
    stream.SetPosition(0);
    TGlobalMetrics back;
    back.LoadFromStream(stream, 15);
    EXPECT_EQ(back.fFontRevision.Major, 1);
    // The fraction is counted in 65536ths: half is 0x8000, and the 0.25 below is 0x4000.
    EXPECT_EQ(back.fFontRevision.Minor, 0x8000);
    EXPECT_TRUE(back.Equals(a));
    EXPECT_EQ(stream.Position(), stream.GetSize());

    // Project version 14: a Double revision, no internal version and no maxp values.
    TMemoryStream old;
    // The fields have no tags, so the order and the widths here are the format itself.
    WriteDouble(old, 2.25);
    WriteInteger(old, 1000);
    WriteLongDateTime(old, 0);
    WriteLongDateTime(old, 0);
    WriteInteger(old, 9);
    WriteInteger(old, 0);
    old.WriteBuffer(std::string(12, '\0').data(), 12);
    WriteUTF16BEStringWithLength(old, u"");
    WriteUTF16BEStringWithLength(old, u"");
    old.WriteBuffer(std::string(22, '\0').data(), 22);
    WriteInteger(old, 8);
    old.WriteBuffer(std::string(4 + 24, '\0').data(), 28);
    WriteTag(old, "ABCD");
    WriteInteger(old, 6);
    WriteInteger(old, 72);
    old.SetPosition(0);
    back.LoadFromStream(old, 14);
    EXPECT_EQ(back.fFontRevision.Major, 2);
    EXPECT_EQ(back.fFontRevision.Minor, 0x4000);
    EXPECT_EQ(back.fLowestRecPPEM, 9);
    EXPECT_EQ(back.fFontEmbedding, 8);
    EXPECT_EQ(back.fVendID, "ABCD");
    EXPECT_EQ(back.fUpperOpticalPointSize, 72);
    // The load before left fMaxZones at 1; an old record must bring back the default of 2.
    const int32_t maxp[] = {
        back.fMaxZones,           back.fMaxTwilightPoints, back.fMaxStorage,           back.fMaxFunctionDefs,
        back.fMaxInstructionDefs, back.fMaxStackElements,  back.fMaxSizeOfInstructions};
    EXPECT_EQ(std::vector<int32_t>(std::begin(maxp), std::end(maxp)),
              (std::vector<int32_t>{2, 500, 1000, 300, 0, 10000, 30000}));
    // The name lists and the typo flag keep what they held.
    EXPECT_EQ(back.fNameDesigner.NameByLanguage(1031), "Gestalter");
    EXPECT_TRUE(back.fUseTypoMetrics);
    EXPECT_EQ(old.Position(), old.GetSize());
}
