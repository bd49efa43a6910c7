// What the per-master layer lists of the layout model share (the anchors of an anchor set, the
// values of a GPOS value record): one layer per font master, the default master's layer, forcing
// and reinterpolating layers, removing the layers of deleted masters, and the project stream of
// master indexes. The layer kinds supply how a layer is filled from the instance at its location.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"
#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/varlists.h"
#include "foundation/stream.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace fontengine {

class TOpenTypeFeatureSet;
class TFontContainer;

// How many layers of a list belong to masters marked for deletion.
enum class TDeleteRange { drNone, drSome, drAll };

// The font of a layout model; raises FontException for a model without one.
TFontContainer& FeatureSetFont(const TOpenTypeFeatureSet* aFeatureSet);
// The masters of that font.
TFontMasters& FeatureSetMasters(const TOpenTypeFeatureSet* aFeatureSet);
// A layer count of a project stream; a count beyond the stream's data raises the read error.
int32_t ReadLayerCount(foundation::TStream& aStream);

// A layer of TBase bound to a font master; while Ignore is set the interpolator leaves it out.
template <class TBase> class TMasterBoundLayer : public TBase {
public:
    explicit TMasterBoundLayer(TFontMaster* aMaster) : fMaster(aMaster) {}
    const TBaseLayer& BaseLayer() const override { return *fMaster; }
    TFontMaster* Master() const { return fMaster; }
    bool Ignore() const { return fIgnore; }
    void SetIgnore(bool aValue) { fIgnore = aValue; }

protected:
    TFontMaster* fMaster;
    bool fIgnore = false;
};

// A layer of TBase at a location that is no master.
template <class TBase> class TLocatedLayer : public TBase {
public:
    explicit TLocatedLayer(const TVarTuple& aTuple) : fLayer(aTuple) {}
    const TBaseLayer& BaseLayer() const override { return fLayer; }

private:
    TLayerInterpolated fLayer;
};

// A list's owned layers, the first in place and any more in one array (contiguous, as a
// vector's) from an import's blocks: most lists hold one layer, and a font has a great many
// lists. Never moves.
template <class T> class TLayerArray {
public:
    TLayerArray() = default;
    TLayerArray(const TLayerArray&) = delete;
    TLayerArray& operator=(const TLayerArray&) = delete;
    ~TLayerArray() {
        clear();
        if (fData != InPlace()) TBlockAllocationScope::Release(fData);
    }

    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    T* begin() { return fData; }
    T* end() { return fData + fSize; }
    const T* begin() const { return fData; }
    const T* end() const { return fData + fSize; }
    T& operator[](size_t aIndex) { return fData[aIndex]; }
    const T& operator[](size_t aIndex) const { return fData[aIndex]; }
    T& front() { return fData[0]; }
    const T& front() const { return fData[0]; }
    T& back() { return fData[fSize - 1]; }
    const T& back() const { return fData[fSize - 1]; }

    // Room for aCount items in all, so that a list that knows its layers grows once.
    void reserve(size_t aCount) {
        if (aCount > fCapacity) Grow(aCount);
    }
    void push_back(T&& aItem) { emplace_back(std::move(aItem)); }
    template <class... TArgs> T& emplace_back(TArgs&&... aArgs) {
        if (fSize == fCapacity) Grow(fCapacity * 2);
        T* item = new (static_cast<void*>(fData + fSize)) T(std::forward<TArgs>(aArgs)...);
        ++fSize;
        return *item;
    }
    // The item at aAt goes; those after it close up.
    void erase(T* aAt) {
        std::move(aAt + 1, end(), aAt);
        fData[--fSize].~T();
    }
    void clear() {
        while (fSize) {
            fData[--fSize].~T();
        }
    }

private:
    T* InPlace() { return reinterpret_cast<T*>(fInPlace); }
    void Grow(size_t aCapacity) {
        const size_t capacity = aCapacity;
        T* data = static_cast<T*>(TBlockAllocationScope::Allocate(capacity * sizeof(T)));
        for (size_t i = 0; i < fSize; ++i) {
            new (static_cast<void*>(data + i)) T(std::move(fData[i]));
            fData[i].~T();
        }
        if (fData != InPlace()) TBlockAllocationScope::Release(fData);
        fData = data;
        fCapacity = capacity;
    }

    alignas(T) unsigned char fInPlace[sizeof(T)];
    T* fData = InPlace();
    size_t fSize = 0, fCapacity = 1;
};

// Frees a layer of a list: one on the heap, or the one in the list's own slot.
template <class TLayer> struct TListLayerDelete {
    // The list's slot flag when the layer lives in the slot; null for a heap layer.
    bool* SlotUsed = nullptr;
    void operator()(TLayer* aLayer) const {
        if (!SlotUsed) {
            delete aLayer;
            return;
        }
        aLayer->~TLayer();
        *SlotUsed = false;
    }
};

// Most lists hold one layer (a font without variations, a value without deltas), so the first
// layer made lives in the list itself: a font's many values cost no allocation each. A layer
// never moves while it is in the list, wherever it lives; the list itself never moves.
template <class TLayer> class TMasterLayerList : public foundation::TObjectEx {
public:
    using TLayerPtr = std::unique_ptr<TLayer, TListLayerDelete<TLayer>>;

    explicit TMasterLayerList(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
    TMasterLayerList(const TMasterLayerList&) = delete;
    TMasterLayerList& operator=(const TMasterLayerList&) = delete;

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    int Count() const { return int(fItems.size()); }
    TLayer& Get(int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseIndexOutOfRange(aIndex);
        return *fItems[size_t(aIndex)];
    }
    // The layer of the master aLayer (identity), or nullptr.
    TLayer* FindByLayer(const TBaseLayer* aLayer) const {
        for (const auto& layer : fItems)
            if (layer->Master() == aLayer) return layer.get();
        return nullptr;
    }
    // The default master's layer, else the first; nullptr when empty.
    TLayer* DefaultMaster() const {
        for (const auto& layer : fItems)
            if (layer->Master() && layer->Master()->IsDefault()) return layer.get();
        return fItems.empty() ? nullptr : fItems.front().get();
    }
    // aMaster's layer; a new one, filled from the instance there when aInterpolate and the list
    // has layers to interpolate from.
    TLayer& ForceMaster(TFontMaster* aMaster, bool aInterpolate) {
        if (TLayer* found = FindByLayer(aMaster)) return *found;
        TLayerPtr layer = NewLayer(aMaster);
        if (aInterpolate && !fItems.empty()) FillFromInstance(*layer);
        return Append(std::move(layer));
    }
    // Recomputes aFontMaster's layer from the others (a new layer when it has none).
    TLayer& Reinterpolate(TFontMaster* aFontMaster) {
        if (TLayer* found = FindByLayer(aFontMaster)) {
            found->SetIgnore(true);
            try {
                FillFromInstance(*found);
            } catch (...) {
                found->SetIgnore(false);
                throw;
            }
            found->SetIgnore(false);
            return *found;
        }
        TLayerPtr layer = NewLayer(aFontMaster);
        FillFromInstance(*layer);
        return Append(std::move(layer));
    }
    void DeleteMaster(const TFontMaster* aFontMaster) {
        for (int i = Count() - 1; i >= 0; --i)
            if (fItems[size_t(i)]->Master() == aFontMaster) fItems.erase(fItems.begin() + i);
    }
    // Keeps only the default master's layer.
    void DeleteVarLayers() {
        for (int i = Count() - 1; i >= 0; --i) {
            TFontMaster* master = fItems[size_t(i)]->Master();
            if (!master || !master->IsDefault()) fItems.erase(fItems.begin() + i);
        }
    }
    // An empty list counts as all.
    TDeleteRange ContainsMasterMarkedForDeletion() const {
        int marked = 0;
        for (const auto& layer : fItems)
            if (layer->Master() && layer->Master()->MarkedForDeletion()) ++marked;
        if (marked == Count()) return TDeleteRange::drAll;
        return marked == 0 ? TDeleteRange::drNone : TDeleteRange::drSome;
    }

protected:
    // Fills aLayer from the instance at its location.
    virtual void FillFromInstance(TLayer& aLayer) = 0;
    TFontContainer& Font() const { return FeatureSetFont(fFeatureSet); }
    // A layer of aMaster for this list, in the list's slot while that is free.
    TLayerPtr NewLayer(TFontMaster* aMaster) {
        if (fSlotUsed) return TLayerPtr(new TLayer(aMaster));
        TLayer* layer = new (static_cast<void*>(fSlot)) TLayer(aMaster);
        fSlotUsed = true;
        return TLayerPtr(layer, TListLayerDelete<TLayer>{&fSlotUsed});
    }
    TLayer& Append(TLayerPtr aLayer) {
        fItems.push_back(std::move(aLayer));
        return *fItems.back();
    }
    // The list's only layer from now on, aMaster's, in the list's slot: what a read of one value
    // does for each of a font's many values, without a layer pointer made and moved.
    TLayer& ResetToLayer(TFontMaster* aMaster) {
        fItems.clear();
        // A slot layer held outside the list keeps the slot.
        if (fSlotUsed) return Append(NewLayer(aMaster));
        TLayer* layer = new (static_cast<void*>(fSlot)) TLayer(aMaster);
        fSlotUsed = true;
        fItems.emplace_back(layer, TListLayerDelete<TLayer>{&fSlotUsed});
        return *layer;
    }
    // Room for aCount layers in all.
    void ReserveLayers(size_t aCount) { fItems.reserve(aCount); }
    // Count, then per layer its master's index and what aWrite writes.
    void SaveLayers(foundation::TStream& aStream, const std::function<void(const TLayer&)>& aWrite) const {
        WriteInteger(aStream, Count());
        for (const auto& layer : fItems) {
            WriteInteger(aStream, layer->Master() ? layer->Master()->ItemIndex() : -1);
            aWrite(*layer);
        }
    }
    // Clears; per layer the master of the read index (the list index error outside the font's
    // masters), its layer forced, then what aRead reads into it.
    void LoadLayers(foundation::TStream& aStream, const std::function<void(TLayer&)>& aRead);

    TOpenTypeFeatureSet* fFeatureSet;

private:
    // Before fItems, which frees its layers first.
    alignas(TLayer) unsigned char fSlot[sizeof(TLayer)];
    bool fSlotUsed = false;

protected:
    TLayerArray<TLayerPtr> fItems;
};

template <class TLayer>
void TMasterLayerList<TLayer>::LoadLayers(foundation::TStream& aStream,
                                          const std::function<void(TLayer&)>& aRead) {
    fItems.clear();
    const int32_t count = ReadLayerCount(aStream);
    TFontMasters& masters = FeatureSetMasters(fFeatureSet);
    for (int32_t i = 0; i < count; ++i)
        aRead(ForceMaster(&masters.Get(ReadInteger(aStream)), false));
}

} // namespace fontengine
