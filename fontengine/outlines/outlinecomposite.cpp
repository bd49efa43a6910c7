/*
 * Loads, saves and flattens outlines that are built from other glyphs. Members are held as
 * references and resolved through a glyph source whenever contours, counts or boxes are needed.
 * Place and PlaceAll recurse through nested composites to build contours, while WalkMembers makes
 * a similar recursion just to count or test. Both share two guards against cyclic or huge fonts:
 * the InWalk mark on each composite being visited, and the limits counted in TWalk. A public
 * method that finds its own mark set gives an empty result or leaves its target alone.
 */
#include "fontengine/outlines/outlinecomposite.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/base/warningcollector.h"
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlineempty.h"
#include "fontengine/outlines/outlinesimple.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

namespace fontengine {

using foundation::TStream;

// The budget of one walk, passed by reference through all nesting levels. Depth rises and falls
// with the recursion, while Placements only grows, so it bounds the total work even where shallow
// composites multiply each other. Each outermost call starts a fresh one.
struct TOutlineComposite::TWalk {
    int Depth = 0;
    int Placements = 0;
};

namespace {

// Offers the same operations as TBytesCompositeReader, so that LoadRecord is one template for
// both; a change to one reader needs its match in the other.
struct TStreamCompositeReader {
    TStream& Stream;
    uint16_t UInt16() { return ReadUInt16BE(Stream); }
    int64_t Remaining() const { return fontengine::Remaining(Stream); }
    int64_t Position() const { return Stream.Position(); }
    void PastEnd() { Stream.SetPosition(Stream.Size() + 1); }
    uint16_t Member(TCompositeMember& aMember) { return aMember.LoadFromGlyfRecord(Stream); }
    void CopyTo(foundation::TMemoryStream& aTarget, int64_t aCount) { aTarget.CopyFrom(Stream, aCount); }
};

// The glyf table's bytes read in place, without a call through the stream for every field.
struct TBytesCompositeReader {
    TGlyfRecordBytes Bytes;
    uint16_t UInt16() { return Bytes.UInt16(); }
    int64_t Remaining() const { return Bytes.Remaining(); }
    int64_t Position() const { return Bytes.Position; }
    void PastEnd() { Bytes.Position = Bytes.Size + 1; }
    uint16_t Member(TCompositeMember& aMember) { return aMember.LoadFromGlyfRecord(Bytes); }
    // Only called with aCount bytes left.
    void CopyTo(foundation::TMemoryStream& aTarget, int64_t aCount) {
        aTarget.WriteBuffer(Bytes.Data + Bytes.Position, aCount);
        Bytes.Position += aCount;
    }
};

} // namespace

// A negative aStartPos reads from the current position and a negative aEndPos sets no boundary.
// Old members and instructions are dropped first, so a failed load does not leave them behind.
void TOutlineComposite::LoadFromStream(TStream& aStream, int64_t aStartPos, int64_t aEndPos) {
    fMembers.Clear();
    fInstructionStream.Clear();
    if (aStartPos >= 0) aStream.SetPosition(aStartPos);
    auto* memory = dynamic_cast<foundation::TMemoryStream*>(&aStream);
    // A memory stream is read straight from its buffer. The reader then moves a position of its
    // own, which has to be written back to the stream on success and on an exception alike, so
    // that the caller finds the stream where reading stopped.
    if (memory && memory->Position() >= 0) {
        TBytesCompositeReader reader{{memory->Memory(), memory->Size(), memory->Position()}};
        try {
            LoadRecord(reader, aEndPos);
        } catch (...) {
            memory->SetPosition(reader.Position());
            throw;
        }
        memory->SetPosition(reader.Position());
    } else {
        TStreamCompositeReader reader{aStream};
        LoadRecord(reader, aEndPos);
    }
}

template <class TReader> void TOutlineComposite::LoadRecord(TReader& aReader, int64_t aEndPos) {
    // The count is signed: the bytes FF FF read as 65535 and become -1, the mark of a composite.
    // Any other value raises before a member is read.
    const int contourCount = int16_t(aReader.UInt16());
    if (contourCount != -1)
        RaiseFontExceptionFmt("Composite Glyph with %d number of contours", {contourCount});
    fBoundingBoxPoint.Left = int16_t(aReader.UInt16());
    fBoundingBoxPoint.Top = int16_t(aReader.UInt16());
    fBoundingBoxPoint.Right = int16_t(aReader.UInt16());
    fBoundingBoxPoint.Bottom = int16_t(aReader.UInt16());
    uint16_t flags = 0;
    do {
        // A record cut off by the end of the data ends the list: past the end every flag reads 0.
        if (aReader.Remaining() < 4) {
            // Clearing the flags matters after the loop: the previous member may have announced
            // instructions, and its flag would start a read past the end.
            flags = 0;
            // The position moves one beyond the data, so a boundary at or before the end of the
            // data counts as exceeded below and the members are dropped. Without a boundary the
            // members read so far are kept.
            aReader.PastEnd();
            break;
        }
        flags = aReader.Member(fMembers.Add());
    } while (flags & cMoreComponents);
    // The flags are those of the last member read; an instruction flag on an earlier member has no
    // effect.
    if (flags & cWeHaveInstructions) {
        const uint16_t length = aReader.UInt16();
        if (length > 0) {
            // Instructions are taken whole or not at all: a stated length of 40 with 12 bytes left
            // copies nothing.
            if (aReader.Remaining() >= length)
                aReader.CopyTo(fInstructionStream.Stream(), length);
            else
                aReader.PastEnd();
        }
        fInstructionStream.SetPosition(0);
    }
    const int64_t end = aReader.Position();
    // Ending exactly on aEndPos is fine. A record that runs over it loses its members with a
    // warning instead of an exception, so loading the font can go on.
    if (aEndPos >= 0 && end > aEndPos) {
        fMembers.Clear();
        TWarningCollector::AddFmt("Invalid outline data, as it exceeds boundary %d, %d", {end, aEndPos});
    }
    // The overlap bit is taken from the first member only, which is also where SaveToStreamTTF
    // puts it.
    if (fMembers.Count() > 0)
        fHasOverlap = fMembers.Get(0).OverlapCompound ? THasOverlap::hoYes : THasOverlap::hoNo;
}

// Writes the header, the members and, if asked for, the instructions. Unless aInternal is set, the
// members' overlap bits are first rewritten from fHasOverlap, so saving changes the members
// themselves.
void TOutlineComposite::SaveToStreamTTF(TStream& aStream, bool aIncludeHinting, bool aInternal) {
    if (!aInternal && fMembers.Count() > 0) {
        // Without the overlap check of the members an unknown state writes no overlap bit.
        const bool overlap = fHasOverlap == THasOverlap::hoYes;
        for (int i = 0; i < fMembers.Count(); ++i)
            fMembers.Get(i).OverlapCompound = i == 0 && overlap;
    }
    const bool instructions = aIncludeHinting && fInstructionStream.Size() > 0;
    WriteInt16BE(aStream, -1);
    // The box of the members as they stand (the stated one for an outline outside a font).
    const TDoubleRect box = BoundingBox();
    // The sides go out in the order LoadRecord reads them. Each is rounded and then held in the
    // 16-bit range: 10.5 becomes 11 and 40000 becomes 32767.
    for (double side : {box.Left, box.Top, box.Right, box.Bottom})
        WriteInt16BE(aStream, ClampToInt16(RoundHalfUp(side)));
    for (int i = 0; i < fMembers.Count(); ++i) {
        const bool last = i + 1 == fMembers.Count();
        // Every member but the last announces a successor, and the last one announces the
        // instructions. LoadRecord relies on this to find the end of the list and the instruction
        // length.
        const uint16_t flags = !last ? cMoreComponents : (instructions ? cWeHaveInstructions : 0);
        fMembers.Get(i).SaveToGlyfRecord(aStream, flags);
    }
    if (instructions) {
        WriteUInt16BE(aStream, uint32_t(fInstructionStream.Size()));
        aStream.WriteBuffer(fInstructionStream.Memory(), fInstructionStream.Size());
    }
}

// Appends the contours of one member to aTarget, moved and scaled as the member states. It adds
// nothing when the budget is spent, the source has no outline, a composite is already being
// visited or nested too deeply, or the outline is neither simple nor composite.
void TOutlineComposite::Place(TOutlineContours& aTarget, int aIndex, const TGlyphOutlineSource& aSource,
                              TWalk& aWalk) const {
    const TCompositeMember& member = fMembers.Get(aIndex);
    // Counted before the lookup, so members without an outline use up the budget too.
    if (++aWalk.Placements > cMaxMemberPlacements) return;
    const TOutlineBase* outline = aSource ? aSource(member.GlyphIndexOrg) : nullptr;
    if (!outline) return;
    if (outline->GlyphType() == TGlyphType::gtSimple) {
        static_cast<const TOutlineSimple*>(outline)->ConvertToSimple(
            aTarget, member.offsetX, member.offsetY, member.xScale, member.yScale, member.scale01,
            member.scale10, member.Is2By2());
    } else if (outline->GlyphType() == TGlyphType::gtComposite) {
        const auto* nested = static_cast<const TOutlineComposite*>(outline);
        // This ends cycles: if A places B and B places A, A is still marked when B reaches it, so
        // the inner A is skipped and the rest of B is placed.
        if (nested->InWalk() || aWalk.Depth >= cMaxComponentDepth) return;
        // The nested contours are gathered apart, because the member's transform must apply to
        // them alone and not to what aTarget already holds. Inner transforms are therefore applied
        // before outer ones.
        TOutlineContours scratch;
        ++aWalk.Depth;
        nested->PlaceAll(scratch, aSource, aWalk);
        --aWalk.Depth;
        scratch.Transform(member.offsetX, member.offsetY, member.xScale, member.yScale, member.scale01,
                          member.scale10, member.Is2By2());
        aTarget.AddContours(scratch);
    }
}

void TOutlineComposite::PlaceAll(TOutlineContours& aTarget, const TGlyphOutlineSource& aSource,
                                 TWalk& aWalk) const {
    // The mark must be cleared on every way out, including an exception. Left set, it would make
    // later conversions return without contours.
    SetInWalk(true);
    try {
        for (int i = 0; i < fMembers.Count(); ++i)
            Place(aTarget, i, aSource, aWalk);
    } catch (...) {
        SetInWalk(false);
        throw;
    }
    SetInWalk(false);
}

void TOutlineComposite::ConvertToSimple(TOutlineContours& aTarget, double aOffsetX, double aOffsetY,
                                        double aXScale, double aYScale, double aScale01, double aScale10,
                                        bool aIs2By2, const TGlyphOutlineSource& aSource) const {
    ConvertToSimple(aTarget, aOffsetX, aOffsetY, aXScale, aYScale, aScale01, aScale10, aIs2By2, aSource,
                    nullptr, nullptr);
}

// Flattens the whole composite and applies the given transform to the result, leaving contours
// already in aTarget untouched. If both selections are given, aContourSelection also receives the
// indices in aTarget of the contours that come from the selected members. Called on a composite in
// the middle of its own walk, it adds nothing.
void TOutlineComposite::ConvertToSimple(TOutlineContours& aTarget, double aOffsetX, double aOffsetY,
                                        double aXScale, double aYScale, double aScale01, double aScale10,
                                        bool aIs2By2, const TGlyphOutlineSource& aSource,
                                        const TGlyphSelection* aGlyphSelection,
                                        TContourSelection* aContourSelection) const {
    if (InWalk()) return;
    TOutlineContours scratch;
    TWalk walk;
    if (!aGlyphSelection || !aContourSelection) {
        PlaceAll(scratch, aSource, walk);
    } else {
        // The contours land after those aTarget already holds.
        const int first = aTarget.Count();
        SetInWalk(true);
        try {
            for (int i = 0; i < fMembers.Count(); ++i) {
                const int before = scratch.Count();
                Place(scratch, i, aSource, walk);
                if (aGlyphSelection->GlyphSelectionExists(i))
                    for (int c = before; c < scratch.Count(); ++c)
                        aContourSelection->AddSelection(first + c);
            }
        } catch (...) {
            SetInWalk(false);
            throw;
        }
        SetInWalk(false);
    }
    scratch.Transform(aOffsetX, aOffsetY, aXScale, aYScale, aScale01, aScale10, aIs2By2);
    aTarget.AddContours(scratch);
}

// Appends one member with its own offset and scale but no outer transform. This composite is
// marked meanwhile, so a member that leads back to it does not place it again.
void TOutlineComposite::ConvertMemberToSimple(TOutlineContours& aTarget, int aIndex,
                                              const TGlyphOutlineSource& aSource) const {
    if (InWalk()) return;
    TWalk walk;
    SetInWalk(true);
    try {
        Place(aTarget, aIndex, aSource, walk);
    } catch (...) {
        SetInWalk(false);
        throw;
    }
    SetInWalk(false);
}

namespace {

// The point with running index aIndex over all contours, rounded; (0, 0) when there is none.
TCoordinatePoint MatchPoint(const TOutlineContours& aContours, int aIndex) {
    // The index is reduced by each contour passed: with contours of 4 and 3 points, index 5
    // becomes 1 in the second contour.
    for (int c = 0; c < aContours.Count(); ++c) {
        const TContour& contour = aContours.Get(c);
        if (aIndex < contour.Count()) return contour.Get(aIndex).Coordinate.Rounded();
        aIndex -= contour.Count();
    }
    return {0, 0};
}

} // namespace

void TOutlineComposite::FixAllNotAreXYValues(const TGlyphOutlineSource& aSource) {
    // Turns members attached by point numbers into members with plain offsets. The order matters:
    // each member is solved on the composite as it then stands, so one attached to an earlier
    // member sees that member at its final place.
    for (int i = 0; i < fMembers.Count(); ++i) {
        TCompositeMember& member = fMembers.Get(i);
        if (member.AreXYValues) continue;
        TOutlineContours whole, alone;
        ConvertToSimple(whole, 0, 0, 1, 1, 0, 0, false, aSource);
        ConvertMemberToSimple(alone, i, aSource);
        const TCoordinatePoint base = MatchPoint(whole, member.Match1);
        const TCoordinatePoint own = MatchPoint(alone, member.Match2);
        member.AreXYValues = true;
        // The offset brings the member's own point onto the base point: base (300, 200) and own
        // (50, 20) give (250, 180).
        member.offsetX = base.X - own.X;
        member.offsetY = base.Y - own.Y;
    }
}

namespace {

const IGlyphLayerHost* LayerGlyph(const TBaseGlyphLayer* aLayer) {
    return aLayer ? aLayer->Host() : nullptr;
}

// The glyphs' main outlines: what counts and references are measured on.
TGlyphOutlineSource MainOutlines(const TBaseGlyphLayer* aLayer) {
    return aLayer ? aLayer->MainOutlineSource() : TGlyphOutlineSource{};
}

} // namespace

// Without a layer or its glyph the source is empty, and Place then finds no outline for any
// member. Counts and GetHasOutlines measure on MainOutlines instead, which may answer differently.
TGlyphOutlineSource TOutlineComposite::MemberSource() const {
    const IGlyphLayerHost* glyph = LayerGlyph(Parent());
    return glyph ? Parent()->OutlineSource(glyph) : TGlyphOutlineSource{};
}

// Visits the direct members without building contours. The callbacks return false to end the
// visit. aNested is expected to recurse with the same aWalk, as Depth is raised only around that
// call; aSimple receives any outline that is not a composite.
template <class TNested, class TSimple>
void TOutlineComposite::WalkMembers(const TGlyphOutlineSource& aSource, TWalk& aWalk, TNested aNested,
                                    TSimple aSimple) const {
    // Bounded as hostile fonts need: placements, depth, and no composite entered twice at once.
    SetInWalk(true);
    for (int i = 0; i < fMembers.Count(); ++i) {
        if (++aWalk.Placements > cMaxMemberPlacements) break;
        const TOutlineBase* outline = aSource ? aSource(fMembers.Get(i).GlyphIndexOrg) : nullptr;
        if (!outline) continue;
        bool more;
        if (outline->GlyphType() == TGlyphType::gtComposite) {
            const auto* nested = static_cast<const TOutlineComposite*>(outline);
            if (nested->InWalk() || aWalk.Depth >= cMaxComponentDepth) continue;
            ++aWalk.Depth;
            more = aNested(*nested);
            --aWalk.Depth;
        } else {
            more = aSimple(*outline);
        }
        if (!more) break;
    }
    SetInWalk(false);
}

// Adds this composite's totals to aResult. A glyph placed twice counts twice, as it would after
// decomposing.
void TOutlineComposite::CountInto(TCountResult& aResult, const TGlyphOutlineSource& aSource,
                                  TWalk& aWalk) const {
    aResult.Instructions += int(fInstructionStream.Size());
    int deepest = 0;
    WalkMembers(
        aSource, aWalk,
        [&](const TOutlineComposite& aNested) {
            // The nested counts are collected apart because sums and depth combine differently:
            // points and contours add up, while only the deepest member counts for Depth. A
            // composite of simple glyphs has depth 1, and one that places such a composite has 2.
            TCountResult inner;
            aNested.CountInto(inner, aSource, aWalk);
            aResult.Points += inner.Points;
            aResult.Contours += inner.Contours;
            aResult.Instructions += inner.Instructions;
            deepest = std::max(deepest, inner.Depth);
            return true;
        },
        [&](const TOutlineBase& aOutline) {
            aResult.Points += aOutline.NumberOfPoints();
            aResult.Contours += aOutline.NumberOfContours();
            aResult.Instructions += aOutline.SizeOfInstructions();
            return true;
        });
    aResult.Depth = 1 + deepest;
}

TOutlineComposite::TCountResult TOutlineComposite::Counts() const {
    TCountResult result;
    if (InWalk()) return result;
    TWalk walk;
    CountInto(result, MainOutlines(Parent()), walk);
    return result;
}

bool TOutlineComposite::HasContoursInto(const TGlyphOutlineSource& aSource, TWalk& aWalk) const {
    // The walk of CountInto, ending at the first member that draws a contour.
    bool found = false;
    WalkMembers(
        aSource, aWalk,
        [&](const TOutlineComposite& aNested) { return !(found = aNested.HasContoursInto(aSource, aWalk)); },
        [&](const TOutlineBase& aOutline) { return !(found = aOutline.NumberOfContours() > 0); });
    return found;
}

bool TOutlineComposite::GetHasOutlines() const {
    // Without a glyph to look members up through, having any member counts as having outlines.
    if (!LayerGlyph(Parent())) return fMembers.Count() > 0;
    if (InWalk()) return false;
    // Every metric of the layer asks this first. The walk's answer holds until an outline
    // changes, as the boxes measured on the members do.
    const uint64_t edits = (sOutlineEdits + 1) << 1;
    const uint64_t kept = fHasOutlinesKept.load(std::memory_order_relaxed);
    if ((kept & ~uint64_t(1)) == edits) return kept & 1;
    TWalk walk;
    const bool has = HasContoursInto(MainOutlines(Parent()), walk);
    fHasOutlinesKept.store(edits | (has ? 1 : 0), std::memory_order_relaxed);
    return has;
}

// Tells whether this composite places the glyph directly or through nested composites. It does not
// use the InWalk mark, so it also works during a walk, and no depth limit applies. Without a
// source only the direct members are compared.
bool TOutlineComposite::UsesGlyph(int32_t aGlyphIndex) const {
    const TGlyphOutlineSource source = MainOutlines(Parent());
    // Most composites place simple glyphs only: those are answered without the walk's sets.
    bool nests = false;
    for (int i = 0; i < fMembers.Count(); ++i) {
        const int32_t index = fMembers.Get(i).GlyphIndexOrg;
        if (index == aGlyphIndex) return true;
        const TOutlineBase* member = source ? source(index) : nullptr;
        nests = nests || (member && member->GlyphType() == TGlyphType::gtComposite);
    }
    if (!nests) return false;
    // Each outline is looked into once, so shared and cyclic members cost no more than the font.
    // The few outlines of a usual nesting are kept in a short list on the stack, as are those
    // still to look into; a hash set and the heap take over past them.
    constexpr size_t kListed = 32;
    std::array<const TOutlineComposite*, kListed> seen;
    // The rest of the array is uninitialised, so searches must stop at seenCount.
    seen[0] = this;
    size_t seenCount = 1;
    std::unordered_set<const TOutlineComposite*> seenSet;
    const auto firstSeen = [&](const TOutlineComposite* aOutline) {
        if (seenCount < kListed) {
            if (std::find(seen.begin(), seen.begin() + seenCount, aOutline) != seen.begin() + seenCount)
                return false;
            seen[seenCount++] = aOutline;
            return true;
        }
        // The set takes over when the list is full: the first later call copies all 32 entries
        // into it, so outlines seen before are still recognised. seenCount stays at 32 from then
        // on.
        if (seenSet.empty()) seenSet.insert(seen.begin(), seen.end());
        return seenSet.insert(aOutline).second;
    };
    std::array<const TOutlineComposite*, kListed> pendingListed;
    std::vector<const TOutlineComposite*> pendingMore;
    size_t pendingCount = 0;
    const auto push = [&](const TOutlineComposite* aOutline) {
        if (pendingCount < kListed)
            pendingListed[pendingCount] = aOutline;
        else
            pendingMore.push_back(aOutline);
        ++pendingCount;
    };
    // Takes the newest entry. The vector holds just the entries past 32: with 33 pending the count
    // drops to 32 and the vector gives the last one, and with 32 it drops to 31 and the array
    // does.
    const auto pop = [&] {
        --pendingCount;
        if (pendingCount < kListed) return pendingListed[pendingCount];
        const TOutlineComposite* last = pendingMore.back();
        pendingMore.pop_back();
        return last;
    };
    push(this);
    while (pendingCount > 0) {
        const TOutlineComposite* outline = pop();
        for (int i = 0; i < outline->fMembers.Count(); ++i) {
            const int32_t index = outline->fMembers.Get(i).GlyphIndexOrg;
            if (index == aGlyphIndex) return true;
            const TOutlineBase* member = source ? source(index) : nullptr;
            if (member && member->GlyphType() == TGlyphType::gtComposite) {
                const auto* nested = static_cast<const TOutlineComposite*>(member);
                if (firstSeen(nested)) push(nested);
            }
        }
    }
    return false;
}

// Returns a new outline on the same parent and leaves this one unchanged. If no member yields a
// contour, the result is an empty outline instead of a simple one without contours.
std::unique_ptr<TOutlineBase> TOutlineComposite::Decompose() const {
    auto simple = std::make_unique<TOutlineSimple>(Parent());
    ConvertToSimple(simple->Contours(), 0, 0, 1, 1, 0, 0, false, MemberSource());
    if (simple->ContourCount() == 0) return std::make_unique<TOutlineEmpty>(Parent());
    return simple;
}

namespace {

bool HasOnCurvePoint(const TOutlineContours& aContours) {
    for (int c = 0; c < aContours.Count(); ++c) {
        const TContour& contour = aContours.Get(c);
        for (int i = 0; i < contour.Count(); ++i)
            if (contour.Get(i).OnCurve) return true;
    }
    return false;
}

// A box that may hold nothing yet; joined boxes of member outlines.
struct TJoinedBox {
    bool Any = false;
    TDoubleRect Box;
    void Join(const TDoubleRect& aBox) {
        // The first box is taken as it is, so the default Box adds nothing to the result. After
        // that boxes grow it: 100 to 200 joined with 150 to 300 gives 100 to 300.
        if (!Any) {
            Box = aBox, Any = true;
            return;
        }
        Box.Enclose(aBox);
    }
};

} // namespace

void TOutlineComposite::CalculateBoundingBoxes() const {
    // The upright box of a slanted font is measured on the decomposed curves.
    if (InWalk() || !SameValueLoose(ParentItalicAngle(), 0)) {
        TOutlineSimple decomposed(Parent());
        ConvertToSimple(decomposed.Contours(), 0, 0, 1, 1, 0, 0, false, MemberSource());
        fBoundingBoxPoint = decomposed.BoundingBox();
        fBoundingBoxInk = decomposed.BoundingBoxInk();
        fBoundingBoxOn = decomposed.BoundingBoxOn();
        fBoundingBoxRevSlanted = decomposed.BoundingBoxRevSlanted();
        return;
    }
    // A simple member moved or scaled along the axes takes its own measured boxes, mapped; the
    // others (rotated or skewed, nested composites, boxes not measured yet) are decomposed.
    TJoinedBox point, ink, on;
    // The scratch outline only for members that are decomposed.
    std::optional<TOutlineSimple> decomposed;
    // The member source, made only where a member's own layer does not answer: it makes and
    // keeps instances.
    const IGlyphLayerHost* glyph = LayerGlyph(Parent());
    std::optional<TGlyphOutlineSource> made;
    const auto source = [&]() -> const TGlyphOutlineSource& {
        if (!made) made = MemberSource();
        return *made;
    };
    const auto memberOutline = [&](int32_t aIndex) -> const TOutlineBase* {
        const TOutlineBase* own = nullptr;
        // A true result settles the lookup even if own is null; only a false one falls back to the
        // member source.
        if (Parent()->OwnOutlineAt(glyph, aIndex, own)) return own;
        return source() ? source()(aIndex) : nullptr;
    };
    TWalk walk;
    SetInWalk(true);
    try {
        for (int i = 0; i < fMembers.Count(); ++i) {
            const TCompositeMember& member = fMembers.Get(i);
            const TOutlineBase* outline =
                !member.Is2By2() && glyph ? memberOutline(member.GlyphIndexOrg) : nullptr;
            if (outline && outline->GlyphType() == TGlyphType::gtSimple) {
                const auto* simple = static_cast<const TOutlineSimple*>(outline);
                // The point box has to be read before BoundingBoxesOutdated is asked, because
                // reading it brings the stored boxes up to date.
                const TDoubleRect points = simple->BoundingBox();
                if (simple->Parent() && !simple->BoundingBoxesOutdated()) {
                    // A member mapped by its boxes is counted here; one that is decomposed is
                    // counted by Place, so neither is counted twice.
                    if (++walk.Placements > cMaxMemberPlacements) continue;
                    if (simple->NumberOfPoints() == 0) continue;
                    // The boxes were brought up to date with the point box just read.
                    point.Join(member.MapAxisAlignedBox(points));
                    ink.Join(member.MapAxisAlignedBox(simple->BoundingBoxInkStored()));
                    if (HasOnCurvePoint(simple->Contours()))
                        on.Join(member.MapAxisAlignedBox(simple->BoundingBoxOnStored()));
                    continue;
                }
            }
            if (!decomposed) decomposed.emplace(Parent());
            Place(decomposed->Contours(), i, source(), walk);
        }
    } catch (...) {
        SetInWalk(false);
        throw;
    }
    SetInWalk(false);
    // The decomposed members share one outline, so their boxes are joined once, after the loop.
    // Without points there is nothing to join, and an empty box would distort the result.
    if (decomposed && decomposed->NumberOfPoints() > 0) {
        point.Join(decomposed->BoundingBox());
        ink.Join(decomposed->BoundingBoxInk());
        if (HasOnCurvePoint(std::as_const(*decomposed).Contours())) on.Join(decomposed->BoundingBoxOn());
    }
    fBoundingBoxPoint = point.Box;
    fBoundingBoxInk = ink.Box;
    fBoundingBoxOn = on.Box;
    // This point is reached only with an italic angle of zero, where there is no slant to undo and
    // the ink box already is the upright one.
    fBoundingBoxRevSlanted = fBoundingBoxInk;
}

bool TOutlineComposite::IntersectsWithContour(const TContour& aContour, TCoordinateList* aPoints) const {
    TOutlineContours decomposed;
    ConvertToSimple(decomposed, 0, 0, 1, 1, 0, 0, false, MemberSource());
    return decomposed.IntersectsWithContour(aContour, aPoints);
}

void TOutlineComposite::DrawOnBitmap(TCanvasBitmap& aBitmap, const TOutlineDrawOptions& aOptions,
                                     const TOutlinePositionScaleTransformData& aTransform,
                                     const TGlyphOutlineSource& aSource) const {
    // The scratch outline has no parent, and members come from the caller's aSource instead of
    // MemberSource, so the caller decides which outlines are drawn.
    TOutlineSimple decomposed;
    ConvertToSimple(decomposed.Contours(), 0, 0, 1, 1, 0, 0, false, aSource);
    decomposed.DrawOnBitmap(aBitmap, aOptions, aTransform, aSource);
}

} // namespace fontengine
