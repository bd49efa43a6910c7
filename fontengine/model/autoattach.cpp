#include "fontengine/model/autoattach.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/linkedmetrics.h"

namespace fontengine {

TAutoAttachLink& AutoAttachLink() {
    static TAutoAttachLink link;
    return link;
}

namespace {

// Nested auto-attached members are placed first; a chain deeper than this is placed as it stands.
constexpr int cMaxAttachDepth = 64;
thread_local int tAttachDepth = 0;

} // namespace

void TGlyphContainer::DoPositionGlyphMembers() {
    if (fStates.Contains(gsAutoAttachProcessed)) return;
    DoStateChange({gsPropertyChanged, gsAutoAttachProcessed}, {});
    if (AutoAttachLink().PositionGlyphMembers && tAttachDepth < cMaxAttachDepth) {
        ++tAttachDepth;
        try {
            AutoAttachLink().PositionGlyphMembers(*this);
        } catch (...) {
            --tAttachDepth;
            throw;
        }
        --tAttachDepth;
    }
    UpdateLinkedMetrics();
}

void TGlyphContainer::UpdateLinkedMetrics() {
    if (fStates.Contains(gsProcessedLinkedMetrics)) return;
    // Marked first: a chain of references that comes back here ends at this glyph.
    DoStateChange({gsProcessedLinkedMetrics}, {});
    // Master layers still to be built link nothing where the glyph and its default layer, whose
    // metrics they start from, link nothing: they are updated when built (HostMasterLayersBuilt).
    if (fLayers.MasterLayersPending() && LinksNothing()) {
        // What the update does where nothing links: every metric counts as valid.
        fLayers.DefaultMaster()->Metrics().Expressions().Valid.fill(true);
        return;
    }
    // Where the font lets the master layers wait for their links, the default layer is linked
    // now. Should its link change it, the master layers are built first: they start from the
    // default layer as the file gives it.
    if (fFontContainer->fLinkPassRunning && fFontContainer->fDeferMasterLinks && fLayers.MasterLayersPending()) {
        fMasterLinksWaiting = true;
        TLinkedMetrics links(*this, *fLayers.DefaultMaster());
        links.SetBeforeChange(&fLayers);
        links.UpdateLinkedMetrics();
        fFontContainer->fMasterLinksWaiting.push_back(this);
        return;
    }
    for (int i = 0; i < fLayers.Count(); ++i)
        TLinkedMetrics(*this, fLayers.Get(i)).UpdateLinkedMetrics();
}

bool TGlyphContainer::LinksNothing() const {
    const TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    return !MayHaveExpressions() && layer && !layer->Metrics().Expressions().LayerExpressions.MayHaveTexts();
}

bool TGlyphContainer::SettleUnlinkedMetrics(bool aLinksNothing) {
    if (fStates.Contains(gsProcessedLinkedMetrics)) return false;
    // As UpdateLinkedMetrics: master layers still to be built are left to their building.
    if (fLayers.MasterLayersPending()) {
        if (!aLinksNothing) return false;
        DoStateChange({gsProcessedLinkedMetrics}, {});
        fLayers.DefaultMaster()->Metrics().Expressions().Valid.fill(true);
        return true;
    }
    if (MayHaveExpressions()) return false;
    const int count = fLayers.Count();
    // A glyph's one layer is its default master, which the glyph reaches without the list.
    TGlyphLayerMaster* only = count == 1 ? fLayers.DefaultMaster() : nullptr;
    if (only) {
        if (!aLinksNothing) return false;
    } else {
        for (int i = 0; i < count; ++i)
            if (fLayers.Get(i).Metrics().Expressions().LayerExpressions.MayHaveTexts()) return false;
    }
    DoStateChange({gsProcessedLinkedMetrics}, {});
    if (only)
        only->Metrics().Expressions().Valid.fill(true);
    else
        for (int i = 0; i < count; ++i)
            fLayers.Get(i).Metrics().Expressions().Valid.fill(true);
    return true;
}

bool TGlyphContainer::HostMasterLayersBuilt(int aFirst) {
    if (fMasterLinksWaiting) {
        fFontContainer->LinkWaitingMasterLayers();
        return fMasterLinksWaiting;
    }
    // The layers UpdateLinkedMetrics left to their building: it sets what it found linked.
    if (!fStates.Contains(gsProcessedLinkedMetrics) || !LinksNothing()) return false;
    for (int i = aFirst; i < fLayers.Count(); ++i)
        TLinkedMetrics(*this, fLayers.Get(i)).UpdateLinkedMetrics();
    return false;
}

} // namespace fontengine
