// The ScriptList side of GSUB and GPOS in the model: scripts, each with an optional default
// language system and further language systems that reference features of the feature list. One
// script tree serves both tables.
#pragma once

#include "fontengine/layout/model/featureset.h"

namespace fontengine {

class TOpenTypeFeatureLanguageList;

// One language system of a script: a tag and an owned list of references to features. The features
// themselves belong elsewhere and may be referenced from several languages.
class TOpenTypeFeatureLanguage : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureLanguage);
    // Tag 0 marks the default language system.
    static constexpr TOpenTypeLanguageTag DefaultLanguageTag() { return TOpenTypeLanguageTag::FromSignature(0); }

    TOpenTypeFeatureLanguage(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureLanguageList* aParent,
                             TOpenTypeLanguageTag aTag);
    ~TOpenTypeFeatureLanguage() override;

    // Changing the tag moves nothing. Whether a language is the script's default is settled when
    // it is added, so a listed language set to tag 0 would remain in the list while IsDefault
    // answers true.
    TOpenTypeLanguageTag Tag;
    TOpenTypeFeatureReferenceList& Features() { return *fFeatures; }
    const TOpenTypeFeatureReferenceList& Features() const { return *fFeatures; }
    // The list of the owning script, also for the default language system, which is not a member
    // of it.
    TOpenTypeFeatureLanguageList* Parent() const { return fParent; }
    bool IsDefault() const { return Tag == DefaultLanguageTag(); }

    void ReferenceFeatures() { fFeatures->ReferenceAll(); }
    void ReferenceLookups(bool aIncludeRev) { fFeatures->ReferenceLookups(aIncludeRev); }
    // Every reference: a required feature may also be in the list, and none may outlive the feature.
    void RemoveFeature(TOpenTypeFeature* aFeature) { fFeatures->RemoveAll(aFeature); }
    // Hands the lookup to the reference list; the language itself keeps no lookups.
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) { fFeatures->RemoveLookup(aLookup); }

    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;

protected:
    std::string GetDisplayName() const override;
    // Decides what DeleteEmptyLanguages removes: a language without references, whatever its tag.
    bool GetEmpty() const override { return fFeatures->Count() == 0; }
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    // Not owned; the list belongs to the script.
    TOpenTypeFeatureLanguageList* fParent;
    std::unique_ptr<TOpenTypeFeatureReferenceList> fFeatures;
};

// The languages of a script apart from its default. Searches run from the front, so with equal
// tags the first entry is found.
class TOpenTypeFeatureLanguageList : public TFeatureSetObjectList<TOpenTypeFeatureLanguage> {
public:
    // With aOwnsObjects true, as a script passes it, the list is responsible for deleting its
    // languages.
    TOpenTypeFeatureLanguageList(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureScript* aParent,
                                 bool aOwnsObjects)
        : TFeatureSetObjectList(aFeatureSet, aOwnsObjects), fParent(aParent) {}

    TOpenTypeFeatureScript* Parent() const { return fParent; }
    TOpenTypeFeatureLanguage* FindByTag(TOpenTypeLanguageTag aTag) const;
    TOpenTypeFeatureLanguage* FindByEnum(TOpenTypeLanguageTag aTag) const { return FindByTag(aTag); }
    TOpenTypeFeatureLanguage* ForceByEnum(TOpenTypeLanguageTag aTag);
    // Expects the full display name, including the tag in parentheses; returns null when nothing
    // matches.
    TOpenTypeFeatureLanguage* FindByDisplayName(const std::string& aName) const;
    void Assign(const TOpenTypeFeatureLanguageList& aSource);
    void AssignByRef(const TOpenTypeFeatureLanguageList& aObject) { AssignReferences(aObject); }
    void DeleteEmptyLanguages();
    void ReferenceFeatures();
    void ReferenceLookups(bool aIncludeRev);
    void RemoveFeature(TOpenTypeFeature* aFeature);
    void SortByName();
    void LoadFromProjectStream(TStream& aStream) override;

private:
    TOpenTypeFeatureScript* fParent;
};

// A script owns its language list and, separately, at most one default language system. The list
// object exists for the script's whole life, whereas the default may be null.
class TOpenTypeFeatureScript : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureScript);
    TOpenTypeFeatureScript(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeScriptTag aTag);
    ~TOpenTypeFeatureScript() override;

    TOpenTypeScriptTag Tag;
    TOpenTypeFeatureLanguageList& Languages() { return *fLanguages; }
    const TOpenTypeFeatureLanguageList& Languages() const { return *fLanguages; }
    // Not a member of Languages.
    TOpenTypeFeatureLanguage* DefaultLanguage() const { return fDefaultLanguage.get(); }
    // Destroys the default language system.
    void ResetDefaultLanguage() { fDefaultLanguage.reset(); }

    using TAbstractFeatureSetObject::Assign;
    // A deep copy of the language systems; name and comment stay.
    void Assign(const TOpenTypeFeatureScript& aSource);
    // The script owns the result; the caller must not delete it.
    TOpenTypeFeatureLanguage* AddLanguage(TOpenTypeLanguageTag aTag);
    TOpenTypeFeatureLanguage* ForceLanguage(TOpenTypeLanguageTag aTag);
    void DeleteEmptyLanguages();
    void ReferenceFeatures();
    void ReferenceLookups(bool aIncludeRev);
    void RemoveFeature(TOpenTypeFeature* aFeature);
    // The default language system first, then the list.
    template <class F> void ForEachLanguage(F aCall) {
        // aCall must not add or delete languages, as the loop walks the live list.
        if (fDefaultLanguage) aCall(*fDefaultLanguage);
        for (auto* language : *fLanguages)
            aCall(*language);
    }

    void Clear() override;
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;

protected:
    std::string GetDisplayName() const override;
    // A default language without features still counts as content, so such a script is not empty
    // until that language is removed.
    bool GetEmpty() const override { return !fDefaultLanguage && fLanguages->Count() == 0; }

private:
    // Created in the constructor and never replaced, since each language keeps a plain pointer to
    // it as parent.
    std::unique_ptr<TOpenTypeFeatureLanguageList> fLanguages;
    // Null when the script has no default language system; methods test it before use.
    std::unique_ptr<TOpenTypeFeatureLanguage> fDefaultLanguage;
};

// The top of the tree. Its methods pass the work on to each script, which in turn reaches the
// default and the listed languages.
class TOpenTypeFeatureScriptList : public TFeatureSetObjectList<TOpenTypeFeatureScript> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TOpenTypeFeatureScript* FindByTag(TOpenTypeScriptTag aTag) const;
    TOpenTypeFeatureScript* FindByEnum(TOpenTypeScriptTag aTag) const { return FindByTag(aTag); }
    TOpenTypeFeatureScript* ForceByEnum(TOpenTypeScriptTag aTag);
    TOpenTypeFeatureScript* FindByDisplayName(const std::string& aName) const;
    void Assign(const TOpenTypeFeatureScriptList& aSource);
    // Removes languages only; scripts that become empty through it wait for DeleteEmptyScripts.
    void DeleteEmptyLanguages();
    void DeleteEmptyScripts();
    void ReferenceFeatures();
    void ReferenceLookups();
    void RemoveFeature(TOpenTypeFeature* aFeature);
    // Both names give the same order by tag; display names play no part.
    void SortByName() { SortByTag(); }
    void SortByTag();
    void SortScriptLanguagesByName();
    void SortScriptLanguagesByTag() { SortScriptLanguagesByName(); }
    void LoadFromProjectStream(TStream& aStream) override;
};

} // namespace fontengine
