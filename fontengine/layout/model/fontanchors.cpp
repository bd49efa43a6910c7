#include "fontengine/layout/model/fontanchors.h"

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/base/streamhelpers.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/listsupport.h"
#include "foundation/strings.h"

#include <algorithm>
#include <tuple>

namespace fontengine {

TAnchorClass* TAnchorClassList::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) foundation::RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)].get();
}

TAnchorClass* TAnchorClassList::FindByName(const std::string& aName) const {
    for (auto& item : fItems)
        if (item->Name() == aName) return item.get();
    return nullptr;
}

TAnchorClass* TAnchorClassList::FindClass(const std::string& aName) const {
    for (auto& item : fItems)
        if (foundation::SameText(item->Name(), aName)) return item.get();
    return nullptr;
}

TAnchorClass* TAnchorClassList::FindClassByIndex(int aIndex) const {
    if (aIndex == -1) return fEntryExitClass.get();
    return aIndex >= 0 && aIndex < Count() ? fItems[size_t(aIndex)].get() : nullptr;
}

TAnchorClass* TAnchorClassList::CreateClass(const std::string& aName) {
    fItems.push_back(std::make_unique<TAnchorClass>());
    fItems.back()->SetName(aName);
    fItems.back()->SetId(Count() - 1);
    return fItems.back().get();
}

TAnchorClass* TAnchorClassList::CreateUniqueClass() {
    std::string name;
    do
        name = "Anchor_" + std::to_string(++fAnchorCounter);
    while (FindClass(name));
    return CreateClass(name);
}

TAnchorClass* TAnchorClassList::ForceClass(const std::string& aName) {
    if (auto* found = FindClass(aName)) return found;
    return CreateClass(aName);
}

TMarkAnchorClasses TAnchorClassList::GetMarkAnchorClasses(int32_t aMarkCodePoint) const {
    TMarkAnchorClasses result;
    const foundation::TUnicodeMapping* info =
        aMarkCodePoint >= 0 && UnicodeNames ? UnicodeNames->GetUnicodeCodePointInfo(aMarkCodePoint) : nullptr;
    if (!info || info->GeneralCategory != foundation::gcNonspacingMark) return result;
    const char* base = nullptr;
    const char* mark = nullptr;
    switch (info->CanonicalCombiningClass) {
    case 1:
        mark = "overlay";
        break;
    case 202:
        mark = "bottom";
        if (aMarkCodePoint == 0x0327) base = mark = "cedilla";
        if (aMarkCodePoint == 0x0328) mark = "ogonek";
        break;
    case 216:
        mark = "horn";
        break;
    case 220:
        base = mark = "bottom";
        break;
    case 230:
        base = mark = "top";
        break;
    case 232:
        mark = "topright";
        break;
    default:
        break;
    }
    if (base) result.AnchorClassBase = FindClass(base);
    if (mark) result.AnchorClassMark = FindClass(mark);
    return result;
}

int32_t TAnchorClassRefs::Importance(const std::string& aName) {
    static constexpr std::pair<const char*, int> cWords[] = {
        {"stacked", 20}, {"top", 15}, {"bottom", 14}, {"left", 13}, {"right", 12}, {"cedilla", 11},
        {"ogonek", 10},  {"horn", 9}, {"hook", 8},    {"ring", 7},  {"caron", 6},  {"overlay", 5}};
    int32_t score = 0;
    for (const auto& [word, bit] : cWords)
        if (aName.find(word) != std::string::npos) score |= int32_t(1) << bit;
    return score;
}

void TAnchorClassRefs::SortByImportance() {
    std::sort(begin(), end(), [](const TAnchorClass* a, const TAnchorClass* b) {
        return Importance(a->Name()) > Importance(b->Name());
    });
}

const TFontMaster* TGlyphAnchors::KeyMaster(const TFontMaster* aMaster) const {
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    return font && aMaster == font->FontMasters().DefaultMaster() ? nullptr : aMaster;
}

const TAnchorClass* TGlyphAnchors::CursiveClass() const {
    return fFeatureSet ? fFeatureSet->AnchorClasses().EntryExitClass() : nullptr;
}

TOTGPOSAnchor* TGlyphAnchors::ForceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                          bool aMark, int aComponentIndex, const TFontMaster* aMaster) {
    auto& list = fItems[TKey(aGlyph, aClass, aMark, KeyMaster(aMaster))];
    const int had = list.Count();
    auto* anchor = list.ForceAnchor(aComponentIndex);
    for (int i = had; i < aComponentIndex; ++i)
        list[i]->SetIsNULL(true);
    return anchor;
}

TOTGPOSAnchor* TGlyphAnchors::FindAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                         bool aMark, int aComponentIndex, const TFontMaster* aMaster) const {
    const auto* list = Anchors(aGlyph, aClass, aMark, aMaster);
    return list ? list->FindAnchor(aComponentIndex) : nullptr;
}

const TOTGPOSAnchorList* TGlyphAnchors::Anchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                                bool aMark, const TFontMaster* aMaster) const {
    auto it = fItems.find(TKey(aGlyph, aClass, aMark, KeyMaster(aMaster)));
    return it == fItems.end() ? nullptr : &it->second;
}

namespace {

// An owned layer at aLayer's location holding a copy of aAnchors (none: empty).
std::unique_ptr<TVarAnchorLayerInstance> OwnedCopy(const TBaseLayer& aLayer,
                                                   const TOTGPOSAnchorList* aAnchors) {
    auto instance = std::make_unique<TVarAnchorLayerInstance>(aLayer);
    if (aAnchors) instance->Layer()->Anchors().Assign(*aAnchors);
    return instance;
}

} // namespace

// The store keeps for a master only the anchors that its device tables moved; the others are the
// default's there, so each master's layer is completed from the default before interpolating.
std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededEx(const TGlyphContainer* aGlyph,
                                                                         const TAnchorClass* aClass,
                                                                         bool aMark,
                                                                         const TBaseLayer* aLayer) const {
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    TFontMaster* defaultMaster = font ? font->FontMasters().DefaultMaster() : nullptr;
    const TLayerInterpolated origin{TVarTuple()};
    const TBaseLayer& layer = aLayer          ? *aLayer
                              : defaultMaster ? *defaultMaster
                                              : static_cast<const TBaseLayer&>(origin);
    const TKey first(aGlyph, aClass, aMark, nullptr);
    const TOTGPOSAnchorList* defaults = nullptr;
    std::vector<std::pair<TFontMaster*, const TOTGPOSAnchorList*>> masters;
    for (auto it = fItems.lower_bound(first); it != fItems.end(); ++it) {
        const auto& [glyph, anchorClass, mark, master] = it->first;
        if (glyph != aGlyph || anchorClass != aClass || mark != aMark) break;
        if (!master || master == defaultMaster) {
            if (!defaults) defaults = &it->second;
        } else {
            masters.emplace_back(const_cast<TFontMaster*>(master), &it->second);
        }
    }
    if (masters.empty() || !defaultMaster) return OwnedCopy(layer, defaults);
    TVarAnchorLayers layers(fFeatureSet);
    TOTGPOSAnchorList& base = layers.ForceMaster(defaultMaster, false).Anchors();
    if (defaults) base.Assign(*defaults);
    for (const auto& [master, anchors] : masters) {
        TOTGPOSAnchorList& own = layers.ForceMaster(master, false).Anchors();
        own.Assign(*anchors);
        for (int i = 0; i < base.Count(); ++i) {
            if (!base.ValidAnchor(i) || own.ValidAnchor(i)) continue;
            const int had = own.Count();
            own.ForceAnchor(i)->Assign(*base[i]);
            for (int k = had; k < i; ++k)
                own[k]->SetIsNULL(true);
        }
    }
    std::unique_ptr<TVarAnchorLayerInstance> instance = layers.InstanceNeededEx(layer);
    // A borrowed layer belongs to the list made here.
    if (!instance->OwnsLayer()) return OwnedCopy(layer, &instance->Layer()->Anchors());
    return instance;
}

std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededEntry(const TGlyphContainer* aGlyph,
                                                                            const TBaseLayer* aLayer) const {
    const TAnchorClass* cursive = fFeatureSet ? fFeatureSet->AnchorClasses().EntryExitClass() : nullptr;
    return InstanceNeededEx(aGlyph, cursive, true, aLayer);
}

std::unique_ptr<TVarAnchorLayerInstance> TGlyphAnchors::InstanceNeededExit(const TGlyphContainer* aGlyph,
                                                                           const TBaseLayer* aLayer) const {
    const TAnchorClass* cursive = fFeatureSet ? fFeatureSet->AnchorClasses().EntryExitClass() : nullptr;
    return InstanceNeededEx(aGlyph, cursive, false, aLayer);
}

// ---- Anchor classes: lists and streams ------------------------------------------------------------

int TAnchorClassList::IndexOf(const TAnchorClass* aClass) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)].get() == aClass) return i;
    return -1;
}

void TAnchorClassList::Remove(TAnchorClass* aClass) {
    const int at = IndexOf(aClass);
    if (at >= 0) fItems.erase(fItems.begin() + at);
}

void TAnchorClassList::RebuildIds() {
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->SetId(i);
}

void TAnchorClassList::ClearReferences() {
    for (auto& item : fItems)
        item->ClearReferences();
    fEntryExitClass->ClearReferences();
}

void TAnchorClassList::Assign(const TAnchorClassList& aSource) {
    fItems.clear();
    for (const auto& item : aSource.fItems) {
        fItems.push_back(std::make_unique<TAnchorClass>());
        fItems.back()->SetName(item->Name());
    }
    RebuildIds();
}

void TAnchorClassList::SaveToStreamInk14(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& item : fItems)
        WriteProjectString(aStream, item->Name());
}

void TAnchorClassList::LoadFromStreamInk14(foundation::TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 4);
    std::vector<std::unique_ptr<TAnchorClass>> items;
    for (int32_t i = 0; i < count; ++i) {
        items.push_back(std::make_unique<TAnchorClass>());
        std::string name = items.back()->Name();
        ReadProjectString(aStream, name);
        items.back()->SetName(name);
    }
    fItems.swap(items);
    RebuildIds();
}

// ---- Glyph anchors: whole-store operations and streams ---------------------------------------------

namespace {

TFontContainer* FontOf(const TOpenTypeFeatureSet* aFeatureSet) {
    return aFeatureSet ? aFeatureSet->FontContainer() : nullptr;
}

int MasterIndex(const TFontMaster* aMaster) {
    return aMaster ? aMaster->ItemIndex() : -1;
}

} // namespace

void TGlyphAnchors::ClearReferences() {
    for (auto& [key, list] : fItems)
        list.ClearReferences();
}

void TGlyphAnchors::ReferenceAnchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark) {
    for (auto it = fItems.lower_bound(TKey(aGlyph, aClass, aMark, nullptr)); it != fItems.end(); ++it) {
        const auto& [glyph, anchorClass, mark, master] = it->first;
        if (glyph != aGlyph || anchorClass != aClass || mark != aMark) break;
        for (int i = 0; i < it->second.Count(); ++i)
            it->second.ReferenceAnchor(i);
    }
}

void TGlyphAnchors::Assign(const TGlyphAnchors& aSource) {
    if (&aSource == this) return;
    foundation::TMemoryStream copy;
    aSource.SaveToProjectStream(copy);
    copy.SetPosition(0);
    LoadFromStreamInk14(copy);
}

void TGlyphAnchors::DeleteClassReferences(const TAnchorClass* aClass) {
    std::erase_if(fItems, [&](const auto& aItem) { return std::get<1>(aItem.first) == aClass; });
}

void TGlyphAnchors::ReplaceAnchorClass(const TAnchorClass* aFrom, const TAnchorClass* aTo) {
    if (aFrom == aTo) return;
    for (auto it = fItems.begin(); it != fItems.end();) {
        const auto& [glyph, anchorClass, mark, master] = it->first;
        if (anchorClass != aFrom) {
            ++it;
            continue;
        }
        fItems.try_emplace(TKey(glyph, aTo, mark, master), std::move(it->second));
        it = fItems.erase(it);
    }
}

void TGlyphAnchors::DeleteMarkedGlyphs() {
    std::erase_if(fItems, [](const auto& aItem) {
        const TGlyphContainer* glyph = std::get<0>(aItem.first);
        return glyph && glyph->States().Contains(gsDeletePending);
    });
}

void TGlyphAnchors::ImportMaster(const TGlyphAnchors& aSource, TFontMaster* aMaster) {
    if (&aSource == this || !aMaster) return;
    TFontContainer* font = FontOf(fFeatureSet);
    TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    if (!font || !classes || !aSource.fFeatureSet) return;
    TAnchorClassList& sourceClasses = aSource.fFeatureSet->AnchorClasses();
    DeleteMaster(aMaster);
    for (const auto& [key, list] : aSource.fItems) {
        const auto& [glyph, anchorClass, mark, master] = key;
        if (!glyph || !master || master->ItemIndex() != aMaster->ItemIndex()) continue;
        if (!font->ValidGlyphId(glyph->GlyphIndex())) continue;
        const TAnchorClass* target = anchorClass == sourceClasses.EntryExitClass()
                                         ? classes->EntryExitClass()
                                         : classes->ForceClass(anchorClass->Name());
        fItems[TKey(&font->Glyph(glyph->GlyphIndex()), target, mark, aMaster)].Assign(list);
    }
}

void TGlyphAnchors::Reinterpolate(TFontMaster* aMaster) {
    TFontContainer* font = FontOf(fFeatureSet);
    if (!aMaster || !font || aMaster == font->FontMasters().DefaultMaster()) return;
    std::vector<TKey> own;
    for (const auto& [key, list] : fItems)
        if (std::get<3>(key) == aMaster) own.push_back(key);
    for (const TKey& key : own) {
        const auto& [glyph, anchorClass, mark, master] = key;
        TOTGPOSAnchorList list = std::move(fItems[key]);
        fItems.erase(key);
        std::unique_ptr<TVarAnchorLayerInstance> instance =
            InstanceNeededEx(glyph, anchorClass, mark, aMaster);
        TOTGPOSAnchorList& result = fItems[key];
        if (instance && instance->Layer())
            result.Assign(instance->Layer()->Anchors());
        else
            result = std::move(list);
    }
}

void TGlyphAnchors::ForceDefault(TFontMaster* aMaster) {
    TFontContainer* font = FontOf(fFeatureSet);
    TFontMaster* former = font ? font->FontMasters().DefaultMaster() : nullptr;
    if (!aMaster || aMaster == former) return;
    std::map<TKey, TOTGPOSAnchorList> items;
    for (auto& [key, list] : fItems) {
        const auto& [glyph, anchorClass, mark, master] = key;
        const TFontMaster* target = master;
        if (!master || master == former)
            target = former;
        else if (master == aMaster)
            target = nullptr;
        if (target == former && !former) continue;
        items[TKey(glyph, anchorClass, mark, target)] = std::move(list);
    }
    fItems.swap(items);
}

void TGlyphAnchors::DeleteMaster(TFontMaster* aMaster) {
    if (!aMaster) return;
    std::erase_if(fItems, [&](const auto& aItem) { return std::get<3>(aItem.first) == aMaster; });
}

void TGlyphAnchors::DeleteVarLayers() {
    std::erase_if(fItems, [&](const auto& aItem) { return std::get<3>(aItem.first) != nullptr; });
}

template <class F> void TGlyphAnchors::SaveEntries(foundation::TStream& aStream, F aKeep) const {
    const TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    struct TRow {
        int Glyph, Class, Mark, Master;
        const TOTGPOSAnchorList* List;
    };
    std::vector<TRow> rows;
    for (const auto& [key, list] : fItems) {
        const auto& [glyph, anchorClass, mark, master] = key;
        if (!glyph || !aKeep(key)) continue;
        const int classIndex = classes ? classes->IndexOf(anchorClass) : -1;
        // Lists of a class the list no longer has cannot be named in the stream.
        if (classIndex < 0 && !(anchorClass && anchorClass->IsCursive())) continue;
        rows.push_back({glyph->GlyphIndex(), classIndex, mark ? 1 : 0, MasterIndex(master), &list});
    }
    // The map's order follows addresses; the stream's must not.
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        return std::tie(a.Glyph, a.Class, a.Mark, a.Master) < std::tie(b.Glyph, b.Class, b.Mark, b.Master);
    });
    WriteInteger(aStream, int32_t(rows.size()));
    for (const TRow& row : rows) {
        WriteInteger(aStream, row.Glyph);
        WriteInteger(aStream, row.Class);
        WriteByte(aStream, uint32_t(row.Mark));
        WriteInteger(aStream, row.Master);
        row.List->SaveToStreamInk14(aStream);
    }
}

TGlyphAnchors::TEntries TGlyphAnchors::ReadEntries(foundation::TStream& aStream) const {
    TFontContainer* font = FontOf(fFeatureSet);
    // Glyph, class, role, master and an anchor count.
    const int32_t count = ReadRecordCount(aStream, 17);
    TEntries entries;
    if (count > 0 && (!font || !fFeatureSet)) throw foundation::EReadError("Stream read error");
    const TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t glyph = ReadInteger(aStream);
        const int32_t anchorClass = ReadInteger(aStream);
        const uint8_t mark = ReadByte(aStream);
        const int32_t master = ReadInteger(aStream);
        if (!font->ValidGlyphId(glyph) || anchorClass < -1 || anchorClass >= classes->Count() || mark > 1 ||
            master < -1 || master >= font->FontMasters().Count())
            throw foundation::EReadError("Stream read error");
        const TAnchorClass* cls = anchorClass < 0 ? classes->EntryExitClass() : classes->Get(anchorClass);
        const TFontMaster* fontMaster = master < 0 ? nullptr : &font->FontMasters().Get(master);
        entries.emplace_back(TKey(&font->Glyph(glyph), cls, mark == 1, fontMaster), TOTGPOSAnchorList());
        entries.back().second.LoadFromStreamInk14(aStream);
    }
    return entries;
}

void TGlyphAnchors::SaveToProjectStream(foundation::TStream& aStream) const {
    SaveEntries(aStream, [](const TKey&) { return true; });
}

void TGlyphAnchors::LoadFromStreamInk14(foundation::TStream& aStream) {
    TEntries entries = ReadEntries(aStream);
    fItems.clear();
    for (auto& [key, list] : entries)
        fItems[key] = std::move(list);
}

void TGlyphAnchors::SaveToUndoStream(foundation::TStream& aStream) const {
    SaveEntries(aStream,
                [](const TKey& aKey) { return std::get<0>(aKey)->States().Contains(gsDeletePending); });
}

void TGlyphAnchors::LoadFromUndoStream(foundation::TStream& aStream) {
    for (auto& [key, list] : ReadEntries(aStream))
        fItems[key] = std::move(list);
}

void TGlyphAnchors::SaveToUndoStreamMasters(foundation::TStream& aStream) const {
    SaveEntries(aStream, [](const TKey& aKey) { return std::get<3>(aKey) != nullptr; });
}

void TGlyphAnchors::LoadFromUndoStreamMasters(foundation::TStream& aStream) {
    TEntries entries = ReadEntries(aStream);
    DeleteVarLayers();
    for (auto& [key, list] : entries)
        fItems[key] = std::move(list);
}

} // namespace fontengine
