/*
 * Swaps features for others when a layer's place in the design space meets a set of axis
 * conditions. A variation joins conditions, held in user units, with substitutions that name a
 * source and a target feature; the list returns the first variation that fits a layer and a lookup
 * type. The shaping pairings start with each feature's own lookups and take over the target's
 * lookups when such a variation is found. Streams name axes and features by index, so both must be
 * in place before loading. The loaders read and check their records before changing a list.
 */
#include "fontengine/layout/model/featurevariations.h"

#include "fontengine/base/numberformats.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/varbasedatatypes.h"
#include "fontengine/variations/variationaxes.h"
#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

namespace {

// Compares addresses without looking into the axis, so it can be asked before anything is read
// from the condition's axis. A null set, font or axis gives false.
bool AxisOfFont(const TOpenTypeFeatureSet* aFeatureSet, const TVariationAxis* aAxis) {
    const auto* font = aFeatureSet ? aFeatureSet->FontContainer() : nullptr;
    if (!font || !aAxis) return false;
    auto& axes = const_cast<TFontContainer*>(font)->VariationAxes();
    for (int i = 0; i < axes.Count(); ++i)
        if (&axes.Get(i) == aAxis) return true;
    return false;
}

template <class TList, class F> void DeleteWhere(TList& aList, F aTest) {
    // Runs from the end because Delete moves later items down. Going forward, the item after a
    // deleted one would be skipped.
    for (int i = aList.Count() - 1; i >= 0; --i)
        if (aTest(*aList[i])) aList.Delete(i);
}

} // namespace

// ---- Conditions ----------------------------------------------------------------------------------

double TVarCondition::NormalizedMinValue() const {
    // Converted on every call, so the bounds follow the axis as it is now. The condition must have
    // an axis.
    return fAxis->UserToNormalized(fMin);
}

double TVarCondition::NormalizedMaxValue() const {
    return fAxis->UserToNormalized(fMax);
}

bool TVarCondition::MatchesT(double aValue) const {
    // Both ends belong to the range and aValue is a normalized coordinate. With bounds 0.25 and 1,
    // the values 0.25 and 1 match while 0.2 does not.
    return NormalizedMinValue() <= aValue && aValue <= NormalizedMaxValue();
}

// The bounds are in user units and stored as given; TOpenTypeFeatureVariation::AddCondition is the
// entry for normalized ones.
TVarCondition* TVarConditions::AddConditionUser(TVariationAxis* aAxis, double aMin, double aMax) {
    auto* condition = new TVarCondition(fFeatureSet, aAxis, aMin, aMax);
    Add(condition);
    return condition;
}

void TVarConditions::Assign(const TVarConditions& aSource) {
    // The list is emptied before the source is read, so aSource must be a different list. The new
    // conditions belong to this feature set but point to the same axes as the source.
    Clear();
    for (auto* condition : aSource)
        AddConditionUser(condition->Axis(), condition->MinValue(), condition->MaxValue());
}

void TVarConditions::DeleteVariationAxis(int aIndex) {
    DeleteWhere(*this, [&](TVarCondition& aCondition) {
        // aIndex is compared with the axis's LocationIndex, its place in a layer's tuple.
        // Conditions without an axis are left alone.
        return aCondition.Axis() && aCondition.Axis()->LocationIndex() == aIndex;
    });
}

std::string TVarConditions::GetDisplayName() const {
    std::string text;
    // Each condition adds a leading space that separates it from the one before, and the final
    // Trim removes the first. Two conditions read like (wght: 400 to 700) (wdth: 75 to 100).
    for (auto* condition : fItems)
        text += foundation::Format(" (%s: %s to %s)",
                                   {condition->Axis() ? condition->Axis()->AxisTag : std::string(),
                                    FormatFloatValue(condition->MinValue(), true),
                                    FormatFloatValue(condition->MaxValue(), true)});
    return foundation::Trim(text);
}

// ---- Substitutions -------------------------------------------------------------------------------

TVarFeatureSubstitution* TVarFeatureSubstitutions::AddSubstitution(TOpenTypeFeature* aFrom, TOpenTypeFeature* aTo) {
    auto* substitution = new TVarFeatureSubstitution(fFeatureSet, aFrom, aTo);
    Add(substitution);
    return substitution;
}

void TVarFeatureSubstitutions::CleanUp() {
    DeleteWhere(*this, [](TVarFeatureSubstitution& aItem) {
        // Dropped when neither side has lookups. If one side still has some, the substitution
        // switches them on or off and has to stay.
        return aItem.FeatureFrom->Lookups().Count() == 0 && aItem.FeatureTo->Lookups().Count() == 0;
    });
}

bool TVarFeatureSubstitutions::ContainsLookupType(TLookupType aLookupType) const {
    // The source side counts as well: replacing a feature takes its lookups out of use, which
    // affects that lookup type just as much as adding some.
    for (auto* item : fItems)
        if (item->FeatureFrom->Lookups().ContainsLookupType(aLookupType) ||
            item->FeatureTo->Lookups().ContainsLookupType(aLookupType))
            return true;
    return false;
}

// Pairs are compared by position, so the same substitutions in another order do not match.
// Features are compared with Matches, not by identity.
bool TVarFeatureSubstitutions::Matches(const TVarFeatureSubstitutions& aOther) const {
    if (Count() != aOther.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (!fItems[size_t(i)]->FeatureFrom->Matches(*aOther[i]->FeatureFrom) ||
            !fItems[size_t(i)]->FeatureTo->Matches(*aOther[i]->FeatureTo))
            return false;
    return true;
}

void TVarFeatureSubstitutions::SortAndRemoveDupes() {
    // Brings substitutions with the same source next to each other, so Id234 must be current. The
    // stable sort keeps their former order among equals.
    std::stable_sort(fItems.begin(), fItems.end(), [](auto* a, auto* b) {
        return a->FeatureFrom->Id234() < b->FeatureFrom->Id234();
    });
    // Going down from the end deletes the later of two neighbours, so the first one listed
    // survives. Sources with ids 5, 2, 5 sort to 2, 5, 5, and the last entry, third before sorting
    // too, is removed.
    for (int i = Count() - 1; i >= 1; --i)
        if (fItems[size_t(i)]->FeatureFrom == fItems[size_t(i - 1)]->FeatureFrom) Delete(i);
}

bool TVarFeatureSubstitutions::Useless() const {
    // An empty list counts as useless too, since there is no item to say otherwise.
    return std::all_of(fItems.begin(), fItems.end(),
                       [](auto* aItem) { return aItem->FeatureFrom->Empty() && aItem->FeatureTo->Empty(); });
}

// ---- Records -------------------------------------------------------------------------------------

void TOpenTypeFeatureVariation::AddCondition(TVariationAxis* aAxis, double aMin, double aMax) {
    // Takes normalized bounds but stores user units, which Matches converts back when it tests a
    // layer. On an axis from 400 to 900 with its default at 400, the bounds 0 and 1 are stored as
    // 400 and 900.
    fConditions.AddConditionUser(aAxis, aAxis->NormalizedToUser(aMin), aAxis->NormalizedToUser(aMax));
}

bool TOpenTypeFeatureVariation::Matches(const TBaseLayer& aLayer, TLookupType aLookupType) const {
    const TVarTuple& tuple = aLayer.Tuple();
    // Every condition must hold. A variation without conditions fits any location, and then the
    // lookup type alone decides.
    for (auto* condition : fConditions) {
        // Must come before the axis is used below: a condition whose axis is null or not in the
        // font makes the variation fail instead of being ignored.
        if (!AxisOfFont(FeatureSet(), condition->Axis())) return false;
        const int at = condition->Axis()->LocationIndex();
        // The tuple may be shorter than the font's list of axes, so the index is checked before
        // the coordinate is read.
        if (at < 0 || at >= int(tuple.size())) return false;
        if (!condition->MatchesT(tuple[size_t(at)])) return false;
    }
    // A fitting location is not enough; a variation that does not touch this lookup type is passed
    // over, so the search can go on to a later one.
    return fSubstitutions.ContainsLookupType(aLookupType);
}

bool TOpenTypeFeatureVariation::FeatureInUse(const TOpenTypeFeature* aFeature) const {
    for (auto* item : fSubstitutions)
        if (item->FeatureFrom == aFeature || item->FeatureTo == aFeature) return true;
    return false;
}

bool TOpenTypeFeatureVariation::FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const {
    for (auto* item : fSubstitutions)
        if (item->FeatureFrom == aFeature) return true;
    return false;
}

void TOpenTypeFeatureVariation::DeleteFeature(const TOpenTypeFeature* aFeature) {
    // Whichever side names the feature, the whole substitution goes, as half of one has no
    // meaning. This leaves no pointer to the feature here.
    DeleteWhere(fSubstitutions, [&](TVarFeatureSubstitution& aItem) {
        return aItem.FeatureFrom == aFeature || aItem.FeatureTo == aFeature;
    });
}

void TOpenTypeFeatureVariation::ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew) {
    for (auto* item : fSubstitutions) {
        // Two separate tests, because one substitution may name the old feature on both sides.
        if (item->FeatureFrom == aOld) item->FeatureFrom = aNew;
        if (item->FeatureTo == aOld) item->FeatureTo = aNew;
    }
}

// Replacing must not leave one source with two different targets. If a becomes x and b becomes y,
// replacing a by b gives b both targets, which is allowed when x and y match. Sources that do not
// meet in this way never block it.
bool TOpenTypeFeatureVariation::CanReplaceFeature(const TOpenTypeFeature* aOld, const TOpenTypeFeature* aNew) const {
    for (auto* s1 : fSubstitutions) {
        if (s1->FeatureFrom != aOld) continue;
        for (auto* s2 : fSubstitutions)
            if (s2->FeatureFrom == aNew && !s1->FeatureTo->Matches(*s2->FeatureTo)) return false;
    }
    return true;
}

void TOpenTypeFeatureVariation::ReferenceFeatures() {
    // Marks targets alone; a feature that appears just as a source gains no reference here.
    for (auto* item : fSubstitutions)
        item->FeatureTo->Reference();
}

void TOpenTypeFeatureVariation::ReferenceLookups() {
    // As with ReferenceFeatures, the lookups are reached through the targets, not the sources.
    for (auto* item : fSubstitutions)
        item->FeatureTo->ReferenceLookups(true);
}

TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::AddVariation() {
    auto* variation = new TOpenTypeFeatureVariation(fFeatureSet);
    Add(variation);
    return variation;
}

TOpenTypeFeatureVariation* TOpenTypeFeatureVariationList::FindReplacement(const TBaseLayer& aLayer,
                                                                          TLookupType aLookupType) const {
    // List order is precedence: the first variation that fits is taken, even if later ones fit
    // too.
    for (auto* variation : fItems)
        if (variation->Matches(aLayer, aLookupType)) return variation;
    return nullptr;
}

bool TOpenTypeFeatureVariationList::CanReplaceFeature(const TOpenTypeFeature* aOld,
                                                      const TOpenTypeFeature* aNew) const {
    // Each variation can veto the replacement; with no variations it is allowed.
    return std::all_of(fItems.begin(), fItems.end(), [&](auto* v) { return v->CanReplaceFeature(aOld, aNew); });
}

bool TOpenTypeFeatureVariationList::FeatureInUse(const TOpenTypeFeature* aFeature) const {
    return std::any_of(fItems.begin(), fItems.end(), [&](auto* v) { return v->FeatureInUse(aFeature); });
}

bool TOpenTypeFeatureVariationList::FeatureInUseAsFrom(const TOpenTypeFeature* aFeature) const {
    return std::any_of(fItems.begin(), fItems.end(), [&](auto* v) { return v->FeatureInUseAsFrom(aFeature); });
}

void TOpenTypeFeatureVariationList::DeleteFeature(const TOpenTypeFeature* aFeature) {
    for (auto* variation : fItems)
        variation->DeleteFeature(aFeature);
}

void TOpenTypeFeatureVariationList::ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew) {
    for (auto* variation : fItems)
        variation->ReplaceFeature(aOld, aNew);
}

void TOpenTypeFeatureVariationList::ReferenceFeatures() {
    for (auto* variation : fItems)
        variation->ReferenceFeatures();
}

void TOpenTypeFeatureVariationList::ReferenceLookups() {
    for (auto* variation : fItems)
        variation->ReferenceLookups();
}

void TOpenTypeFeatureVariationList::CleanUp() {
    // Removes substitutions but keeps the variation, even when it ends up without any.
    for (auto* variation : fItems)
        variation->Substitutions().CleanUp();
}

void TOpenTypeFeatureVariationList::PrepareForFontSave() {
    // Leaves each source once per variation, in ascending id order. The feature ids must be up to
    // date beforehand, as the sort relies on them.
    for (auto* variation : fItems)
        variation->Substitutions().SortAndRemoveDupes();
}

void TOpenTypeFeatureVariationList::DeleteVariationAxis(int aIndex) {
    // The conditions on the axis go, while the variation and its other conditions stay.
    for (int i = Count() - 1; i >= 0; --i)
        fItems[size_t(i)]->Conditions().DeleteVariationAxis(aIndex);
}

// ---- Shaping-time pairings -----------------------------------------------------------------------

TOpenTypeFeatureEx::TOpenTypeFeatureEx(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeature* aSource)
    : TAbstractFeatureSetObject(aFeatureSet), SourceFeature(aSource), TargetLookups(aFeatureSet) {
    // A new pairing starts out unvaried, with the lookups of its own feature.
    ResetTargetLookups();
}

void TOpenTypeFeatureEx::ResetTargetLookups() {
    // A null target means no substitution is in force. The lookups are then those of the source,
    // so users of the pairing can read TargetLookups in either case.
    TargetFeature = nullptr;
    TargetLookups.AssignReferences(SourceFeature->Lookups());
}

void TOpenTypeFeatureExList::Build(const TOpenTypeFeatureReferenceList& aFeatures) {
    // Appends one pairing per feature in the given order and does not empty the list first.
    for (auto* feature : aFeatures)
        Add(new TOpenTypeFeatureEx(fFeatureSet, feature));
}

int TOpenTypeFeatureExList::FindByFeature(const TOpenTypeFeature* aFeature) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)]->SourceFeature == aFeature) return i;
    return -1;
}

void TOpenTypeFeatureExList::ResetTargetLookups() {
    for (auto* item : fItems)
        item->ResetTargetLookups();
}

TOpenTypeFeatureVariation* TOpenTypeFeatureExList::ApplyFeatureVariations(
    const TOpenTypeFeatureVariationList& aVariations, const TBaseLayer& aLayer, TLookupType aLookupType) {
    // Undoes what an earlier layer left behind. It comes before the search, so that a layer
    // without a fitting variation ends up with the plain features.
    ResetTargetLookups();
    auto* variation = aVariations.FindReplacement(aLayer, aLookupType);
    if (!variation) return nullptr;
    for (auto* substitution : variation->Substitutions()) {
        const int at = FindByFeature(substitution->FeatureFrom);
        // The variation may replace features that are not among those being shaped; these have no
        // pairing and are skipped.
        if (at < 0) continue;
        auto* item = fItems[size_t(at)];
        item->TargetFeature = substitution->FeatureTo;
        // The target's lookups take the place of the source's and are not added to them.
        item->TargetLookups.AssignReferences(substitution->FeatureTo->Lookups());
    }
    return variation;
}

} // namespace fontengine

// ---- Project and undo streams --------------------------------------------------------------------

namespace fontengine {

namespace {

// Gives the position in the font's axis list, the number AxisAt turns back into an axis. It is not
// the LocationIndex used for tuples. The result is -1 when the axis is null or not found.
int AxisIndexOf(const TOpenTypeFeatureSet* aFeatureSet, const TVariationAxis* aAxis) {
    auto* font = aFeatureSet ? aFeatureSet->FontContainer() : nullptr;
    if (!font || !aAxis) return -1;
    auto& axes = font->VariationAxes();
    for (int i = 0; i < axes.Count(); ++i)
        if (&axes.Get(i) == aAxis) return i;
    return -1;
}

// Checks the index from the stream before using it, so the loaders always get an existing axis or
// an exception.
TVariationAxis& AxisAt(const TOpenTypeFeatureSet* aFeatureSet, int32_t aIndex) {
    auto* font = aFeatureSet ? aFeatureSet->FontContainer() : nullptr;
    if (!font || aIndex < 0 || aIndex >= font->VariationAxes().Count()) throw foundation::EReadError("Stream read error");
    return font->VariationAxes().Get(aIndex);
}

// Holds a record between reading and adding. Position matters to the undo form; the project form
// merely fills it with the running number.
struct TConditionRead {
    int32_t Position;
    TVariationAxis* Axis;
    double Min, Max;
};

} // namespace

void TVarConditions::SaveToProjectStream(TStream& aStream) {
    WriteInteger(aStream, Count());
    for (auto* condition : fItems) {
        WriteInteger(aStream, AxisIndexOf(fFeatureSet, condition->Axis()));
        WriteDouble(aStream, condition->MinValue());
        WriteDouble(aStream, condition->MaxValue());
    }
}

void TVarConditions::LoadFromProjectStream(TStream& aStream) {
    // A record takes 20 bytes: 4 for the axis index and 8 for each bound. A new field in the
    // saving method must change this number too.
    const int32_t count = ReadRecordCount(aStream, 20);
    std::vector<TConditionRead> read;
    for (int32_t i = 0; i < count; ++i) {
        TVariationAxis& axis = AxisAt(fFeatureSet, ReadInteger(aStream));
        const double min = ReadDouble(aStream);
        read.push_back({i, &axis, min, ReadDouble(aStream)});
    }
    // Added after the last record was read, so a stream that fails part-way leaves the list as it
    // was. Conditions already present are kept.
    for (const auto& condition : read)
        AddConditionUser(condition.Axis, condition.Min, condition.Max);
}

void TVarConditions::SaveToUndoStreamAxis(TStream& aStream) {
    // The number of records is known only after the loop, so the callback returns it; the loader
    // finds it in front of the records.
    WriteCountedRecords(aStream, [&] {
        int32_t count = 0;
        for (int i = 0; i < Count(); ++i) {
            TVarCondition* condition = fItems[size_t(i)];
            // Only conditions on axes about to be deleted are stored, so this must run after the
            // axes are marked and before they are removed.
            if (!condition->Axis() || !condition->Axis()->MarkedForDeletion()) continue;
            WriteInteger(aStream, i);
            WriteInteger(aStream, AxisIndexOf(fFeatureSet, condition->Axis()));
            WriteDouble(aStream, condition->MinValue());
            WriteDouble(aStream, condition->MaxValue());
            ++count;
        }
        return count;
    });
}

void TVarConditions::LoadFromUndoStreamAxis(TStream& aStream) {
    // Four bytes more than in the project form, for the position: 4 + 4 + 8 + 8 makes 24.
    const int32_t count = ReadRecordCount(aStream, 24);
    std::vector<TConditionRead> read;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = ReadInteger(aStream);
        TVariationAxis& axis = AxisAt(fFeatureSet, ReadInteger(aStream));
        const double min = ReadDouble(aStream);
        read.push_back({position, &axis, min, ReadDouble(aStream)});
    }
    // Saved in ascending order, each at the index it had among the conditions then present.
    int have = Count();
    // Replays the insertions on the length alone, before any is made. With one condition left and
    // records for positions 0 and 2, position 0 fits a length of 1, the length becomes 2, and
    // position 2 fits at the end.
    for (const auto& condition : read) {
        if (condition.Position < 0 || condition.Position > have) throw foundation::EReadError("Stream read error");
        ++have;
    }
    // Ascending order makes each stored index right again. If A and C were removed from A, B, C,
    // then A goes in at 0 before B, and C at 2 after it.
    for (const auto& condition : read)
        Insert(condition.Position, new TVarCondition(fFeatureSet, condition.Axis, condition.Min, condition.Max));
}

void TVarFeatureSubstitutions::SaveToProjectStream(TStream& aStream) {
    WriteInteger(aStream, Count());
    for (auto* substitution : fItems) {
        // Features are stored by id, which the set refreshes before it saves; -1 marks a side
        // without a feature.
        WriteInteger(aStream, substitution->FeatureFrom ? substitution->FeatureFrom->Id234() : -1);
        WriteInteger(aStream, substitution->FeatureTo ? substitution->FeatureTo->Id234() : -1);
    }
}

void TVarFeatureSubstitutions::LoadFromProjectStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 8);
    // The indices point into the set's feature list, which therefore has to be loaded already.
    auto& features = fFeatureSet->Features();
    std::vector<std::pair<TOpenTypeFeature*, TOpenTypeFeature*>> read;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t from = ReadInteger(aStream);
        const int32_t to = ReadInteger(aStream);
        if (!features.ValidIndex(from) || !features.ValidIndex(to)) throw foundation::EReadError("Stream read error");
        read.emplace_back(features[from], features[to]);
    }
    // Reached once every pair has been resolved, so a bad index adds nothing to the list.
    for (const auto& [from, to] : read)
        AddSubstitution(from, to);
}

void TOpenTypeFeatureVariationList::SaveToProjectStream(TStream& aStream) {
    WriteInteger(aStream, Count());
    for (auto* variation : fItems) {
        variation->Conditions().SaveToProjectStream(aStream);
        variation->Substitutions().SaveToProjectStream(aStream);
    }
}

void TOpenTypeFeatureVariationList::LoadFromProjectStream(TStream& aStream) {
    // The smallest variation takes 8 bytes, the two counts of an empty condition list and an empty
    // substitution list.
    const int32_t count = ReadRecordCount(aStream, 8);
    // The new variations are owned here until the whole list has been read. If a record throws,
    // they are freed and the present list is untouched.
    std::vector<std::unique_ptr<TOpenTypeFeatureVariation>> read;
    for (int32_t i = 0; i < count; ++i) {
        read.push_back(std::make_unique<TOpenTypeFeatureVariation>(fFeatureSet));
        read.back()->Conditions().LoadFromProjectStream(aStream);
        read.back()->Substitutions().LoadFromProjectStream(aStream);
    }
    Clear();
    // Ownership passes to the list one by one through release.
    for (auto& variation : read)
        Add(variation.release());
    UpdateIds();
}

void TOpenTypeFeatureVariationList::SaveToUndoStreamAxis(TStream& aStream) {
    // No variation count is written, so loading needs the same variations in the same order. One
    // without marked axes still writes its own count of zero, which keeps the stream in step.
    for (auto* variation : fItems)
        variation->Conditions().SaveToUndoStreamAxis(aStream);
}

void TOpenTypeFeatureVariationList::LoadFromUndoStreamAxis(TStream& aStream) {
    // The deleted axes must be back in the font at their old positions first, because the records
    // name them by index.
    for (auto* variation : fItems)
        variation->Conditions().LoadFromUndoStreamAxis(aStream);
}

} // namespace fontengine
