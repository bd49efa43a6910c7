/*
 * Carries out the work on anchors at two levels: an anchor holds a position, a NULL state, flags
 * and a use count, and a list mostly forwards an operation to its anchors. The index in a list is
 * the component number, so deleting marks a slot NULL instead of closing the gap, and Compact
 * later trims the tail. Several stream layouts are read into the same 16-bit coordinates, each
 * counted one with its own smallest record size. Anchor class construction at the end hands out
 * the default names.
 */
#include "fontengine/layout/model/anchors.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureset.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace fontengine {

namespace {

int16_t ClampToInt16(int32_t aValue) {
    // Saturates at the ends of the range: 40000 becomes 32767, not the negative number a plain
    // cast would give.
    return int16_t(std::clamp<int32_t>(aValue, INT16_MIN, INT16_MAX));
}

} // namespace

// ---- Anchors -------------------------------------------------------------------------------------

bool TOTGPOSAnchor::Matches(const TOTGPOSAnchor& aObject) const {
    // Two NULL anchors match whatever coordinates they still hold. Flags and use counts take no
    // part.
    if (fIsNULL) return aObject.fIsNULL;
    return !aObject.fIsNULL && fXCoord == aObject.fXCoord && fYCoord == aObject.fYCoord;
}

void TOTGPOSAnchor::Assign(const TOTGPOSAnchor& aSource) {
    fIsNULL = aSource.fIsNULL;
    fXCoord = aSource.fXCoord;
    fYCoord = aSource.fYCoord;
}

bool TOTGPOSAnchor::SameCoord(int16_t aXCoord, int16_t aYCoord) const {
    return !fIsNULL && fXCoord == aXCoord && fYCoord == aYCoord;
}

TPoint TOTGPOSAnchor::Diff(const TOTGPOSAnchor& aAnchor) const {
    // The first operand is widened before the subtraction, so the extremes fit: 32767 - (-32768)
    // gives 65535. The NULL state is not looked at; the caller tests validity first.
    return {int32_t(fXCoord) - aAnchor.fXCoord, int32_t(fYCoord) - aAnchor.fYCoord};
}

void TOTGPOSAnchor::Move(double aDiffX, double aDiffY) {
    // The lock is how auto-attachment holds a glyph's anchors still while its outline shifts.
    // Halves go up on both sides of zero: 10 moved by 0.5 gives 11, -10 moved by -0.5 gives -10.
    if (Locked()) return;
    // Far extrapolation would otherwise wrap to the other end of the range.
    fXCoord = ClampToInt16(RoundHalfUp(fXCoord + aDiffX));
    fYCoord = ClampToInt16(RoundHalfUp(fYCoord + aDiffY));
}

void TOTGPOSAnchor::Lock(bool aLock) {
    // Inverting the bit promotes it to int, hence the cast back to the flag type. The other flags
    // stay as they are.
    if (aLock)
        fFlags |= AnchorFlagBit(afLocked);
    else
        fFlags &= TAnchorFlags(~AnchorFlagBit(afLocked));
}

void TOTGPOSAnchor::ClearInternalFlags() {
    // The whole flag byte is replaced, so the lock and the used-by mark go too. Locked plus
    // inherited (1 + 4) becomes was-inherited (8); a second call gives 0, because the inherited
    // bit is no longer set.
    fFlags = AutoAttach() ? AnchorFlagBit(afWasInherited) : 0;
}

void TOTGPOSAnchor::LoadFromStreamInternal(foundation::TStream& aStream) {
    const uint16_t format = ReadUInt16BE(aStream);
    fXCoord = ReadInt16BE(aStream);
    fYCoord = ReadInt16BE(aStream);
    // The extra value must be consumed or the next anchor would be read two bytes early. fIsNULL
    // is not touched here, so a new anchor read this way stays valid.
    if (format == 2) ReadUInt16BE(aStream);
}

void TOTGPOSAnchor::SaveToStream(foundation::TStream& aStream) const {
    WriteUInt16BE(aStream, 1);
    WriteInt16BE(aStream, fXCoord);
    WriteInt16BE(aStream, fYCoord);
}

void TOTGPOSAnchor::LoadFromStreamProject(foundation::TStream& aStream) {
    // The coordinates follow even for a NULL anchor, so the record must be read in full to reach
    // the next one.
    fIsNULL = aStream.ReadValue<uint8_t>() != 0;
    LoadFromStreamInternal(aStream);
}

void TOTGPOSAnchor::SaveToStreamProject(foundation::TStream& aStream) const {
    aStream.WriteValue<uint8_t>(fIsNULL ? 1 : 0);
    SaveToStream(aStream);
}

void TOTGPOSAnchor::LoadFromStreamInk14(foundation::TStream& aStream) {
    fIsNULL = aStream.ReadValue<uint8_t>() != 0;
    const double x = aStream.ReadValue<float>();
    const double y = aStream.ReadValue<float>();
    // The stream holds fractions: 12.5 is stored as 13 and -12.5 as -12. Rounding comes before the
    // clamp, so the narrowing cast gets a whole number in range.
    fXCoord = ClampToInt16(RoundHalfUp(x));
    fYCoord = ClampToInt16(RoundHalfUp(y));
}

void TOTGPOSAnchor::SaveToStreamInk14(foundation::TStream& aStream) const {
    aStream.WriteValue<uint8_t>(fIsNULL ? 1 : 0);
    // A float represents each 16-bit integer exactly, so saving and loading again gives the same
    // coordinates.
    aStream.WriteValue<float>(float(fXCoord));
    aStream.WriteValue<float>(float(fYCoord));
}

// ---- Anchor lists --------------------------------------------------------------------------------

bool TOTGPOSAnchorList::ValidAnchor(int aIndex, TOTGPOSAnchor*& aAnchor) const {
    aAnchor = FindAnchor(aIndex);
    return TOTGPOSAnchor::IsValid(aAnchor);
}

bool TOTGPOSAnchorList::ValidAnchor(int aIndex) const {
    return TOTGPOSAnchor::IsValid(FindAnchor(aIndex));
}

TOTGPOSAnchor* TOTGPOSAnchorList::FindAnchor(int aIndex) const {
    // A NULL anchor is returned like any other; a null pointer means only that the index is out of
    // range.
    return IndexInRange(aIndex) ? fItems[size_t(aIndex)].get() : nullptr;
}

TOTGPOSAnchor* TOTGPOSAnchorList::ForceAnchor(int aIndex) {
    // The next slot, what a mark table's read asks for every anchor: a new anchor is not NULL.
    if (aIndex == Count()) {
        fItems.emplace_back(new TOTGPOSAnchor());
        return fItems.back().get();
    }
    if (Count() <= aIndex) {
        // The list grows once for all the slots up to aIndex; a mark table forces a great many.
        const size_t needed = size_t(aIndex) + 1;
        // Doubling keeps a run of rising indexes from moving the pointers on each call. With
        // capacity 1 and index 4, needed is 5 and the larger of 5 and 2 is reserved. aIndex must
        // not be negative.
        if (fItems.capacity() < needed) fItems.reserve(std::max(needed, 2 * fItems.capacity()));
        while (Count() <= aIndex)
            fItems.emplace_back(new TOTGPOSAnchor());
    }
    TOTGPOSAnchor* anchor = fItems[size_t(aIndex)].get();
    // A slot deleted earlier becomes valid again and keeps its old coordinates until the caller
    // sets new ones.
    anchor->SetIsNULL(false);
    return anchor;
}

void TOTGPOSAnchorList::DeleteAnchor(int aIndex) {
    // The slot stays, so the anchors after it keep their component numbers.
    if (auto* anchor = FindAnchor(aIndex)) anchor->SetIsNULL(true);
}

void TOTGPOSAnchorList::Compact() {
    // Stops at the first valid anchor from the end: valid, NULL, valid, NULL shrinks to three
    // slots.
    while (!fItems.empty() && fItems.back()->IsNULL())
        fItems.pop_back();
}

bool TOTGPOSAnchorList::ContainsExistingAnchors() const {
    return std::any_of(fItems.begin(), fItems.end(), [](const auto& a) { return TOTGPOSAnchor::IsValid(a.get()); });
}

bool TOTGPOSAnchorList::Matches(const TOTGPOSAnchorList& aObject) const {
    // Trailing NULL slots count, so lists with the same valid anchors can differ until both are
    // compacted.
    if (Count() != aObject.Count()) return false;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (!fItems[i]->Matches(*aObject.fItems[i])) return false;
    return true;
}

void TOTGPOSAnchorList::Assign(const TOTGPOSAnchorList& aSource) {
    // Clearing first would lose the anchors of a list assigned to itself.
    if (&aSource == this) return;
    // The old anchors are destroyed, so pointers taken from this list before are dead. The copies
    // start with no flags and a use count of zero.
    fItems.clear();
    for (const auto& source : aSource.fItems) {
        auto anchor = std::make_unique<TOTGPOSAnchor>();
        anchor->Assign(*source);
        fItems.push_back(std::move(anchor));
    }
}

void TOTGPOSAnchorList::Move(double aDiffX, double aDiffY) {
    for (auto& anchor : fItems)
        anchor->Move(aDiffX, aDiffY);
}

void TOTGPOSAnchorList::LockAnchors(bool aLock) {
    for (auto& anchor : fItems)
        anchor->Lock(aLock);
}

void TOTGPOSAnchorList::ClearInternalFlags() {
    for (auto& anchor : fItems)
        anchor->ClearInternalFlags();
}

void TOTGPOSAnchorList::ClearReferences() {
    for (auto& anchor : fItems)
        anchor->ClearReferences();
}

void TOTGPOSAnchorList::ReferenceAnchor(int aComponentIndex) {
    TOTGPOSAnchor* anchor = FindAnchor(aComponentIndex);
    if (TOTGPOSAnchor::IsValid(anchor)) anchor->Ref();
}

void TOTGPOSAnchorList::RemoveInheritedAnchors() {
    // An anchor attached since the last ClearInternalFlags has only the inherited flag and
    // survives; that call must run first to make it removable here.
    for (auto& anchor : fItems)
        if (anchor->WasInherited()) anchor->SetIsNULL(true);
}

namespace {

// Appends the stream's counted anchors; a count the stream cannot hold at aMinSize bytes per
// anchor is refused before anything is allocated.
template <class TLoad>
void AppendCountedAnchors(TOTGPOSAnchorList::TItems& aItems, foundation::TStream& aStream, int aMinSize,
                          TLoad aLoad) {
    const int32_t count = ReadRecordCount(aStream, aMinSize);
    for (int32_t i = 0; i < count; ++i) {
        // The anchor joins the list after its record has been read, so a read that throws leaves
        // no half-filled anchor behind.
        auto anchor = std::make_unique<TOTGPOSAnchor>();
        aLoad(*anchor);
        aItems.push_back(std::move(anchor));
    }
}

} // namespace

void TOTGPOSAnchorList::LoadFromStream(foundation::TStream& aStream) {
    fItems.clear();
    // Seven bytes are the NULL byte and three 16-bit fields. A format 2 record is longer, so this
    // is a lower bound.
    AppendCountedAnchors(fItems, aStream, 7, [&](TOTGPOSAnchor& a) { a.LoadFromStreamProject(aStream); });
}

void TOTGPOSAnchorList::SaveToStream(foundation::TStream& aStream) const {
    // NULL anchors are counted and written too, which keeps the component indexes through a save
    // and load.
    WriteInteger(aStream, Count());
    for (const auto& anchor : fItems)
        anchor->SaveToStreamProject(aStream);
}

void TOTGPOSAnchorList::LoadFromStreamLegacyV2(foundation::TStream& aStream) {
    fItems.clear();
    // Six bytes: this layout has no NULL byte.
    AppendCountedAnchors(fItems, aStream, 6, [&](TOTGPOSAnchor& a) { a.LoadFromStreamInternal(aStream); });
}

void TOTGPOSAnchorList::LoadFromStreamLegacyV1(foundation::TStream& aStream) {
    // This layout has no count and holds exactly one anchor, which is appended to what the list
    // already has.
    auto anchor = std::make_unique<TOTGPOSAnchor>();
    anchor->LoadFromStreamInternal(aStream);
    fItems.push_back(std::move(anchor));
}

void TOTGPOSAnchorList::LoadFromStreamInk14(foundation::TStream& aStream) {
    // Nine bytes: the NULL byte and two 4-byte floats.
    AppendCountedAnchors(fItems, aStream, 9, [&](TOTGPOSAnchor& a) { a.LoadFromStreamInk14(aStream); });
}

void TOTGPOSAnchorList::SaveToStreamInk14(foundation::TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& anchor : fItems)
        anchor->SaveToStreamInk14(aStream);
}

// ---- Anchor classes ------------------------------------------------------------------------------

TAnchorClass::TAnchorClass() {
    // A running number: two live classes never share it before 2^32 classes were made.
    static std::atomic<uint32_t> next{0};
    // Exactly enough: 7 characters of prefix, 8 hex digits and the terminator. The first class
    // made is Anchor_00000001.
    char text[16];
    std::snprintf(text, sizeof text, "Anchor_%.8x", unsigned(next.fetch_add(1) + 1));
    fName = text;
}

std::string TAnchorClass::TypeName(bool aMark) const {
    if (fIsCursive) return aMark ? "Entry" : "Exit";
    return aMark ? "Mark" : "Base";
}

TAnchorClassCursive::TAnchorClassCursive() {
    // The base constructor has already run and used up a running number; its name is replaced
    // here.
    fIsCursive = true;
    SetId(-1);
    SetName("Cursive");
}

} // namespace fontengine
