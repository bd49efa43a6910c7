// Linked metrics: a glyph layer's side bearings and advances given by expressions that name other
// glyphs' values (or the font's vertical metrics), evaluated and applied in a fixed order.
#pragma once

#include "fontengine/model/expression.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/layermetrics.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

class TGlyphContainer;

class TLinkedMetrics {
public:
    // aLayer is a layer of aGlyph.
    TLinkedMetrics(TGlyphContainer& aGlyph, TBaseGlyphLayer& aLayer) : fGlyph(&aGlyph), fLayer(&aLayer) {}

    // Evaluates the six expressions in the order LSB, RSB, AW, TSB, BSB, AH, each result applied
    // before the next is taken; records which were valid. An advance is not evaluated when both
    // of its bearings have expressions.
    void UpdateLinkedMetrics();
    // aLayers' master layers still to be built are built before the update first changes the layer.
    void SetBeforeChange(TGlyphLayers* aLayers) { fBeforeChange = aLayers; }
    // Then every metric whose expression was not valid keeps its value (target etValue).
    void ClearInvalidExpressions();
    // The left (right) side bearing is exactly "base()".
    bool UseBaseLeft() const { return SourceView(edLSB) == "base()"; }
    bool UseBaseRight() const { return SourceView(edRSB) == "base()"; }
    // The text evaluated for that metric: the glyph's expression, or the layer's without its
    // first character; empty for a plain value.
    std::string SourceText(TExpressionDestination aDestination) const;
    std::string_view SourceView(TExpressionDestination aDestination) const;

    // The evaluator's callback: the value of one named function for aDestination.
    void Resolve(TExpressionDestination aDestination, std::string aFunction,
                 const std::vector<std::string>& aParams, bool& aValid, double& aValue);

    // The box of member aIndex of aLayer's composite alone, slanted back upright by the font's
    // italic angle: what the bearings of "base" and "comp" are measured on. The first maps the
    // member glyph's own box where it can; the second always decomposes the member.
    static TDoubleRect MemberBox(const TBaseGlyphLayer& aLayer, const TGlyphContainer& aGlyph, int aIndex);
    static TDoubleRect DecomposedMemberBox(const TBaseGlyphLayer& aLayer, const TGlyphContainer& aGlyph,
                                           int aIndex);

    // References to other glyphs update those first; a chain deeper than this uses their values
    // as they stand, so a long chain of links cannot exhaust the stack.
    static constexpr int cMaxReferenceDepth = 64;

private:
    bool Evaluate(TExpressionDestination aDestination, std::string_view aText, int& aValue);
    // Resolve's answer for "base" without arguments, the link the import gives composites.
    bool ResolveBase(TExpressionDestination aDestination, double& aValue);
    // The value aFunction names of aReference at aLocation, or with aMember >= 0 the bearing or
    // advance of that member of this layer's composite; aKeep: keep the measures for "base()".
    bool Measure(TExpressionDestination aDestination, TGlyphContainer& aReference, int aMember,
                 const TBaseLayer* aLocation, std::string_view aFunction, bool aKeep, double& aValue);
    // The bearing or advance of a member link: aOther the member glyph's layer, aMember the
    // member's box, aOwnSlanted and aOwnInk this layer's boxes.
    static void Measured(TExpressionDestination aDestination, const TLayerMetricsAccess& aOther,
                         const TDoubleRect& aMember, const TDoubleRect& aOwnSlanted,
                         const TDoubleRect& aOwnInk, double& aValue);
    TGlyphContainer* fGlyph;
    TBaseGlyphLayer* fLayer;
    // What "base()" measures, taken once while an update of this layer has changed nothing yet:
    // the first member's glyph layer at this location, the member's box and this layer's boxes.
    struct TBaseMeasures {
        TGlyphLayerNew* ReferenceLayer = nullptr;
        std::unique_ptr<TLayerInstance> Instance;
        TDoubleRect Member, OwnSlanted, OwnInk;
    };
    bool fUpdating = false;
    TGlyphLayers* fBeforeChange = nullptr;
    std::optional<TBaseMeasures> fBase;
};

} // namespace fontengine
