// Whole-font glyph operations and palette passes of the font container.
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/linkedmetrics.h"
#include "foundation/strings.h"

#include <mutex>
#include <span>
#include <utility>
#include <vector>

namespace fontengine {

void TFontContainer::DeleteByGlyph(TGlyphContainer& aGlyph) {
    for (int i = 0; i < fCharacters.Count(); ++i)
        if (fCharacters.Items(i).Glyph() == &aGlyph) fCharacters.Items(i).MarkForDeletion();
    aGlyph.CodePoints().clear();
    // The entries' destructors find nothing left to remove from the glyph's list.
    for (int i = fCharacters.Count() - 1; i >= 0; --i)
        if (fCharacters.Items(i).MarkedForDeletion()) {
            fCharacters.Items(i).ChangeCodepoint(-1);
            fCharacters.Delete(i);
        }
}

void TFontContainer::DeleteCharactersByCodepoint(const TIntegerList& aCodepoints) {
    for (int32_t code : aCodepoints)
        if (TCharacterContainer* entry = CharacterByCodepoint(code)) RemoveCharacter(*entry);
}

void TFontContainer::DeleteMarkedGlyphs() {
    fCharacters.DeleteMarkedGlyphs();
    if (fFeatureSet && FeatureSetLink().DeleteMarkedGlyphs) FeatureSetLink().DeleteMarkedGlyphs(*fFeatureSet);
    fUniVarSequences.DeleteMarkedGlyphs();
}

void TFontContainer::DeletePalette(int aIndex) {
    fPalettes.Delete(aIndex);
}

void TFontContainer::DeletePaletteColor(int aIndex) {
    for (TGlyphContainer* glyph : *this)
        for (int i = 0; i < std::as_const(*glyph).ColorGlyphs().Count(); ++i) {
            TColorGlyph& layer = std::as_const(*glyph).ColorGlyphs().Items(i);
            if (layer.PaletteEntryIndex() > aIndex && layer.PaletteEntryIndex() != cForegroundPaletteEntry)
                glyph->ColorGlyphs().SetPaletteEntryIndex(i, layer.PaletteEntryIndex() - 1);
        }
    for (int i = 0; i < fPalettes.Count(); ++i)
        fPalettes.Items(i).Delete(aIndex);
}

bool TFontContainer::ColorInUse(int32_t aColorIndex, TGlyphListEx& aGlyphList) {
    for (TGlyphContainer* glyph : *this)
        if (glyph->UsesColor(aColorIndex)) aGlyphList.Add(glyph);
    return aGlyphList.Count() > 0;
}

void TFontContainer::ClearFlags(TGlyphContainerFlags aFlags) {
    for (TGlyphContainer* glyph : *this)
        glyph->DoFlagChange({}, aFlags);
}

namespace {
constexpr TGlyphContainerFlags cMemberFlags{gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS};
} // namespace

void TFontContainer::UpdateGlyphMemberFlags() {
    std::vector<int32_t> compositeMembers;
    std::vector<TGlyphContainer*> colorMembers;
    for (TGlyphContainer* glyph : *this)
        glyph->CollectMemberGlyphs(compositeMembers, colorMembers);
    FlagMemberGlyphs(compositeMembers, colorMembers, true);
}

void TFontContainer::FlagMemberGlyphs(const std::vector<int32_t>& aCompositeMembers,
                                      const std::vector<TGlyphContainer*>& aColorMembers, bool aClear) {
    if (aClear) ClearFlags(cMemberFlags);
    for (int32_t index : aCompositeMembers)
        if (ValidGlyphId(index)) Glyph(index).DoFlagChange({gfIsCompositeGlyphMember}, {});
    for (TGlyphContainer* glyph : aColorMembers)
        glyph->DoFlagChange({gfIsColorGlyphMember}, {});
    for (int i = 0; i < fUniVarSequences.Count(); ++i)
        if (TGlyphContainer* glyph = fUniVarSequences.Items(i).Glyph) glyph->DoFlagChange({gfUVS}, {});
}

void TFontContainer::UpdateUsageFlags() {
    UpdateUsageFlags(nullptr);
}

void TFontContainer::UpdateUsageFlags(TLinkPass* aLinkPass) {
    // One walk over the glyphs clears the layout flags, sets the classes the glyphs give alone
    // and collects the members to flag. The lookups read the member flags as the last update
    // left them, so those change only after them; most fonts have none to clear.
    std::vector<int32_t> compositeMembers;
    std::vector<TGlyphContainer*> colorMembers;
    bool memberFlagsSet = false;
    const TOpenTypeFeatureSet* featureSet = fFeatureSet.get();
    for (TGlyphContainer* glyph : *this) {
        memberFlagsSet = memberFlagsSet || glyph->Flags().ContainsAny(cMemberFlags);
        glyph->DoFlagChange({}, {gfOTLFGPOS, gfOTLFGSUB});
        glyph->InitOTTypeCalc(featureSet);
        glyph->CollectMemberGlyphs(compositeMembers, colorMembers);
        if (aLinkPass) PrepareLinkPass(*glyph, *aLinkPass);
    }
    // Without a layout model no lookup reaches a glyph; the classes come from the glyphs alone.
    auto& link = FeatureSetLink();
    if (fFeatureSet && link.MarkGlyphFlags) link.MarkGlyphFlags(*fFeatureSet, true);
    FlagMemberGlyphs(compositeMembers, colorMembers, memberFlagsSet);
}

void TFontContainer::InitOTTypeCalc() {
    const TOpenTypeFeatureSet* featureSet = fFeatureSet.get();
    for (TGlyphContainer* glyph : *this)
        glyph->InitOTTypeCalc(featureSet);
}

void TFontContainer::ClearReferences() {
    for (TGlyphContainer* glyph : *this)
        glyph->ClearReferences();
}

void TFontContainer::ClearValidationIssues() {
    fHaveValidationChanged = true;
    for (TGlyphContainer* glyph : *this)
        glyph->HasValidationIssues = false;
}

void TFontContainer::InvalidateValidationIssues() {
    for (TGlyphContainer* glyph : *this)
        glyph->Layers().InvalidateValidationIssues();
}

void TFontContainer::UpdateUseMyMetrics() {
    for (TGlyphContainer* glyph : *this)
        glyph->UpdateUseMyMetrics();
}

void TFontContainer::SetUseMetricsExpressions() {
    for (TGlyphContainer* glyph : *this)
        glyph->SetUseMetricsExpressions(*this);
}

void TFontContainer::DecomposeCompositesThatUseGlyph(int32_t aGlyphIndex) {
    // The users are found before any changes: a composite that reaches the glyph only through
    // another user is decomposed too, whichever comes first in the font.
    std::vector<TGlyphLayerMaster*> users;
    for (TGlyphContainer* glyph : *this) {
        TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
        if (layer && layer->OutlineIsComposite() && layer->Outline()->UsesGlyph(aGlyphIndex)) users.push_back(layer);
    }
    // Each is decomposed with its members' outlines as they stand, so the order does not matter.
    for (TGlyphLayerMaster* layer : users)
        layer->Decompose();
}

// ---- Palettes -----------------------------------------------------------------------------------

void TFontContainer::InitPalette() {
    if (fPalettes.Count() == 0) AddDefaultPalette();
    fColorPaletteIndex = 0;
    fColorPaletteEntryIndex = fPalettes.Items(0).FindClosestColor(0xFF0000FF);
}

TFontPalette& TFontContainer::InsertPalette(int aIndex) {
    return fPalettes.Insert(aIndex);
}

void TFontContainer::InsertPaletteColor(int aIndex, TAlphaColor aColor) {
    for (int i = 0; i < fPalettes.Count(); ++i)
        if (aIndex < 0 || aIndex > fPalettes.Items(i).Count())
            throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
    for (int i = 0; i < fPalettes.Count(); ++i)
        fPalettes.Items(i).Insert(aIndex, aColor);
    for (TGlyphContainer* glyph : *this)
        for (int i = 0; i < std::as_const(*glyph).ColorGlyphs().Count(); ++i) {
            int32_t entry = std::as_const(*glyph).ColorGlyphs().Items(i).PaletteEntryIndex();
            if (entry >= aIndex && entry != cForegroundPaletteEntry)
                glyph->ColorGlyphs().SetPaletteEntryIndex(i, entry + 1);
        }
}

void TFontContainer::InitOutlineDrawOptions(TOutlineDrawOptions& aOutlineDrawOptions, int aCurrentPPI,
                                            TGlyphDrawMode aGlyphDrawMode,
                                            TGlyphOutlineMode aGlyphOutlineMode, bool aFilledOutline,
                                            bool aInEditor) {
    aOutlineDrawOptions.InitEx(aCurrentPPI);
    aOutlineDrawOptions.GlyphDrawMode = aGlyphDrawMode;
    aOutlineDrawOptions.GlyphOutlineMode = aGlyphOutlineMode;
    aOutlineDrawOptions.FillOutline = aFilledOutline;
    aOutlineDrawOptions.Palette4567 = ColorPaletteIndex();
    if (aGlyphOutlineMode != TGlyphOutlineMode::gomFMX_OpenContours) return;
    int64_t units = fGlobalMetrics.fUnitsPerEm / (aInEditor ? 64 : 256);
    // A rounded multiply-divide.
    int64_t product = units * aCurrentPPI;
    int64_t width = (product >= 0 ? product + 48 : product - 48) / 96;
    aOutlineDrawOptions.StrokeWidth = float(width <= 0 ? 1 : width);
}

void TFontContainer::SetFontTestName(const std::string& aFontName) {
    fGlobalMetrics.fFontName.SetDefaultName(aFontName);
    TVarInstance& instance = GetDefaultVarInstance();
    instance.fNameFullFontName.SetDefaultName(aFontName);
    instance.fNamePostScript.SetDefaultName(aFontName);
}

namespace {

// Whether members reach a glyph through the main composites (default masters') of a font, read
// from their member lists alone.
class TCompositeReach {
public:
    TCompositeReach(const TMainComposites& aMains, int aCount)
        : fMains(aMains), fEntry(size_t(aCount), -1) {
        for (size_t k = 0; k < aMains.Glyphs.size(); ++k)
            fEntry[size_t(aMains.Glyphs[k])] = int32_t(k);
    }
    bool IsMain(int32_t aIndex) const {
        return aIndex >= 0 && aIndex < int32_t(fEntry.size()) && fEntry[size_t(aIndex)] >= 0;
    }
    // The glyph's default master holds no composite any more.
    void Drop(int32_t aIndex) { fEntry[size_t(aIndex)] = -1; }
    // Most composites place simple glyphs only: answered without the walk.
    template <class TMembers> bool Reaches(const TMembers& aMembers, int32_t aGlyphIndex) {
        bool plain = true;
        for (int32_t index : aMembers)
            if (index == aGlyphIndex || IsMain(index)) {
                plain = false;
                break;
            }
        if (plain) return false;
        if (fSeen.empty()) fSeen.assign(fEntry.size(), -1);
        ++fWalk;
        fPending.clear();
        if (Visit(aMembers, aGlyphIndex)) return true;
        while (!fPending.empty()) {
            const int32_t k = fEntry[size_t(fPending.back())];
            fPending.pop_back();
            if (Visit(MembersOf(k), aGlyphIndex)) return true;
        }
        return false;
    }

private:
    std::span<const int32_t> MembersOf(int32_t aEntry) const {
        const int32_t* members = fMains.Members.data();
        return {members + fMains.Starts[size_t(aEntry)], members + fMains.Starts[size_t(aEntry) + 1]};
    }
    template <class TMembers> bool Visit(const TMembers& aMembers, int32_t aGlyphIndex) {
        for (int32_t index : aMembers) {
            if (index == aGlyphIndex) return true;
            if (IsMain(index) && fSeen[size_t(index)] != fWalk) {
                fSeen[size_t(index)] = fWalk;
                fPending.push_back(index);
            }
        }
        return false;
    }

    const TMainComposites& fMains;
    std::vector<int32_t> fEntry;
    std::vector<int> fSeen;
    std::vector<int32_t> fPending;
    int fWalk = 0;
};

} // namespace

void TFontContainer::InitCompositeConnections() {
    // Members are dropped first, so that the recursion check walks only glyphs of the font; the
    // glyphs leave their loading state last, once their outlines can be measured.
    TMainComposites mains;
    std::vector<int32_t> composites;
    for (int i = 0; i < Count(); ++i) {
        TGlyphContainer& glyph = Glyph(i);
        glyph.InitCompositeConnections();
        const TGlyphLayers& layers = glyph.Layers();
        for (int l = 0; l < layers.Count(); ++l)
            if (layers.Get(l).OutlineIsComposite()) {
                composites.push_back(i);
                break;
            }
        if (const TGlyphLayerMaster* main = layers.DefaultMaster())
            if (const TOutlineComposite* composite = main->GetOutlineComposite()) mains.Add(i, composite->Members());
    }
    // A layer's composite uses its own glyph where the members, through the main outlines of
    // composite members, reach it: followed by glyph index over the main composites, and only a
    // layer that does is broken by its own pass. What the passes empty is followed.
    TCompositeReach reach(mains, Count());
    std::vector<int32_t> members;
    for (int32_t i : composites) {
        TGlyphContainer& glyph = Glyph(i);
        TGlyphLayers& layers = glyph.Layers();
        const int32_t self = glyph.HostGlyphIndex();
        bool broken = false;
        for (int l = 0; l < layers.Count(); ++l) {
            TGlyphLayerMaster& layer = layers.Get(l);
            const TOutlineComposite* outline = layer.GetOutlineComposite();
            if (!outline) continue;
            members.clear();
            for (int m = 0; m < outline->Members().Count(); ++m)
                members.push_back(outline->Members().Get(m).GlyphIndexOrg);
            if (!reach.Reaches(members, self)) continue;
            layer.FixCompositeRecursion();
            broken = true;
        }
        const TGlyphLayerMaster* main = layers.DefaultMaster();
        if (broken && !(main && main->OutlineIsComposite())) reach.Drop(i);
    }
    for (TGlyphContainer* glyph : *this)
        glyph->DoStateChange({}, {gsLoading});
}

void TFontContainer::InitCompositeConnections(const TMainComposites& aConnected) {
    if (aConnected.Empty()) return;
    // The member lists answer; a glyph is looked at only to be broken.
    TCompositeReach reach(aConnected, Count());
    for (size_t k = 0; k < aConnected.Glyphs.size(); ++k) {
        const int32_t i = aConnected.Glyphs[k];
        const int32_t* members = aConnected.Members.data();
        const std::span<const int32_t> own(members + aConnected.Starts[k], members + aConnected.Starts[k + 1]);
        if (!reach.Reaches(own, i)) continue;
        TGlyphLayerMaster* layer = Glyph(i).Layers().DefaultMaster();
        if (!layer) continue;
        layer->FixCompositeRecursion();
        if (!layer->OutlineIsComposite()) reach.Drop(i);
    }
}

void TFontContainer::ReplaceNameVariables() {
    TVarInstance& instance = GetDefaultVarInstance();
    for (int id = 0; id <= 25; ++id) {
        TSingleNameList* list = NameListByID(id);
        if (!list) continue;
        for (int i = 0; i < list->Count(); ++i) {
            // The list hands out its entries read-only; the entry itself belongs to this font.
            auto& name = const_cast<TSingleName&>(list->Get(i));
            name.Value = GetSingleNameOutput(instance, name, uint16_t(id));
        }
    }
}

void TFontContainer::BuildCompositeMoves() {
    auto index =
        std::make_unique<std::unordered_map<int32_t, std::vector<std::pair<TOutlineComposite*, int>>>>();
    for (TGlyphContainer* glyph : *this) {
        TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
        TOutlineComposite* composite = layer ? layer->GetOutlineComposite() : nullptr;
        if (!composite) continue;
        const TCompositeGlyph& members = std::as_const(*composite).Members();
        for (int i = 0; i < members.Count(); ++i)
            (*index)[members.Get(i).GlyphIndexOrg].emplace_back(composite, i);
    }
    fCompositeMoves = std::move(index);
}

void TFontContainer::MoveCompositeMembers(const TGlyphContainer& aMember, double aDiffX) {
    if (fCompositeMovesBatched && !fCompositeMoves) BuildCompositeMoves();
    if (fCompositeMoves) {
        auto users = fCompositeMoves->find(aMember.GlyphIndex());
        if (users == fCompositeMoves->end()) return;
        for (auto [composite, i] : users->second) {
            // The master layers a user still has to build start from its default as it was.
            if (TBaseGlyphLayer* parent = composite->Parent(); parent && parent->Owner())
                parent->Owner()->EnsureMasterLayers();
            TCompositeMember& m = composite->Members().Get(i);
            m.offsetX += aDiffX * m.xScale;
            m.offsetY += aDiffX * m.scale01;
        }
        return;
    }
    for (TGlyphContainer* glyph : *this) {
        TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster();
        TOutlineComposite* composite = layer ? layer->GetOutlineComposite() : nullptr;
        if (!composite) continue;
        TCompositeGlyph& members = composite->Members();
        // The member's own transform carries its points: a move of the member by aDiffX places
        // it xScale*aDiffX further along and scale01*aDiffX higher.
        for (int i = 0; i < members.Count(); ++i)
            if (TCompositeMember& m = members.Get(i); m.GlyphIndexOrg == aMember.GlyphIndex()) {
                glyph->Layers().EnsureMasterLayers();
                m.offsetX += aDiffX * m.xScale;
                m.offsetY += aDiffX * m.scale01;
            }
    }
}

void TFontContainer::ProcessAutoAttach() {
    // What an earlier pass left waiting is done first, as it would have been done then.
    LinkWaitingMasterLayers();
    TLinkPass pass;
    BeginLinkPass(pass);
    for (TGlyphContainer* glyph : *this)
        PrepareLinkPass(*glyph, pass);
    RunLinkPass(pass);
}

void TFontContainer::BeginLinkPass(TLinkPass& aPass) {
    // Only the first pass may leave master layers waiting, and only where every glyph that links
    // waits for its master layers: a glyph linked whole would measure the others' unlinked ones.
    aPass.Defer = std::exchange(fDeferMasterLinks, false);
    aPass.GlyphCount = Count();
}

void TFontContainer::PrepareLinkPass(TGlyphContainer& aGlyph, TLinkPass& aPass) {
    aGlyph.DoStateChange({}, {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
    const bool autoAttach = aGlyph.AutoAttach();
    if (autoAttach) aPass.AutoAttached.push_back(&aGlyph);
    const bool linksNothing = aGlyph.LinksNothing();
    if (aPass.Defer && (autoAttach || (!linksNothing && !aGlyph.Layers().MasterLayersPending())))
        aPass.Defer = false;
    // Most glyphs link nothing: done now, while the walk has them at hand. The pass's own
    // references to them then find them done, as they would have.
    if (!aGlyph.SettleUnlinkedMetrics(linksNothing)) aPass.Linking.push_back(&aGlyph);
}

void TFontContainer::RunLinkPass(TLinkPass& aPass) {
    fDeferMasterLinks = aPass.Defer;
    fLinkPassRunning = true;
    BeginFastGlyphNameSearch();
    try {
        for (TGlyphContainer* glyph : aPass.AutoAttached)
            glyph->DoPositionGlyphMembers();
        // Glyphs the positioning added were not walked.
        if (Count() == aPass.GlyphCount)
            for (TGlyphContainer* glyph : aPass.Linking)
                glyph->UpdateLinkedMetrics();
        else
            for (TGlyphContainer* glyph : *this)
                glyph->UpdateLinkedMetrics();
    } catch (...) {
        fLinkPassRunning = fDeferMasterLinks = false;
        EndFastGlyphNameSearch();
        throw;
    }
    fLinkPassRunning = fDeferMasterLinks = false;
    EndFastGlyphNameSearch();
    // Master layers built during the pass (their default's link changed it) are linked now.
    for (TGlyphContainer* glyph : fMasterLinksWaiting)
        if (!glyph->Layers().MasterLayersPending()) {
            LinkWaitingMasterLayers();
            break;
        }
}

void TFontContainer::LinkWaitingMasterLayers() {
    if (fMasterLinksWaiting.empty() || fLinkPassRunning || fLinkingWaiting) return;
    // Other threads wait for the layers held until they are linked.
    const std::unique_lock<std::recursive_mutex> lock = TGlyphLayers::LockPendingMasterLayers();
    if (fMasterLinksWaiting.empty() || fLinkingWaiting) return;
    fLinkingWaiting = true;
    const std::vector<TGlyphContainer*> waiting = std::move(fMasterLinksWaiting);
    fMasterLinksWaiting.clear();
    struct TDone {
        TFontContainer& Font;
        const std::vector<TGlyphContainer*>& Glyphs;
        ~TDone() {
            for (TGlyphContainer* glyph : Glyphs) {
                glyph->fMasterLinksWaiting = false;
                glyph->Layers().PublishMasterLayers();
            }
            Font.fLinkingWaiting = false;
        }
    } done{*this, waiting};
    BeginFastGlyphNameSearch();
    try {
        std::vector<TLayerStates> before;
        for (TGlyphContainer* glyph : waiting) {
            TGlyphLayers& layers = glyph->Layers();
            const TGlyphLayerMaster* main = layers.DefaultMaster();
            // The pass these links belong to ended with the states cleared: what they mark goes.
            before.clear();
            for (int i = 0; i < layers.Count(); ++i)
                before.push_back(layers.Get(i).States());
            const TLayerStates setStates = layers.States();
            const TGlyphContainerStates glyphStates = glyph->fStates;
            for (int i = 0; i < layers.Count(); ++i)
                if (&layers.Get(i) != main) TLinkedMetrics(*glyph, layers.Get(i)).UpdateLinkedMetrics();
            for (int i = 0; i < layers.Count(); ++i) {
                layers.Get(i).DoStateChange(0, TLayerStates(0xFF));
                layers.Get(i).DoStateChange(before[size_t(i)], 0);
            }
            layers.RestoreStates(setStates);
            glyph->fStates = glyphStates;
        }
    } catch (...) {
        EndFastGlyphNameSearch();
        throw;
    }
    EndFastGlyphNameSearch();
}

} // namespace fontengine
