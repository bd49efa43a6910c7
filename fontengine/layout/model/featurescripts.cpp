/*
 * Builds, copies, searches, prunes and streams the tree of scripts, their language systems and the
 * features these refer to. Most operations start at the script list and are handed down to each
 * script, then to its default and listed languages, and end in a language's reference list. The
 * default language system is held apart from the list, so code that must reach all languages goes
 * through the script and not through Languages alone. New nodes are added to their owner before
 * they are filled, so a read that fails midway leaves them owned.
 */
#include "fontengine/layout/model/featurescripts.h"

#include "fontengine/base/streamhelpers.h"

namespace fontengine {

// ---- Language systems ----------------------------------------------------------------------------

TOpenTypeFeatureLanguage::TOpenTypeFeatureLanguage(TOpenTypeFeatureSet* aFeatureSet,
                                                   TOpenTypeFeatureLanguageList* aParent,
                                                   TOpenTypeLanguageTag aTag)
    : TAbstractFeatureSetObject(aFeatureSet), Tag(aTag), fParent(aParent),
      fFeatures(std::make_unique<TOpenTypeFeatureReferenceList>(aFeatureSet)) {}

TOpenTypeFeatureLanguage::~TOpenTypeFeatureLanguage() = default;

// The trimmed tag stands in parentheses after the name, so a language tagged "DEU " ends in
// "(DEU)". FindByDisplayName compares with this whole string, not with the name alone.
std::string TOpenTypeFeatureLanguage::GetDisplayName() const {
    if (IsDefault()) return "Default";
    return LanguageTagToName(Tag) + " (" + LanguageTagToTrimmedString(Tag) + ")";
}

// aObject must be a language system, since the cast does not check it. The parent is not copied:
// the target stays in the script it was created for.
void TOpenTypeFeatureLanguage::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TOpenTypeFeatureLanguage&>(aObject);
    Tag = source.Tag;
    fFeatures->AssignReferences(*source.fFeatures);
}

// Reads the base part, the four tag bytes and the feature references, in the order
// SaveToProjectStreamInk14 writes them. The two must be changed together.
void TOpenTypeFeatureLanguage::LoadFromProjectStreamInk13(TStream& aStream) {
    TAbstractFeatureSetObject::LoadFromProjectStreamInk13(aStream);
    aStream.ReadBuffer(Tag.Tag.data(), 4);
    fFeatures->LoadFromProjectStream(aStream);
}

void TOpenTypeFeatureLanguage::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetObject::SaveToProjectStreamInk14(aStream);
    aStream.WriteBuffer(Tag.Tag.data(), 4);
    fFeatures->SaveToProjectStream(aStream);
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::FindByTag(TOpenTypeLanguageTag aTag) const {
    for (auto* language : fItems)
        if (language->Tag == aTag) return language;
    return nullptr;
}

// Appends a missing language at the end without sorting. Tag 0 should go through ForceLanguage of
// the script, because the default language system does not belong in this list.
TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::ForceByEnum(TOpenTypeLanguageTag aTag) {
    if (auto* language = FindByTag(aTag)) return language;
    auto* language = new TOpenTypeFeatureLanguage(fFeatureSet, this, aTag);
    Add(language);
    return language;
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureLanguageList::FindByDisplayName(const std::string& aName) const {
    for (auto* language : fItems)
        if (language->DisplayName() == aName) return language;
    return nullptr;
}

// Makes new language objects that belong to this list's feature set. Pointers to the former
// languages are invalid afterwards.
void TOpenTypeFeatureLanguageList::Assign(const TOpenTypeFeatureLanguageList& aSource) {
    Clear();
    for (auto* source : aSource) {
        auto* language = new TOpenTypeFeatureLanguage(fFeatureSet, this, source->Tag);
        Add(language);
        language->Assign(source);
    }
}

// Runs from the end so that a deletion shifts only entries already examined. A language is empty
// when it refers to no feature.
void TOpenTypeFeatureLanguageList::DeleteEmptyLanguages() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Empty()) Delete(i);
}

void TOpenTypeFeatureLanguageList::ReferenceFeatures() {
    for (auto* language : fItems)
        language->ReferenceFeatures();
}

void TOpenTypeFeatureLanguageList::ReferenceLookups(bool aIncludeRev) {
    for (auto* language : fItems)
        language->ReferenceLookups(aIncludeRev);
}

// Languages left without references stay in the list until DeleteEmptyLanguages is called.
void TOpenTypeFeatureLanguageList::RemoveFeature(TOpenTypeFeature* aFeature) {
    for (auto* language : fItems)
        language->RemoveFeature(aFeature);
}

// Orders by tag, not by the display name.
void TOpenTypeFeatureLanguageList::SortByName() {
    Sort([](const TOpenTypeFeatureLanguage* a, const TOpenTypeFeatureLanguage* b) {
        return TagOrderLess(a->Tag, b->Tag);
    });
}

void TOpenTypeFeatureLanguageList::LoadFromProjectStream(TStream& aStream) {
    // Name, comment, tag and feature count at the least.
    const int32_t count = ReadRecordCount(aStream, 16);
    for (int32_t i = 0; i < count; ++i) {
        // Tag 0 is only a placeholder until the record's own tag is read below. Loading appends to
        // the list without clearing it.
        auto* language = new TOpenTypeFeatureLanguage(fFeatureSet, this, TOpenTypeLanguageTag::FromSignature(0));
        Add(language);
        language->LoadFromProjectStreamInk13(aStream);
    }
}

// ---- Scripts -------------------------------------------------------------------------------------

TOpenTypeFeatureScript::TOpenTypeFeatureScript(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeScriptTag aTag)
    : TAbstractFeatureSetObject(aFeatureSet), Tag(aTag),
      fLanguages(std::make_unique<TOpenTypeFeatureLanguageList>(aFeatureSet, this, true)) {}

// Fixes the order: listed languages first, then the default one; by declaration order alone the
// default would go first. Its parent pointer refers to a list that is already gone at that moment,
// so the destructor of a language must not follow it.
TOpenTypeFeatureScript::~TOpenTypeFeatureScript() {
    fLanguages.reset();
    fDefaultLanguage.reset();
}

// Empties the list but keeps the list object, so references from Languages and the parent pointers
// of languages added later remain valid.
void TOpenTypeFeatureScript::Clear() {
    fLanguages->Clear();
    fDefaultLanguage.reset();
}

void TOpenTypeFeatureScript::Assign(const TOpenTypeFeatureScript& aSource) {
    Clear();
    Tag = aSource.Tag;
    fLanguages->Assign(*aSource.fLanguages);
    // The default language system is not in the list copied above and needs its own step. Clear
    // has removed the old one, so a source without a default leaves none here.
    if (aSource.fDefaultLanguage)
        AddLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag())->Assign(aSource.fDefaultLanguage.get());
}

// Creates a language without looking for an existing one: calling it twice with the same listed
// tag gives two entries, and a second default replaces the first, which invalidates pointers to
// it. The default also gets the list as parent, so its script can be reached through Parent
// although it is not a member.
TOpenTypeFeatureLanguage* TOpenTypeFeatureScript::AddLanguage(TOpenTypeLanguageTag aTag) {
    auto* language = new TOpenTypeFeatureLanguage(FeatureSet(), fLanguages.get(), aTag);
    if (language->IsDefault())
        // A default that was there before is freed rather than lost.
        fDefaultLanguage.reset(language);
    else
        fLanguages->Add(language);
    return language;
}

// Returns the existing language or adds one. Tag 0 is routed to the separate default language
// system, other tags to the list.
TOpenTypeFeatureLanguage* TOpenTypeFeatureScript::ForceLanguage(TOpenTypeLanguageTag aTag) {
    if (!(aTag == TOpenTypeFeatureLanguage::DefaultLanguageTag())) return fLanguages->ForceByEnum(aTag);
    if (!fDefaultLanguage) AddLanguage(aTag);
    return fDefaultLanguage.get();
}

void TOpenTypeFeatureScript::DeleteEmptyLanguages() {
    if (fDefaultLanguage && fDefaultLanguage->Empty()) fDefaultLanguage.reset();
    fLanguages->DeleteEmptyLanguages();
}

void TOpenTypeFeatureScript::ReferenceFeatures() {
    ForEachLanguage([](auto& language) { language.ReferenceFeatures(); });
}

void TOpenTypeFeatureScript::ReferenceLookups(bool aIncludeRev) {
    ForEachLanguage([=](auto& language) { language.ReferenceLookups(aIncludeRev); });
}

void TOpenTypeFeatureScript::RemoveFeature(TOpenTypeFeature* aFeature) {
    ForEachLanguage([=](auto& language) { language.RemoveFeature(aFeature); });
}

std::string TOpenTypeFeatureScript::GetDisplayName() const {
    return ScriptTagToName(Tag) + " (" + ScriptTagToTrimmedString(Tag) + ")";
}

// Expects a newly made script, as the list loader supplies. Bit 0 of the flags tells whether a
// default language record follows; without it, the language list comes next.
void TOpenTypeFeatureScript::LoadFromProjectStreamInk13(TStream& aStream) {
    // The script record carries no name or comment.
    aStream.ReadBuffer(Tag.Tag.data(), 4);
    const int32_t flags = ReadInteger(aStream);
    if (flags & 1) AddLanguage(TOpenTypeFeatureLanguage::DefaultLanguageTag())->LoadFromProjectStreamInk13(aStream);
    fLanguages->LoadFromProjectStream(aStream);
}

// The flag must precede the default language, as the reader has no other sign that this record is
// present.
void TOpenTypeFeatureScript::SaveToProjectStreamInk14(TStream& aStream) {
    aStream.WriteBuffer(Tag.Tag.data(), 4);
    WriteInteger(aStream, fDefaultLanguage ? 1 : 0);
    if (fDefaultLanguage) fDefaultLanguage->SaveToProjectStreamInk14(aStream);
    fLanguages->SaveToProjectStream(aStream);
}

// ---- Script list ---------------------------------------------------------------------------------

TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::FindByTag(TOpenTypeScriptTag aTag) const {
    for (auto* script : fItems)
        if (script->Tag == aTag) return script;
    return nullptr;
}

// Finds or appends, as in the language list; the new script has neither a default nor listed
// languages.
TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::ForceByEnum(TOpenTypeScriptTag aTag) {
    if (auto* script = FindByTag(aTag)) return script;
    auto* script = new TOpenTypeFeatureScript(fFeatureSet, aTag);
    Add(script);
    return script;
}

TOpenTypeFeatureScript* TOpenTypeFeatureScriptList::FindByDisplayName(const std::string& aName) const {
    for (auto* script : fItems)
        if (script->DisplayName() == aName) return script;
    return nullptr;
}

// Copies scripts and languages into this list's feature set. UpdateIds runs once, after the last
// script is in place.
void TOpenTypeFeatureScriptList::Assign(const TOpenTypeFeatureScriptList& aSource) {
    Clear();
    for (auto* source : aSource) {
        auto* script = new TOpenTypeFeatureScript(fFeatureSet, source->Tag);
        Add(script);
        script->Assign(*source);
    }
    UpdateIds();
}

void TOpenTypeFeatureScriptList::DeleteEmptyLanguages() {
    for (auto* script : fItems)
        script->DeleteEmptyLanguages();
}

// A script counts as empty only when it has no language systems at all, so DeleteEmptyLanguages
// has to run first. Otherwise a script whose languages refer to no feature would stay.
void TOpenTypeFeatureScriptList::DeleteEmptyScripts() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Empty()) Delete(i);
}

void TOpenTypeFeatureScriptList::ReferenceFeatures() {
    for (auto* script : fItems)
        script->ReferenceFeatures();
}

// Passes true for aIncludeRev to every script; a caller who needs false must go through the
// scripts.
void TOpenTypeFeatureScriptList::ReferenceLookups() {
    for (auto* script : fItems)
        script->ReferenceLookups(true);
}

void TOpenTypeFeatureScriptList::RemoveFeature(TOpenTypeFeature* aFeature) {
    for (auto* script : fItems)
        script->RemoveFeature(aFeature);
}

void TOpenTypeFeatureScriptList::SortByTag() {
    Sort([](const TOpenTypeFeatureScript* a, const TOpenTypeFeatureScript* b) {
        return TagOrderLess(a->Tag, b->Tag);
    });
}

// Sorts the listed languages of each script by tag. The default language system is not in the list
// and is unaffected.
void TOpenTypeFeatureScriptList::SortScriptLanguagesByName() {
    for (auto* script : fItems)
        script->Languages().SortByName();
}

// Replaces the present scripts, which are destroyed before the count is read; a failing stream
// therefore does not bring them back.
void TOpenTypeFeatureScriptList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    // Tag, flags and language count at the least.
    const int32_t count = ReadRecordCount(aStream, 12);
    for (int32_t i = 0; i < count; ++i) {
        auto* script = new TOpenTypeFeatureScript(fFeatureSet, TOpenTypeScriptTag::FromSignature(0));
        Add(script);
        script->LoadFromProjectStreamInk13(aStream);
    }
}

} // namespace fontengine
