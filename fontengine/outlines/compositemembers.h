// The members of a composite outline: another glyph placed with an offset (or by matching two
// points) and an optional scale or 2x2 transform.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"

#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {

class IGlyphLayerHost;
class TGlyphContainer;

// Bytes of a glyf table in memory, read the way a memory stream reads them: bytes past the end
// read as zero and the position stops at the end (a position outside the bytes stays put).
struct TGlyfRecordBytes {
    const uint8_t* Data = nullptr;
    int64_t Size = 0;
    int64_t Position = 0;

    uint8_t Byte() { return Position >= 0 && Position < Size ? Data[Position++] : 0; }
    uint16_t UInt16() {
        const uint8_t high = Byte();
        return uint16_t(high << 8 | Byte());
    }
    int64_t Remaining() const { return Size > Position ? Size - Position : 0; }
};

// Component flag bits of a glyf composite record.
enum : uint16_t {
    cArg1And2AreWords = 0x0001,
    cArgsAreXYValues = 0x0002,
    cRoundXYToGrid = 0x0004,
    cWeHaveAScale = 0x0008,
    cMoreComponents = 0x0020,
    cWeHaveAnXAndYScale = 0x0040,
    cWeHaveATwoByTwo = 0x0080,
    cWeHaveInstructions = 0x0100,
    cUseMyMetrics = 0x0200,
    cOverlapCompound = 0x0400,
    cScaledComponentOffset = 0x0800,
    cUnscaledComponentOffset = 0x1000,
};

// The placement of a member, copied as a value.
struct TCompositeMemberFields {
    // The glyph's index as read, and kept as the glyph's current index while connected.
    int32_t GlyphIndexOrg = 0;
    // False: the member is placed by matching point Match1 of the glyph built so far with its own
    // point Match2.
    bool AreXYValues = true;
    bool UseRound = false;
    // The composite takes this member's metrics.
    bool UseMetrics = false;
    // x' = xScale*x + scale10*y + offsetX, y' = scale01*x + yScale*y + offsetY.
    double xScale = 1, yScale = 1, scale01 = 0, scale10 = 0;
    double offsetX = 0, offsetY = 0;
    // Point numbers as the record holds them (16-bit, so points past 255 keep their place).
    uint16_t Match1 = 0, Match2 = 0;
    bool OverlapCompound = false;
    bool ScaledComponentOffset = false;
    bool UnscaledComponentOffset = false;
};

class TCompositeMember : public TCompositeMemberFields, public TBlockAllocated {
public:
    TCompositeMember() = default;
    // A copy names its glyph by index only (the copy may go to another font); AssignEx keeps the
    // glyph object too.
    TCompositeMember(const TCompositeMember& aSource) : TCompositeMemberFields(aSource) {}
    TCompositeMember& operator=(const TCompositeMember& aSource) {
        TCompositeMemberFields::operator=(aSource);
        fGlyphContainer = nullptr;
        return *this;
    }
    void AssignEx(const TCompositeMember& aSource) {
        *this = aSource;
        fGlyphContainer = aSource.fGlyphContainer;
    }
    // The glyph the member places, once connected (a glyph of the composite's own font); null
    // while the member names its glyph by GlyphIndexOrg only.
    TGlyphContainer* GlyphContainer() const { return fGlyphContainer; }
    // Connects the member; GlyphIndexOrg becomes the glyph's current index (glyphlayerset.cpp).
    void SetGlyphContainer(IGlyphLayerHost* aGlyph);

    bool Is2By2() const { return scale01 != 0 || scale10 != 0; }
    // The box of a box's points scaled along the axes and moved by this member (no rotation or
    // skew): scaling and adding are monotonic, so the corners map to the box of the mapped points.
    TDoubleRect MapAxisAlignedBox(const TDoubleRect& aBox) const;
    bool IsScaled() const;
    bool IsIdentity() const {
        return xScale == 1 && scale01 == 0 && scale10 == 0 && yScale == 1 && offsetX == 0 && offsetY == 0;
    }
    TCM Matrix() const { return {xScale, scale10, offsetX, scale01, yScale, offsetY, 0, 0, 1}; }
    // Back to an unscaled placement at the origin that sets no metrics.
    void Reset() {
        UseMetrics = false;
        xScale = yScale = 1;
        scale01 = scale10 = offsetX = offsetY = 0;
    }
    void Move(double aDiffX, double aDiffY) {
        offsetX += aDiffX;
        offsetY += aDiffY;
    }

    // One glyf component record; answers the record's flags.
    uint16_t LoadFromGlyfRecord(foundation::TStream& aStream);
    uint16_t LoadFromGlyfRecord(TGlyfRecordBytes& aBytes);
    // aFlags adds MORE_COMPONENTS or WE_HAVE_INSTRUCTIONS; offsets are always written as values.
    void SaveToGlyfRecord(foundation::TStream& aStream, uint16_t aFlags) const;

    // ---- The member stream form of project and precise streams (outlinestreams.cpp), 62 bytes.
    static constexpr int cStreamSize = 62;
    void SaveToStream(foundation::TStream& aStream) const;
    // Raises FontException when fewer than cStreamSize bytes remain.
    void LoadFromStream(foundation::TStream& aStream);
    // Both members write the same member stream form.
    bool Equals(const TCompositeMember& aOther) const;

private:
    TGlyphContainer* fGlyphContainer = nullptr;
};

class TCompositeGlyph {
public:
    TCompositeMember& Add() {
        fMembers.push_back(std::make_unique<TCompositeMember>());
        return *fMembers.back();
    }
    int Count() const { return int(fMembers.size()); }
    bool ValidIndex(int aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    void Assign(const TCompositeGlyph& aSource) {
        fMembers.clear();
        for (auto& member : aSource.fMembers)
            fMembers.push_back(std::make_unique<TCompositeMember>(*member));
    }
    TCompositeMember& Get(int aIndex) const { return *fMembers.at(size_t(aIndex)); }
    void Delete(int aIndex) {
        (void)fMembers.at(size_t(aIndex));
        fMembers.erase(fMembers.begin() + aIndex);
    }
    void Clear() { fMembers.clear(); }
    // A new member before aIndex (at the end when aIndex is the count).
    TCompositeMember& Insert(int aIndex, const TCompositeMember& aValue) {
        if (aIndex < 0 || aIndex > Count()) (void)fMembers.at(size_t(Count()));
        return **fMembers.insert(fMembers.begin() + aIndex, std::make_unique<TCompositeMember>(aValue));
    }
    // The member at aFrom moves to aTo; those between shift by one.
    void ChangeGlyphOrder(int aFrom, int aTo) {
        (void)fMembers.at(size_t(aFrom));
        (void)fMembers.at(size_t(aTo));
        if (aFrom == aTo) return;
        auto member = std::move(fMembers[size_t(aFrom)]);
        fMembers.erase(fMembers.begin() + aFrom);
        fMembers.insert(fMembers.begin() + aTo, std::move(member));
    }

private:
    std::vector<std::unique_ptr<TCompositeMember>, TBlockAllocator<std::unique_ptr<TCompositeMember>>>
        fMembers;
};

} // namespace fontengine
