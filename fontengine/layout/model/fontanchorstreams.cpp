// The copy-and-paste forms of a glyph's anchors. They move anchors between fonts, so classes go by
// name and masters by design-space location; the bytes come from the clipboard, so each reader
// takes the whole form apart before it changes the store, and a damaged form changes nothing.
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/streamchecks.h"
#include "foundation/strings.h"

#include <algorithm>
#include <optional>

namespace fontengine {

namespace sc = streamcheck;

namespace {

// Cursive flag, role byte and anchor count; a named class adds at least its length.
constexpr int64_t cInstanceSetSize = 1 + 1 + 4;
// Cursive flag, role byte, master count.
constexpr int64_t cGlyphSetSize = 1 + 1 + 4;
// The location's name length and value count, then the anchor count.
constexpr int64_t cGlyphLayerSize = 4 + 4 + 4;

// An anchor the stream holds as present. Index is its slot in the written list, counting the
// absent slots, so gaps survive the trip.
struct TReadAnchor {
    int Index;
    int16_t X, Y;
};

// One list of anchors with the place it belongs to.
struct TReadLayer {
    std::unique_ptr<TDSLocation> Location; // none for the instance form
    std::vector<TReadAnchor> Anchors;
};

// A set as read, before any class or master is looked up. ClassName is filled only when Cursive is
// false, because the stream carries no name for a cursive set.
struct TReadSet {
    bool Cursive;
    std::string ClassName;
    bool Mark;
    std::vector<TReadLayer> Layers;
};

// The stream holds 32-bit coordinates while an anchor takes 16 bits. Clamping keeps the sign, so
// 40000 becomes 32767, where a plain cast would give -25536.
int16_t Clamp16(int32_t aValue) {
    return int16_t(std::clamp<int32_t>(aValue, INT16_MIN, INT16_MAX));
}

// ReadSetHead takes these fields back in the same order, so both must change together. A set
// without a class is written as not cursive.
void WriteSetHead(foundation::TStream& aStream, const TVarAnchorSet& aSet) {
    const bool cursive = aSet.AnchorClass() && aSet.AnchorClass()->IsCursive();
    WriteBoolean(aStream, cursive);
    if (!cursive)
        WriteUnicodeString(aStream,
                           foundation::Utf8ToUtf16(aSet.AnchorClass() ? aSet.AnchorClass()->Name() : ""));
    WriteBoolean(aStream, aSet.Mark());
}

// A null list counts as an empty one. Absent slots still write their presence byte: slots valid,
// invalid, valid give 3, then 1 x y, 0, 1 x y.
void WriteAnchors(foundation::TStream& aStream, const TOTGPOSAnchorList* aAnchors) {
    const int count = aAnchors ? aAnchors->Count() : 0;
    WriteInteger(aStream, count);
    for (int i = 0; i < count; ++i) {
        const TOTGPOSAnchor* anchor = (*aAnchors)[i];
        const bool present = TOTGPOSAnchor::IsValid(anchor);
        WriteBoolean(aStream, present);
        if (!present) continue;
        WriteInteger(aStream, anchor->XCoord());
        WriteInteger(aStream, anchor->YCoord());
    }
}

TReadSet ReadSetHead(foundation::TStream& aStream) {
    TReadSet set;
    set.Cursive = sc::Boolean(aStream);
    if (!set.Cursive) set.ClassName = foundation::Utf16ToUtf8(sc::UnicodeString(aStream));
    set.Mark = sc::Boolean(aStream);
    return set;
}

// Returns the present anchors only. The stream 3, 1 x y, 0, 1 x y gives two entries, with Index 0
// and Index 2.
std::vector<TReadAnchor> ReadAnchors(foundation::TStream& aStream) {
    const int32_t count = sc::Int32(aStream);
    if (count < 0) RaiseFontExceptionFmt("An anchor set with %d anchors", {count});
    // Every anchor takes its presence byte.
    sc::Need(aStream, count, 1);
    std::vector<TReadAnchor> anchors;
    for (int32_t i = 0; i < count; ++i) {
        if (!sc::Boolean(aStream)) continue;
        const int32_t x = sc::Int32(aStream);
        const int32_t y = sc::Int32(aStream);
        anchors.push_back({int(i), Clamp16(x), Clamp16(y)});
    }
    return anchors;
}

// Both glyph forms begin with this count. aSetSize is the least a set can take, so a count too
// large for the stream is caught before the loop that fills the sets.
int32_t ReadSetCount(foundation::TStream& aStream, int64_t aSetSize) {
    const int32_t count = sc::Int32(aStream);
    if (count < 0) RaiseFontExceptionFmt("A glyph with %d anchor sets", {count});
    sc::Need(aStream, count, aSetSize);
    return count;
}

} // namespace

// Replaces the class list by the names in the stream. A count of zero or below is not an error
// here: it leaves no names, and the list is just cleared.
void TAnchorClassList::LoadFromStreamInk13(foundation::TStream& aRawStream) {
    sc::TCheckedReadStream in(aRawStream);
    const int32_t count = sc::Int32(in);
    std::vector<std::string> names;
    if (count > 0) {
        // Every entry takes at least its length.
        sc::Need(in, count, 4);
        for (int32_t i = 0; i < count; ++i)
            names.push_back(foundation::Utf16ToUtf8(sc::UnicodeString(in)));
    }
    // The names are all read by now, so a raise while reading leaves the old classes in place.
    Clear();
    // Entry 0 is read to get past it, but no class is created from it: the names a, b, c create b
    // and c.
    for (size_t i = 1; i < names.size(); ++i)
        CreateClass(names[i]);
    RebuildIds();
}

void TGlyphAnchors::SaveToUniversalStream(foundation::TStream& aStream, const TGlyphContainer* aGlyph) const {
    const TAnchorContainer* container = ByGlyph(aGlyph);
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    // A glyph without anchors writes a bare zero count, which the reader takes as an order to
    // clear the target glyph.
    if (!container || !font) {
        WriteInteger(aStream, 0);
        return;
    }
    const TVarAnchorSetList& sets = container->VarAnchorSetList();
    WriteInteger(aStream, sets.Count());
    for (const auto& set : sets) {
        WriteSetHead(aStream, *set);
        WriteInteger(aStream, int32_t(set->AnchorsLayers().size()));
        for (const auto& [master, list] : set->AnchorsLayers()) {
            // The default master's anchors are kept without master.
            const TFontMaster* at = master ? master : font->FontMasters().DefaultMaster();
            // With no master at all the location goes out as constructed, so the layer keeps its
            // shape in the stream.
            TDSLocation location;
            if (at) font->VariationAxes().SetLocation(location, *at);
            location.SaveToStream(aStream);
            WriteAnchors(aStream, &list);
        }
    }
}

// Works in two passes: the sets are first read into plain structures, then the glyph's old anchors
// are deleted and the new ones made from those structures.
void TGlyphAnchors::LoadFromUniversalStream(foundation::TStream& aRawStream, const TGlyphContainer* aGlyph) {
    sc::TCheckedReadStream in(aRawStream);
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    std::vector<TReadSet> sets;
    const int32_t count = ReadSetCount(in, cGlyphSetSize);
    for (int32_t i = 0; i < count; ++i) {
        TReadSet set = ReadSetHead(in);
        const int32_t layers = sc::Int32(in);
        if (layers < 0) RaiseFontExceptionFmt("An anchor set with %d masters", {layers});
        sc::Need(in, layers, cGlyphLayerSize);
        for (int32_t k = 0; k < layers; ++k) {
            TReadLayer layer;
            layer.Location = std::make_unique<TDSLocation>();
            // TDSLocation has a reader of its own, so its stream error is passed on to sc::Short
            // here.
            try {
                layer.Location->LoadFromStream(in);
            } catch (const foundation::EStreamError&) {
                sc::Short();
            }
            layer.Anchors = ReadAnchors(in);
            set.Layers.push_back(std::move(layer));
        }
        sets.push_back(std::move(set));
    }
    // Tested after the whole form is read and before the deletion below. Zero sets need no font,
    // as they only clear.
    if (count > 0 && (!font || !aGlyph)) RaiseFontException("Anchors cannot be pasted outside a font");
    DeleteByGlyph(aGlyph);
    // Past this line count is above zero, so the test above has shown that font, and with it
    // fFeatureSet, is not null.
    if (count == 0) return;
    TAnchorClassList& classes = fFeatureSet->AnchorClasses();
    for (const TReadSet& set : sets) {
        const TAnchorClass* anchorClass =
            set.Cursive ? classes.EntryExitClass() : classes.ForceClass(set.ClassName);
        for (const TReadLayer& layer : set.Layers) {
            // The master is found by location in the receiving font, since master pointers mean
            // nothing outside the font they came from.
            TFontMaster& master = font->FontMasters().ForceByLocation(*layer.Location, false);
            for (const TReadAnchor& anchor : layer.Anchors)
                ForceAnchor(aGlyph, anchorClass, set.Mark, anchor.Index, &master)
                    ->SetCoords(anchor.X, anchor.Y);
        }
    }
}

// Writes the anchors as they stand at aLayer, one list per set and no locations, so they can be
// pasted into one master.
void TGlyphAnchors::SaveToUniversalStreamInstance(foundation::TStream& aStream, const TGlyphContainer* aGlyph,
                                                  const TBaseLayer* aLayer) const {
    const TAnchorContainer* container = ByGlyph(aGlyph);
    if (!container) {
        WriteInteger(aStream, 0);
        return;
    }
    const TVarAnchorSetList& sets = container->VarAnchorSetList();
    WriteInteger(aStream, sets.Count());
    for (const auto& set : sets) {
        WriteSetHead(aStream, *set);
        // The instance must outlive WriteAnchors, which gets a pointer into it. Without an
        // instance the set still writes a zero count, keeping the number of sets true.
        const std::unique_ptr<TVarAnchorLayerInstance> instance =
            InstanceNeededEx(aGlyph, set->AnchorClass(), set->Mark(), aLayer);
        WriteAnchors(aStream, instance && instance->Layer() ? &instance->Layer()->Anchors() : nullptr);
    }
}

// Replaces the glyph's anchors in one master and leaves its other masters alone.
void TGlyphAnchors::LoadFromUniversalStreamInstance(foundation::TStream& aRawStream,
                                                    const TGlyphContainer* aGlyph, TFontMaster* aMaster) {
    sc::TCheckedReadStream in(aRawStream);
    std::vector<TReadSet> sets;
    const int32_t count = ReadSetCount(in, cInstanceSetSize);
    for (int32_t i = 0; i < count; ++i) {
        TReadSet set = ReadSetHead(in);
        // Exactly one layer is added per set, and the loop below relies on it when it takes
        // Layers.front().
        set.Layers.push_back({nullptr, ReadAnchors(in)});
        sets.push_back(std::move(set));
    }
    if (count > 0 && !fFeatureSet) RaiseFontException("Anchors cannot be pasted outside a font");
    // Stored lists are keyed by what KeyMaster returns, so the comparison below must use that and
    // not aMaster.
    const TFontMaster* key = KeyMaster(aMaster);
    EraseLists([&](const TKey& aKey, const TOTGPOSAnchorList&) {
        return std::get<0>(aKey) == aGlyph && std::get<3>(aKey) == key;
    });
    for (const TReadSet& set : sets) {
        // Taken inside the loop because fFeatureSet may be null when there are no sets.
        TAnchorClassList& classes = fFeatureSet->AnchorClasses();
        const TAnchorClass* anchorClass =
            set.Cursive ? classes.EntryExitClass() : classes.ForceClass(set.ClassName);
        for (const TReadAnchor& anchor : set.Layers.front().Anchors)
            ForceAnchor(aGlyph, anchorClass, set.Mark, anchor.Index, aMaster)->SetCoords(anchor.X, anchor.Y);
    }
}

} // namespace fontengine
