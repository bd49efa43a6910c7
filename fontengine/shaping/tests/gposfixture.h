// Helpers of the positioning tests: a real font file's glyphs, characters, advances and layout
// tables in the font model, shaping a string through its features, and hb-shape's positions of
// the same string for comparison.
#pragma once

#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/layout/readers/gdefreader.h"
#include "fontengine/outlines/smarttext.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/tests/shapingfixture.h"
#include "fontengine/variations/variationaxes.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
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
    return aOut << aGlyph.Id << "=" << aGlyph.Cluster << "+" << aGlyph.XAdvance << "@" << aGlyph.XOffset << ","
                << aGlyph.YOffset;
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
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < aText.size()) c = 0x10000 + ((c - 0xD800) << 10) + (aText[++i] - 0xDC00);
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
        TShapingText text(aText);
        text.AddTo(run);
        run.Prepare(0);
        std::vector<TShapedGlyph> out;
        for (auto& segment : run) {
            TOpenTypeFeatureTagRecList tags;
            for (const char* tag : aFeatures)
                tags.AddFeature(tag);
            ApplyToRun(*FeatureSet, *segment, tags, 0, false);
            Append(*segment, out, &text);
        }
        return out;
    }

    // Pen positions from the advances; an attached glyph sits where its anchors put it. Without
    // the text the run was made from, every cluster stays -1.
    static void Append(TScriptSegment& aSegment, std::vector<TShapedGlyph>& aOut, const TShapingText* aText = nullptr) {
        std::map<const TGlyphPositioning*, std::pair<int, int>> absolute;
        int pen = 0;
        for (auto& glyph : aSegment) {
            TShapedGlyph shaped;
            shaped.Id = glyph->Glyph()->GlyphIndex();
            if (aText) shaped.Cluster = aText->ClusterOf(*glyph);
            shaped.XAdvance = glyph->AdvanceWidth() + glyph->XAdvance;
            int x = pen + glyph->XPlacementVal, y = glyph->YPlacement;
            if (const TGlyphPositioning* base = glyph->PlacementGlyphMarkPos) {
                x = absolute[base].first + glyph->XPlacementMrk + glyph->XPlacementVal;
                y = absolute[base].second + glyph->YPlacement;
            } else if (const TGlyphPositioning* previous = glyph->ConnectGlyphCursPrev) {
                y = absolute[previous].second + glyph->YPlacement;
            }
            absolute[glyph.get()] = {x, y};
            shaped.XOffset = x - pen;
            shaped.YOffset = y;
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
        if ((std::sscanf(item.c_str(), "%d=%d@%d,%d+%d%n", &glyph.Id, &glyph.Cluster, &glyph.XOffset, &glyph.YOffset,
                         &glyph.XAdvance, &used) == 5 ||
             std::sscanf(item.c_str(), "%d=%d+%d%n", &glyph.Id, &glyph.Cluster, &glyph.XAdvance, &used) == 3) &&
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
    const std::string command = "hb-shape --no-glyph-names --cluster-level=1 " + aOptions + " --features='" + off +
                                aFeatures + "' '" + aFontPath + "' '" + aUtf8 + "' 2>/dev/null";
    return ParseHbShape(testutil::RunShell(command));
}

} // namespace gpostest
