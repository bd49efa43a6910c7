// Variation headers: a region of the design space with one delta per value it varies, and the
// lists an interpolator keeps of them, which fold a header into a neighbour that reproduces its
// deltas closely enough.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/variations/variationstore.h"
#include "fontengine/variations/varlists.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace fontengine {

class TVarBaseHeader : public TVariationRegion {
public:
    using TVariationRegion::TVariationRegion;
    // The header stands for a master whose values cannot be expressed as deltas.
    bool fIncompatible = false;
    virtual bool Useless() const = 0;
};

class TVarIntegerHeader : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;
    TIntegerList fDeltas;
    bool Useless() const override { return fDeltas.AllZero(); }
    int32_t Delta(int aIndex) const { return fDeltas.Get(aIndex); }
    // Adds the scaled deltas to aSums (each sum kept in single precision); nothing when the
    // header is inactive at aTuple.
    void Apply(TSingleList& aSums, const TVarTuple& aTuple, bool aAllowExtrapolation) const {
        const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
        if (std::fabs(s) <= 1e-4) return;
        for (size_t i = 0; i < fDeltas.size() && i < aSums.size(); ++i)
            aSums[i] = float(double(aSums[i]) + s * fDeltas[i]);
    }
};

class TVarSingleHeader : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;
    TSingleList fDeltas;
    bool Useless() const override {
        return std::all_of(fDeltas.begin(), fDeltas.end(), [](float v) { return SameValueLoose(v, 0); });
    }
    void Apply(TSingleList& aSums, const TVarTuple& aTuple, bool aAllowExtrapolation) const {
        const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
        if (std::fabs(s) <= 1e-4) return;
        for (size_t i = 0; i < fDeltas.size() && i < aSums.size(); ++i)
            aSums[i] = float(double(aSums[i]) + s * fDeltas[i]);
    }
};

// Owns its headers; fDefault holds the values the headers vary from.
template <class T> class TObjectVarHeaderList : public std::vector<std::unique_ptr<T>> {
public:
    // Merges a header whose deltas a neighbour reproduces within this many font units.
    static constexpr double cCombineThreshold = 0.75;

    explicit TObjectVarHeaderList(foundation::TObjectEx* aDefault = nullptr) : fDefault(aDefault) {}
    virtual ~TObjectVarHeaderList() = default;

    foundation::TObjectEx* fDefault;

    int Count() const { return int(this->size()); }
    T& Get(int aIndex) const {
        if (aIndex < 0 || aIndex >= Count()) RaiseIndexOutOfRange(aIndex);
        return *(*this)[size_t(aIndex)];
    }
    T& Add(std::unique_ptr<T> aHeader) {
        this->push_back(std::move(aHeader));
        return *this->back();
    }

    // How far the deltas of header aIndex differ from those of aOtherIndex scaled by aFactor.
    virtual double Deviation(int aIndex, int aOtherIndex, double aFactor) const = 0;

    // Farthest peak from the default location first.
    void SortForCombine() {
        std::stable_sort(this->begin(), this->end(), [](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
            return a->fPeakTuple.DistanceToDefault() > b->fPeakTuple.DistanceToDefault();
        });
    }

    void DoCombineEx() {
        if (Count() < 2) return;
        SortForCombine();
        for (int pi = Count() - 1; pi >= 0; --pi) {
            T& p = Get(pi);
            if (p.fIncompatible) continue;
            TVarTuple pFar, pClose;
            p.GetExtremeTuples(pFar, pClose);
            for (int qi = 0; qi < Count(); ++qi) {
                if (qi == pi) continue;
                T& q = Get(qi);
                if (q.fIncompatible) continue;
                TVarTuple qFar, qClose;
                q.GetExtremeTuples(qFar, qClose);
                if (!qClose.Equals(p.fPeakTuple) || !pFar.Equals(q.fPeakTuple)) continue;
                TVarTuple start = qFar, end = pClose;
                OrderTupleBounds(start, end);
                const double factor = CalcTupleScalar(p.fPeakTuple, start, q.fPeakTuple, end);
                if (std::fabs(Deviation(pi, qi, factor)) < cCombineThreshold) {
                    // q's close end moves to p's close end.
                    TVarTuple& qCloseRef =
                        q.fStartTuple.DistanceToDefault() < q.fEndTuple.DistanceToDefault() ? q.fStartTuple
                                                                                            : q.fEndTuple;
                    qCloseRef.Assign(pClose);
                    this->erase(this->begin() + pi);
                }
                break;
            }
        }
    }

    // Every header is useless; so is an empty list.
    bool Useless() const {
        return std::all_of(this->begin(), this->end(), [](const std::unique_ptr<T>& h) { return h->Useless(); });
    }
};

template <class T, class TDeltaValue> double DeltaListDeviation(const T& aHeader, const T& aOther, double aFactor) {
    if (aOther.fDeltas.size() < aHeader.fDeltas.size()) RaiseIndexOutOfRange(int(aHeader.fDeltas.size()) - 1);
    double result = 0;
    for (size_t i = 0; i < aHeader.fDeltas.size(); ++i)
        result = std::max(result, std::fabs(double(aHeader.fDeltas[i]) - double(aOther.fDeltas[i]) * aFactor));
    return result;
}

template <class T> class TObjectVarIntegerHeaderList : public TObjectVarHeaderList<T> {
public:
    using TObjectVarHeaderList<T>::TObjectVarHeaderList;
    double Deviation(int aIndex, int aOtherIndex, double aFactor) const override {
        return DeltaListDeviation<T, int32_t>(this->Get(aIndex), this->Get(aOtherIndex), aFactor);
    }
};

template <class T> class TObjectVarSingleHeaderList : public TObjectVarHeaderList<T> {
public:
    using TObjectVarHeaderList<T>::TObjectVarHeaderList;
    double Deviation(int aIndex, int aOtherIndex, double aFactor) const override {
        return DeltaListDeviation<T, float>(this->Get(aIndex), this->Get(aOtherIndex), aFactor);
    }
};

} // namespace fontengine
