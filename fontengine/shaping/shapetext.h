// One call that shapes a text: the run is emptied and filled with the text's glyphs, the font's
// features are applied to every segment within the time budget, and the run is laid out in lines
// when asked. The sample panel, the tests, the fuzz targets and the benchmarks all shape through
// it, so their shaping cannot drift apart.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/layouttags/opentypetags.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fontengine {

class TBaseLayer;
class TGlyphContainer;
class TGlyphRun;
class TMetricsInstance;
class TOpenTypeFeatureLanguage;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureSet;
class TVariationMetrics;

// Where the shaped run is laid out, in device pixels with y downwards.
struct TShapeLayout {
    TRect Rect;
    // Pixels per font unit.
    double Scale = 1;
    TPoint Origin;
    bool SingleLine = false;
    bool AutoWrap = true;
    // Origin is the top of the first line, else its baseline.
    bool FixBaseLine = true;
    TGlyphDrawMode DrawMode = TGlyphDrawMode::gdmColorIfAvailable;
    // Null: the metrics of the location the text is shaped at.
    const TVariationMetrics* Metrics = nullptr;
};

struct TShapeRequest {
    std::u16string Text;
    // The text holds "/name" glyphs and feature directives; ActiveGlyph stands for the edit position.
    bool MarkedUp = false;
    TGlyphContainer* ActiveGlyph = nullptr;
    // Adds the run's input itself (glyphs without text, text elements kept for their clusters),
    // after Text.
    std::function<void(TGlyphRun&, const TBaseLayer*)> AddInput;
    // Null applies no lookup: the run holds the glyphs of the characters.
    TOpenTypeFeatureSet* FeatureSet = nullptr;
    // The features enabled; the text's feature directives change the list in place, for the
    // segments after them. Null applies no lookup.
    TOpenTypeFeatureTagRecList* Features = nullptr;
    // With both, that script's language system shapes every segment; without, each segment's own
    // script picks one. The script also stands for the text's characters of no script.
    TOpenTypeFeatureScript* Script = nullptr;
    TOpenTypeFeatureLanguage* Language = nullptr;
    // -1: the alternate the rand feature draws.
    int AlternateIndex = 0;
    // Staged shaping (mandatory features per script first), else lookup-list order.
    bool LayoutMode = false;
    // The location of a variable font; null: the default master.
    const TBaseLayer* Layer = nullptr;
    // Milliseconds the lookups may take; none when 0 or less.
    int Budget = 0;
    bool Trace = false;
    // The trace's numbered step at which the shaping stops; -1: none.
    int BreakPoint = -1;
    std::optional<TShapeLayout> Layout;
};

struct TShapeOutcome {
    // Why the lookups stopped before their end (the budget spent, a lookup that failed): the run
    // is then emptied, and laid out empty. Empty when the text was shaped.
    std::string Failure;
    // The lookups' exception, for a caller to whom any failure is a fault.
    std::exception_ptr Error;
    bool Shaped() const { return !Error; }
    // The font-wide metrics of the location shaped at, which the layout used.
    std::shared_ptr<const TMetricsInstance> Instance;
    const TVariationMetrics* Metrics = nullptr;
};

// A failure to read the text into glyphs or to lay them out is raised; one of the lookups is told
// in the outcome.
TShapeOutcome ShapeText(TGlyphRun& aRun, const TShapeRequest& aRequest);

} // namespace fontengine
