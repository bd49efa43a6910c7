// Whole-font glyph operations and palette passes of the font container.
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/linkedmetrics.h"
#include "foundation/strings.h"

#include <mutex>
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

void TFontContainer::UpdateGlyphMemberFlags() {
    ClearFlags({gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS});
    for (TGlyphContainer* glyph : *this)
        glyph->UpdateGlyphMemberFlags();
    for (int i = 0; i < fUniVarSequences.Count(); ++i)
        if (TGlyphContainer* glyph = fUniVarSequences.Items(i).Glyph) glyph->DoFlagChange({gfUVS}, {});
}

void TFontContainer::UpdateUsageFlags() {
    auto& link = FeatureSetLink();
    if (fFeatureSet && link.MarkGlyphFlags)
        link.MarkGlyphFlags(*fFeatureSet);
    else
        // Without a layout model no lookup reaches a glyph; the classes come from the glyphs alone.
        InitOTTypeCalc(), ClearFlags({gfOTLFGPOS, gfOTLFGSUB});
    UpdateGlyphMemberFlags();
}

void TFontContainer::InitOTTypeCalc() {
    for (TGlyphContainer* glyph : *this)
        glyph->InitOTTypeCalc();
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
        glyph->SetUseMetricsExpressions();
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

void TFontContainer::InitCompositeConnections() {
    // Members are dropped first, so that the recursion check walks only glyphs of the font; the
    // glyphs leave their loading state last, once their outlines can be measured.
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
    }
    InitCompositeConnections(composites);
    for (TGlyphContainer* glyph : *this)
        glyph->DoStateChange({}, {gsLoading});
}

void TFontContainer::InitCompositeConnections(const std::vector<int32_t>& aConnectedComposites) {
    if (aConnectedComposites.empty()) return;
    // A layer's composite uses its own glyph where the members, through the main outlines of
    // composite members, reach it: followed here by glyph index over the main composites, and
    // only a layer that does is broken by its own pass. What the passes empty is followed.
    const auto mainComposite = [](const TGlyphContainer& aGlyph) -> const TOutlineComposite* {
        const TGlyphLayerMaster* main = aGlyph.Layers().DefaultMaster();
        return main ? main->GetOutlineComposite() : nullptr;
    };
    // Only a glyph with a composite layer can have a main composite.
    std::vector<const TOutlineComposite*> mains(static_cast<size_t>(Count()));
    for (int32_t i : aConnectedComposites)
        mains[size_t(i)] = mainComposite(Glyph(i));
    std::vector<int> seen;
    std::vector<int32_t> pending;
    int walk = 0;
    const auto reaches = [&](const TOutlineComposite& aOutline, int32_t aGlyphIndex) {
        if (seen.empty()) seen.assign(static_cast<size_t>(Count()), -1);
        ++walk;
        pending.clear();
        const auto visit = [&](const TOutlineComposite& aVisited) {
            const TCompositeGlyph& members = aVisited.Members();
            for (int m = 0; m < members.Count(); ++m) {
                const int32_t index = members.Get(m).GlyphIndexOrg;
                if (index == aGlyphIndex) return true;
                if (ValidGlyphId(index) && mains[size_t(index)] && seen[size_t(index)] != walk) {
                    seen[size_t(index)] = walk;
                    pending.push_back(index);
                }
            }
            return false;
        };
        if (visit(aOutline)) return true;
        while (!pending.empty()) {
            const int32_t next = pending.back();
            pending.pop_back();
            if (visit(*mains[size_t(next)])) return true;
        }
        return false;
    };
    for (int32_t i : aConnectedComposites) {
        TGlyphContainer& glyph = Glyph(i);
        TGlyphLayers& layers = glyph.Layers();
        const int32_t self = glyph.HostGlyphIndex();
        bool broken = false;
        for (int l = 0; l < layers.Count(); ++l) {
            TGlyphLayerMaster& layer = layers.Get(l);
            const TOutlineComposite* outline = layer.GetOutlineComposite();
            if (!outline) continue;
            // Most composites place simple glyphs only: answered without the walk.
            const TCompositeGlyph& members = outline->Members();
            bool plain = true;
            for (int m = 0; plain && m < members.Count(); ++m) {
                const int32_t index = members.Get(m).GlyphIndexOrg;
                plain = index != self && !(ValidGlyphId(index) && mains[size_t(index)]);
            }
            if (plain || !reaches(*outline, self)) continue;
            layer.FixCompositeRecursion();
            broken = true;
        }
        if (broken) mains[size_t(i)] = mainComposite(glyph);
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
    // Only the first pass may leave master layers waiting, and only where every glyph that links
    // waits for its master layers: a glyph linked whole would measure the others' unlinked ones.
    bool defer = std::exchange(fDeferMasterLinks, false);
    for (TGlyphContainer* glyph : *this) {
        glyph->DoStateChange({}, {gsAutoAttachProcessed, gsProcessedLinkedMetrics});
        if (defer && (glyph->AutoAttach() || (!glyph->LinksNothing() && !glyph->Layers().MasterLayersPending())))
            defer = false;
    }
    fDeferMasterLinks = defer;
    fLinkPassRunning = true;
    BeginFastGlyphNameSearch();
    try {
        for (TGlyphContainer* glyph : *this)
            if (glyph->AutoAttach()) glyph->DoPositionGlyphMembers();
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
