/*
 * Keeps the list of anchor classes and the store of anchor lists, which is keyed by glyph, class,
 * role (base or mark) and master. The default master's lists are filed under a null master, so
 * lookups by master go through KeyMaster first. Stored lists can be partial; InstanceNeededEx is
 * the way to the anchors that hold at a location. Keys are pointers, but streams name glyphs,
 * classes and masters by index, so those must be in place before anchors are loaded. Loading reads
 * and checks the whole stream before it touches what is there.
 */
#include "fontengine/layout/model/fontanchors.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/listsupport.h"
#include "foundation/strings.h"

#include <algorithm>
#include <tuple>

namespace fontengine {

// Raises on an index outside the list, where FindClassByIndex answers null. The slot itself may
// hold null, which is why the loops in this class test their items.
TAnchorClass* TAnchorClassList::Get(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) foundation::RaiseListIndexError(aIndex);
    return fItems[size_t(aIndex)];
}

// Leaves the class's id alone; CreateClass sets it and the stream reader calls RebuildIds
// afterwards. When the list owns its objects, aClass belongs to it from here on.
int TAnchorClassList::Add(TAnchorClass* aClass) {
    fItems.push_back(aClass);
    return Count() - 1;
}

// Get checks the range before anything is written. Putting the same object back must not delete
// it, hence the comparison with old.
void TAnchorClassList::Replace(int aIndex, TAnchorClass* aClass) {
    TAnchorClass* old = Get(aIndex);
    fItems[size_t(aIndex)] = aClass;
    if (fOwnsObjects && old != aClass) delete old;
}

// Compares names exactly; FindClass below goes by SameText and is the lookup used when classes are
// created or forced.
TAnchorClass* TAnchorClassList::FindByName(const std::string& aName) const {
    for (TAnchorClass* item : fItems)
        if (item && item->Name() == aName) return item;
    return nullptr;
}

TAnchorClass* TAnchorClassList::FindClass(const std::string& aName) const {
    for (TAnchorClass* item : fItems)
        if (item && foundation::SameText(item->Name(), aName)) return item;
    return nullptr;
}

// Index -1 names the entry/exit class, which lives outside fItems; selections and streams use the
// same number. Other indexes out of range give null.
TAnchorClass* TAnchorClassList::FindClassByIndex(int aIndex) const {
    if (aIndex == -1) return fEntryExitClass.get();
    return aIndex >= 0 && aIndex < Count() ? fItems[size_t(aIndex)] : nullptr;
}

// Does not look for an existing class of that name; ForceClass does. The id is taken before the
// class is added, so it equals the index: the third class gets id 2.
TAnchorClass* TAnchorClassList::CreateClass(const std::string& aName) {
    auto created = std::make_unique<TAnchorClass>();
    created->SetName(aName);
    created->SetId(Count());
    return fItems[size_t(Add(created.release()))];
}

// The entry/exit class and the name counter outlive this; just the listed classes go.
void TAnchorClassList::Clear() {
    if (fOwnsObjects)
        for (TAnchorClass* item : fItems)
            delete item;
    fItems.clear();
}

// The counter moves on with each try, and the lookup is still needed because classes loaded or
// named by hand do not advance it. With the counter at 3 and an "Anchor_4" already listed, the
// result is "Anchor_5".
TAnchorClass* TAnchorClassList::CreateUniqueClass() {
    std::string name;
    do
        name = "Anchor_" + std::to_string(++fAnchorCounter);
    while (FindClass(name));
    return CreateClass(name);
}

// An existing class keeps its own spelling, which may differ from aName as far as SameText allows.
TAnchorClass* TAnchorClassList::ForceClass(const std::string& aName) {
    if (auto* found = FindClass(aName)) return found;
    return CreateClass(aName);
}

// Derives class names from the code point's canonical combining class and looks them up, creating
// nothing: a side stays unset when no name applies and null when the list lacks the name. U+0301,
// of combining class 230, gives "top" for both sides. Anything but a nonspacing mark gives an
// unset result.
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
        // Three outcomes share this combining class: U+0327 gets "cedilla" on both sides, U+0328
        // gets "ogonek" as the mark alone, and the rest get "bottom" as the mark alone.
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

// Sets one bit per word found anywhere in the name, so a higher word outweighs all lower ones
// together. "topright" contains "top" and "right" and scores 32768 + 4096 = 36864, ahead of plain
// "top" with 32768; "Anchor_1" scores 0. The search is case-sensitive.
int32_t TAnchorClassRefs::Importance(const std::string& aName) {
    static constexpr std::pair<const char*, int> cWords[] = {
        {"stacked", 20}, {"top", 15}, {"bottom", 14}, {"left", 13}, {"right", 12}, {"cedilla", 11},
        {"ogonek", 10},  {"horn", 9}, {"hook", 8},    {"ring", 7},  {"caron", 6},  {"overlay", 5}};
    int32_t score = 0;
    for (const auto& [word, bit] : cWords)
        if (aName.find(word) != std::string::npos) score |= int32_t(1) << bit;
    return score;
}

// Highest score first. The sort has to be stable, since GetBestMarkAnchorClass relies on the order
// it set before for equal scores. The items are dereferenced, so the list must hold no nulls.
void TAnchorClassRefs::SortByImportance() {
    std::stable_sort(begin(), end(), [](const TAnchorClass* a, const TAnchorClass* b) {
        return Importance(a->Name()) > Importance(b->Name());
    });
}

// Turns the default master into null, the key its lists are stored under. A null aMaster stays
// null, and without a font the master is used as it is.
const TFontMaster* TGlyphAnchors::KeyMaster(const TFontMaster* aMaster) const {
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    return font && aMaster == font->FontMasters().DefaultMaster() ? nullptr : aMaster;
}

const TAnchorClass* TGlyphAnchors::CursiveClass() const {
    return fFeatureSet ? fFeatureSet->AnchorClasses().EntryExitClass() : nullptr;
}

TOTGPOSAnchor* TGlyphAnchors::ForceAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                          bool aMark, int aComponentIndex, const TFontMaster* aMaster) {
    return ForceAnchor(ForceAnchorSet(aGlyph, aClass, aMark), aComponentIndex, aMaster);
}

TOTGPOSAnchor* TGlyphAnchors::ForceAnchor(TVarAnchorSet& aSet, int aComponentIndex,
                                          const TFontMaster* aMaster) {
    auto& list = aSet.ForceLayer(KeyMaster(aMaster));
    const int had = list.Count();
    auto* anchor = list.ForceAnchor(aComponentIndex);
    // Slots are component numbers, so those skipped on the way to aComponentIndex must exist but
    // count as absent. Asking for slot 3 of a list with one anchor nulls slots 1 and 2; for a slot
    // that exists the loop does not run.
    for (int i = had; i < aComponentIndex; ++i)
        list[i]->SetIsNULL(true);
    return anchor;
}

// Sets one component's coordinates for several masters in one pass, with the same padding as
// ForceAnchor. If a master occurs twice, the later coordinates win.
void TGlyphAnchors::SetAnchorLayers(TVarAnchorSet& aSet, int aComponentIndex, const TAnchorLayerCoords& aFirst,
                                    const TAnchorLayerCoords* aLayers, size_t aCount) {
    TFontContainer* font = fFeatureSet ? fFeatureSet->FontContainer() : nullptr;
    const TFontMaster* defaultMaster = font ? font->FontMasters().DefaultMaster() : nullptr;
    auto& layers = aSet.AnchorsLayers();
    // A single layer grows the list by itself.
    if (aCount > 0) layers.reserve(layers.size() + 1 + aCount);
    for (size_t i = 0; i <= aCount; ++i) {
        // aFirst is entry 0 and aLayers supplies the rest, so aLayers may be null when aCount is
        // 0.
        const TAnchorLayerCoords& layer = i == 0 ? aFirst : aLayers[i - 1];
        const TFontMaster* master = layer.Master == defaultMaster ? nullptr : layer.Master;
        // Looked up afresh on each pass, because adding a layer can move the lists when the vector
        // grows.
        TOTGPOSAnchorList* list = aSet.FindLayer(master);
        if (!list)
            list = &layers.emplace_back(std::piecewise_construct, std::forward_as_tuple(master), std::tuple<>())
                        .second;
        const int had = list->Count();
        TOTGPOSAnchor* anchor = list->ForceAnchor(aComponentIndex);
        for (int k = had; k < aComponentIndex; ++k)
            (*list)[k]->SetIsNULL(true);
        anchor->SetCoords(layer.X, layer.Y);
    }
}

TOTGPOSAnchor* TGlyphAnchors::FindAnchor(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                         bool aMark, int aComponentIndex, const TFontMaster* aMaster) const {
    const auto* list = Anchors(aGlyph, aClass, aMark, aMaster);
    return list ? list->FindAnchor(aComponentIndex) : nullptr;
}

// Answers the list exactly as stored for that master, null when it has none. It neither falls back
// to the default nor interpolates; InstanceNeededEx does both.
const TOTGPOSAnchorList* TGlyphAnchors::Anchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass,
                                                bool aMark, const TFontMaster* aMaster) const {
    return FindList(TKey(aGlyph, aClass, aMark, KeyMaster(aMaster)));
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
    // A null aLayer means the default master's location, and without a default master the origin,
    // a location with no axis values.
    const TBaseLayer& layer = aLayer          ? *aLayer
                              : defaultMaster ? *defaultMaster
                                              : static_cast<const TBaseLayer&>(origin);
    const TOTGPOSAnchorList* defaults = nullptr;
    std::vector<std::pair<TFontMaster*, const TOTGPOSAnchorList*>> masters;
    const TAnchorContainer* container = ByGlyph(aGlyph);
    if (const TVarAnchorSet* set =
            container ? container->VarAnchorSetList().FindAnchorSet(aClass, aMark) : nullptr)
        for (const auto& [master, list] : set->AnchorsLayers()) {
            if (!master || master == defaultMaster) {
                // A list under null is the default's and wins over one filed under the default
                // master's own pointer, whichever comes first.
                if (!defaults || !master) defaults = &list;
            } else {
                masters.emplace_back(const_cast<TFontMaster*>(master), &list);
            }
        }
    // With no master deviating, the default's anchors hold at all locations and are copied as they
    // are. A glyph without such a set gets an empty list, so the answer is not null.
    if (masters.empty() || !defaultMaster) return OwnedCopy(layer, defaults);
    TVarAnchorLayers layers(fFeatureSet);
    TOTGPOSAnchorList& base = layers.ForceMaster(defaultMaster, false).Anchors();
    if (defaults) base.Assign(*defaults);
    for (const auto& [master, anchors] : masters) {
        TOTGPOSAnchorList& own = layers.ForceMaster(master, false).Anchors();
        own.Assign(*anchors);
        for (int i = 0; i < base.Count(); ++i) {
            // A slot is filled if the default has an anchor there and the master has none. With
            // default slots 0, 1 and 2 and a master that keeps just slot 1, slots 0 and 2 are
            // copied and slot 1 stays the master's own.
            if (!base.ValidAnchor(i) || own.ValidAnchor(i)) continue;
            const int had = own.Count();
            own.ForceAnchor(i)->Assign(*base[i]);
            // Padding matters when the default has gaps: if just its slot 2 is valid and the
            // master's list is empty, slots 0 and 1 are made and must be null, or they would take
            // part as real anchors.
            for (int k = had; k < i; ++k)
                own[k]->SetIsNULL(true);
        }
    }
    std::unique_ptr<TVarAnchorLayerInstance> instance = layers.InstanceNeededEx(layer);
    // A borrowed layer belongs to the list made here.
    if (!instance->OwnsLayer()) return OwnedCopy(layer, &instance->Layer()->Anchors());
    return instance;
}

// Entry is the mark role here as in FindEntry, and exit below is the base role. A null aLayer
// gives the default master's location.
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
    // The answer for null, for a class not listed and for the entry/exit class is the same -1, so
    // callers that must tell them apart also ask IsCursive.
    if (!aClass) return -1;
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)] == aClass) return i;
    return -1;
}

// A class that is not listed is left alone and not deleted. Later classes move down one index but
// keep their ids until RebuildIds. The anchor store holds class pointers and is not told, so
// DeleteClassReferences has to drop its lists as well.
void TAnchorClassList::Remove(TAnchorClass* aClass) {
    const int at = IndexOf(aClass);
    if (at < 0) return;
    fItems.erase(fItems.begin() + at);
    if (fOwnsObjects) delete aClass;
}

void TAnchorClassList::RebuildIds() {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)]) fItems[size_t(i)]->SetId(i);
}

void TAnchorClassList::ClearReferences() {
    for (TAnchorClass* item : fItems)
        if (item) item->ClearReferences();
    // Needs its own call because the entry/exit class is not among fItems.
    fEntryExitClass->ClearReferences();
}

// Copies names into new objects, so class pointers taken from this list before are no longer valid
// afterwards. The check for self-assignment is needed because Clear would empty the source.
void TAnchorClassList::Assign(const TAnchorClassList& aSource) {
    if (&aSource == this) return;
    Clear();
    for (const TAnchorClass* item : aSource.fItems)
        if (item) CreateClass(item->Name());
    RebuildIds();
}

// Writes names in list order. The ids are left out because the reader rebuilds them from the
// positions, and the entry/exit class is left out because it is not in the list.
void TAnchorClassList::SaveToStreamInk14(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const TAnchorClass* item : fItems)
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
    // The old classes go once all names are read: if a read throws, the list is unchanged and the
    // new objects are freed by their unique_ptrs.
    Clear();
    for (auto& item : items)
        Add(item.release());
    RebuildIds();
}

// ---- Glyph anchors: whole-store operations and streams ---------------------------------------------

namespace {

TFontContainer* FontOf(const TOpenTypeFeatureSet* aFeatureSet) {
    return aFeatureSet ? aFeatureSet->FontContainer() : nullptr;
}

// Null, the default master's key, is written as -1, and ReadEntries turns -1 back into null.
int MasterIndex(const TFontMaster* aMaster) {
    return aMaster ? aMaster->ItemIndex() : -1;
}

} // namespace

void TGlyphAnchors::ClearReferences() {
    ForEachList([](const TKey&, TOTGPOSAnchorList& aList) { aList.ClearReferences(); });
}

// Marks each slot of one class and role in the lists of all masters. A glyph without that set is
// left alone.
void TGlyphAnchors::ReferenceAnchors(const TGlyphContainer* aGlyph, const TAnchorClass* aClass, bool aMark) {
    const TAnchorContainer* container = ByGlyph(aGlyph);
    if (TVarAnchorSet* set = container ? container->VarAnchorSetList().FindAnchorSet(aClass, aMark) : nullptr)
        for (auto& [master, list] : set->AnchorsLayers())
            for (int i = 0; i < list.Count(); ++i)
                list.ReferenceAnchor(i);
}

// Goes through a stream because the source's keys point at its own glyphs, classes and masters;
// written as indexes, they resolve to this font's objects. The class list must therefore be
// assigned first. An index unknown here throws before the old anchors are cleared.
void TGlyphAnchors::Assign(const TGlyphAnchors& aSource) {
    if (&aSource == this) return;
    foundation::TMemoryStream copy;
    aSource.SaveToProjectStream(copy);
    copy.SetPosition(0);
    LoadFromStreamInk14(copy);
}

// Compares the pointer alone and drops the class's lists in both roles, for all glyphs and
// masters.
void TGlyphAnchors::DeleteClassReferences(const TAnchorClass* aClass) {
    EraseLists([&](const TKey& aKey, const TOTGPOSAnchorList&) { return std::get<1>(aKey) == aClass; });
}

void TGlyphAnchors::ReplaceAnchorClass(const TAnchorClass* aFrom, const TAnchorClass* aTo) {
    if (aFrom == aTo) return;
    // Walking the sets from the last: the first set of the new class seen in each role stays,
    // later ones of the same role go, so at most one base and one mark set of it are left.
    for (auto& container : fContainers) {
        TVarAnchorSetList& sets = container->VarAnchorSetList();
        bool seen[2] = {false, false};
        // Going backwards keeps Delete from shifting sets not yet visited. When A is replaced by B
        // in the sets A base, B base, B mark, the last two stay and the first, renamed to B, is
        // deleted with the layers of all its masters.
        for (int i = sets.Count() - 1; i >= 0; --i) {
            TVarAnchorSet& set = sets.Get(i);
            if (set.AnchorClass() == aFrom) set.SetAnchorClass(aTo);
            if (set.AnchorClass() != aTo) continue;
            if (seen[set.Mark()])
                sets.Delete(i);
            else
                seen[set.Mark()] = true;
        }
    }
}

// SaveToUndoStream selects by the same state, so it has to run before this to have anything to
// save.
void TGlyphAnchors::DeleteMarkedGlyphs() {
    EraseLists([](const TKey& aKey, const TOTGPOSAnchorList&) {
        const TGlyphContainer* glyph = std::get<0>(aKey);
        return glyph && glyph->States().Contains(gsDeletePending);
    });
}

// Replaces aMaster's lists with those of the source master at the same index. Glyphs are matched
// by index and classes by name, as the pointers in the source's keys belong to another font.
void TGlyphAnchors::ImportMaster(const TGlyphAnchors& aSource, TFontMaster* aMaster) {
    if (&aSource == this || !aMaster) return;
    TFontContainer* font = FontOf(fFeatureSet);
    TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    if (!font || !classes || !aSource.fFeatureSet) return;
    TAnchorClassList& sourceClasses = aSource.fFeatureSet->AnchorClasses();
    DeleteMaster(aMaster);
    aSource.ForEachList([&](const TKey& aKey, const TOTGPOSAnchorList& aList) {
        const auto& [glyph, anchorClass, mark, master] = aKey;
        // Source lists under null have no master index to compare and are passed over.
        if (!glyph || !master || master->ItemIndex() != aMaster->ItemIndex()) return;
        if (!font->ValidGlyphId(glyph->GlyphIndex())) return;
        // The entry/exit class is mapped directly; by name, ForceClass would find or make an
        // ordinary class instead. Other classes missing here are created.
        const TAnchorClass* target = anchorClass == sourceClasses.EntryExitClass()
                                         ? classes->EntryExitClass()
                                         : classes->ForceClass(anchorClass->Name());
        ForceList(TKey(&font->Glyph(glyph->GlyphIndex()), target, mark, aMaster)).Assign(aList);
    });
}

// Replaces what aMaster stores with what the remaining masters give at its location. The default
// master is left out because the others are completed from it.
void TGlyphAnchors::Reinterpolate(TFontMaster* aMaster) {
    TFontContainer* font = FontOf(fFeatureSet);
    if (!aMaster || !font || aMaster == font->FontMasters().DefaultMaster()) return;
    // Keys are collected first because the loop below takes layers out and puts them back, which
    // must not happen during ForEachList.
    std::vector<TKey> own;
    ForEachList([&](const TKey& aKey, const TOTGPOSAnchorList&) {
        if (std::get<3>(aKey) == aMaster) own.push_back(aKey);
    });
    for (const TKey& key : own) {
        const auto& [glyph, anchorClass, mark, master] = key;
        TVarAnchorSet* set = ByGlyph(glyph)->VarAnchorSetList().FindAnchorSet(anchorClass, mark);
        auto& layers = set->AnchorsLayers();
        // A structured binding is not captured by older compilers: the lambda takes a copy.
        auto at = std::find_if(layers.begin(), layers.end(),
                               [wanted = master](const auto& aLayer) { return aLayer.first == wanted; });
        // The master's list has to leave the set before the instance is built, or the
        // interpolation would just return its own anchors. It is kept aside to be put back if no
        // instance comes.
        TOTGPOSAnchorList list = std::move(at->second);
        layers.erase(at);
        std::unique_ptr<TVarAnchorLayerInstance> instance =
            InstanceNeededEx(glyph, anchorClass, mark, aMaster);
        // The layer is forced anew because the erase has made the iterator invalid.
        TOTGPOSAnchorList& result = set->ForceLayer(master);
        if (instance && instance->Layer())
            result.Assign(instance->Layer()->Anchors());
        else
            result = std::move(list);
    }
}

// Files the lists under new keys for a change of default: with A as the default, the keys null and
// B become A and null when B takes over. It must run while the font still reports the old default;
// after the switch, aMaster equals former and nothing is done.
void TGlyphAnchors::ForceDefault(TFontMaster* aMaster) {
    TFontContainer* font = FontOf(fFeatureSet);
    TFontMaster* former = font ? font->FontMasters().DefaultMaster() : nullptr;
    if (!aMaster || aMaster == former) return;
    for (auto& container : fContainers)
        for (const auto& set : container->VarAnchorSetList()) {
            // The new layers are built aside, since renaming in place could leave two lists under
            // null halfway through.
            TVarAnchorSet::TLayers layers;
            for (auto& [master, list] : set->AnchorsLayers()) {
                const TFontMaster* target = master;
                if (!master || master == former)
                    target = former;
                else if (master == aMaster)
                    target = nullptr;
                // Without a former default there is no master to file these lists under, so they
                // are dropped.
                if (target == former && !former) continue;
                // A list under null and one under the former default's pointer end up with the
                // same key; the later one replaces the earlier.
                auto same = std::find_if(layers.begin(), layers.end(),
                                         [&](const auto& aLayer) { return aLayer.first == target; });
                if (same == layers.end())
                    layers.emplace_back(target, std::move(list));
                else
                    same->second = std::move(list);
            }
            set->AnchorsLayers() = std::move(layers);
        }
    RemoveEmpty();
}

void TGlyphAnchors::DeleteMaster(TFontMaster* aMaster) {
    // Null is the key of the default's lists, so without this check a null argument would erase
    // all of them.
    if (!aMaster) return;
    EraseLists([&](const TKey& aKey, const TOTGPOSAnchorList&) { return std::get<3>(aKey) == aMaster; });
}

// What stays is the default's lists, so all locations then get the same anchors.
void TGlyphAnchors::DeleteVarLayers() {
    EraseLists([&](const TKey& aKey, const TOTGPOSAnchorList&) { return std::get<3>(aKey) != nullptr; });
}

// Collects the lists aKeep accepts as rows of indexes, sorts them and writes them. The rows point
// at the stored lists, so the store must not change in between.
template <class F> void TGlyphAnchors::SaveEntries(foundation::TStream& aStream, F aKeep) const {
    const TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    struct TRow {
        int Glyph, Class, Mark, Master;
        const TOTGPOSAnchorList* List;
    };
    std::vector<TRow> rows;
    ForEachList([&](const TKey& aKey, const TOTGPOSAnchorList& aList) {
        const auto& [glyph, anchorClass, mark, master] = aKey;
        // The null check comes before aKeep because the filter of SaveToUndoStream dereferences
        // the glyph.
        if (!glyph || !aKeep(aKey)) return;
        const int classIndex = classes ? classes->IndexOf(anchorClass) : -1;
        // Lists of a class the list no longer has cannot be named in the stream.
        if (classIndex < 0 && !(anchorClass && anchorClass->IsCursive())) return;
        rows.push_back({glyph->GlyphIndex(), classIndex, mark ? 1 : 0, MasterIndex(master), &aList});
    });
    // The stream's order is by index, whatever order the lists were made in.
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        // The -1 values sort first: within a glyph the entry/exit class precedes the others, and
        // within a role the default's list precedes those of the masters.
        return std::tie(a.Glyph, a.Class, a.Mark, a.Master) < std::tie(b.Glyph, b.Class, b.Mark, b.Master);
    });
    // The count is that of the rows kept, which is known just now, after filtering.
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
    // An empty store can be read without a font. Past this line, a count above 0 means that font
    // and classes are both set, so the loop uses them unchecked.
    if (count > 0 && (!font || !fFeatureSet)) throw foundation::EReadError("Stream read error");
    const TAnchorClassList* classes = fFeatureSet ? &fFeatureSet->AnchorClasses() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t glyph = ReadInteger(aStream);
        const int32_t anchorClass = ReadInteger(aStream);
        const uint8_t mark = ReadByte(aStream);
        const int32_t master = ReadInteger(aStream);
        // Checked before any index is resolved. For class and master -1 is valid, naming the
        // entry/exit class and the default; glyphs have no such value.
        if (!font->ValidGlyphId(glyph) || anchorClass < -1 || anchorClass >= classes->Count() || mark > 1 ||
            master < -1 || master >= font->FontMasters().Count())
            throw foundation::EReadError("Stream read error");
        const TAnchorClass* cls = anchorClass < 0 ? classes->EntryExitClass() : classes->Get(anchorClass);
        const TFontMaster* fontMaster = master < 0 ? nullptr : &font->FontMasters().Get(master);
        // The entry is added first and the list read into it in place. If that read throws, just
        // the local entries are lost and the store stays as it was.
        entries.emplace_back(TKey(&font->Glyph(glyph), cls, mark == 1, fontMaster), TOTGPOSAnchorList());
        entries.back().second.LoadFromStreamInk14(aStream);
    }
    return entries;
}

void TGlyphAnchors::SaveToProjectStream(foundation::TStream& aStream) const {
    SaveEntries(aStream, [](const TKey&) { return true; });
}

void TGlyphAnchors::LoadFromStreamInk14(foundation::TStream& aStream) {
    // Has to come before Clear so that a damaged stream leaves the present anchors intact.
    TEntries entries = ReadEntries(aStream);
    Clear();
    for (auto& [key, list] : entries)
        ForceList(key) = std::move(list);
}

// Keeps the lists of glyphs marked for deletion, default and masters alike.
void TGlyphAnchors::SaveToUndoStream(foundation::TStream& aStream) const {
    SaveEntries(aStream,
                [](const TKey& aKey) { return std::get<0>(aKey)->States().Contains(gsDeletePending); });
}

// Adds to the store without clearing it, since the lists of the other glyphs are still live. The
// glyphs must be back at their old indexes first, because the entries name them by index.
void TGlyphAnchors::LoadFromUndoStream(foundation::TStream& aStream) {
    for (auto& [key, list] : ReadEntries(aStream))
        ForceList(key) = std::move(list);
}

void TGlyphAnchors::SaveToUndoStreamMasters(foundation::TStream& aStream) const {
    SaveEntries(aStream, [](const TKey& aKey) { return std::get<3>(aKey) != nullptr; });
}

// Replaces the lists of all masters and leaves the default's alone, the counterpart of what
// SaveToUndoStreamMasters writes. The masters must exist again at their old indexes before this is
// called.
void TGlyphAnchors::LoadFromUndoStreamMasters(foundation::TStream& aStream) {
    TEntries entries = ReadEntries(aStream);
    DeleteVarLayers();
    for (auto& [key, list] : entries)
        ForceList(key) = std::move(list);
}

// Compares position by position: the same masters in the same order, with lists that match. The
// sets' class and role are not compared. Two nulls count as equal, a null and a set do not.
bool TVarAnchorSetRefList::SameEx(const TVarAnchorSetRefList& aOther) const {
    if (size() != aOther.size()) return false;
    for (size_t i = 0; i < size(); ++i) {
        const TVarAnchorSet* a = (*this)[i];
        const TVarAnchorSet* b = aOther[i];
        if (!a || !b) {
            if (a != b) return false;
            continue;
        }
        const auto& la = a->AnchorsLayers();
        const auto& lb = b->AnchorsLayers();
        if (la.size() != lb.size()) return false;
        for (size_t j = 0; j < la.size(); ++j)
            if (la[j].first != lb[j].first || !la[j].second.Matches(lb[j].second)) return false;
    }
    return true;
}

} // namespace fontengine
