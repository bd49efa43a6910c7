// Change events of the font container: listeners, dispatch brackets and the collection of one
// update's changes into notifications.
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"

namespace fontengine {

void TFontContainerEventManager::AddListener(std::shared_ptr<IFontContainerEventListener> aListener) {
    fListeners.push_back(std::move(aListener));
}

void TFontContainerEventManager::RemoveListener(
    const std::shared_ptr<IFontContainerEventListener>& aListener) {
    auto at = std::find(fListeners.begin(), fListeners.end(), aListener);
    if (at != fListeners.end()) fListeners.erase(at);
}

template <class F> void TFontContainerEventManager::Notify(F aCall) {
    for (size_t i = fListeners.size(); i-- > 0;) {
        if (i >= fListeners.size()) continue;
        std::shared_ptr<IFontContainerEventListener> listener = fListeners[i];
        aCall(*listener);
    }
}

template <class F> void TFontContainerEventManager::Dispatch(F aCall) {
    BeginDispatch();
    try {
        Notify(aCall);
    } catch (...) {
        EndDispatch();
        throw;
    }
    EndDispatch();
}

void TFontContainerEventManager::BeginDispatch() {
    if (fUpdateCount++ == 0) Notify([this](IFontContainerEventListener& l) { l.NotifyBeginDispatch(*this); });
}

void TFontContainerEventManager::EndDispatch() {
    if (fUpdateCount == 0) return;
    if (--fUpdateCount == 0) Notify([this](IFontContainerEventListener& l) { l.NotifyEndDispatch(*this); });
}

void TFontContainerEventManager::DispatchGlyphsInserted(const TGlyphListEx& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.NotifyGlyphsInserted(*this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphsChanged(const TGlyphListEx& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.NotifyGlyphsChanged(*this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphsDeleted(const TGlyphListEx& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.NotifyGlyphsDeleted(*this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphPropertiesChanged(const TGlyphListEx& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.NotifyGlyphPropertiesChanged(*this, aGlyphs); });
}

void TFontContainerEventManager::DispatchGlyphOutlineSelectionChanged(const TGlyphListEx& aGlyphs) {
    Dispatch([&](IFontContainerEventListener& l) { l.NotifyGlyphOutlineSelectionChanged(*this, aGlyphs); });
}

void TFontContainerEventManager::DispatchFontChanged(TFontChangeStates aFontChangeStates) {
    Dispatch([&](IFontContainerEventListener& l) { l.NotifyFontChanged(*this, aFontChangeStates); });
}

void TFontContainerEventManager::DispatchGlyphSyncSelection() {
    Dispatch([&](IFontContainerEventListener& l) { l.NotifyGlyphSyncSelection(*this); });
}

TFontContainer::TUpdateStates TFontContainer::CollectUpdateStates() const {
    TUpdateStates result;
    for (const TGlyphContainer* glyph : *this) {
        const TGlyphContainerStates states = glyph->States();
        result.DeletePending = result.DeletePending || states.Contains(gsDeletePending);
        result.New = result.New || states.Contains(gsNew);
        result.Edited =
            result.Edited || states.ContainsAny({gsOutlineChanged, gsPropertyChanged, gsAnchorChanged});
        result.Changed = result.Changed || states.Contains(gsChanged);
        result.MemberChanges =
            result.MemberChanges || !states.Contains(gsNew) || states.Contains(gsOutlineChanged);
    }
    return result;
}

void TFontContainer::DispatchChanges(TGlyphListEx* aDeletedGlyphs) {
    DispatchChanges(aDeletedGlyphs, CollectUpdateStates());
}

// The states were collected before the usage and link passes: those set none of gsNew, gsChanged
// or gsOutlineChanged (only the member walk below sets that, and only where some glyph is not new
// or had one already), and no glyph loses gsNew before the update closes.
void TFontContainer::DispatchChanges(TGlyphListEx* aDeletedGlyphs, const TUpdateStates& aCollected) {
    bool deleted = aDeletedGlyphs && aDeletedGlyphs->Count() > 0;
    TUpdateStates found = aCollected;
    // The listeners told of the deletions may change glyphs.
    if (deleted) {
        fEvents.DispatchGlyphsDeleted(*aDeletedGlyphs);
        found = CollectUpdateStates();
    }
    TGlyphListEx inserted(false), changed(false), properties(false), selection(false);
    const bool usage = deleted || fHaveEncodingChanged || fHaveValidationChanged ||
                       fHaveOpenTypeFeaturesChanged || found.New || found.Edited;
    const bool autoAttach = deleted || fHaveOpenTypeFeaturesChanged || found.Edited;
    if (usage) {
        // The walk that resets the usage flags prepares the link pass too, where nothing runs
        // between them that the link pass's marks could change.
        TLinkPass pass;
        const bool fused = autoAttach && !found.Changed && fMasterLinksWaiting.empty();
        const bool defer = fDeferMasterLinks;
        if (fused) BeginLinkPass(pass);
        try {
            UpdateUsageFlags(fused ? &pass : nullptr);
        } catch (...) {
            fDeferMasterLinks = defer;
            throw;
        }
        // Without a changed glyph the walk finds nothing to mark (a fresh import's first dispatch).
        if (found.Changed)
            for (TGlyphContainer* glyph : *this)
                glyph->HasChangedDependancy();
        if (autoAttach) {
            // Raised so that what the attachment changes is collected here, not dispatched again.
            ++fUpdateCount;
            try {
                if (fused)
                    RunLinkPass(pass);
                else
                    ProcessAutoAttach();
            } catch (...) {
                --fUpdateCount;
                throw;
            }
            --fUpdateCount;
        }
    }
    // Where every glyph is new and none has an outline change, no composite has a changed member.
    const bool memberChanges = deleted || found.MemberChanges;
    // Without a listener the lists go to nobody: a new glyph whose members did not change has
    // nothing else to do here, and without member changes every glyph is new (a fresh import's
    // first dispatch).
    const bool listened = fEvents.ListenerCount() > 0;
    if (listened) inserted.Reserve(Count());
    if (listened || memberChanges)
        for (TGlyphContainer* glyph : *this) {
            const TLayerStates layerStates = glyph->CalcCombinedStates();
            bool memberChange = glyph->ColorMembersChanged();
            // A composite whose member glyph changed shows the change too.
            TGlyphLayers& layers = glyph->Layers();
            for (int i = 0; memberChanges && i < layers.Count(); ++i)
                if (const TOutlineBase* outline = layers.Get(i).Outline();
                    outline && outline->HasMemberChanges()) {
                    layers.Get(i).InvalidateSelectionBoxes();
                    memberChange = true;
                }
            TGlyphContainerStates states = glyph->States();
            if (states.Contains(gsNew)) {
                inserted.Add(glyph);
            } else {
                if (memberChange || (layerStates & LayerStateBit(lsOutlineChanged))) {
                    layers.InvalidateInstance();
                    changed.Add(glyph);
                } else if (states.Contains(gsOutlineChanged) || states.Contains(gsAnchorChanged)) {
                    changed.Add(glyph);
                }
                if (states.ContainsAny({gsPropertyChanged, gsTagChanged})) properties.Add(glyph);
            }
            if (states.Contains(gsAnchorSelectionChanged) || glyph->ColorSelectionChanged() ||
                (layerStates & LayerStateBit(lsSelectionChanged)))
                selection.Add(glyph);
        }
    TFontChangeStates changes;
    if (fHaveOptionsChanged) changes = changes + TFontChangeStates{fsOptions};
    if (fHaveSettingsChanged) changes = changes + TFontChangeStates{fsSettings};
    if (fHaveGlyphIndexesChanged) changes = changes + TFontChangeStates{fsIndexes};
    if (fHaveEncodingChanged) changes = changes + TFontChangeStates{fsEncoding};
    if (fHaveOpenTypeFeaturesChanged) changes = changes + TFontChangeStates{fsOpenTypeFeatures};
    if (fHaveValidationChanged) changes = changes + TFontChangeStates{fsValidation};
    if (fHaveMastersChanged) changes = changes + TFontChangeStates{fsMasters, fsSettings};
    if (fHaveAxesChanged) changes = changes + TFontChangeStates{fsAxes, fsSettings};
    if (!changes.Empty()) fEvents.DispatchFontChanged(changes);
    fHaveOptionsChanged = fHaveSettingsChanged = fHaveGlyphIndexesChanged = fHaveEncodingChanged = false;
    fHaveOpenTypeFeaturesChanged = fHaveMastersChanged = fHaveAxesChanged = fHaveValidationChanged = false;
    if (inserted.Count()) fEvents.DispatchGlyphsInserted(inserted);
    if (changed.Count()) fEvents.DispatchGlyphsChanged(changed);
    if (properties.Count()) fEvents.DispatchGlyphPropertiesChanged(properties);
    if (selection.Count()) fEvents.DispatchGlyphOutlineSelectionChanged(selection);
    if (fHaveGlyphSelectionChanged) fEvents.DispatchGlyphSyncSelection();
    fHaveGlyphSelectionChanged = false;
}

} // namespace fontengine
