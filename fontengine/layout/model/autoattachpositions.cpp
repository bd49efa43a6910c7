/*
 * Places the members of a composite glyph by their anchors and gives the composite the anchors and
 * width that follow. DoPositionGlyphMembers first rebuilds the layers through PrepareAutoAttach,
 * then runs one TMemberPlacement over the members in order. Bases are joined by cursive anchors or
 * set side by side, and marks are put on the anchors the composite has gathered so far. Offsets
 * and widths run separately for each layer, while the current base and the component counters are
 * shared by all layers. The outlines are shifted and the widths written at the end, once the
 * totals are known.
 */
#include "fontengine/layout/model/autoattachpositions.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/autoattach.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/layermetrics.h"

namespace fontengine {

namespace {

TGlyphContainer* MemberGlyph(TFontContainer& aFont, const TCompositeMember& aMember) {
    // The index comes from the composite's data and may name no glyph; callers test for null.
    return aFont.ValidGlyphId(aMember.GlyphIndexOrg) ? &aFont.Glyph(aMember.GlyphIndexOrg) : nullptr;
}

// Widths and offsets come from the file: their sums saturate instead of overflowing.
int Sum(int64_t aA, int64_t aB, int64_t aC = 0) {
    return int(std::clamp<int64_t>(aA + aB + aC, INT32_MIN, INT32_MAX));
}

// A ligature's component count is 16 bits wide in the font, so no anchor index lies beyond it.
constexpr int cMaxComponents = 65535;

bool IsStrongDirection(foundation::TBidiClass aClass) {
    return aClass == foundation::bcLeftToRight || aClass == foundation::bcRightToLeft ||
           aClass == foundation::bcArabicLetter;
}

// The set runs right to left when the first member with a strong direction says so.
bool RightToLeft(TFontContainer& aFont, const TCompositeGlyph& aMembers) {
    foundation::TBidiClass direction = foundation::bcUnknown;
    // Members with no glyph, no code point or a weak direction are passed over. A digit followed
    // by an Arabic letter makes the set right to left; with no strong member it stays left to
    // right.
    for (int j = 0; j < aMembers.Count() && !IsStrongDirection(direction); ++j) {
        TGlyphContainer* glyph = MemberGlyph(aFont, aMembers.Get(j));
        const int32_t code = glyph ? glyph->PreferredCodePoint() : -1;
        const foundation::TUnicodeMapping* info =
            code >= 0 && UnicodeNames ? UnicodeNames->GetUnicodeCodePointInfo(code) : nullptr;
        if (info) direction = info->BidiClass;
    }
    return direction == foundation::bcRightToLeft || direction == foundation::bcArabicLetter;
}

const TOTGPOSAnchor* FirstValid(const TVarAnchorLayerInstance& aInstance) {
    // Looks at slot 0 alone. The pointer leads into the instance's layer, which the instance may
    // own, so the instance must be kept alive while the anchor is used.
    const TOTGPOSAnchorList& anchors = aInstance.Layer()->Anchors();
    return anchors.ValidAnchor(0) ? anchors[0] : nullptr;
}

// An anchor the placement gives the composite: it moves with the outline.
void Derive(TOTGPOSAnchor* aTarget, const TOTGPOSAnchor& aSource) {
    // Assign copies position and NULL state but no flags, so unlocking and marking as
    // auto-attached are separate steps.
    aTarget->Lock(false);
    aTarget->Assign(aSource);
    aTarget->AutoAttached();
}

// The glyph's anchors stay locked while its members are placed, so that only the anchors the
// placement derives (which it unlocks) move with the outline.
struct TAnchorLock {
    TGlyphAnchors& Anchors;
    const TGlyphContainer* Glyph;
    TAnchorLock(TGlyphAnchors& aAnchors, const TGlyphContainer* aGlyph) : Anchors(aAnchors), Glyph(aGlyph) {
        Anchors.LockAnchors(Glyph, true);
    }
    // Releases the lock on an exception as well as on a normal return.
    ~TAnchorLock() { Anchors.LockAnchors(Glyph, false); }
};

// Serves one Run for one glyph: the running state starts from the values below and is not reset.
class TMemberPlacement {
public:
    TMemberPlacement(TGlyphContainer& aGlyph, TGlyphAnchors& aAnchors)
        : fGlyph(aGlyph), fFont(aGlyph.FontContainer()), fAnchors(aAnchors) {}
    void Run();

private:
    void PlaceBase(TGlyphContainer& aBase, int aIndex);
    void PlaceMark(TGlyphContainer& aMark, int aIndex);
    static TCompositeMember* Member(const TPositionItem& aItem, int aIndex) {
        // Null when the layer has no composite outline or fewer members than the default layer.
        // The running offsets still advance then, so later members are not affected.
        TOutlineComposite* composite = aItem.OutlineLayer->GetOutlineComposite();
        return composite && composite->Members().ValidIndex(aIndex) ? &composite->Members().Get(aIndex)
                                                                    : nullptr;
    }

    TGlyphContainer& fGlyph;
    TFontContainer& fFont;
    TGlyphAnchors& fAnchors;
    TGlyphLayerMaster* fDefault = nullptr;
    // One entry per layer of the glyph, with pointers to the layers, so no layer may be added or
    // deleted while it is in use.
    TPositionList fItems;
    bool fRightToLeft = false;
    // What the next mark attaches to: the last base, or a mark that took over that role in
    // PlaceMark.
    TGlyphContainer* fBase = nullptr;
    // What fBase was before the current base; its exit anchor and kerning decide where the current
    // one goes.
    TGlyphContainer* fPrevious = nullptr;
    // Components of the bases placed so far, which is also the first anchor index of the next
    // base.
    int fComponentCount = 0;
    // The component the last mark was given; PlaceMark steps it forward before use.
    int fLigatureComponent = -1;
    bool fEntryAssigned = false;
};

void TMemberPlacement::PlaceBase(TGlyphContainer& aBase, int aIndex) {
    fPrevious = fBase;
    fBase = &aBase;
    // Set one before this base's first component, because PlaceMark steps before it attaches.
    fLigatureComponent = fComponentCount - 1;
    for (auto& item : fItems) {
        const TFontMaster* master = item->OutlineLayer->Master();
        bool joined = false;
        if (fPrevious) {
            // Both instances are held in locals, since the anchors found below point into them.
            auto exit = fAnchors.InstanceNeededExit(fPrevious, master);
            auto entry = fAnchors.InstanceNeededEntry(fBase, master);
            const TOTGPOSAnchor* exitAnchor = FirstValid(*exit);
            const TOTGPOSAnchor* entryAnchor = FirstValid(*entry);
            if (exitAnchor && entryAnchor) {
                joined = true;
                // The shift that puts the entry anchor on the previous exit anchor. An exit at
                // (500, 20) and an entry at (30, 0) move this base by (470, 20) from the one
                // before.
                const TPoint d = exitAnchor->Diff(*entryAnchor);
                item->BaseOffsetX = Sum(item->BaseOffsetX, d.X);
                item->BaseOffsetY = Sum(item->BaseOffsetY, d.Y);
                if (fRightToLeft) {
                    // Right to left, d.X is normally negative, so subtracting it widens the set.
                    // With -400 the offset drops by 400 while width and correction grow by 400.
                    // The negation is done in 64 bits, as the lowest int has no positive
                    // counterpart.
                    item->BaseWidth = Sum(item->BaseWidth, -int64_t(d.X));
                    item->RTLCorrection = Sum(item->RTLCorrection, -int64_t(d.X));
                } else {
                    // Left to right the set ends where the joined base ends.
                    const auto layer = fBase->Layers().InstanceNeededEx(master);
                    const int width = layer && layer->Layer() ? layer->Layer()->Metrics().GetIntValueAW() : 0;
                    item->BaseWidth = Sum(item->BaseOffsetX, width);
                }
            }
        }
        if (!joined) {
            int32_t xAdvance = 0, xPlacement = 0;
            if (fPrevious && AutoAttachLink().PairKerning) {
                try {
                    // The results are copied out only on success, so a callback that fails or
                    // throws partway leaves both adjustments at 0.
                    int32_t advance = 0, placement = 0;
                    if (AutoAttachLink().PairKerning(fFont, *fPrevious, *fBase, master, advance, placement))
                        xAdvance = advance, xPlacement = placement;
                } catch (...) {
                    // No kerning for this pair.
                }
            }
            const auto layer = fBase->Layers().InstanceNeededEx(master);
            const int width = layer && layer->Layer() ? layer->Layer()->Metrics().GetIntValueAW() : 0;
            if (fRightToLeft) {
                // The base goes to the left of the set, so its own width is taken off. The
                // correction grows by the same total, which lets Run shift the finished set back.
                // BaseOffsetY stays, so height gained from a cursive join carries on.
                item->BaseOffsetX = Sum(item->BaseOffsetX, -int64_t(xPlacement), -int64_t(width));
                item->RTLCorrection = Sum(item->RTLCorrection, width, xPlacement);
            } else {
                // Must read BaseWidth before it is updated below. With a width so far of 600,
                // kerning of -50 and a new base 500 wide, the offset is 550 and the new width
                // 1050.
                item->BaseOffsetX = Sum(item->BaseWidth, xAdvance);
            }
            item->BaseWidth = Sum(item->BaseWidth, xAdvance, width);
        }
        if (TCompositeMember* member = Member(*item, aIndex)) {
            member->offsetX = item->BaseOffsetX;
            member->offsetY = item->BaseOffsetY;
        }
        // Components past the last a ligature can have get no anchors.
        if (fComponentCount < cMaxComponents)
            fAnchors.AssignKnownBaseMarks(fBase, &fGlyph, fComponentCount, item->BaseOffsetX,
                                          item->BaseOffsetY, master);
        if (!fEntryAssigned) {
            fEntryAssigned = true;
            fAnchors.AssignKnownCursiveEntry(fBase, &fGlyph, item->BaseOffsetX, item->BaseOffsetY, master);
        }
    }
    // Added after the loop, so each layer gives this base the same first component index.
    const int components =
        fBase->OTTypeUsed() == gotLigature ? std::max(1, int(fBase->LigaCompCountUsed())) : 1;
    fComponentCount = int(std::min<int64_t>(int64_t(fComponentCount) + components, cMaxComponents));
}

void TMemberPlacement::PlaceMark(TGlyphContainer& aMark, int aIndex) {
    // Possible when the members before this mark named no glyph; the mark then keeps its place.
    if (!fBase) return;
    // Successive marks go to successive components and then stay on the last. After a first base
    // with three components the counter starts at -1, and four marks get 0, 1, 2 and 2.
    if (fLigatureComponent < fComponentCount - 1) ++fLigatureComponent;
    if (fLigatureComponent < 0) fLigatureComponent = 0;
    TAnchorClass* anchorClass = fAnchors.GetBestMarkAnchorClass(fBase, &aMark);
    // Without a class that joins the two, the mark's offset is left as it was.
    if (!anchorClass) return;
    // Whether the composite already has base anchors of the class (from its bases): any
    // component counts, so that a mark after a base that is not the first still finds its anchor.
    const bool hasBase = [&] {
        // Decided once before the loop: the loop can add base anchors of this class to the
        // composite, which would change the answer from one layer to the next.
        auto own = fAnchors.InstanceNeededEx(&fGlyph, anchorClass, false, fDefault->BaseLayer());
        return own->Layer()->Anchors().ContainsExistingAnchors();
    }();
    for (auto& item : fItems) {
        const TFontMaster* master = item->OutlineLayer->Master();
        TCompositeMember* member = Member(*item, aIndex);
        // The fallback when no anchor pair is found: the end of the set so far. Subtracting the
        // correction cancels the shift Run applies to the outline at the end; left to right it is
        // 0.
        if (member) member->offsetX = double(item->BaseWidth) - item->RTLCorrection;
        auto markInstance = fAnchors.InstanceNeededEx(&aMark, anchorClass, true, master);
        const TOTGPOSAnchor* mark = FirstValid(*markInstance);
        if (hasBase) {
            const TOTGPOSAnchor* anchor =
                fAnchors.FindAnchor(&fGlyph, anchorClass, false, fLigatureComponent, master);
            if (TOTGPOSAnchor::IsValid(anchor) && mark && member) {
                // The composite's anchor already includes its base's offset, so the difference is
                // the member's offset: a base anchor at (300, 700) and a mark anchor at (120, 500)
                // give (180, 200).
                member->offsetX = anchor->XCoord() - mark->XCoord();
                member->offsetY = anchor->YCoord() - mark->YCoord();
            }
            continue;
        }
        // The composite itself acts as a mark of that class, and further marks stack on this one.
        if (mark) {
            Derive(fAnchors.ForceAnchor(&fGlyph, anchorClass, true, 0, master), *mark);
            fBase = &aMark;
        }
        auto markBase = fAnchors.InstanceNeededEx(&aMark, anchorClass, false, fDefault->BaseLayer());
        if (const TOTGPOSAnchor* base = FirstValid(*markBase))
            Derive(fAnchors.ForceAnchor(&fGlyph, anchorClass, false, 0, master), *base);
    }
    if (hasBase) fAnchors.AssignKnownMarkMarksCool(&aMark, &fGlyph, anchorClass, fLigatureComponent);
}

void TMemberPlacement::Run() {
    TGlyphLayers& layers = fGlyph.Layers();
    // The default layer's member list drives all the loops below; the other layers follow it by
    // member index.
    fDefault = layers.DefaultMaster();
    TOutlineComposite* composite = fDefault ? fDefault->GetOutlineComposite() : nullptr;
    if (!composite) return;
    // Members that are auto-attached themselves are placed first (once per pass).
    for (int j = 0; j < composite->Members().Count(); ++j)
        if (TGlyphContainer* glyph = MemberGlyph(fFont, composite->Members().Get(j));
            glyph && glyph->AutoAttach())
            glyph->DoPositionGlyphMembers();
    // Needed before the first base is placed, since it decides to which side the set grows.
    fRightToLeft = RightToLeft(fFont, composite->Members());
    for (int i = 0; i < layers.Count(); ++i) {
        fItems.push_back(std::make_unique<TPositionItem>());
        fItems.back()->OutlineLayer = &layers.Get(i);
    }
    // Taken before any anchor is derived and held until Run returns, so it still applies when the
    // outlines are moved below.
    TAnchorLock lock(fAnchors, &fGlyph);
    for (int j = 0; j < composite->Members().Count(); ++j) {
        TGlyphContainer* glyph = MemberGlyph(fFont, composite->Members().Get(j));
        // A member naming no glyph of the font keeps its place.
        if (!glyph) continue;
        // The first member is placed as a base even if it is a mark, so that the following ones
        // have something to attach to.
        if (j == 0 || glyph->OTTypeUsed() != gotMark)
            PlaceBase(*glyph, j);
        else
            PlaceMark(*glyph, j);
    }
    // Waits for the end of the loop because the exit belongs to the last base, at its final
    // offset.
    if (fBase)
        for (auto& item : fItems)
            fAnchors.AssignKnownCursiveExit(fBase, &fGlyph, item->BaseOffsetX, item->BaseOffsetY,
                                            item->OutlineLayer->Master());
    // A right-to-left set was built towards negative x and is now moved back. Bases 600 and 400
    // wide without kerning reach from -1000 to 0; the correction of 1000 brings them to 0 to 1000,
    // which matches the width. Left to right the shift is 0.
    for (auto& item : fItems) {
        TLayerMetricsAccess metrics(*item->OutlineLayer, fGlyph);
        // The layer's anchors move with its outline.
        metrics.MoveOutline(item->RTLCorrection, 0);
        metrics.InitAW(item->BaseWidth);
    }
    layers.InvalidateInstance();
}

TGlyphAnchors* AnchorsOf(TGlyphContainer& aGlyph) {
    TOpenTypeFeatureSet* featureSet = aGlyph.FontContainer().FeatureSet();
    // Null for a font without a layout model, which leaves its composites unpositioned.
    return featureSet ? &featureSet->Anchors() : nullptr;
}

} // namespace

void PrepareAutoAttach(TGlyphContainer& aGlyph) {
    TGlyphLayers& layers = aGlyph.Layers();
    TGlyphLayerMaster* base = layers.DefaultMaster();
    if (!base || !base->OutlineIsComposite()) return;
    TFontContainer& font = aGlyph.FontContainer();
    TFontMaster* defaultMaster = base->Master();
    // Drops the other masters' layers so that they can be made anew from the default one.
    // Backwards, because deleting shifts the indexes after the current one.
    for (int i = layers.Count() - 1; i >= 0; --i)
        if (&layers.Get(i) != base && layers.Get(i).Master() != defaultMaster)
            layers.DeleteMaster(layers.Get(i).Master());
    // Looked up again, since the deletions changed the list it came from.
    base = layers.DefaultMaster();
    // Gathers each master once from the member glyphs' layers and the composite's own anchors, so
    // that the composite varies wherever one of its parts does.
    TFontMasterReferenceList masters;
    const TCompositeGlyph& members = base->GetOutlineComposite()->Members();
    for (int j = 0; j < members.Count(); ++j)
        if (TGlyphContainer* glyph = MemberGlyph(font, members.Get(j)))
            for (int k = 0; k < glyph->Layers().Count(); ++k)
                if (TFontMaster* master = glyph->Layers().Get(k).Master()) masters.AddUnique(master);
    if (TGlyphAnchors* anchors = AnchorsOf(aGlyph)) anchors->CollectMasters(&aGlyph, masters);
    const TFontMaster* fontDefault = font.FontMasters().DefaultMaster();
    for (TFontMaster* master : masters) {
        // The base layer's master and the font's default master are tested separately, as they
        // need not be the same one.
        if (master == defaultMaster || master == fontDefault || layers.FindByMaster(master)) continue;
        // Starts as a copy of the base layer, so a member index means the same member in each
        // layer.
        layers.AddMaster(master).CopyFrom(*base);
    }
}

void DoPositionGlyphMembers(TGlyphContainer& aGlyph) {
    TGlyphLayerMaster* base = aGlyph.Layers().DefaultMaster();
    if (!base || !base->OutlineIsComposite()) return;
    TGlyphAnchors* anchors = AnchorsOf(aGlyph);
    // Checked before PrepareAutoAttach, so without an anchor store the layers are not rebuilt
    // either.
    if (!anchors) return;
    // Must come before the placement, which keeps pointers to the layers this call deletes and
    // adds.
    PrepareAutoAttach(aGlyph);
    TMemberPlacement(aGlyph, *anchors).Run();
}

void InstallAutoAttach() {
    // Connects the link's hook to this code. The lambda captures nothing, so calling this again
    // just sets the same hook.
    AutoAttachLink().PositionGlyphMembers = [](TGlyphContainer& aGlyph) { DoPositionGlyphMembers(aGlyph); };
}

} // namespace fontengine
