// GPOS anchors: one attachment point per slot, kept in per-component lists (slot 0 for a base, a
// mark or a cursive glyph; one slot per component of a ligature), and the anchor classes that
// pair base and mark anchors, plus the one cursive class.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"
#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace fontengine {

// afInherited becomes afWasInherited when the internal flags are cleared, so that anchors made by
// automatic attachment can later be removed together.
enum TAnchorFlag : uint8_t { afLocked, afUsedBy, afInherited, afWasInherited };
using TAnchorFlags = uint8_t; // bit n for the n-th flag
constexpr TAnchorFlags AnchorFlagBit(TAnchorFlag aFlag) { return TAnchorFlags(1u << aFlag); }

// A mark table makes an anchor per glyph, class and master: an import takes them from its blocks.
class TOTGPOSAnchor final : public foundation::TObjectEx, public TBlockAllocated {
public:
    FOUNDATION_CLASS(TOTGPOSAnchor);

    // Assigned and not NULL; accepts a missing anchor.
    static bool IsValid(const TOTGPOSAnchor* aAnchor) { return aAnchor && !aAnchor->fIsNULL; }

    bool IsNULL() const { return fIsNULL; }
    void SetIsNULL(bool aValue) { fIsNULL = aValue; }
    int16_t XCoord() const { return fXCoord; }
    int16_t YCoord() const { return fYCoord; }
    void SetCoords(int16_t aX, int16_t aY) { fXCoord = aX, fYCoord = aY; }
    TAnchorFlags Flags() const { return fFlags; }
    int32_t RefCount() const { return fRefCount; }
    bool Locked() const { return fFlags & AnchorFlagBit(afLocked); }
    bool UsedBy() const { return fFlags & AnchorFlagBit(afUsedBy); }
    bool AutoAttach() const { return fFlags & AnchorFlagBit(afInherited); }
    bool WasInherited() const { return fFlags & AnchorFlagBit(afWasInherited); }

    bool Matches(const TOTGPOSAnchor& aObject) const;
    // Position and NULL state; flags and references stay.
    void Assign(const TOTGPOSAnchor& aSource);
    bool SameCoord(int16_t aXCoord, int16_t aYCoord) const;
    TPoint Diff(const TOTGPOSAnchor& aAnchor) const;
    // Halves round up; a locked anchor stays. The result is kept inside the 16-bit range.
    void Move(double aDiffX, double aDiffY);
    void Move(TPoint aDiff) { Move(double(aDiff.X), double(aDiff.Y)); }
    void Ref() { ++fRefCount; }
    void ClearReferences() { fRefCount = 0; }
    void Lock(bool aLock);
    void AutoAttached() { fFlags |= AnchorFlagBit(afInherited); }
    void UsedByOther() { fFlags |= AnchorFlagBit(afUsedBy); }
    void ClearInternalFlags();

    // The OpenType Anchor table, big-endian; format 2 skips its contour point.
    void LoadFromStreamInternal(foundation::TStream& aStream);
    // Always format 1.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStreamProject(foundation::TStream& aStream);
    void SaveToStreamProject(foundation::TStream& aStream) const;
    void LoadFromStreamInk14(foundation::TStream& aStream);
    void SaveToStreamInk14(foundation::TStream& aStream) const;

private:
    bool fIsNULL = false;
    int16_t fXCoord = 0;
    int16_t fYCoord = 0;
    TAnchorFlags fFlags = 0;
    int32_t fRefCount = 0;
};

// The owned anchors of one list, in order. Most lists hold one anchor (a base or a mark, one per
// master), so the first pointer lives in the list itself and only more take an array, from an
// import's blocks. The anchors themselves stay where they are when the list grows or moves.
class TAnchorItems {
public:
    using value_type = std::unique_ptr<TOTGPOSAnchor>;
    TAnchorItems() = default;
    TAnchorItems(const TAnchorItems&) = delete;
    TAnchorItems& operator=(const TAnchorItems&) = delete;
    TAnchorItems(TAnchorItems&& aOther) noexcept { TakeFrom(aOther); }
    TAnchorItems& operator=(TAnchorItems&& aOther) noexcept {
        if (this != &aOther) {
            Free();
            TakeFrom(aOther);
        }
        return *this;
    }
    ~TAnchorItems() { Free(); }

    size_t size() const { return fSize; }
    size_t capacity() const { return fCapacity; }
    bool empty() const { return fSize == 0; }
    value_type* begin() { return Data(); }
    value_type* end() { return Data() + fSize; }
    const value_type* begin() const { return Data(); }
    const value_type* end() const { return Data() + fSize; }
    value_type& operator[](size_t aIndex) { return Data()[aIndex]; }
    const value_type& operator[](size_t aIndex) const { return Data()[aIndex]; }
    const value_type& at(size_t aIndex) const {
        if (aIndex >= fSize) throw std::out_of_range("TAnchorItems::at");
        return Data()[aIndex];
    }
    value_type& back() { return Data()[fSize - 1]; }
    const value_type& back() const { return Data()[fSize - 1]; }

    void reserve(size_t aCount) {
        if (aCount > fCapacity) Grow(aCount);
    }
    // Takes ownership of aAnchor.
    void emplace_back(TOTGPOSAnchor* aAnchor) { push_back(value_type(aAnchor)); }
    void push_back(value_type&& aAnchor) {
        if (fSize == fCapacity) Grow(2 * fCapacity);
        if (fHeap)
            new (static_cast<void*>(fHeap + fSize)) value_type(std::move(aAnchor));
        else
            fFirst = std::move(aAnchor);
        ++fSize;
    }
    void pop_back() {
        --fSize;
        if (fHeap) fHeap[fSize].~value_type();
        else fFirst.reset();
    }
    void clear() {
        while (fSize)
            pop_back();
    }

private:
    value_type* Data() { return fHeap ? fHeap : &fFirst; }
    const value_type* Data() const { return fHeap ? fHeap : &fFirst; }
    void Grow(size_t aCapacity) {
        auto* heap = static_cast<value_type*>(TBlockAllocationScope::Allocate(aCapacity * sizeof(value_type)));
        value_type* old = Data();
        for (size_t i = 0; i < fSize; ++i)
            new (static_cast<void*>(heap + i)) value_type(std::move(old[i]));
        if (fHeap) {
            for (size_t i = 0; i < fSize; ++i)
                fHeap[i].~value_type();
            TBlockAllocationScope::Release(fHeap);
        }
        fHeap = heap;
        fCapacity = aCapacity;
    }
    void Free() noexcept {
        clear();
        if (fHeap) TBlockAllocationScope::Release(fHeap);
        fHeap = nullptr;
        fCapacity = 1;
    }
    void TakeFrom(TAnchorItems& aOther) noexcept {
        if (aOther.fHeap) {
            fHeap = aOther.fHeap;
            fCapacity = aOther.fCapacity;
            aOther.fHeap = nullptr;
            aOther.fCapacity = 1;
        } else {
            fFirst = std::move(aOther.fFirst);
        }
        fSize = aOther.fSize;
        aOther.fSize = 0;
    }

    // The one anchor while there is no array (fHeap null); unused after.
    value_type fFirst;
    value_type* fHeap = nullptr;
    size_t fSize = 0, fCapacity = 1;
};

// Owns its anchors; indexed by component.
class TOTGPOSAnchorList {
public:
    int Count() const { return int(fItems.size()); }
    TOTGPOSAnchor* operator[](int aIndex) const { return fItems.at(size_t(aIndex)).get(); }
    bool IndexInRange(int aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    // aAnchor is the slot's anchor, NULL ones included, or null out of range.
    bool ValidAnchor(int aIndex, TOTGPOSAnchor*& aAnchor) const;
    bool ValidAnchor(int aIndex) const;
    TOTGPOSAnchor* FindAnchor(int aIndex) const;
    TOTGPOSAnchor* ForceAnchor(int aIndex);
    void DeleteAnchor(int aIndex);
    // Drops trailing NULL anchors; inner ones keep the component indexes.
    void Compact();
    bool ContainsExistingAnchors() const;
    bool Matches(const TOTGPOSAnchorList& aObject) const;
    void Assign(const TOTGPOSAnchorList& aSource);
    void Add(std::unique_ptr<TOTGPOSAnchor> aAnchor) { fItems.push_back(std::move(aAnchor)); }
    void Clear() { fItems.clear(); }
    void Move(double aDiffX, double aDiffY);
    void LockAnchors(bool aLock);
    void ClearInternalFlags();
    void ClearReferences();
    void ReferenceAnchor(int aComponentIndex);
    void RemoveInheritedAnchors();

    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStreamLegacyV2(foundation::TStream& aStream);
    void LoadFromStreamLegacyV1(foundation::TStream& aStream);
    void LoadFromStreamInk14(foundation::TStream& aStream);
    void SaveToStreamInk14(foundation::TStream& aStream) const;

    using TItems = TAnchorItems;

private:
    TItems fItems;
};

class TAnchorClass {
public:
    // Named "Anchor_%.8x" with a number no other live class has.
    TAnchorClass();
    virtual ~TAnchorClass() = default;

    bool IsCursive() const { return fIsCursive; }
    int32_t Id() const { return fId; }
    void SetId(int32_t aId) { fId = aId; }
    const std::string& Name() const { return fName; }
    void SetName(const std::string& aValue) { fName = aValue; }
    int32_t RefCount() const { return fRefCount; }
    void Reference() { ++fRefCount; }
    void ClearReferences() { fRefCount = 0; }
    // "Entry"/"Exit" for the cursive class, "Mark"/"Base" for the others.
    std::string TypeName(bool aMark) const;

protected:
    bool fIsCursive = false;

private:
    std::string fName;
    int32_t fRefCount = 0;
    int32_t fId = 0;
};

class TAnchorClassCursive : public TAnchorClass {
public:
    TAnchorClassCursive();
};

struct TMarkAnchorClasses {
    TAnchorClass* AnchorClassBase = nullptr;
    TAnchorClass* AnchorClassMark = nullptr;
};

} // namespace fontengine
