// Feature variations: records of a condition set (one axis range per condition) and the feature
// substitutions that hold where every condition does. The model keeps the conditions in the axes'
// user units; the table holds them normalised.
#pragma once

#include "fontengine/layout/model/featureset.h"

#include <string>

namespace fontengine {

class TBaseLayer;
class TVariationAxis;

class TVarCondition : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TVarCondition);
    TVarCondition(TOpenTypeFeatureSet* aFeatureSet, TVariationAxis* aAxis, double aMin, double aMax)
        : TAbstractFeatureSetObject(aFeatureSet), fAxis(aAxis), fMin(aMin), fMax(aMax) {}

    TVariationAxis* Axis() const { return fAxis; }
    double MinValue() const { return fMin; }
    double MaxValue() const { return fMax; }
    double NormalizedMinValue() const;
    double NormalizedMaxValue() const;
    // Both ends inclusive.
    bool MatchesT(double aValue) const;

private:
    TVariationAxis* fAxis;
    double fMin;
    double fMax;
};

class TVarConditions : public TFeatureSetObjectList<TVarCondition> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;
    TVarCondition* AddConditionUser(TVariationAxis* aAxis, double aMin, double aMax);
    void Assign(const TVarConditions& aSource);
    // Drops the conditions on the axis of that location index.
    void DeleteVariationAxis(int aIndex);
    // " (%s: %s to %s)" per condition, trimmed.
    std::string GetDisplayName() const;
};

class TVarFeatureSubstitution : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TVarFeatureSubstitution);
    TVarFeatureSubstitution(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aFrom, TOpenTypeFeature* aTo)
        : TAbstractFeatureSetObject(aFeatureSet), FeatureFrom(aFrom), FeatureTo(aTo) {}
    TOpenTypeFeature* FeatureFrom;
    TOpenTypeFeature* FeatureTo;
};

class TVarFeatureSubstitutions : public TFeatureSetObjectList<TVarFeatureSubstitution> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;
    TVarFeatureSubstitution* AddSubstitution(TOpenTypeFeature* aFrom, TOpenTypeFeature* aTo);
    void CleanUp();
    bool ContainsLookupType(TLookupType aLookupType) const;
    bool Matches(const TVarFeatureSubstitutions& aOther) const;
    // One substitution per replaced feature, by the replaced feature's Id234; the earliest stays.
    void SortAndRemoveDupes();
    bool Useless() const;
};

class TOpenTypeFeatureVariation : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureVariation);
    explicit TOpenTypeFeatureVariation(TOpenTypeFeatureSet* aFeatureSet)
        : TAbstractFeatureSetObject(aFeatureSet), fConditions(aFeatureSet, true), fSubstitutions(aFeatureSet, true) {}

    TVarConditions& Conditions() { return fConditions; }
    const TVarConditions& Conditions() const { return fConditions; }
    TVarFeatureSubstitutions& Substitutions() { return fSubstitutions; }
    const TVarFeatureSubstitutions& Substitutions() const { return fSubstitutions; }

    // aMin and aMax normalised, as the table holds them.
    void AddCondition(TVariationAxis* aAxis, double aMin, double aMax);
    // Every condition holds at the layer's location, and the substitutions swap lookups of that
    // table. A condition on an axis the font no longer has, or one not in use, fails.
    bool Matches(const TBaseLayer& aLayer, TLookupType aLookupType) const;
    bool FeatureInUse(const TOpenTypeFeature* aFeature) const;
    bool FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const;
    void DeleteFeature(const TOpenTypeFeature* aFeature);
    void ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
    bool CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const;
    void ReferenceFeatures();
    void ReferenceLookups();

private:
    TVarConditions fConditions;
    TVarFeatureSubstitutions fSubstitutions;
};

class TOpenTypeFeatureVariationList : public TFeatureSetObjectList<TOpenTypeFeatureVariation> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;
    TOpenTypeFeatureVariation* AddVariation();
    // The first record that matches; null when none does.
    TOpenTypeFeatureVariation* FindReplacement(const TBaseLayer& aLayer, TLookupType aLookupType) const;
    bool CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const;
    bool FeatureInUse(const TOpenTypeFeature* aFeature) const;
    bool FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const;
    void DeleteFeature(const TOpenTypeFeature* aFeature);
    void ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
    void ReferenceFeatures();
    void ReferenceLookups();
    void CleanUp();
    void PrepareForFontSave();
    void DeleteVariationAxis(int aIndex);
};

// The lookups applied for one feature of a language while shaping: its own, or those of the
// alternate feature a matching record puts in its place.
class TOpenTypeFeatureEx : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureEx);
    TOpenTypeFeatureEx(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aSource);
    TOpenTypeFeature* SourceFeature;
    TOpenTypeFeature* TargetFeature = nullptr;
    TFeatureSetLookupReferenceList TargetLookups;
    void ResetTargetLookups();
};

class TOpenTypeFeatureExList : public TFeatureSetObjectList<TOpenTypeFeatureEx> {
public:
    explicit TOpenTypeFeatureExList(TOpenTypeFeatureSet* aFeatureSet) : TFeatureSetObjectList(aFeatureSet, true) {}
    void Build(const TOpenTypeFeatureReferenceList& aFeatures);
    int FindByFeature(const TOpenTypeFeature* aFeature) const;
    void ResetTargetLookups();
    // ResetTargetLookups, then the substitutions of the record that matches at the layer for that
    // table; answers the record, or null.
    TOpenTypeFeatureVariation* ApplyFeatureVariations(const TOpenTypeFeatureVariationList& aVariations,
                                                      const TBaseLayer& aLayer, TLookupType aLookupType);
};

} // namespace fontengine
