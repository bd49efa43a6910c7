// Helpers of the positioning tests: a real font file's glyphs, characters, advances and layout
// tables in the font model, shaping a string through its features, and hb-shape's positions of
// the same string for comparison.
#pragma once

#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/layout/readers/gdefreader.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/tests/shapingfixture.h"
#include "fontengine/variations/variationaxes.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace gpostest {

using namespace fontengine;

// One shaped glyph: its id, advance, and its position against its pen position (as hb-shape
// prints them).
struct TShapedGlyph {
    int Id = 0, XAdvance = 0, XOffset = 0, YOffset = 0;
    bool operator==(const TShapedGlyph&) const = default;
};
inline std::ostream& operator<<(std::ostream& aOut, const TShapedGlyph& aGlyph) {
    return aOut << aGlyph.Id << "+" << aGlyph.XAdvance << "@" << aGlyph.XOffset << "," << aGlyph.YOffset;
}

// A font file's tables by tag.
class TSfntTables {
public:
    bool Load(const std::string& aPath) {
        std::ifstream in(aPath, std::ios::binary);
        if (!in) return false;
        fData.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const int count = U16(fData, 4);
        for (int i = 0; i < count; ++i) {
            const size_t record = 12 + 16 * size_t(i);
            const size_t at = U32(fData, record + 8), length = U32(fData, record + 12);
            if (at + length <= fData.size()) fTables[fData.substr(record, 4)] = fData.substr(at, length);
        }
        return true;
    }
    std::string Table(const std::string& aTag) const {
        auto it = fTables.find(aTag);
        return it == fTables.end() ? std::string() : it->second;
    }
    static uint32_t U16(const std::string& aData, size_t aAt) {
        return aAt + 2 <= aData.size() ? uint32_t(uint8_t(aData[aAt]) << 8 | uint8_t(aData[aAt + 1])) : 0;
    }
    static uint32_t U32(const std::string& aData, size_t aAt) { return U16(aData, aAt) << 16 | U16(aData, aAt + 2); }

private:
    std::string fData;
    std::map<std::string, std::string> fTables;
};

// The font model of a real font: glyphs with advances, the Unicode characters of cmap formats 4
// and 12, then GDEF, GSUB and GPOS through the layout readers.
class TRealFont {
public:
    bool Load(const std::string& aPath) {
        RegisterShapingLookupClasses();
        if (!UnicodeNames) InitializeUnicodeDatabase();
        if (!Tables.Load(aPath)) return false;
        ReadAxes(Tables.Table("fvar"));
        Font.FontMasters().AddDefault();
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
        const std::string maxp = Tables.Table("maxp"), hhea = Tables.Table("hhea"), hmtx = Tables.Table("hmtx");
        const int glyphs = int(TSfntTables::U16(maxp, 4));
        const int metrics = int(TSfntTables::U16(hhea, 34));
        Font.GlobalMetrics().fUnitsPerEm = int(TSfntTables::U16(Tables.Table("head"), 18));
        for (int gid = 0; gid < glyphs; ++gid) {
            TGlyphContainer& glyph = Font.AddGlyph(TGlyphType::gtSimple);
            glyph.SetNameDirect("g" + std::to_string(gid));
            const int advance = int(TSfntTables::U16(hmtx, 4 * size_t(std::min(gid, metrics - 1))));
            glyph.Layers().DefaultMaster()->Metrics().InitMetrics(0, advance);
        }
        ReadCmap(Tables.Table("cmap"));
        if (auto gdef = Tables.Table("GDEF"); !gdef.empty())
            TGDEFOpenTypeFeatureSetReader(FeatureSet.get()).LoadFromBytes(gdef);
        if (auto gsub = Tables.Table("GSUB"); !gsub.empty())
            TGSUBOpenTypeFeatureSetReader(FeatureSet.get()).LoadFromBytes(gsub);
        if (auto gpos = Tables.Table("GPOS"); !gpos.empty())
            TGPOSOpenTypeFeatureSetReader(FeatureSet.get()).LoadFromBytes(gpos);
        return true;
    }

    // The string shaped with the given features only, in lookup-list order.
    std::vector<TShapedGlyph> Shape(const std::u16string& aText, std::initializer_list<const char*> aFeatures) {
        TGlyphRun run(&Font);
        run.ClearAndInit(false);
        run.AddString(aText);
        run.Prepare(0);
        std::vector<TShapedGlyph> out;
        for (auto& segment : run) {
            TOpenTypeFeatureTagRecList tags;
            for (const char* tag : aFeatures)
                tags.AddFeature(tag);
            ApplyToRun(*FeatureSet, *segment, tags, 0, false);
            Append(*segment, out);
        }
        return out;
    }

    // Where the program draws the segment's glyphs: the segment is laid out on one line at one
    // pixel per font unit, after the glyphs appended so far, and read back in hb-shape's terms
    // (visual order, each offset from the sum of the advances before it). A right-to-left
    // segment's leftmost ink starts the line, as it does for HbShape.
    static void Append(TScriptSegment& aSegment, std::vector<TShapedGlyph>& aOut) {
        int pen = 0;
        for (const TShapedGlyph& glyph : aOut)
            pen += glyph.XAdvance;
        const double far = double(1 << 24);
        const TRect rect{0, 0, 1 << 24, 1 << 24};
        bool newLine = true;
        aSegment.CalcPositions(rect, 1.0, TPoint{0, 0}, TDoubleRect{double(pen), 0, far, far}, true, true,
                               false, false, aSegment.Metrics(), TGlyphDrawMode::gdmColorIfAvailable,
                               newLine);
        std::vector<TGlyphPositioning*> visual;
        for (auto& glyph : aSegment)
            visual.push_back(glyph.get());
        if (!aSegment.LTR()) std::reverse(visual.begin(), visual.end());
        for (TGlyphPositioning* glyph : visual) {
            TShapedGlyph shaped;
            shaped.Id = glyph->Glyph() ? glyph->Glyph()->GlyphIndex() : -1;
            shaped.XAdvance = glyph->AdvanceWidth() + glyph->XAdvance;
            shaped.XOffset = int(std::lround(glyph->Left)) - pen;
            shaped.YOffset = -int(std::lround(glyph->Base));
            pen += shaped.XAdvance;
            aOut.push_back(shaped);
        }
    }

    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
    TSfntTables Tables;

private:
    // The axes of fvar, so that the font counts as variable.
    void ReadAxes(const std::string& aFvar) {
        const size_t at = TSfntTables::U16(aFvar, 4), count = TSfntTables::U16(aFvar, 8),
                     size = TSfntTables::U16(aFvar, 10);
        auto fixed = [&](size_t aAt) { return int32_t(TSfntTables::U32(aFvar, aAt)) / 65536.0; };
        for (size_t i = 0; i < count; ++i) {
            const size_t record = at + i * size;
            TVariationAxis& axis = Font.VariationAxes().AddVariationAxis();
            axis.AxisTag = aFvar.substr(record, 4).c_str();
            axis.minValue = fixed(record + 4), axis.defaultValue = fixed(record + 8), axis.maxValue = fixed(record + 12);
        }
    }
    void ReadCmap(const std::string& aCmap) {
        const int count = int(TSfntTables::U16(aCmap, 2));
        for (int i = 0; i < count; ++i) {
            const size_t at = TSfntTables::U32(aCmap, 4 + 8 * size_t(i) + 4);
            const uint32_t format = TSfntTables::U16(aCmap, at);
            if (format == 4 && TSfntTables::U16(aCmap, 4 + 8 * size_t(i)) == 3) {
                const size_t segments = TSfntTables::U16(aCmap, at + 6) / 2;
                const size_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                             ranges = deltas + 2 * segments;
                for (size_t s = 0; s < segments; ++s) {
                    const uint32_t end = TSfntTables::U16(aCmap, ends + 2 * s), start = TSfntTables::U16(aCmap, starts + 2 * s);
                    const uint32_t delta = TSfntTables::U16(aCmap, deltas + 2 * s), range = TSfntTables::U16(aCmap, ranges + 2 * s);
                    for (uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
                        uint32_t gid = 0;
                        if (range == 0)
                            gid = (c + delta) & 0xFFFF;
                        else if (uint32_t g = TSfntTables::U16(aCmap, ranges + 2 * s + range + 2 * (c - start)))
                            gid = (g + delta) & 0xFFFF;
                        if (gid && gid < uint32_t(Font.Count())) Font.AddCharacter(int32_t(c), int32_t(gid));
                    }
                }
                return;
            }
        }
    }
};

// hb-shape's glyphs of the string with the features given (the others that it turns on by default
// are turned off); a test fails when hb-shape prints nothing.
inline std::vector<TShapedGlyph> HbShape(const std::string& aFontPath, const std::string& aUtf8,
                                         const std::string& aFeatures, const std::string& aOptions = "") {
    const std::string off = "-liga,-clig,-calt,-ccmp,-locl,-rlig,-kern,-mark,-mkmk,-curs,-dist,-rclt,";
    const std::string command = "/usr/bin/hb-shape --no-glyph-names " + aOptions + " --features='" + off +
                                aFeatures + "' '" + aFontPath + "' '" + aUtf8 + "' 2>/dev/null";
    const std::string text = testutil::RunShell(command);
    // [36=0+1270|57=1@-20,5+1270|...]
    std::vector<TShapedGlyph> out;
    std::vector<int> clusters;
    std::stringstream items(text.substr(text.find('[') + 1));
    std::string item;
    while (std::getline(items, item, '|')) {
        TShapedGlyph glyph;
        int cluster = 0;
        if (std::sscanf(item.c_str(), "%d=%d@%d,%d+%d", &glyph.Id, &cluster, &glyph.XOffset, &glyph.YOffset,
                        &glyph.XAdvance) == 5 ||
            std::sscanf(item.c_str(), "%d=%d+%d", &glyph.Id, &cluster, &glyph.XAdvance) == 3) {
            out.push_back(glyph);
            clusters.push_back(cluster);
        }
    }
    if (out.empty()) ADD_FAILURE() << "hb-shape printed no glyphs: " << command;
    // Right to left (clusters falling, or one cluster of a Hebrew to N'Ko letter): the leftmost
    // glyph starts the line, as the engine's layout puts it.
    const bool rtlLetter = !aUtf8.empty() && uint8_t(aUtf8[0]) >= 0xD6 && uint8_t(aUtf8[0]) <= 0xDF;
    const bool rtl = clusters.size() > 1 && clusters.front() != clusters.back() ? clusters.front() > clusters.back()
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
