// Helpers of the positioning tests: a real font file's glyphs, characters, advances and layout
// tables in the font model, shaping a string through its features, and hb-shape's positions of
// the same string for comparison.
#pragma once

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/outlines/smarttext.h"
#include "fontengine/shaping/basecontext.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/shaping/tests/shapingfixture.h"
#include "fontengine/variations/variationaxes.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gpostest {

using namespace fontengine;

// One shaped glyph: its id, advance, its position against its pen position and its cluster (the
// index of the character it came from), as hb-shape prints them.
struct TShapedGlyph {
    int Id = 0, XAdvance = 0, XOffset = 0, YOffset = 0, Cluster = -1;
    bool operator==(const TShapedGlyph&) const = default;
};
inline std::ostream& operator<<(std::ostream& aOut, const TShapedGlyph& aGlyph) {
    return aOut << aGlyph.Id << "=" << aGlyph.Cluster << "+" << aGlyph.XAdvance << "@" << aGlyph.XOffset
                << "," << aGlyph.YOffset;
}

// A text given to a glyph run as the sample panel gives it: one element per character, so that
// every glyph knows the character it came from. A glyph's cluster is the index of that character
// in the text; hb-shape numbers its clusters so with --cluster-level=1 (a mark keeps its own).
class TShapingText {
public:
    explicit TShapingText(const std::u16string& aText) {
        int offset = 0;
        for (size_t i = 0; i < aText.size(); ++i) {
            char32_t c = aText[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < aText.size())
                c = 0x10000 + ((c - 0xD800) << 10) + (aText[++i] - 0xDC00);
            fOffsets.push_back(offset);
            ++offset;
            // A line break of CR LF is one break, as the glyph run reads it.
            if (c == 13 && i + 1 < aText.size() && aText[i + 1] == 10) {
                fOffsets.pop_back();
                continue;
            }
            fText.AddChar(int32_t(c), true);
        }
    }
    void AddTo(TGlyphRun& aRun, const TBaseLayer* aLayer = nullptr) {
        for (int i = 0; i < fText.Count(); ++i)
            aRun.AddChar(uint32_t(fText.Get(i)->CodePoint()), fText.Get(i), aLayer);
    }
    // -1 for a glyph of no character of this text.
    int ClusterOf(const TGlyphPositioning& aGlyph) const {
        const int index = aGlyph.SmartChar() ? fText.IndexOf(aGlyph.SmartChar()) : -1;
        return index < 0 ? -1 : fOffsets[size_t(index)];
    }

private:
    TSmartText fText;
    std::vector<int> fOffsets;
};

// The font model of a real font as the desktop program reads it: through the importer, with its
// layout tables in the font's own feature set.
// A font file and the texts a comparison shapes with it.
struct TFontTexts {
    std::string Path;
    std::vector<std::u16string> Texts;
};

class TRealFont {
public:
    bool Load(const std::string& aPath) {
        if (!UnicodeNames) InitializeUnicodeDatabase();
        std::ifstream in(aPath, std::ios::binary);
        if (!in) return false;
        foundation::TMemoryStream stream(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        TOpenTypeImporter importer(Font);
        Font.BeginUpdate();
        try {
            importer.ImportFromStream(stream, false);
        } catch (const std::exception& e) {
            Font.EndUpdate();
            ADD_FAILURE() << aPath << ": " << e.what();
            return false;
        }
        Font.EndUpdate();
        FeatureSet = Font.FeatureSet();
        return FeatureSet != nullptr;
    }

    // The string shaped with the given features only, in lookup-list order.
    std::vector<TShapedGlyph> Shape(const std::u16string& aText, std::initializer_list<const char*> aFeatures) {
        return ShapeWith(aText, false, false, [&](TOpenTypeFeatureTagRecList& aTags) {
            for (const char* tag : aFeatures)
                aTags.AddFeature(tag);
        });
    }

    // The panel's staged shaping with its default features (and any added), every glyph read back
    // with its cluster. A traced shaping tries every rule and every glyph.
    std::vector<TShapedGlyph> ShapeDefault(const std::u16string& aText, bool aTrace = false,
                                           std::initializer_list<const char*> aAdded = {}) {
        return ShapeWith(aText, aTrace, true, [&](TOpenTypeFeatureTagRecList& aTags) {
            aTags.AddDefaultFeatures();
            for (const char* tag : aAdded)
                aTags.AddFeature(tag);
        });
    }

    // The text holds no feature directives: one list of tags from aFillTags serves every segment.
    template <class F>
    std::vector<TShapedGlyph> ShapeWith(const std::u16string& aText, bool aTrace, bool aLayoutMode,
                                        F aFillTags) {
        TOpenTypeFeatureTagRecList tags;
        aFillTags(tags);
        TShapingText text(aText);
        TShapeRequest request;
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer*) { text.AddTo(aRun); };
        request.FeatureSet = FeatureSet;
        request.Features = &tags;
        request.LayoutMode = aLayoutMode;
        request.Trace = aTrace;
        TGlyphRun run(&Font);
        const TShapeOutcome shaped = ShapeText(run, request);
        EXPECT_TRUE(shaped.Shaped()) << shaped.Failure;
        std::vector<TShapedGlyph> out;
        for (auto& segment : run)
            Append(*segment, out, &text);
        return out;
    }

    // Where the program draws the segment's glyphs: the segment is laid out on one line at one
    // pixel per font unit, after the glyphs appended so far, and read back in hb-shape's terms
    // (visual order, each offset from the sum of the advances before it). A right-to-left
    // segment's leftmost ink starts the line, as it does for HbShape. Without the text the run was
    // made from, every cluster stays -1.
    static void Append(TScriptSegment& aSegment, std::vector<TShapedGlyph>& aOut,
                       const TShapingText* aText = nullptr) {
        int pen = 0;
        for (const TShapedGlyph& glyph : aOut)
            pen += glyph.XAdvance;
        const double far = double(1 << 24);
        const TRect rect{0, 0, 1 << 24, 1 << 24};
        bool newLine = true;
        aSegment.CalcPositions(rect, 1.0, TPoint{0, 0}, TDoubleRect{double(pen), 0, far, far}, true, true,
                               false, TLeftRight::taLeftJustify, aSegment.Metrics(),
                               TGlyphDrawMode::gdmColorIfAvailable, newLine);
        std::vector<TGlyphPositioning*> visual;
        for (auto& glyph : aSegment)
            visual.push_back(glyph.get());
        if (!aSegment.LTR()) std::reverse(visual.begin(), visual.end());
        for (TGlyphPositioning* glyph : visual) {
            TShapedGlyph shaped;
            shaped.Id = glyph->Glyph() ? glyph->Glyph()->GlyphIndex() : -1;
            if (aText) shaped.Cluster = aText->ClusterOf(*glyph);
            shaped.XAdvance = glyph->PenAdvance();
            shaped.XOffset = int(std::lround(glyph->Left)) - pen;
            shaped.YOffset = -int(std::lround(glyph->Base));
            pen += shaped.XAdvance;
            aOut.push_back(shaped);
        }
    }

private:
    // A font container makes its layout model only once the layout kinds are known.
    struct TLayoutReady {
        TLayoutReady() { PrepareLayoutImport(); }
    } fReady;

public:
    TFontContainer Font;
    // The font's own.
    TOpenTypeFeatureSet* FeatureSet = nullptr;
};

// The rule [x y] [a b]' [c d]' [e z] of tests/data/context.ttf, found by its shape: it alone has one
// backtrack class, two input classes (the first of two glyphs) and one lookahead class. Null
// members when the font has no such rule.
struct TContextFixtureRule {
    TAbstractFeatureSetLookup* Lookup = nullptr;
    TAbstractContextBaseLookupSub* Subtable = nullptr;
    TContextRule* Rule = nullptr;
};
inline TContextFixtureRule FindContextFixtureRule(TOpenTypeFeatureSet& aSet) {
    TContextFixtureRule found;
    for (TAbstractFeatureSetLookup* lookup : aSet.Lookups())
        for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
            if (auto* context = dynamic_cast<TAbstractContextBaseLookupSub*>(sub))
                // Read through the const rule: the writable lists count as edits of the rule.
                for (TContextRule* rule : std::as_const(*context).Rules()) {
                    const TContextRule& shape = *rule;
                    if (shape.BackTrack().Count() == 1 && shape.Input().Count() == 2 &&
                        shape.LookAhead().Count() == 1 && shape.Input()[0]->Count() == 2)
                        found = {lookup, context, rule};
                }
    return found;
}

// hb-shape's answer "[36=0+1270|57=1@-20,5+1270|...]": every field of every glyph, the cluster
// too. An item that does not read whole fails the test.
inline std::vector<TShapedGlyph> ParseHbShape(const std::string& aText) {
    std::vector<TShapedGlyph> out;
    const size_t open = aText.find('['), close = aText.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return out;
    std::stringstream items(aText.substr(open + 1, close - open - 1));
    std::string item;
    while (std::getline(items, item, '|')) {
        TShapedGlyph glyph;
        int used = 0;
        if ((std::sscanf(item.c_str(), "%d=%d@%d,%d+%d%n", &glyph.Id, &glyph.Cluster, &glyph.XOffset,
                         &glyph.YOffset, &glyph.XAdvance, &used) == 5 ||
             std::sscanf(item.c_str(), "%d=%d+%d%n", &glyph.Id, &glyph.Cluster, &glyph.XAdvance, &used) ==
                 3) &&
            size_t(used) == item.size())
            out.push_back(glyph);
        else
            ADD_FAILURE() << "hb-shape printed an item this helper does not read: " << item;
    }
    return out;
}

// hb-shape's glyphs of the string with the features given (the others that it turns on by default
// are turned off). A missing hb-shape fails the test: the test script installs it.
inline std::vector<TShapedGlyph> HbShape(const std::string& aFontPath, const std::string& aUtf8,
                                         const std::string& aFeatures, const std::string& aOptions = "") {
    const std::string off = "-liga,-clig,-calt,-ccmp,-locl,-rlig,-kern,-mark,-mkmk,-curs,-dist,-rclt,";
    if (!std::filesystem::exists("/usr/bin/hb-shape")) {
        ADD_FAILURE() << "hb-shape is missing";
        return {};
    }
    const std::string command = "hb-shape --no-glyph-names --cluster-level=1 " + aOptions + " --features='" +
                                off + aFeatures + "' '" + aFontPath + "' '" + aUtf8 + "' 2>/dev/null";
    std::vector<TShapedGlyph> out = ParseHbShape(testutil::RunShell(command));
    if (out.empty()) ADD_FAILURE() << "hb-shape printed no glyphs: " << command;
    // Right to left (clusters falling, or one cluster of a Hebrew to N'Ko letter): the leftmost
    // glyph starts the line, as the engine's layout puts it.
    const bool rtlLetter = !aUtf8.empty() && uint8_t(aUtf8[0]) >= 0xD6 && uint8_t(aUtf8[0]) <= 0xDF;
    const bool rtl = out.size() > 1 && out.front().Cluster != out.back().Cluster
                         ? out.front().Cluster > out.back().Cluster
                         : rtlLetter;
    if (rtl) {
        int pen = 0, left = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            left = i == 0 ? pen + out[i].XOffset : std::min(left, pen + out[i].XOffset);
            pen += out[i].XAdvance;
        }
        for (TShapedGlyph& glyph : out)
            glyph.XOffset -= left;
    }
    return out;
}

} // namespace gpostest
