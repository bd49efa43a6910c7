/*
 * Computes font metrics for any design-space location from the masters. Prepare collects the
 * enabled primary masters and gives each non-default one that has usable neighbours a header: a
 * region with start, peak and end, plus the deltas that the headers made before it do not yet
 * explain. Generate sums the headers at the instance's tuple and adds the result to the default
 * master's values, so it needs Prepare to have run. Plain and extended metrics share this path and
 * differ in the values they carry. The sorting of MVAR records at the end stands apart from it.
 */
#include "fontengine/variations/interpolators.h"

#include "fontengine/variations/variationaxes.h"

#include "fontengine/base/streamhelpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace fontengine {

namespace {

// The tolerance is relative to the smaller magnitude but never below 1e-12. For normalized
// coordinates, which lie within -1 to 1, it is therefore a plain 1e-12.
bool SameCoordinate(double a, double b) {
    const double epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= epsilon;
}

} // namespace

int TGlyphLayerInterpolatorBase::GetLogTag() const {
    static std::atomic<int> tag{0};
    return CachedLogTag(tag, "Interpolator");
}

// The order matters: the headers are built from the collected masters and the recalculated axes,
// and DoOptimize works on the finished headers.
void TGlyphLayerInterpolatorBase::Prepare() {
    DoFillMasters();
    const_cast<TVariationAxes*>(fVariationAxes)->RecalcTuplesMinMax();
    GenerateFromMasters();
    DoOptimize();
}

// Finds the tuples that bound the region of aMaster: aClose nearer to the default location, aFar
// further out, each the nearest candidate of its kind. With masters at 0, 0.5 and 1 on one axis,
// the master at 0.5 gets 0 and 1, and the master at 1 gets 0.5 and itself. Either result may be
// null. The pointers lead into the masters' own tuples, so they hold only while those stay
// unchanged.
void TGlyphLayerInterpolatorBase::FindNeighbourTuples(const TFontMaster& aMaster, bool aStrict,
                                                      const TVarTuple*& aClose, const TVarTuple*& aFar) const {
    aClose = aFar = nullptr;
    double closeDist = 0, farDist = 0;
    const TVarTuple& m = aMaster.GetTuple();
    for (TFontMaster* other : fMasters) {
        if (other == &aMaster) continue;
        const TVarTuple& candidate = other->GetTuple();
        bool ok = true;
        int equal = 0, closer = 0, farther = 0;
        double dist = 0;
        for (size_t l = 0; l < m.size(); ++l) {
            const double value = l < candidate.size() ? candidate[l] : 0;
            dist += (value - m[l]) * (value - m[l]);
            // An axis on which this master stands at its default does not rule a candidate out; it
            // only adds to the distance. For a master at (0.5, 0), both (1, 0) and (1, 1) lie
            // further out, and (1, 0) wins as the nearer.
            if (std::fabs(m[l]) <= 1e-12) continue;
            // A candidate on the other side of the default cannot bound this master's region.
            if ((m[l] > 0 && value < 0) || (m[l] < 0 && value > 0)) {
                ok = false;
            } else if (SameCoordinate(value, m[l])) {
                ++equal;
                // Sharing a coordinate is accepted only at the end of an axis. For a master at (1,
                // 0.5), the candidate (1, 1) can still be the far bound.
                if (std::fabs(m[l]) < 1) ok = false;
            } else if (std::fabs(value) < std::fabs(m[l])) {
                ++closer;
            } else if (std::fabs(value) > std::fabs(m[l])) {
                ++farther;
            }
        }
        // Strictly, the box between the two must have a master at each corner next to candidate.
        if (aStrict && ok)
            for (size_t l = 0; l < m.size() && ok; ++l) {
                // For a master at (1, 1) and the candidate (0, 0), masters must exist at (1, 0)
                // and (0, 1). The resize fills axes the candidate does not have with 0.
                TVarTuple corner = candidate;
                corner.resize(m.size());
                corner[l] = m[l];
                if (!fMasters.FindByTuple(corner)) ok = false;
            }
        if (!ok) continue;
        // A candidate that is closer on one axis and further on another fits neither case. The
        // close bound must also be closer on every axis that counts, so (1, 0) is no close bound
        // for (1, 1). On equal distance the earlier master stays.
        if (closer == 0 && farther > 0) {
            if (!aFar || dist < farDist) aFar = &candidate, farDist = dist;
        } else if (farther == 0 && closer > 0 && equal == 0) {
            if (!aClose || dist < closeDist) aClose = &candidate, closeDist = dist;
        }
    }
    // With no master further out, the region ends at its own peak.
    if (aClose && !aFar) aFar = &m;
}

// Makes the headers in two passes: first for masters whose neighbours meet the strict corner test,
// then for the rest under the looser test. The default master gets no header, as its values are
// the base to which deltas are added. Each header depends on those made before it, so changing the
// order of the masters changes the deltas.
void TGlyphLayerInterpolatorBase::GenerateFromMasters() {
    if (fMasters.empty()) return;
    TFontMaster* defaultMaster = GetDefaultMaster();
    TFontMasterReferenceList others;
    for (TFontMaster* master : fMasters)
        if (master != defaultMaster) others.push_back(master);
    if (defaultMaster) others.SortByOrigin(*defaultMaster);

    auto generate = [&](TFontMaster& aMaster, const TVarTuple& aClose, const TVarTuple& aFar) {
        // Copied because the references lead into masters' tuples, which must not change when the
        // bounds are put in order. On the negative side of an axis, close and far run downwards,
        // such as from 0 to -1.
        TVarTuple start = aClose, end = aFar;
        OrderTupleBounds(start, end);
        DoGenerateFromMaster(aMaster, start, end);
    };
    for (TFontMaster* master : others) {
        // The mark is kept on the master, which other interpolators over the same list also use.
        // One left from an earlier run would make the second pass skip a master that has no header
        // yet.
        master->ResetStates();
        const TVarTuple *close, *far;
        FindNeighbourTuples(*master, true, close, far);
        if (close && far) {
            generate(*master, *close, *far);
            master->MarkProcessed();
        }
    }
    for (TFontMaster* master : others) {
        if (master->States() & msProcessed) continue;
        const TVarTuple *close, *far;
        FindNeighbourTuples(*master, false, close, far);
        // A master without both bounds gets no header, so its values do not influence the result;
        // the log is the only sign of it.
        if (close && far)
            generate(*master, *close, *far);
        else
            LogString("GenerateFromMasters Skipping Master %s %s",
                      {master->GetName(), master->GetTuple().ToLogString()});
    }
}

// Every primary master that is enabled, in the masters' order.
static void FillPrimaryMasters(TFontMasters& aMasters, TFontMasterReferenceList& aList) {
    for (int i = 0; i < aMasters.Count(); ++i) {
        TFontMaster& master = aMasters.Get(i);
        if (master.Enabled() && master.LayerType() == TLayerType::ltPrimaryMaster) aList.AddUnique(&master);
    }
}

// ---- Font metrics ----------------------------------------------------------------------------------

void TFontMetricsHeaders::InterpolateFromDeltas(TVariationMetrics& aMetrics, bool aAllowExtrapolation) const {
    // The fractions of all headers are summed first and rounded once per tag, so rounding errors
    // do not add up over the headers.
    TSingleList sums(TVariationMetrics::cTagCount, 0.0f);
    const TVarTuple tuple = aMetrics.GetTuple();
    for (const auto& header : *this)
        header->Apply(sums, tuple, aAllowExtrapolation);
    // Without a default master the cast gives null, and the deltas are added to the values
    // aMetrics already holds.
    if (auto* defaults = dynamic_cast<const TVariationMetrics*>(fDefault)) aMetrics.Assign(*defaults);
    const auto& tags = TVariationMetrics::Tags();
    for (int i = 0; i < TVariationMetrics::cTagCount; ++i)
        if (int32_t delta = RoundDeltaSum(sums[size_t(i)])) aMetrics.ProcessDelta(TTag(tags[size_t(i)]), delta);
}

// The headers receive the address of the default master's metrics, so that master must outlive the
// interpolator.
TFontMetricsInterpolator::TFontMetricsInterpolator(const TVariationAxes& aVariationAxes, TFontMasters& aMasters)
    : TGlyphLayerInterpolatorBase(aVariationAxes),
      fFontMasters(&aMasters),
      fFontMetricsHeaders(aMasters.DefaultMaster() ? &aMasters.DefaultMaster()->Metrics() : nullptr) {
    LogString("TFontMetricsInterpolator.Create");
}

void TFontMetricsInterpolator::Generate(TVariationMetrics& aInstance) {
    fFontMetricsHeaders.InterpolateFromDeltas(aInstance, true);
}

void TFontMetricsInterpolator::DoFillMasters() {
    LogString("TFontMetricsInterpolator.DoFillMasters %d", {fFontMasters->Count()});
    FillPrimaryMasters(*fFontMasters, fMasters);
}

void TFontMetricsInterpolator::DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                                    const TVarTuple& aEndTuple) {
    TVariationMetricsInterpolated predicted(aMaster.GetTuple());
    // The prediction is what the headers so far give at this master, and only the difference is
    // stored. With 700 at the default, 720 at (1, 0), 710 at (0, 1) and 760 at (1, 1), the last is
    // predicted as 730 once the other two have headers, and its delta is 30.
    fFontMetricsHeaders.InterpolateFromDeltas(predicted, false);
    auto header = std::make_unique<TFontMetricsHeader>(aStartTuple, aMaster.GetTuple(), aEndTuple, fVariationAxes);
    // The deltas go in by the order of Tags(), since InterpolateFromDeltas finds the tag of each
    // sum by its index.
    for (const char* tag : TVariationMetrics::Tags())
        header->fDeltas.Add(aMaster.Metrics().Value(TTag(tag)) - predicted.Value(TTag(tag)));
    if (!header->Useless()) fFontMetricsHeaders.Add(std::move(header));
}

// ---- Extended metrics ------------------------------------------------------------------------------

void TFontMetricsExHeader::BuildDeltas(const TMetricsExtended& aMasterDefault, const TMetricsExtended& aMasterPeak) {
    // The order of these four is fixed: InterpolateFromDeltas reads them back as sums 0 to 3. They
    // are appended, so this may run only once per header.
    fDeltas.push_back(float(aMasterPeak.fAscender - aMasterDefault.fAscender));
    fDeltas.push_back(float(aMasterPeak.fDescender - aMasterDefault.fDescender));
    fDeltas.push_back(float(aMasterPeak.fLineGap - aMasterDefault.fLineGap));
    fDeltas.push_back(float(aMasterPeak.fItalicAngle - aMasterDefault.fItalicAngle));
}

void TFontMetricsExHeaders::InterpolateFromDeltas(TMetricsExtended& aMetrics, bool aAllowExtrapolation) const {
    TSingleList sums(4, 0.0f);
    const TVarTuple tuple = aMetrics.GetTuple();
    for (const auto& header : *this)
        header->Apply(sums, tuple, aAllowExtrapolation);
    if (auto* defaults = dynamic_cast<const TMetricsExtended*>(fDefault)) aMetrics.Assign(*defaults);
    aMetrics.fAscender = AddDeltaClamped(aMetrics.fAscender, RoundDeltaSum(sums[0]));
    aMetrics.fDescender = AddDeltaClamped(aMetrics.fDescender, RoundDeltaSum(sums[1]));
    aMetrics.fLineGap = AddDeltaClamped(aMetrics.fLineGap, RoundDeltaSum(sums[2]));
    // The angle takes its sum unrounded, unlike the three metrics above.
    aMetrics.fItalicAngle += sums[3];
}

TFontMetricsExInterpolator::TFontMetricsExInterpolator(const TVariationAxes& aVariationAxes, TFontMasters& aMasters)
    : TGlyphLayerInterpolatorBase(aVariationAxes),
      fFontMasters(&aMasters),
      fFontMetricsExHeaders(aMasters.DefaultMaster() ? &aMasters.DefaultMaster()->MetricsEx() : nullptr) {
    LogString("TFontMetricsInterpolator.Create");
}

void TFontMetricsExInterpolator::Generate(TMetricsExtended& aInstance) {
    fFontMetricsExHeaders.InterpolateFromDeltas(aInstance, true);
}

void TFontMetricsExInterpolator::DoFillMasters() {
    LogString("TFontMetricsInterpolator.DoFillMasters %d", {fFontMasters->Count()});
    FillPrimaryMasters(*fFontMasters, fMasters);
}

void TFontMetricsExInterpolator::DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                                      const TVarTuple& aEndTuple) {
    LogString("TFontMetricsInterpolator.DoGenerateFromMaster");
    TVariationMetricsExInterpolated predicted(aMaster.GetTuple());
    fFontMetricsExHeaders.InterpolateFromDeltas(predicted, false);
    auto header = std::make_unique<TFontMetricsExHeader>(aStartTuple, aMaster.GetTuple(), aEndTuple, fVariationAxes);
    // The first argument is the prediction at this master, not the default's own metrics, so the
    // header holds only what earlier headers leave over.
    header->BuildDeltas(predicted, aMaster.MetricsEx());
    if (!header->Useless()) fFontMetricsExHeaders.Add(std::move(header));
}

void TFontMetricsExInterpolator::DoOptimize() {
    // Runs after the last master is done, so each prediction was made from headers not yet
    // combined.
    fFontMetricsExHeaders.DoCombineEx();
    LogString("After TFontMetricsExInterpolator.DoOptimize %d", {fFontMetricsExHeaders.Count()});
}

// Both factories return an interpolator that is already prepared, ready for Generate. The deltas
// are worked out here once, so a later change to a non-default master shows only in a newly made
// interpolator.
TMetricsInterpolatorFactories MetricsInterpolatorFactories() {
    return {
        [](const TVariationAxes& aAxes, TFontMasters& aMasters) -> std::unique_ptr<IFontMetricsInterpolator> {
            auto interpolator = std::make_unique<TFontMetricsInterpolator>(aAxes, aMasters);
            interpolator->Prepare();
            return interpolator;
        },
        [](const TVariationAxes& aAxes,
           TFontMasters& aMasters) -> std::unique_ptr<IFontMetricsExInterpolator> {
            auto interpolator = std::make_unique<TFontMetricsExInterpolator>(aAxes, aMasters);
            interpolator->Prepare();
            return interpolator;
        }};
}

// ---- MVAR value records --------------------------------------------------------------------------

void TMVValueRecords::SortByTag() {
    // MVAR needs its records in ascending tag order, because readers may find a tag by binary
    // search. The stable sort leaves records with equal tags in their former order.
    std::stable_sort(begin(), end(), [](const std::unique_ptr<TMVValueRecord>& a, const std::unique_ptr<TMVValueRecord>& b) {
        return TagToUInt32(a->valueTag) < TagToUInt32(b->valueTag);
    });
}

} // namespace fontengine
