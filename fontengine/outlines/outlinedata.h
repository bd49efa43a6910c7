// The holder of a layer's outline and metrics: it makes, replaces, decomposes and frees the
// outline object of the kind the layer needs and wires its changes to the layer (the owner hears
// them through TBaseGlyphLayer::HeldOutlineChanged, with the outline that changed).
#pragma once

#include "fontengine/outlines/outlinebase.h"
#include "fontengine/outlines/outlinemetrics.h"

#include <memory>

namespace fontengine {

class TBaseGlyphLayer;
class TContourSelection;
class TGlyphSelection;
class TOutlineComposite;
class TOutlineEmpty;
class TOutlineSimple;

class TOutlineData {
public:
    // No outline until one is made; the metrics measure aOwner's main outline.
    explicit TOutlineData(TBaseGlyphLayer* aOwner);
    TOutlineData(const TOutlineData&) = delete;
    TOutlineData& operator=(const TOutlineData&) = delete;
    ~TOutlineData() = default;

    TOutlineBase* Outline() const { return fOutline.get(); }
    // The kind of the outline held (empty without one), known without reading the outline: a walk
    // over a font's glyphs that looks for composites reads no simple glyph's outline.
    TGlyphType Kind() const { return fKind; }
    TOutlineMetrics& Metrics() { return fMetrics; }
    const TOutlineMetrics& Metrics() const { return fMetrics; }

    // Each frees the outline held, then makes one of that kind and tells its change.
    TOutlineSimple& CreateOutlineSimple();
    TOutlineComposite& CreateOutlineComposite();
    TOutlineEmpty& CreateOutlineEmpty();
    // Takes aOutline in place of the one held, wires it and tells its change.
    void ReplaceOutline(std::unique_ptr<TOutlineBase> aOutline);
    // Hands the outline over, unwired; nothing is held afterwards.
    std::unique_ptr<TOutlineBase> TakeOutline();
    void FreeOutline() { TakeOutline().reset(); }
    // A composite becomes a simple outline of its members' contours at the origin; the contours
    // of members selected in aGlyphSelection go to aContourSelection. Other kinds stay.
    void Decompose(const TGlyphSelection* aGlyphSelection, TContourSelection* aContourSelection);
    // An outline without contours and members becomes empty.
    void Normalize();
    // The stream forms of the layer put an outline in place unwired, and wire it themselves.
    void PutOutline(std::unique_ptr<TOutlineBase> aOutline);

private:
    // The metrics measure the same layer: its pointer is kept once, there.
    TBaseGlyphLayer* Owner() const { return fMetrics.Parent(); }

    std::unique_ptr<TOutlineBase> fOutline;
    TGlyphType fKind = TGlyphType::gtEmpty;
    TOutlineMetrics fMetrics;
};

} // namespace fontengine
