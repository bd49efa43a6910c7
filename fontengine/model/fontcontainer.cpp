// The font container: structure, lifecycle, update bracket, change dispatch, additions,
// insertion and deletion.
#include "fontengine/model/fontcontainer.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/featuresetlink.h"
#include "foundation/garbagecollector.h"
#include "foundation/updateguard.h"

#include <chrono>
#include <unordered_map>

namespace fontengine {

using namespace foundation;

namespace {

// Deleter for the empty pointer that the constructor starts with.
void FreeNoFeatureSet(TOpenTypeFeatureSet*) {}

// Looks up Free when the set is released, not when it was created.
void FreeFeatureSet(TOpenTypeFeatureSet* aFeatureSet) {
    if (aFeatureSet && FeatureSetLink().Free) FeatureSetLink().Free(aFeatureSet);
}

// Milliseconds cut to 32 bits, so the count wraps after about 49.7 days. The constructor uses it
// as the font id.
uint32_t TickCount() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// AddDefaultPalette appends these in order, so a position here becomes the entry index that colour
// layers store; a new order would recolour them.
constexpr TAlphaColor cDefaultPalette[19] = {0xFF000000, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFF0000,
                                             0xFFFF7B00, 0xFFFFD438, 0xFFFFF000, 0xFF08FF00, 0xFF99FF00,
                                             0xFFB2F23D, 0xFF00FFF0, 0xFF00DDFF, 0xFFA7F5F0, 0xFF0040FF,
                                             0xFF0088FF, 0xFFBB00FF, 0xFFFF0088, 0xFFFF67B2};

} // namespace

// ---- Lifecycle ----------------------------------------------------------------------------------

TFontContainer::TFontContainer()
    : TGlyphListEx(true), fFontId(TickCount()), fCharacters(this), fUniVarSequences(this),
      fFontMasters(fVariationAxes), fVarInstances(&fVariationAxes), fStyleAttributes(&fVariationAxes),
      fEvents(*this), fFeatureSet(nullptr, FreeNoFeatureSet) {
    // Done in the body, when all members exist, because Create receives the font itself. Without a
    // registered Create the pointer stays null, and the code that uses it tests for that.
    auto& link = FeatureSetLink();
    if (link.Create) fFeatureSet = {link.Create(*this), FreeFeatureSet};
}

TFontContainer::~TFontContainer() {
    // The layout model goes first, while the glyphs it refers to still exist; the glyphs go last,
    // after the character entries that name them.
    fFeatureSet.reset();
    // Set only if the font is destroyed while an update is open.
    fDeletedCharacters.reset();
    fCharacters.Clear();
    fUniVarSequences.Clear();
    ForgetWaitingMasterLinks();
    Clear();
}

void TFontContainer::ClearAll() {
    // What refers to the glyphs is emptied first, the glyphs themselves go last. The queue of
    // waiting master links holds plain glyph pointers and therefore has to be emptied before
    // Clear.
    Empty();
    fGaspRanges.Clear();
    fHintingTables.Clear();
    fUnknownTables.Clear();
    ForgetWaitingMasterLinks();
    Clear();
}

void TFontContainer::ForgetWaitingMasterLinks() {
    // The glyphs go all together: none has to leave the queue on its own.
    for (TGlyphContainer* glyph : fMasterLinksWaiting)
        glyph->fMasterLinksWaiting = false;
    fMasterLinksWaiting.clear();
}

void TFontContainer::Empty() {
    // The full form, which also empties the anchors and anchor classes.
    if (fFeatureSet && FeatureSetLink().Clear) FeatureSetLink().Clear(*fFeatureSet, true);
    fPalettes.Clear();
    fCharacters.Clear();
    fUniVarSequences.Clear();
}

void TFontContainer::AssignInk14(TFontContainer& aSource) {
    foundation::TUpdateGuard update(*this, false);
    ClearAll();
    fPalettes.Assign(aSource.fPalettes);
    fFontId = aSource.fFontId;
    fIncludesVertical = aSource.fIncludesVertical;
    fIsSymbol = aSource.fIsSymbol;
    fColorPaletteIndex = aSource.fColorPaletteIndex;
    fColorPaletteEntryIndex = aSource.fColorPaletteEntryIndex;
    // The axes come first, since masters, instances and style attributes were constructed over
    // them. The glyph data comes last, when the masters exist.
    fVariationAxes.Assign(aSource.fVariationAxes);
    fFontMasters.Assign(aSource.fFontMasters);
    fVarInstances.Assign(aSource.fVarInstances);
    fStyleAttributes.Assign(aSource.fStyleAttributes);
    AssignCurrentLayer(aSource);
    fTags.Assign(aSource.fTags);
    fGlobalMetrics.Assign(aSource.fGlobalMetrics);
    fDefaultMetrics = aSource.fDefaultMetrics;
    fDefaultMetricsEx = aSource.fDefaultMetricsEx;
    AssignGlyphData(aSource);
}

void TFontContainer::AssignGlyphData(const TFontContainer& aSource) {
    AssignGlyphs(aSource);
    fCharacters.Assign(aSource.fCharacters);
    fUnknownTables.Assign(aSource.fUnknownTables);
    fHintingTables.Assign(aSource.fHintingTables);
    fGaspRanges.Assign(aSource.fGaspRanges);
    fUniVarSequences.Assign(aSource.fUniVarSequences);
    auto& link = FeatureSetLink();
    // Layout data is copied only when both fonts have a feature set; otherwise this font's set is
    // left as it is.
    if (fFeatureSet && aSource.fFeatureSet && link.AssignInk14)
        link.AssignInk14(*fFeatureSet, *aSource.fFeatureSet);
}

void TFontContainer::AssignGlyphs(const TFontContainer& aSource) {
    // All glyphs exist and are numbered before the first one is filled, so a glyph may refer to
    // one with a higher index.
    SetGlyphCount(aSource.Count());
    for (int i = 0; i < aSource.Count(); ++i)
        Glyph(i).AssignInk14(aSource.Glyph(i));
}

void TFontContainer::AssignOtherFields(const TFontContainer& aSource) {
    if (aSource.Count() < Count()) aSource.Items(Count() - 1);
    for (int i = 0; i < Count(); ++i)
        Glyph(i).SetOTTypeCalc(aSource.Glyph(i).OTTypeCalc());
}

// ---- Update bracket -----------------------------------------------------------------------------

void TFontContainer::BeginUpdate() {
    // Only the outermost bracket creates the deleted lists; nested ones just count. The lists keep
    // removed glyphs and characters alive until the closing EndUpdate has dispatched.
    if (fUpdateCount == 0) {
        fDeletedGlyphList = std::make_unique<TGlyphListEx>(true);
        fDeletedCharacters = std::make_unique<TCharacterList>(this);
    }
    ++fUpdateCount;
    fIsUpdating = true;
}

void TFontContainer::EndUpdate(bool aDispatch) {
    // An unbalanced close would find no deleted lists to process.
    if (fUpdateCount == 0) throw EFontContainerException("EndUpdate without BeginUpdate");
    // Inner closes end here, so only the outermost aDispatch counts: EndUpdate(true) inside a
    // bracket closed with EndUpdate(false) dispatches nothing.
    if (--fUpdateCount > 0) return;
    // The clean-up after the dispatch runs whatever the dispatch does, so that a raising listener
    // or usage pass leaves no open bracket, stale states or lost deleted lists behind.
    struct TCleanUp {
        TFontContainer& font;
        ~TCleanUp() {
            font.ResetGlyphStates();
            // Moving the lists out leaves the members null, which is how RaiseOutsideUpdate
            // recognizes that no update is open.
            std::unique_ptr<TGlyphListEx> glyphs = std::move(font.fDeletedGlyphList);
            std::unique_ptr<TCharacterList> characters = std::move(font.fDeletedCharacters);
            // The characters name the glyphs, so they go first.
            foundation::TGarbageCollector::Collect(std::move(characters));
            foundation::TGarbageCollector::Collect(std::move(glyphs));
            // Cleared last: fIsUpdating stays true during deletion, dispatch and clean-up, while
            // fUpdateCount is already 0 by then.
            font.fIsUpdating = false;
        }
    } cleanUp{*this};
    // One walk over the states serves the deletions and the dispatch; deletions change them.
    TUpdateStates states = CollectUpdateStates();
    if (states.DeletePending) {
        ProcessDeletes(*fDeletedGlyphList);
        states = CollectUpdateStates();
    }
    // Deletions are done and the numbers match the positions before any listener is called.
    UpdateIndexes();
    if (aDispatch) {
        fEvents.BeginDispatch();
        try {
            DispatchChanges(fDeletedGlyphList.get(), states);
        } catch (...) {
            fEvents.EndDispatch();
            throw;
        }
        fEvents.EndDispatch();
    }
}

void TFontContainer::DataForUndoStored() {
    // Walking down means that a move to the end shifts only glyphs already visited. With B and D
    // pending, A B C D becomes A C D B: the survivors keep their order and the pending glyphs form
    // the tail.
    for (int i = Count() - 1; i >= 0; --i) {
        TGlyphContainer& glyph = Glyph(i);
        if (glyph.States().Contains(gsDeletePending)) {
            Move(i, Count() - 1);
            fDirtyGlyphIndexes = true;
        } else if (glyph.States().Contains(gsStoreDataForUndo)) {
            glyph.DoStateChange({}, {gsStoreDataForUndo});
        }
    }
    DeleteMarkedGlyphs();
    UpdateIndexes();
}

namespace {

// Every composite member of every layer of the font's glyphs. New numbers change no placement,
// so the composites' boxes stay as measured.
template <class F> void ForEachCompositeMember(TFontContainer& aFont, F aVisit) {
    for (TGlyphContainer* glyph : aFont) {
        TGlyphLayers& layers = glyph->Layers();
        for (int l = 0; l < layers.Count(); ++l)
            if (const TOutlineComposite* composite = layers.Get(l).GetOutlineComposite()) {
                // Members gives a const view, but the visitors below write each member's glyph
                // link and number.
                auto& members = const_cast<TCompositeGlyph&>(composite->Members());
                for (int i = 0; i < members.Count(); ++i)
                    aVisit(members.Get(i));
            }
    }
}

} // namespace

// Renumbers the glyphs by position without losing composite members, in three passes: connect
// members by old number, number the glyphs, write the new numbers into the members. Example: X is
// inserted between A (0) and B (1) and holds -1. A member that names only number 1 is connected to
// B, then X becomes 1 and B 2, and the member's number becomes 2.
void TFontContainer::UpdateIndexes() {
    if (!fDirtyGlyphIndexes) return;
    fDirtyGlyphIndexes = false;
    // Members still named only by a number are connected to the glyph that held it; a number two
    // glyphs claim (a glyph put back by an undo) connects nothing.
    std::unordered_map<int32_t, TGlyphContainer*> byOldIndex;
    // Glyphs with -1 are new since the last numbering, so no member can mean them by number.
    for (TGlyphContainer* glyph : *this)
        if (glyph->GlyphIndex() >= 0)
            if (auto [it, added] = byOldIndex.emplace(glyph->GlyphIndex(), glyph); !added)
                it->second = nullptr;
    ForEachCompositeMember(*this, [&](TCompositeMember& aMember) {
        if (aMember.GlyphContainer()) return;
        if (auto it = byOldIndex.find(aMember.GlyphIndexOrg); it != byOldIndex.end() && it->second)
            aMember.SetGlyphContainer(it->second);
    });
    for (int i = 0; i < Count(); ++i)
        Glyph(i).SetGlyphIndex(i);
    ForEachCompositeMember(*this, [](TCompositeMember& aMember) {
        // A member that could not be connected keeps its old number.
        if (TGlyphContainer* glyph = aMember.GlyphContainer()) aMember.GlyphIndexOrg = glyph->GlyphIndex();
    });
}

// ---- Add operations -----------------------------------------------------------------------------

TGlyphContainer& TFontContainer::AddGlyph(TGlyphType aGlyphType) {
    // Appending gives the glyph its number at once, so callers may use GlyphIndex right away.
    return InsertGlyph(Count(), aGlyphType);
}

void TFontContainer::AddCharacter(int32_t aCodepoint, int32_t aGlyphIndex) {
    fCharacters.Add(aCodepoint, aGlyphIndex);
}

void TFontContainer::AddCharacters(const TIntegerList& aCodepoints, int32_t aGlyphIndex) {
    for (int32_t code : aCodepoints)
        AddCharacter(code, aGlyphIndex);
}

void TFontContainer::AddColorLayer(int32_t aBaseGlyphIndex, int32_t aGlyphIndex, int32_t aPaletteIndex) {
    TGlyphContainer* base = Items(aBaseGlyphIndex);
    TGlyphContainer* layer = Items(aGlyphIndex);
    // aPaletteIndex is an entry within a palette, not the number of a palette; 0xFFFF stands for
    // the text colour.
    base->ColorGlyphs().Add(layer, aPaletteIndex);
}

void TFontContainer::AddDefaultPalette() {
    TFontPalette& palette = fPalettes.Add();
    for (TAlphaColor color : cDefaultPalette)
        palette.Add(color);
}

// ---- Accessors ----------------------------------------------------------------------------------

int32_t TFontContainer::ColorPaletteIndex() {
    // The getter repairs the stored index, for instance after palettes were removed, and hence is
    // not const. The result is 0 even when there is no palette at all, so check the count before
    // using it.
    if (!fPalettes.ValidIndex(fColorPaletteIndex)) fColorPaletteIndex = 0;
    return fColorPaletteIndex;
}

void TFontContainer::SetColorPaletteIndex(int32_t aValue) {
    if (aValue == ColorPaletteIndex()) return;
    BeginUpdate();
    // Stored without a range check; a value outside the palettes is turned back into 0 by the next
    // read.
    fColorPaletteIndex = aValue;
    fHaveSettingsChanged = true;
    EndUpdate(true);
}

int32_t TFontContainer::ColorPaletteEntryIndex() {
    // 0xFFFF counts as valid and is kept.
    if (!fPalettes.ValidEntryIndex(fColorPaletteEntryIndex)) fColorPaletteEntryIndex = 0;
    return fColorPaletteEntryIndex;
}

void TFontContainer::SetColorPaletteEntryIndex(int32_t aValue) {
    // Unlike the palette index, this opens no update and sets no change flag.
    if (aValue != ColorPaletteEntryIndex()) fColorPaletteEntryIndex = aValue;
}

bool TFontContainer::ValidPaletteId(int64_t aPaletteIndex) const {
    // The 64-bit parameter lets a caller test a large value before narrowing it.
    return (aPaletteIndex >= 0 && aPaletteIndex < PaletteColorsCount()) || aPaletteIndex == 0xFFFF;
}

TVariationMetrics& TFontContainer::DefaultMetrics() {
    // The reference belongs to the default master if there is one, otherwise to the font's own
    // fallback. Do not keep it across a change of the masters.
    TFontMaster* master = fFontMasters.DefaultMaster();
    return master ? master->Metrics() : fDefaultMetrics;
}

TMetricsExtended& TFontContainer::DefaultMetricsEx() {
    TFontMaster* master = fFontMasters.DefaultMaster();
    return master ? master->MetricsEx() : fDefaultMetricsEx;
}

TVarCoordinates TFontContainer::DefaultCoordinates() const {
    if (TFontMaster* master = fFontMasters.DefaultMaster()) return master->Coordinates();
    TVarCoordinates coordinates;
    fVariationAxes.DefaultCoordinates(coordinates);
    return coordinates;
}

TVarInstance& TFontContainer::GetDefaultVarInstance() {
    TVarInstance* instance = nullptr;
    if (fFontMasters.DefaultMaster() && fVarInstances.FindByCoordinates(DefaultCoordinates(), instance) &&
        instance)
        return *instance;
    // Without a default master or a matching instance the caller gets the list's dummy, so values
    // written to the result do not reach an instance of the font. ForceDefaultInstance, called
    // first, prevents that.
    return fVarInstances.Dummy();
}

void TFontContainer::ForceDefaultInstance() {
    if (!fFontMasters.DefaultMaster()) fFontMasters.AddDefault();
    TVarCoordinates coordinates = DefaultCoordinates();
    TVarInstance* instance = nullptr;
    // An instance already at the default location is reused and only selected.
    if (!fVarInstances.FindByCoordinates(coordinates, instance) || !instance) {
        instance = &fVarInstances.AddInstance();
        // Included only while the font uses no axes.
        instance->fInclude = fVariationAxes.Used() == 0;
        instance->SubfamilyNameID = 17;
        instance->PostScriptNameID = 6;
        fVariationAxes.DefaultCoordinates(instance->fCoordinates);
    }
    instance->fSelected = true;
    fLayerInstance.SetLayer(fFontMasters.DefaultMaster());
}

std::string TFontContainer::GetDisplayName() {
    std::string result = foundation::Trim(fGlobalMetrics.fFontName.DefaultName());
    // A font "Sample" with style "Bold" gives "Sample Bold", with "Regular" just "Sample". A
    // variable font shows no style, since it covers several, and if nothing remains the result is
    // "Font".
    if (!IsVariable()) {
        std::string style = GetDefaultVarInstance().fStyleName.DefaultName();
        if (style != "Regular") {
            std::string trimmed = foundation::Trim(style);
            if (!trimmed.empty()) result += result.empty() ? trimmed : " " + trimmed;
        }
    }
    return result.empty() ? "Font" : result;
}

void TFontContainer::DoProgress(int aPercentage) {
    if (OnProgress) OnProgress(*this, {}, aPercentage);
}

void TFontContainer::BeginFastGlyphNameSearch() {
    // The sorted names are made by the first search inside the bracket: most passes never ask.
    if (fFastGlyphNameSearchCount == 0) fGlyphNameSearcher.clear();
    ++fFastGlyphNameSearchCount;
}

void TFontContainer::EndFastGlyphNameSearch() {
    // A surplus call is ignored here, whereas EndUpdate raises. The names are dropped when the
    // last bracket closes, as they may change afterwards.
    if (fFastGlyphNameSearchCount > 0) --fFastGlyphNameSearchCount;
    if (fFastGlyphNameSearchCount == 0) fGlyphNameSearcher.clear();
}

void TFontContainer::AxesChanged() {
    fHaveAxesChanged = true;
    InvalidateVariations();
    UpdateAxesValues();
}

void TFontContainer::SetIsSymbol(bool aValue) {
    if (aValue == fIsSymbol) return;
    fIsSymbol = aValue;
    fHaveGlyphIndexesChanged = true;
    // Re-encode in bulk: out of sorted mode, change every entry, drop what has no counterpart,
    // then sort once and drop duplicates.
    fCharacters.SetSortedByCodepoint(false);
    // Going down, Delete(i) shifts only entries that are already converted.
    for (int i = fCharacters.Count() - 1; i >= 0; --i) {
        TCharacterContainer& entry = fCharacters.Items(i);
        int32_t code = int32_t(entry.Codepoint());
        int32_t converted = aValue ? UnicodeToSymbolCode(code) : SymbolCodeToUnicode(code);
        // A negative result means that the code has no counterpart in the other encoding.
        if (converted < 0)
            fCharacters.Delete(i);
        else
            entry.ChangeCodepoint(converted);
    }
    fCharacters.RemoveDuplicates();
}

// ---- Insertion, deletion and order --------------------------------------------------------------

void TFontContainer::Init(bool aIsSymbol, int32_t aFontEmbedding) {
    foundation::TUpdateGuard update(*this, true);
    ClearAll();
    fIsSymbol = aIsSymbol;
    // Has to precede the glyphs and GetDefaultVarInstance: the new layers are attached to the
    // default master, and the instance settings below would otherwise go to the dummy.
    ForceDefaultInstance();
    fGlobalMetrics.fUnitsPerEm = 2048;
    fGlobalMetrics.fFontRevision = TFixedRec::FromValue(0x00010000);
    fGlobalMetrics.fFontEmbedding = aFontEmbedding;
    TVarInstance& instance = GetDefaultVarInstance();
    instance.fPanose =
        aIsSymbol ? TPanose{5, 0, 1, 0, 1, 0, 0, 0, 0, 0} : TPanose{2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Bit 31 is the symbol character set in the OS/2 code page ranges.
    if (aIsSymbol) fGlobalMetrics.fCodePageRange1 = 0x80000000u;
    // Padded with spaces to the four characters of a vendor tag.
    fGlobalMetrics.fVendID = "VQ  ";
    // The order matters: .notdef has to be glyph 0, and the character entries below name the space
    // glyph by the fixed index 1.
    TGlyphContainer& notdef = AddGlyph(TGlyphType::gtSimple);
    notdef.SetName(".notdef");
    notdef.Layers().AddMissingGlyphOutlines(1024, 1280, 32, 180);
    TGlyphContainer& space = AddGlyph(TGlyphType::gtEmpty);
    space.SetName("space");
    space.DefaultMetrics()->InitMetrics(0, 550);
    if (aIsSymbol) {
        AddCharacter(0xF020, 1);
    } else {
        AddCharacter(0x20, 1);
        AddCharacter(0xA0, 1);
    }
    fGlobalMetrics.fFontName.SetDefaultName("New Font");
    instance.fNameTypographicSubfamily.SetDefaultName("Regular");
    // As the upper size limit, 65535 makes this one range cover all sizes; the default master's
    // metrics get the same limit.
    fGaspRanges.AddGaspRange(65535, 10);
    DefaultMetrics().f_gsp0 = 65535;
}

TGlyphContainer& TFontContainer::AddCharacterEx(int32_t aCodepoint) {
    TGlyphContainer& glyph = AddGlyph(TGlyphType::gtEmpty);
    if (fIsSymbol) {
        char name[16];
        // At least four hex digits: 0xF041 gives "uF041", 0x1F600 gives "u1F600". Eight digits
        // still fit the buffer.
        std::snprintf(name, sizeof name, "u%.4X", unsigned(aCodepoint));
        glyph.SetName(name);
    } else {
        glyph.SetName(DefaultGlyphName(aCodepoint));
        // Without the Unicode names the glyph keeps its initial type and width.
        if (const TUnicodeMapping* info =
                UnicodeNames ? UnicodeNames->GetUnicodeCodePointInfo(aCodepoint) : nullptr) {
            if (info->GeneralCategory == gcNonspacingMark) {
                glyph.SetOTType(gotMark);
            } else {
                glyph.SetOTType(gotBase);
                // A provisional width of 0.4 em, rounded: 819 for 2048 units per em. Nonspacing
                // marks get none.
                glyph.DefaultMetrics()->InitAW(std::nearbyint(fGlobalMetrics.fUnitsPerEm * 0.4));
            }
        }
    }
    AddCharacter(aCodepoint, glyph.GlyphIndex());
    return glyph;
}

TGlyphContainer& TFontContainer::InsertGlyph(int aGlyphIndex, TGlyphType aGlyphType) {
    // An index equal to Count is allowed and appends.
    if (aGlyphIndex < 0 || aGlyphIndex > Count())
        throw EArgumentOutOfRangeException("Argument out of range: index " + std::to_string(aGlyphIndex));
    // The smart pointer frees the glyph if creating its layer or outline raises; the list takes it
    // over only at Insert.
    auto glyph = std::make_unique<TGlyphContainer>(*this);
    TGlyphLayerMaster& layer = glyph->Layers().AddMaster(fFontMasters.DefaultMaster());
    switch (aGlyphType) {
    case TGlyphType::gtSimple:
        layer.CreateOutlineSimple();
        break;
    case TGlyphType::gtComposite:
        layer.CreateOutlineComposite();
        break;
    default:
        layer.CreateOutlineEmpty();
        break;
    }
    TGlyphContainer& result = *glyph;
    Insert(aGlyphIndex, glyph.release());
    // Count already includes the new glyph, so this is the case of an append.
    if (aGlyphIndex == Count() - 1) {
        result.SetGlyphIndex(aGlyphIndex);
    } else {
        // No number until the glyphs are numbered again: members named by number keep theirs.
        result.SetGlyphIndex(-1);
        // Outside an update this renumbers at once, so the glyph is returned with its number.
        // Inside one it keeps -1 until the indexes are updated, and GlyphIndex must not be used
        // before that.
        SetDirtyGlyphIndexes();
    }
    return result;
}

void TFontContainer::SetGlyphCount(int aCount) {
    // The loaders call this on an empty font; a font that holds glyphs is cut or extended to aCount.
    while (Count() > aCount)
        Delete(Count() - 1);
    Reserve(aCount);
    for (int i = Count(); i < aCount; ++i) {
        TGlyphContainer* glyph = new TGlyphContainer(*this);
        glyph->SetGlyphIndex(i);
        Add(glyph);
    }
    // New glyphs were numbered as they were added. Glyphs already present must carry correct
    // numbers, because a pending renumbering is cancelled here.
    fDirtyGlyphIndexes = false;
}

void TFontContainer::SetDirtyGlyphIndexes() {
    fDirtyGlyphIndexes = true;
    fHaveGlyphIndexesChanged = true;
    // Inside an update the flags are enough: EndUpdate renumbers and dispatches once for all
    // changes.
    if (fUpdateCount > 0) return;
    UpdateIndexes();
    fEvents.BeginDispatch();
    try {
        // Outside an update there is no current deleted-glyph list.
        DispatchChanges(nullptr);
    } catch (...) {
        fEvents.EndDispatch();
        throw;
    }
    fEvents.EndDispatch();
}

void TFontContainer::ProcessDeletes(TGlyphListEx& aDeletedList) {
    bool any = false;
    for (TGlyphContainer* glyph : *this)
        any = any || glyph->States().Contains(gsDeletePending);
    if (!any) return;
    // A composite that places a glyph about to leave keeps its look as contours: its members
    // could name no glyph afterwards. Numbered first, so that a member's number is its glyph's.
    UpdateIndexes();
    for (TGlyphContainer* glyph : *this) {
        // Glyphs that leave keep their composites; only the remaining ones are converted.
        if (glyph->States().Contains(gsDeletePending)) continue;
        TGlyphLayers& layers = glyph->Layers();
        for (int l = 0; l < layers.Count(); ++l) {
            const TOutlineComposite* composite = layers.Get(l).GetOutlineComposite();
            if (!composite) continue;
            // A member is judged by its glyph link, or by its number if it has no link; a number
            // outside the font is passed over.
            const TCompositeGlyph& members = composite->Members();
            for (int i = 0; i < members.Count(); ++i)
                if (const TGlyphContainer* member = members.Get(i).GlyphContainer();
                    member ? member->States().Contains(gsDeletePending)
                           : ValidGlyphId(members.Get(i).GlyphIndexOrg) &&
                                 Glyph(members.Get(i).GlyphIndexOrg).States().Contains(gsDeletePending)) {
                    layers.Get(l).Decompose();
                    // One leaving member converts the whole layer, after which the composite being
                    // walked must not be read again.
                    break;
                }
        }
    }
    DeleteMarkedGlyphs();
    // No colour layer may keep painting a glyph that leaves the font.
    RemoveDeletedGlyphsFromColor();
    // Backwards, so that Extract does not shift glyphs still to be tested. The deleted list
    // therefore runs from high to low: glyphs 2 and 5 arrive as 5, 2.
    for (int i = Count() - 1; i >= 0; --i)
        if (Glyph(i).States().Contains(gsDeletePending)) aDeletedList.Add(Extract(i));
    // The numbering is left to the caller; EndUpdate does it right after this.
    fDirtyGlyphIndexes = true;
}

// The survivors keep their order in front, and only the flag is set, so numbers are stale until
// the next UpdateIndexes.
void TFontContainer::MoveGlyphsMarkedForDeletion() {
    for (int i = Count() - 1; i >= 0; --i)
        if (Glyph(i).States().Contains(gsDeletePending)) {
            Move(i, Count() - 1);
            fDirtyGlyphIndexes = true;
        }
}

void TFontContainer::RaiseOutsideUpdate(const char* aOperation) const {
    // The deleted character list exists only while an update is open, so the pointer serves as the
    // test.
    if (!fDeletedCharacters) throw EFontContainerException(std::string(aOperation) + " outside an update");
}

void TFontContainer::RemoveCharacter(TCharacterContainer& aCharacterContainer) {
    RaiseOutsideUpdate("RemoveCharacter");
    aCharacterContainer.ChangeCodepoint(-1);
    // The entry moves to the deleted list instead of being freed, so listeners can still refer to
    // it during the dispatch. An entry that is not in the font's list is not added.
    if (auto entry = fCharacters.Extract(&aCharacterContainer)) fDeletedCharacters->Add(std::move(entry));
}

void TFontContainer::RemoveDeletedGlyphsFromColor() {
    for (TGlyphContainer* glyph : *this)
        glyph->RemoveDeletedGlyphsFromColor();
}

void TFontContainer::PrepareForGlyphDeletion() {
    // The layout model recognizes the glyphs by gsDeletePending, so this has to run while they
    // still carry that state.
    if (fFeatureSet && FeatureSetLink().DeleteMarkedGlyphs) FeatureSetLink().DeleteMarkedGlyphs(*fFeatureSet);
}

void TFontContainer::RemoveAllGlyphOutlines() {
    for (TGlyphContainer* glyph : *this)
        glyph->RemoveAllOutlines();
}

void TFontContainer::ResetGlyphStates() {
    for (TGlyphContainer* glyph : *this)
        glyph->ResetStates();
}

void TFontContainer::InitGlyphReordering() {
    // Adding the same constant to every number keeps the present order when glyphs are compared by
    // this index.
    for (TGlyphContainer* glyph : *this)
        glyph->GlyphReorderIndex = glyph->GlyphIndex() + 0x3C17DEB4;
}

void TFontContainer::SaveGlyphOrderToStream(foundation::TStream& aStream) const {
    // Four bytes per glyph in list order, with no count in front, so the reader needs a font with
    // the same number of glyphs.
    for (TGlyphContainer* glyph : *this)
        WriteInteger(aStream, glyph->GlyphIndex());
}

void TFontContainer::RestoreGlyphOrderFromStream(foundation::TStream& aStream) {
    // Checked first, so that no glyph receives an undefined reorder index.
    if (!HasBytes(aStream, Count(), 4)) RaiseFontException("The glyph order stream is too short");
    // The number at position i goes to the glyph at position i as its reorder index; no glyph is
    // moved here.
    for (TGlyphContainer* glyph : *this)
        glyph->GlyphReorderIndex = ReadInteger(aStream);
}

} // namespace fontengine
