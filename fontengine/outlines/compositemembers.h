// The members of a composite outline: another glyph placed with an offset.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {

class TCompositeMember {
public:
    int32_t GlyphIndexOrg = 0;
    double offsetX = 0, offsetY = 0;
    // The composite takes this member's metrics.
    bool UseMyMetrics = false;
    // The member's 2x2 transform.
    double xx = 1, xy = 0, yx = 0, yy = 1;

    bool IsIdentity() const {
        return xx == 1 && xy == 0 && yx == 0 && yy == 1 && offsetX == 0 && offsetY == 0;
    }
};

class TCompositeGlyph {
public:
    TCompositeMember& Add() {
        fMembers.push_back(std::make_unique<TCompositeMember>());
        return *fMembers.back();
    }
    int Count() const { return int(fMembers.size()); }
    void Assign(const TCompositeGlyph& aSource) {
        fMembers.clear();
        for (auto& member : aSource.fMembers)
            fMembers.push_back(std::make_unique<TCompositeMember>(*member));
    }
    TCompositeMember& Get(int aIndex) const { return *fMembers.at(size_t(aIndex)); }

private:
    std::vector<std::unique_ptr<TCompositeMember>> fMembers;
};

} // namespace fontengine
