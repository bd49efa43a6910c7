// What keeps two layers of a glyph from interpolating: a set of problems found between an outline
// and the default master's.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace fontengine {

enum TLayerCompatibilityIssue : uint8_t {
    lciOutlines,
    lciOutlineContourFlavour,
    lciOutlineContourDirection,
    lciOutlineContourStart,
    lciOutlineContourSwapped,
    lciOutlineContourMismatch,
    lciOutlineNodeType,
    lciOutlineGlyphMatrix,
    lciOutlineGlyphSwapped,
    lciOutlineGlyphMismatch,
    lciAnchors
};

// A set of TLayerCompatibilityIssue, one bit per member.
struct TInterpolationIssues {
    uint16_t Bits = 0;
    TInterpolationIssues() = default;
    TInterpolationIssues(std::initializer_list<TLayerCompatibilityIssue> aIssues) {
        for (TLayerCompatibilityIssue issue : aIssues)
            Include(issue);
    }
    bool Contains(TLayerCompatibilityIssue aIssue) const { return Bits & (1u << aIssue); }
    void Include(TLayerCompatibilityIssue aIssue) { Bits = uint16_t(Bits | (1u << aIssue)); }
    bool Empty() const { return Bits == 0; }
    TInterpolationIssues& operator|=(TInterpolationIssues aOther) {
        Bits = uint16_t(Bits | aOther.Bits);
        return *this;
    }
    bool operator==(const TInterpolationIssues&) const = default;
};

} // namespace fontengine
