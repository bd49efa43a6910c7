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
    // The count, then per condition the axis's index in the font's axes, the user minimum and
    // maximum. The reader appends only once every condition is read and checked.
    void SaveToProjectStream(TStream& aStream) override;
    void LoadFromProjectStream(TStream& aStream) override;
    // The conditions on axes marked for deletion: a count (patched in at the end), then per
    // condition its index here, the axis index, minimum and maximum. The reader, run after the
    // axes are back, puts each condition back at its index.
    void SaveToUndoStreamAxis(TStream& aStream);
    void LoadFromUndoStreamAxis(TStream& aStream);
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
    // The count, then per substitution the ids of both features (their feature list indexes).
    void SaveToProjectStream(TStream& aStream) override;
    void LoadFromProjectStream(TStream& aStream) override;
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
    // The record count, then each record's conditions and substitutions. The reader empties the
    // list only once every record is read; the features must be loaded already.
    void SaveToProjectStream(TStream& aStream) override;
    void LoadFromProjectStream(TStream& aStream) override;
    void SaveToUndoStreamAxis(TStream& aStream);
    void LoadFromUndoStreamAxis(TStream& aStream);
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
