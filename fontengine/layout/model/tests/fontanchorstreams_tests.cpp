// The copy-and-paste forms of a glyph's anchors: between fonts whose classes and masters differ,
// classes are found by name and masters by location; cut or hostile forms raise and change nothing.
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/fontcontainer.h"

#include <gtest/gtest.h>

#include <climits>

using namespace fontengine;

namespace {

// A font with a weight axis, its default master at 400 and, when asked, a bold one at 900, two
// glyphs and a feature set.
struct TPasteFont {
    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
    TFontMaster* Regular;
    TFontMaster* Bold = nullptr;
    explicit TPasteFont(bool aBold) {
        TVariationAxis& axis = Font.AddVariationAxis(-1, false);
        axis.AxisTag = "wght", axis.minValue = 100, axis.defaultValue = 400, axis.maxValue = 900;
        Font.ForceDefaultInstance();
        Regular = Font.FontMasters().DefaultMaster();
        Regular->SetName("Regular");
        if (aBold) {
            Bold = &Font.AddFontMaster(-1);
            Bold->SetName("Bold");
            Bold->SetCoordinates({900});
        }
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
        Font.AddGlyph(TGlyphType::gtEmpty);
        Font.AddGlyph(TGlyphType::gtEmpty);
    }
    TGlyphAnchors& Anchors() { return FeatureSet->Anchors(); }
    TAnchorClassList& Classes() { return FeatureSet->AnchorClasses(); }
    TGlyphContainer* Glyph(int aIndex) { return &Font.Glyph(aIndex); }
    void Set(int aGlyph, const TAnchorClass* aClass, bool aMark, int aComponent, int aX, int aY,
             const TFontMaster* aMaster) {
        Anchors()
            .ForceAnchor(Glyph(aGlyph), aClass, aMark, aComponent, aMaster)
            ->SetCoords(int16_t(aX), int16_t(aY));
    }
    std::string Store() {
        foundation::TMemoryStream out;
        Classes().SaveToStreamInk14(out);
        Anchors().SaveToProjectStream(out);
        WriteInteger(out, Font.FontMasters().Count());
        return std::string(out.AsBytes());
    }
};

// Glyph 0 of the source: a ligature's base anchors of "top" (its first component unset) in both
// masters, a mark anchor of "bottom" and a cursive exit in the default master only.
void FillSource(TPasteFont& source) {
    TAnchorClass* top = source.Classes().CreateClass("top");
    TAnchorClass* bottom = source.Classes().CreateClass("bottom");
    source.Set(0, top, false, 1, 300, 700, source.Regular);
    source.Set(0, top, false, 1, 340, 760, source.Bold);
    source.Set(0, bottom, true, 0, 250, -20, source.Regular);
    source.Set(0, source.Classes().EntryExitClass(), false, 0, 500, 0, source.Regular);
}

template <class F> std::string Bytes(F aWrite) {
    foundation::TMemoryStream out;
    aWrite(out);
    return std::string(out.AsBytes());
}

} // namespace

TEST(AnchorPaste, AGlyphsAnchorsMoveToAFontOfOtherClassesAndMasters) {
    TPasteFont source(true);
    FillSource(source);
    const std::string bytes =
        Bytes([&](auto& s) { source.Anchors().SaveToUniversalStream(s, source.Glyph(0)); });

    // The target knows "bottom" in other capitals and not "top", has no bold master, and its glyph
    // already has anchors of its own, which the paste replaces; the other glyph's stay.
    TPasteFont target(false);
    TAnchorClass* other = target.Classes().CreateClass("other");
    TAnchorClass* bottom = target.Classes().CreateClass("BOTTOM");
    target.Set(1, other, false, 0, 1, 2, target.Regular);
    target.Set(1, bottom, false, 0, 9, 9, target.Regular);
    foundation::TMemoryStream in(bytes);
    target.Anchors().LoadFromUniversalStream(in, target.Glyph(1));
    EXPECT_EQ(in.Position(), in.Size());

    ASSERT_EQ(target.Font.FontMasters().Count(), 2);
    const TFontMaster& bold = target.Font.FontMasters().Get(1);
    EXPECT_EQ(bold.GetName(), "Bold");
    EXPECT_FLOAT_EQ(bold.Coordinates().at(0), 900);
    EXPECT_EQ(target.Classes().Count(), 3);
    const TAnchorClass* top = target.Classes().FindByName("top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(target.Classes().FindClass("bottom"), bottom);
    EXPECT_EQ(target.Anchors().FindAnchor(target.Glyph(1), other, false, 0), nullptr);
    EXPECT_EQ(target.Anchors().FindAnchor(target.Glyph(1), bottom, false, 0), nullptr);

    struct TCase {
        const TAnchorClass* Class;
        bool Mark;
        int Component;
        const TFontMaster* Master;
        int X, Y;
    } cases[] = {
        {top, false, 1, target.Regular, 300, 700},
        {top, false, 1, &bold, 340, 760},
        {bottom, true, 0, target.Regular, 250, -20},
        {target.Classes().EntryExitClass(), false, 0, target.Regular, 500, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Class->Name() + " " + c.Master->GetName());
        const TOTGPOSAnchor* anchor =
            target.Anchors().FindAnchor(target.Glyph(1), c.Class, c.Mark, c.Component, c.Master);
        ASSERT_TRUE(TOTGPOSAnchor::IsValid(anchor));
        EXPECT_EQ(anchor->XCoord(), c.X);
        EXPECT_EQ(anchor->YCoord(), c.Y);
    }
    // The unset component is no anchor, and nothing else was made.
    EXPECT_FALSE(TOTGPOSAnchor::IsValid(target.Anchors().FindAnchor(target.Glyph(1), top, false, 0)));
    EXPECT_EQ(target.Anchors().Count(), 4);
    // Written again, the pasted glyph gives the same bytes, but for the name of the class it found.
    std::string expected = bytes;
    const std::string lower("b\0o\0t\0t\0o\0m\0", 12), upper("B\0O\0T\0T\0O\0M\0", 12);
    ASSERT_NE(expected.find(lower), std::string::npos);
    expected.replace(expected.find(lower), lower.size(), upper);
    EXPECT_EQ(Bytes([&](auto& s) { target.Anchors().SaveToUniversalStream(s, target.Glyph(1)); }), expected);

    // A glyph without anchors writes a count of 0, which takes the target glyph's anchors out.
    const std::string none =
        Bytes([&](auto& s) { source.Anchors().SaveToUniversalStream(s, source.Glyph(1)); });
    EXPECT_EQ(none, std::string(4, '\0'));
    foundation::TMemoryStream empty(none);
    target.Anchors().LoadFromUniversalStream(empty, target.Glyph(1));
    EXPECT_TRUE(target.Anchors().IsEmpty());
}

TEST(AnchorPaste, AnInstanceCarriesTheAnchorsOfItsLocationIntoOneMaster) {
    TPasteFont source(true);
    FillSource(source);
    // Halfway between the masters' weights.
    TLayerInterpolated halfway{TVarTuple({0.5})};
    const std::string bytes =
        Bytes([&](auto& s) { source.Anchors().SaveToUniversalStreamInstance(s, source.Glyph(0), &halfway); });

    TPasteFont target(true);
    TAnchorClass* top = target.Classes().CreateClass("top");
    target.Set(1, top, false, 0, 11, 12, target.Regular);
    target.Set(1, top, false, 0, 21, 22, target.Bold);
    target.Set(0, top, false, 0, 31, 32, target.Bold);
    foundation::TMemoryStream in(bytes);
    target.Anchors().LoadFromUniversalStreamInstance(in, target.Glyph(1), target.Bold);
    EXPECT_EQ(in.Position(), in.Size());

    const TOTGPOSAnchor* pasted = target.Anchors().FindAnchor(target.Glyph(1), top, false, 1, target.Bold);
    ASSERT_TRUE(TOTGPOSAnchor::IsValid(pasted));
    EXPECT_EQ(pasted->XCoord(), 320);
    EXPECT_EQ(pasted->YCoord(), 730);
    // The bold list was replaced whole: its former first anchor is gone.
    EXPECT_FALSE(
        TOTGPOSAnchor::IsValid(target.Anchors().FindAnchor(target.Glyph(1), top, false, 0, target.Bold)));
    // The default master's list and the other glyph stay.
    EXPECT_EQ(target.Anchors().FindAnchor(target.Glyph(1), top, false, 0, target.Regular)->XCoord(), 11);
    EXPECT_EQ(target.Anchors().FindAnchor(target.Glyph(0), top, false, 0, target.Bold)->XCoord(), 31);
    // The default master's only anchors came along at their own positions.
    const TAnchorClass* bottom = target.Classes().FindByName("bottom");
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(target.Anchors().FindAnchor(target.Glyph(1), bottom, true, 0, target.Bold)->YCoord(), -20);
}

TEST(AnchorPaste, CutAndHostileFormsRaiseAndChangeNothing) {
    TPasteFont source(true);
    FillSource(source);
    const std::string glyph =
        Bytes([&](auto& s) { source.Anchors().SaveToUniversalStream(s, source.Glyph(0)); });
    const std::string instance = Bytes(
        [&](auto& s) { source.Anchors().SaveToUniversalStreamInstance(s, source.Glyph(0), source.Bold); });
    auto hostile = [](int32_t aSets, int32_t aInner) {
        foundation::TMemoryStream out;
        WriteInteger(out, aSets);
        WriteBoolean(out, true); // cursive
        WriteBoolean(out, false);
        WriteInteger(out, aInner); // masters or anchors
        return std::string(out.AsBytes());
    };
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Instance;
    } cases[] = {
        {"glyph", glyph, false},
        {"instance", instance, true},
        {"huge set count", hostile(INT32_MAX, 0), false},
        {"negative set count", hostile(-1, 0), true},
        {"huge master count", hostile(1, INT32_MAX), false},
        {"huge anchor count", hostile(1, INT32_MAX), true},
        {"negative anchor count", hostile(1, -5), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const bool whole = c.Bytes == glyph || c.Bytes == instance;
        for (size_t cut = whole ? 0 : c.Bytes.size(); cut <= c.Bytes.size(); ++cut) {
            if (whole && cut == c.Bytes.size()) break;
            TPasteFont target(false);
            target.Set(1, target.Classes().CreateClass("kept"), false, 0, 5, 6, target.Regular);
            const std::string before = target.Store();
            foundation::TMemoryStream in(c.Bytes.substr(0, cut));
            if (c.Instance)
                EXPECT_THROW(
                    target.Anchors().LoadFromUniversalStreamInstance(in, target.Glyph(1), target.Regular),
                    FontException)
                    << "cut at " << cut;
            else
                EXPECT_THROW(target.Anchors().LoadFromUniversalStream(in, target.Glyph(1)), FontException)
                    << "cut at " << cut;
            EXPECT_EQ(target.Store(), before) << "cut at " << cut;
        }
    }
}

// The previous project form of the class list: the former cursive entry goes, the others become
// classes by position; a cut list raises and keeps the classes there were.
TEST(AnchorPaste, ClassesOfThePreviousProjectFormRead) {
    foundation::TMemoryStream out;
    WriteInteger(out, 3);
    WriteUnicodeString(out, u"Cursive");
    WriteUnicodeString(out, u"top");
    WriteInteger(out, 0); // an unnamed class
    const std::string bytes(out.AsBytes());
    TPasteFont font(false);
    font.Classes().CreateClass("kept");
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        foundation::TMemoryStream in(bytes.substr(0, cut));
        EXPECT_THROW(font.Classes().LoadFromStreamInk13(in), FontException) << "cut at " << cut;
        ASSERT_EQ(font.Classes().Count(), 1);
    }
    foundation::TMemoryStream in(bytes);
    font.Classes().LoadFromStreamInk13(in);
    EXPECT_EQ(in.Position(), in.Size());
    ASSERT_EQ(font.Classes().Count(), 2);
    EXPECT_EQ(font.Classes().Get(0)->Name(), "top");
    EXPECT_EQ(font.Classes().Get(1)->Name(), "");
    EXPECT_EQ(font.Classes().Get(1)->Id(), 1);
    // A count of 0 or less reads nothing more and leaves no class.
    foundation::TMemoryStream none(std::string("\xFF\xFF\xFF\xFF", 4));
    font.Classes().LoadFromStreamInk13(none);
    EXPECT_EQ(font.Classes().Count(), 0);
}
