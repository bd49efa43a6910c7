// A glyph's two records in projects of the older form, read only. Each record is read whole before
// the glyph changes, so a cut or hostile record raises FontException and leaves the glyph as it was.
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/streamchecks.h"

#include "foundation/strings.h"

namespace fontengine {

using foundation::TStream;
namespace sc = streamcheck;

namespace {

// The default master's layer, made when the glyph has none yet.
TGlyphLayerMaster& DefaultLayer(TGlyphContainer& aGlyph) {
    if (TGlyphLayerMaster* layer = aGlyph.Layers().DefaultMaster()) return *layer;
    TFontMaster* master = aGlyph.FontContainer().FontMasters().DefaultMaster();
    if (!master) RaiseFontException("The font has no default master for the glyph's outline");
    return aGlyph.Layers().ForceMaster(master);
}

} // namespace

void TGlyphContainer::LoadPropertiesFromStreamInk13(TStream& aStream, uint32_t aVersion) {
    const std::string name = foundation::Utf16ToUtf8(sc::UTF16BEStringWithLength(aStream));
    const int32_t tag = sc::Int32(aStream);
    int32_t type = gotAuto, components = fLigaCompCount;
    if (aVersion > 1) {
        type = sc::Int32(aStream);
        components = sc::Int32(aStream);
    }
    int32_t lsb = 0, aw = 0, tsb = 0, ah = 0;
    if (aVersion > 2) {
        lsb = sc::Int32BE(aStream);
        aw = sc::Int32BE(aStream);
        tsb = sc::Int32BE(aStream);
        ah = sc::Int32BE(aStream);
    }
    uint16_t exportOptions = 0;
    if (aVersion > 3) exportOptions = sc::UInt16BE(aStream);
    bool autoAttach = fAutoAttach;
    if (aVersion > 4) autoAttach = sc::Boolean(aStream);
    std::array<std::string, 3> expressions;
    if (aVersion > 5)
        for (std::string& e : expressions)
            e = foundation::Utf16ToUtf8(sc::UTF16BEStringWithLength(aStream));
    // The metrics need the default master's layer: found (or refused) before anything changes.
    TGlyphLayerMaster* layer = aVersion > 2 ? &DefaultLayer(*this) : nullptr;

    SetName(name);
    if (tag > 0)
        fTagObject.SetTagIndex(tag - 1);
    else
        fTagObject.SetTagType(ttNone);
    if (aVersion > 1) {
        SetOTType(type >= gotUnassigned && type <= gotAuto ? TGlyphOpenTypeType(type) : gotAuto);
        // The count is 16 bits wide everywhere else; a larger one is no count a font can have.
        if (components >= 0 && components <= 65535) fLigaCompCount = components;
    }
    if (aVersion > 2) {
        layer->InitMetricsInk13(lsb, aw);
        layer->Metrics().InitVerticalMetrics(tsb, ah, 0);
    }
    if (aVersion > 3) SetExportOptions(TGlyphExportOptions::FromBits(exportOptions));
    if (aVersion > 4) SetAutoAttach(autoAttach);
    if (aVersion > 5) {
        for (int i = 0; i < 3; ++i)
            StoreExpression(i, expressions[size_t(i)]);
        // A glyph expression holds for the default master unless the layer has its own.
        for (int i = 0; i < 3; ++i)
            if (!expressions[size_t(i)].empty()) layer->Metrics().Expressions().Targets[size_t(i)] = etGlyph;
    }
}

void TGlyphContainer::LoadGlyphOutlineFromProjectStreamInk13(TStream& aStream, uint32_t aVersion) {
    const bool made = !fLayers.DefaultMaster();
    TGlyphLayerMaster& layer = DefaultLayer(*this);
    try {
        layer.LoadOutlineFromProjectStreamInk13(aStream, int(std::min<uint32_t>(aVersion, 1000)));
    } catch (...) {
        // The layer made for the record goes again; a layer that was there is as it was.
        if (made) fLayers.DeleteMaster(fFontContainer->FontMasters().DefaultMaster());
        throw;
    }
}

} // namespace fontengine
