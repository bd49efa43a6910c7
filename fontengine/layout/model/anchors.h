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
#include <string>
#include <vector>

namespace fontengine {

// afInherited becomes afWasInherited when the internal flags are cleared, so that anchors made by
// automatic attachment can later be removed together.
enum TAnchorFlag : uint8_t { afLocked, afUsedBy, afInherited, afWasInherited };
using TAnchorFlags = uint8_t; // bit n for the n-th flag
constexpr TAnchorFlags AnchorFlagBit(TAnchorFlag aFlag) { return TAnchorFlags(1u << aFlag); }

// A mark table makes an anchor per glyph, class and master: an import takes them from its blocks.
class TOTGPOSAnchor : public foundation::TObjectEx, public TBlockAllocated {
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

    // From an import's blocks, as the anchors themselves: most lists hold one anchor.
    using TItems =
        std::vector<std::unique_ptr<TOTGPOSAnchor>, TBlockAllocator<std::unique_ptr<TOTGPOSAnchor>>>;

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
