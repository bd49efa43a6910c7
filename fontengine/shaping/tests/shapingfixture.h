// A small in-memory font for the shaping tests and the fuzz target, and fake lookups that report through the
// segment's store operations the way the real GSUB and GPOS subtables do.
#pragma once

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/geometry/contour.h"
#include "fontengine/layout/model/anchors.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/shaping/lookupapply.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace shapingtest {

using namespace fontengine;

// A subtable whose apply operation is given by the test.
class TFakeSub : public TAbstractFeatureSetLookupSub {
public:
    const char* ClassName() const override { return "TFakeSub"; }
    using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;
    std::function<bool(TScriptSegment&, int, int)> Apply;
    bool ApplyToRun(TScriptSegment* aSegment, int aIndex, int aAlternateIndex) override {
        if (aSegment->AtBreakPoint()) return false;
        return Apply && Apply(*aSegment, aIndex, aAlternateIndex);
    }
    void BreakClass(TGlyphClass*) override {}
    void RemoveClass(TGlyphClass*) override {}
    void BuildExplorer(TOTLFExplorerBase*, TGlyphContainer*, TGlyphClass*) override {}
};

template <TLookupTypeCode Code, bool Reverse = false> class TFakeLookup : public TAbstractFeatureSetLookup {
public:
    const char* ClassName() const override { return "TFakeLookup"; }
    using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
    TLookupTypeCode GetLookupType() const override { return Code; }
    bool RunsReverse() const override { return Reverse; }
    const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const override {
        return &SubTableClassOf<TFakeSub>();
    }
};

// Standard glyph names as the glyph lists give them: letters by themselves, others "uniXXXX".
class TTestGlyphNames : public IGlyphNameCodepointList {
public:
    std::string NameForCodepoint(int32_t aCode) const override {
        if ((aCode >= 'a' && aCode <= 'z') || (aCode >= 'A' && aCode <= 'Z')) return std::string(1, char(aCode));
        char text[16];
        snprintf(text, sizeof text, "uni%04X", unsigned(aCode));
        return text;
    }
    int32_t CodepointForName(std::string_view) const override { return -1; }
};

// Glyph 0 is ".notdef"; AddGlyph appends named glyphs with an advance, a code point and a type.
class TShapingFont {
public:
    TShapingFont() {
        if (!UnicodeNames) InitializeUnicodeDatabase();
        static const TTestGlyphNames names;
        if (!GlyphNameLists().Second) GlyphNameLists().Second = &names;
        Font.GlobalMetrics().fUnitsPerEm = 1000;
        Font.DefaultMetrics().f_hcla = 800;
        Font.DefaultMetrics().f_hcld = -200;
        AddGlyph(".notdef", -1, 500);
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
    }

    // A box outline from (0, 0) to (aAdvance, 700) unless it is a mark, which gets (-200, 500) to
    // (-50, 650), a mark's usual place over the preceding base.
    TGlyphContainer* AddGlyph(const std::string& aName, int32_t aCodepoint, int aAdvance = 500,
                              TGlyphOpenTypeType aType = gotBase) {
        TGlyphContainer& glyph = Font.AddGlyph(TGlyphType::gtSimple);
        glyph.SetNameDirect(aName);
        if (aCodepoint >= 0) Font.AddCharacter(aCodepoint, glyph.GlyphIndex());
        glyph.SetOTType(aType);
        TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster();
        layer->Metrics().InitMetrics(0, aType == gotMark ? 0 : aAdvance);
        auto contour = std::make_unique<TContour>();
        const bool mark = aType == gotMark;
        const int x0 = mark ? -200 : 0, x1 = mark ? -50 : aAdvance, y0 = mark ? 500 : 0, y1 = mark ? 650 : 700;
        contour->AddNewPoint(x0, y0, true);
        contour->AddNewPoint(x0, y1, true);
        contour->AddNewPoint(x1, y1, true);
        contour->AddNewPoint(x1, y0, true);
        layer->GetOutlineSimple()->AddContour(std::move(contour));
        return &glyph;
    }
    TGlyphContainer* Glyph(const std::string& aName) {
        TGlyphContainer* glyph = nullptr;
        Font.GlyphByName(aName, glyph);
        return glyph;
    }

    template <class TLookup> TAbstractFeatureSetLookup* AddLookup(std::function<bool(TScriptSegment&, int, int)> aApply) {
        auto* lookup = new TLookup(FeatureSet.get());
        FeatureSet->Lookups().Add(lookup);
        auto* sub = new TFakeSub(FeatureSet.get(), lookup);
        sub->Name = "Subtable 1";
        sub->Apply = std::move(aApply);
        lookup->SubTables().Add(sub);
        return lookup;
    }

    TFontContainer Font;
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
};

// The glyph names of a segment, space-separated.
inline std::string Names(const TScriptSegment& aSegment) {
    std::string out;
    for (auto& glyph : aSegment)
        out += (out.empty() ? "" : " ") + glyph->GlyphName();
    return out;
}

// Every node's display name, indented by depth, one a line.
inline void DumpTrace(const TOTLFDebugBase& aNode, std::string& aOut, int aDepth = 0) {
    aOut += std::string(size_t(aDepth) * 2, ' ') + aNode.DisplayName() + "\n";
    if (auto* actions = dynamic_cast<const TOTLFDebugActions*>(&aNode))
        for (auto& child : actions->Actions())
            DumpTrace(*child, aOut, aDepth + 1);
}

inline std::string Trace(const TGlyphRun& aRun) {
    std::string out;
    DumpTrace(*aRun.DebugRoot(), out);
    return out;
}

} // namespace shapingtest
