// What a glyph's layers ask of the glyph that owns them and of that glyph's font: the glyph's
// colour layers, anchor selection, draw mode and tag, the font's other glyphs, masters and
// metrics. The glyph implements it, so that the layers never see the font container.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/base/tagsettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace fontengine {

class IGlyphLayerHost;
class TAnchorSelection;
class TFontMaster;
class TFontMasterReferenceList;
class TFontMasters;
class TGlyphContainer;
class TGlyphLayers;
class TGlyphSelection;
class TTagSettings;
class TVariationAxes;

// One colour layer of a glyph: the glyph drawn (null: a layer naming no glyph of the font) and
// its palette entry.
struct TColorLayerRef {
    IGlyphLayerHost* Glyph = nullptr;
    int32_t PaletteEntryIndex = 0;
};

class IGlyphLayerHost : public ITagListener {
public:
    // ---- The glyph ----
    // The glyph as the composite members and the layer list name it.
    virtual TGlyphContainer* HostGlyph() const = 0;
    virtual int32_t HostGlyphIndex() const = 0;
    virtual std::string HostGlyphName() const = 0;
    virtual TGlyphLayers& HostLayers() const = 0;
    // Still being read: its outlines' boxes wait.
    virtual bool HostLoading() const = 0;
    // An edit of the glyph is in progress.
    virtual bool HostChanging() const = 0;
    // The glyph is marked to be deleted.
    virtual bool HostDeletePending() const = 0;
    // Its outlines or those of the glyphs it places changed since its last save (the answer
    // settles what it finds).
    virtual bool HostHasChangedDependency() = 0;
    virtual bool HostHasMemberChanges() = 0;
    // Adds the masters of the glyph's layers.
    virtual void HostCollectMasters(TFontMasterReferenceList& aMasters) const = 0;
    // The mode the glyph is drawn in when aMode is asked for (what it has decides).
    virtual TGlyphDrawMode HostDrawMode(TGlyphDrawMode aMode) const = 0;
    // A glyph that is no mark and has a character that must advance the pen.
    virtual bool HostNeedsAdvance() const = 0;
    virtual void HostTagChanged() = 0;
    // The glyph's tag and its layers' tell the glyph.
    void TagChanged(TTagObject&) final { HostTagChanged(); }
    // The layers from aFirst on were built at their first use: what the glyph would have done to
    // them had they been there all along is done now. True: they wait for more (the layers are
    // then shown to other threads only through PublishMasterLayers).
    virtual bool HostMasterLayersBuilt(int aFirst) {
        (void)aFirst;
        return false;
    }
    // Places the glyph's composite members in the font so that they stay where they are while
    // its default outline moves by aDiffX.
    virtual void HostMoveCompositeUsers(double aDiffX) = 0;
    // The anchors of master aMaster's layer move with its outline.
    virtual void HostMoveAnchors(const TFontMaster* aMaster, double aDiffX, double aDiffY) = 0;
    // The editor's selections of the glyph's colour layers and anchors, made on demand.
    virtual TGlyphSelection& HostColorLayerSelection() = 0;
    virtual TAnchorSelection& HostAnchorSelection() = 0;
    virtual int HostColorLayerCount() const = 0;
    // aIndex in [0, HostColorLayerCount()).
    virtual TColorLayerRef HostColorLayer(int aIndex) const = 0;
    // The colour of an entry of palette aPalette; false without that palette.
    virtual bool HostPaletteColor(int aPalette, int32_t aEntry, TAlphaColor& aColor) const = 0;
    virtual bool HostHasPalette(int aPalette) const = 0;
    // The glyph's SVG document, empty without one.
    virtual std::string HostSVGDocument() const = 0;

    // ---- Its font ----
    // The font's glyph aIndex, null when the font has none of that index.
    virtual IGlyphLayerHost* FontGlyph(int32_t aIndex) const = 0;
    virtual IGlyphLayerHost* FontGlyphByName(std::string_view aName) const = 0;
    virtual double FontItalicAngle() const = 0;
    virtual double FontUnitsPerEm() const = 0;
    virtual TFontMasters& FontMasterList() const = 0;
    virtual const TVariationAxes& FontAxes() const = 0;
    virtual TTagSettings& FontTags() const = 0;

protected:
    virtual ~IGlyphLayerHost() = default;
};

} // namespace fontengine
