// What the header lists refuse to fold: incompatible headers on either side, and deviations
// between delta lists of different lengths.
#include "fontengine/variations/interpolators.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// The list takes ownership of the header, and the returned reference lets a test change it
// afterwards.
TFontMetricsHeader& AddHeader(TFontMetricsHeaders& aHeaders, double aStart, double aPeak, double aEnd,
                              TIntegerList aDeltas) {
    auto& header = aHeaders.Add(
        std::make_unique<TFontMetricsHeader>(TVarTuple{aStart}, TVarTuple{aPeak}, TVarTuple{aEnd}, nullptr));
    header.fDeltas = std::move(aDeltas);
    return header;
}

} // namespace

TEST(VariationHeaderLists, IncompatibleHeadersAreNeitherFoldedNorPartners) {
    // The two headers join in a straight line: 50 at 0.5, 25 + 50 = 75 at 0.75 and 100 at 1. That
    // makes them a natural pair to fold, and the mark on either one must prevent it.
    for (int incompatible : {0, 1}) {
        TFontMetricsHeaders headers;
        TFontMetricsHeader& p = AddHeader(headers, 0, 0.5, 1, {50});
        TFontMetricsHeader& q = AddHeader(headers, 0.5, 1, 1, {100});
        (incompatible == 0 ? p : q).fIncompatible = true;
        headers.DoCombineEx();
        EXPECT_EQ(headers.Count(), 2) << incompatible;
    }
}

TEST(VariationHeaderLists, DeviationNeedsThePartnerToHaveEveryDelta) {
    TFontMetricsHeaders headers;
    AddHeader(headers, 0, 0.5, 1, {50, 10});
    AddHeader(headers, 0.5, 1, 1, {100});
    // Header 0 has two deltas and its partner one, so the second delta has nothing to be compared
    // with.
    EXPECT_THROW(headers.Deviation(0, 1, 0.5), EArgumentOutOfRangeException);
    // The other way round works: the single delta 100 is compared with 50 * 2, and the partner's
    // extra delta is ignored.
    EXPECT_DOUBLE_EQ(headers.Deviation(1, 0, 2), 0);
    EXPECT_THROW(headers.Deviation(0, 2, 1), EArgumentOutOfRangeException);
}
