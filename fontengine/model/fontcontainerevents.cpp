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

void TFontContainer::DispatchChanges(TGlyphListEx* aDeletedGlyphs) {
    bool deleted = aDeletedGlyphs && aDeletedGlyphs->Count() > 0;
    if (deleted) fEvents.DispatchGlyphsDeleted(*aDeletedGlyphs);
    TGlyphListEx inserted(false), changed(false), properties(false), selection(false);
    bool usage = deleted || fHaveEncodingChanged || fHaveValidationChanged || fHaveOpenTypeFeaturesChanged;
    bool autoAttach = deleted || fHaveOpenTypeFeaturesChanged;
    for (TGlyphContainer* glyph : *this) {
        TGlyphContainerStates states = glyph->States();
        if (states.Contains(gsNew)) usage = true;
        if (states.ContainsAny({gsOutlineChanged, gsPropertyChanged, gsAnchorChanged}))
            usage = autoAttach = true;
    }
    if (usage) {
        UpdateUsageFlags();
        // Without a changed glyph the walk finds nothing to mark (a fresh import's first dispatch).
        if (std::any_of(begin(), end(),
                        [](TGlyphContainer* glyph) { return glyph->States().Contains(gsChanged); }))
            for (TGlyphContainer* glyph : *this)
                glyph->HasChangedDependancy();
        if (autoAttach) {
            // Raised so that what the attachment changes is collected here, not dispatched again.
            ++fUpdateCount;
            try {
                ProcessAutoAttach();
            } catch (...) {
                --fUpdateCount;
                throw;
            }
            --fUpdateCount;
        }
    }
    // Where every glyph is new and none has an outline change, no composite has a changed member.
    const bool memberChanges = deleted || std::any_of(begin(), end(), [](TGlyphContainer* glyph) {
                                   const TGlyphContainerStates states = glyph->States();
                                   return !states.Contains(gsNew) || states.Contains(gsOutlineChanged);
                               });
    // Without a listener the lists go to nobody: a new glyph whose members did not change has
    // nothing else to do here (a fresh import's first dispatch).
    const bool listened = fEvents.ListenerCount() > 0;
    if (listened) inserted.Reserve(Count());
    for (TGlyphContainer* glyph : *this) {
        if (!listened && !memberChanges && glyph->States().Contains(gsNew)) continue;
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
