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
};

class TCompositeGlyph {
public:
    TCompositeMember& Add() {
        fMembers.push_back(std::make_unique<TCompositeMember>());
        return *fMembers.back();
    }
    int Count() const { return int(fMembers.size()); }
    TCompositeMember& Get(int aIndex) const { return *fMembers.at(size_t(aIndex)); }

private:
    std::vector<std::unique_ptr<TCompositeMember>> fMembers;
};

} // namespace fontengine
