/*
 * Empties the run, fills it from the request, applies the features segment by segment and then
 * lays the run out if a layout was given. The steps work on one run, so their order matters: the
 * clearing comes first, and the break point and default script are set before any text is added.
 * An exception from the lookups ends up in the outcome, while one from adding, preparing or laying
 * out passes to the caller.
 */
#include "fontengine/shaping/shapetext.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/variations/fontmasters.h"

#include <exception>

namespace fontengine {

TShapeOutcome ShapeText(TGlyphRun& aRun, const TShapeRequest& aRequest) {
    TShapeOutcome outcome;
    const bool breakPoint = aRequest.BreakPoint >= 0;
    aRun.ClearAndInit(breakPoint, aRequest.Trace);
    if (breakPoint) aRun.SetBreakPoint(aRequest.BreakPoint);
    if (aRequest.Script) aRun.DefaultScript = aRequest.Script->Tag;
    if (aRequest.MarkedUp)
        aRun.AddText(aRequest.Text, aRequest.ActiveGlyph, aRequest.Layer);
    else if (!aRequest.Text.empty())
        aRun.AddString(aRequest.Text, aRequest.Layer);
    if (aRequest.AddInput) aRequest.AddInput(aRun, aRequest.Layer);
    aRun.Prepare(aRequest.Budget);
    if (aRequest.FeatureSet && aRequest.Features) {
        try {
            for (const auto& segment : aRun) {
                if (aRequest.Script && aRequest.Language)
                    ApplyToRunSL(*aRequest.FeatureSet, aRequest.Script, aRequest.Language, *segment,
                                 *aRequest.Features, aRequest.AlternateIndex, aRequest.LayoutMode);
                else
                    ApplyToRun(*aRequest.FeatureSet, *segment, *aRequest.Features, aRequest.AlternateIndex,
                               aRequest.LayoutMode);
            }
        } catch (const std::exception& e) {
            // What the lookups did so far is no shaping of the text.
            outcome.Error = std::current_exception();
            outcome.Failure = e.what();
            // An exception may carry an empty text, which a caller testing Failure would take for
            // success.
            if (outcome.Failure.empty()) outcome.Failure = "Shaping failed";
            aRun.ClearAndInit(breakPoint, aRequest.Trace);
        }
    }
    TFontContainer& font = *aRun.FontContainer();
    if (aRequest.Layer) outcome.Instance = font.FontMasters().MetricsNeeded(*aRequest.Layer);
    // Metrics points into Instance when there is one, so it must not be used after the last shared
    // pointer to that instance is gone. Without a layer, or with a null instance, the font's
    // default metrics serve.
    outcome.Metrics = outcome.Instance ? &outcome.Instance->Metrics() : &font.DefaultMetrics();
    if (const std::optional<TShapeLayout>& layout = aRequest.Layout)
        aRun.CalcPositions(layout->Rect, layout->Scale, layout->Origin, layout->SingleLine, layout->AutoWrap,
                           layout->Metrics ? *layout->Metrics : *outcome.Metrics, layout->FixBaseLine,
                           layout->DrawMode);
    return outcome;
}

} // namespace fontengine
