// The layers of a glyph: one layer per font master, each the owner of one outline of a kind that
// may change, with the layer's metrics.
#pragma once

#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlineempty.h"
#include "fontengine/outlines/outlinemetrics.h"
#include "fontengine/outlines/outlinesimple.h"

#include <functional>
#include <memory>
#include <vector>

namespace fontengine {

class TCanvasBitmap;
class TFontMaster;
class TGlyphContainer;
struct TOutlinePositionScaleTransformData;

class TBaseGlyphLayer {
public:
    virtual ~TBaseGlyphLayer() = default;
    TOutlineBase* Outline() const { return fOutline.get(); }
    TOutlineMetrics& Metrics() { return fMetrics; }
    const TOutlineMetrics& Metrics() const { return fMetrics; }
    bool OutlineIsEmpty() const { return !fOutline || fOutline->GlyphType() == TGlyphType::gtEmpty; }
    bool OutlineIsSimple() const { return fOutline && fOutline->GlyphType() == TGlyphType::gtSimple; }
    bool OutlineIsComposite() const { return fOutline && fOutline->GlyphType() == TGlyphType::gtComposite; }
    TOutlineSimple& CreateOutlineSimple() { return Replace<TOutlineSimple>(); }
    TOutlineComposite& CreateOutlineComposite() { return Replace<TOutlineComposite>(); }
    TOutlineEmpty& CreateOutlineEmpty() { return Replace<TOutlineEmpty>(); }
    // Copies the outline and the metrics.
    void CopyFrom(const TBaseGlyphLayer& aLayer);
    TOutlineSimple* GetOutlineSimple() const {
        return OutlineIsSimple() ? static_cast<TOutlineSimple*>(fOutline.get()) : nullptr;
    }
    TOutlineComposite* GetOutlineComposite() const {
        return OutlineIsComposite() ? static_cast<TOutlineComposite*>(fOutline.get()) : nullptr;
    }
    // Draws by the glyph's draw mode: the outline, the colour layers in the options' palette, or
    // the glyph's SVG document. aGlyph is the glyph that owns the layer; without it the outline
    // is drawn alone.
    void DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                      const TOutlinePositionScaleTransformData& aTransform,
                      const TGlyphContainer* aGlyph) const;
    // The outline of glyph aIndex of aGlyph's font in the layer of the same master.
    TGlyphOutlineSource OutlineSource(const TGlyphContainer* aGlyph) const;

private:
    template <class T> T& Replace() {
        auto outline = std::make_unique<T>();
        T& result = *outline;
        fOutline = std::move(outline);
        return result;
    }
    std::unique_ptr<TOutlineBase> fOutline;
    TOutlineMetrics fMetrics;
};

// The layer of one font master; a layer without master stands for the default master of a font
// that has no masters yet.
class TGlyphLayerMaster : public TBaseGlyphLayer {
public:
    explicit TGlyphLayerMaster(TFontMaster* aMaster) : fMaster(aMaster) {}
    TFontMaster* Master() const { return fMaster; }
    // An ignored layer is passed over when the default master's layer is sought.
    bool Ignore() const { return fIgnore; }
    void SetIgnore(bool aValue) { fIgnore = aValue; }

private:
    TFontMaster* fMaster;
    bool fIgnore = false;
};

class TGlyphLayers {
public:
    // The first layer not ignored whose master is the default (a layer without master stands for
    // it in a font without masters), else the first layer not ignored; nullptr when none is left.
    TGlyphLayerMaster* DefaultMaster() const;
    TGlyphLayerMaster& AddMaster(TFontMaster* aMaster);
    TGlyphLayerMaster* FindByMaster(const TFontMaster* aMaster) const;
    TGlyphLayerMaster& ForceMaster(TFontMaster* aMaster);
    void DeleteMaster(const TFontMaster* aMaster);
    // Keeps only the default master's layer.
    void DeleteVarLayers();
    // Some layer's outline places the glyph as a composite member.
    bool UsesGlyph(int32_t aGlyphIndex) const;
    // Copies of aSource's layers, each bound to the master aMapMaster gives for its own.
    void Assign(const TGlyphLayers& aSource, const std::function<TFontMaster*(TFontMaster*)>& aMapMaster);
    int Count() const { return int(fLayers.size()); }
    TGlyphLayerMaster& Get(int aIndex) const { return *fLayers.at(size_t(aIndex)); }
    void Clear() { fLayers.clear(); }

private:
    std::vector<std::unique_ptr<TGlyphLayerMaster>> fLayers;
};

} // namespace fontengine
