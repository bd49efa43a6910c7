// Glyph classes, the layout model's only way of naming glyphs, and the feature set's one list of
// them with its class 0, its naming rules and its fast glyph-index table for the readers.
//
// Classes hold glyph objects, never numbers; glyph indices are read only when something is
// written. The comparisons count with the glyphs' scratch counters, so class operations of one
// font must not run at the same time.
#pragma once

#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"

#include <array>
#include <unordered_map>
#include <vector>

namespace fontengine {

inline int TOpenTypeFeatureSet::IndexedGlyphIndex(const TGlyphContainer* aGlyph) {
    const int32_t index = aGlyph->GlyphIndex();
    if (size_t(index) < fGlyphAt.size() && fGlyphAt[size_t(index)] == aGlyph) return index;
    return RecordGlyphIndexes(aGlyph);
}

enum TGlyphClassSource : uint8_t { gcsUndefined, gcsAuto, gcsFont, gcsUser, gcsSingle, gcsGDEF, gcsSystem };

// Bit n for flag n.
using TGlyphClassFlags = uint8_t;
enum TGlyphClassFlag : uint8_t {
    kgfMarkedForDeletion = 1,
    kgfHasGlyphsDeleting = 2,
    // Only in the unions the reference lists compute.
    kgfMarkedForDeletionFull = 4,
};

enum TClassUniqueState : uint8_t { cusUnknown, cusYes, cusNo };

// From the import's blocks, as the glyphs are.
class TGlyphClass : public TAbstractFeatureSetObject, public TBlockAllocated {
public:
    FOUNDATION_CLASS(TGlyphClass);
    TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource);
    ~TGlyphClass() override;

    TGlyphClassFlags Flags() const { return fFlags; }
    // Writable glyphs count as an edit: the lookup indexes built from classes are rebuilt.
    TGlyphContainerList& Glyphs() {
        Edited();
        return fGlyphs;
    }
    const TGlyphContainerList& Glyphs() const { return fGlyphs; }
    TGlyphClassSource Source() const { return fSource; }
    void SetSource(TGlyphClassSource aSource) { fSource = aSource; }
    TGlyphClassReferenceList& SubClasses() { return *fSubClasses; }
    int Count() const { return int(fGlyphs.size()); }

    bool IsSingleClass() const { return fSource == gcsSingle; }
    // Raises "Internal error: Glyph class "%s" is empty?" for an empty class.
    TGlyphContainer* PrimaryGlyph() const;
    int PrimaryGlyphIndex() const;

    bool Matches(const TGlyphContainer* aGlyph) const;
    bool Matches(const TGlyphClass* aClass) const;
    bool OverlapsWith(const TGlyphClass* aClass);
    bool Contains(const TGlyphClass* aClass);
    bool GetIsUnique(std::string& aInfo);

    void AddByClass(const TGlyphClass* aClass);
    // An id the font does not have becomes glyph 0.
    void AddGlyphByID(int aGlyphId);
    void AddGlyphByIDs(const TGlyphIdList& aGlyphs);
    void AddUniqueByGlyph(TGlyphContainer* aGlyph);
    void AddUniqueByClass(const TGlyphClass* aClass);
    void AddUniqueGlyphByID(int aGlyphId);
    // Name and glyphs by glyph index, from another font's class.
    void AssignByValue(const TGlyphClass& aSource);
    void BuildFromCoverageTable(const TOpenTypeCoverageTable& aCoverage);
    void RemoveDupes();
    void SortByGlyphId();
    void SortByCodePoint();

    void GetGlyphIdList(TGlyphIdList& aList) const;
    void GetRecursiveGlyphsList(TGlyphContainerList& aList) const;
    void BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const;

    // The number of entries newly flagged.
    int MarkGlyphFlags(TGlyphContainerFlag aFlag, int aCount);
    int MarkGlyphFlagsAll(TGlyphContainerFlag aFlag) { return MarkGlyphFlags(aFlag, Count()); }
    void SetOTTypeCalc(TGlyphOpenTypeType aOTTypeCalc, int aLigaCompCountCalc);

    void CalculateClassDeletionFlags();
    void RemoveDeletePendingGlyphs();

    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    std::string GetDisplayName() const override;
    bool GetEmpty() const override { return fGlyphs.empty(); }
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;
    void DoAssignByRef(const TAbstractFeatureSetObject& aObject) override { DoAssign(aObject); }

private:
    void Edited();
    void CalculateUniqueState(std::string& aInfo);
    TGlyphContainer* FontGlyph(int aGlyphId) const;

    TGlyphClassFlags fFlags = 0;
    std::unique_ptr<TGlyphClassReferenceList> fSubClasses;
    TGlyphClassSource fSource;
    TClassUniqueState fUniqueState = cusUnknown;
    TGlyphContainerList fGlyphs;
};

using TGlyphClassCleanFlags = uint8_t;
enum TGlyphClassCleanFlag : uint8_t { gcfDeleteMarked = 1, gcfSingleOnly = 2, gcfEmpty = 4 };

class TGlyphClassList : public TFeatureSetObjectList<TGlyphClass> {
public:
    TGlyphClassList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects);
    ~TGlyphClassList() override;

    // -1 gives class 0.
    TGlyphClass* GetItem(int aIndex) const;
    void SetItem(int aIndex, TGlyphClass* aValue) { Set(aIndex, aValue); }
    // The class at aClass's position in its own list.
    TGlyphClass* GetClass(const TGlyphClass* aClass) const { return GetItem(aClass->Id234()); }
    TGlyphClass* Class0() const { return fClass0.get(); }
    // Glyph entries over all classes, not the number of classes.
    int GetCount() const;
    int NonAutoCount() const;
    bool IsReadOnly() const { return fIsReadOnly; }
    void SetIsReadOnly(bool aValue) { fIsReadOnly = aValue; }

    TGlyphClass* GetClassByName(const std::string& aName) const;
    TGlyphClass* GetClassByNameCI(const std::string& aName) const;
    TGlyphClass* GetClassByFullName(const std::string& aName) const;

    bool FindByGlyph(const TGlyphContainer* aGlyph, TGlyphClass*& aClass) const;
    bool FindByGlyphId(int aGlyphId, TGlyphClass*& aClass) const;
    bool FindByGlyphName(const std::string& aGlyphName, TGlyphClass*& aClass) const;
    bool FindByClass(const TGlyphClass* aSearchClass, TGlyphClass*& aFoundClass) const;
    TGlyphClass* FindClassByGlyph(const TGlyphContainer* aGlyph) const;

    // aClass is not yet in the list; when an equal class exists, aClass is freed and replaced by it.
    bool ForceByClass(TGlyphClass*& aClass);
    TGlyphClass* ForceByGlyph(TGlyphContainer* aGlyph);
    TGlyphClass* ForceByGlyphId(int aGlyphId);
    bool ForceByGlyphIds(const TGlyphIdList& aGlyphIds, TGlyphClass*& aClass);
    bool ForceByGlyphName(const std::string& aGlyphName, TGlyphClass*& aGlyphClass);
    TGlyphClass* ForceByName(const std::string& aName);
    bool ForceFullByName(const std::string& aName, TGlyphClass*& aGlyphClass);

    void CreateUniqueAutoClassName(TGlyphClass* aClass, const std::string& aPrefix);
    void CreateUniqueContextClassName(TGlyphClass* aClass);
    void CreateUniqueM2XClassName(TGlyphClass* aClass, bool aM2B, bool aBase);
    void ForceUniqueCI();

    // While the readers fill the list, single classes are found by glyph id, named classes by
    // name and classes by their glyphs through indexes, so a font of many classes reads in time
    // proportional to its size. Classes are only added meanwhile, through this list.
    void BeginFastGlyphId();
    void EndFastGlyphId();
    // Fast mode for as long as it lives.
    class TFastScope {
    public:
        explicit TFastScope(TGlyphClassList& aList) : fList(aList) { fList.BeginFastGlyphId(); }
        ~TFastScope() { fList.EndFastGlyphId(); }
        TFastScope(const TFastScope&) = delete;
        TFastScope& operator=(const TFastScope&) = delete;

    private:
        TGlyphClassList& fList;
    };
    bool IsInFastGlyphId() const { return fSinglesInSync > 0; }
    void RebuildSingles();

    void Assign(const TGlyphClassList& aSource);
    void AssignByRef(const TGlyphClassList& aList);
    void AssignReferenced(const TGlyphClassList& aList);

    void ReferenceClasses(bool aIncludeSingle);
    void RemoveUnreferenced(TGlyphClass* aGlyphClass);
    void CalculateClassDeletionFlags();
    void CleanClasses(TGlyphClassCleanFlags aCleanFlags);
    void UpgradeSingleClasses();

    void SaveToProjectStream(TStream& aStream) override;
    void LoadFromProjectStream(TStream& aStream) override;
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;

private:
    void CreateUniqueClassName(TGlyphClass* aClass, const std::string& aPrefix, int32_t* aCounter);
    TGlyphClass* NewSingle(int aGlyphId);
    // The fast mode's indexes of named classes, kept as classes are added and named.
    void IndexName(TGlyphClass* aClass);
    void IndexGlyphs(TGlyphClass* aClass);
    static size_t GlyphsKey(const TGlyphClass* aClass);

    struct TFastIndexes {
        // The first non-single class of each name, in list order.
        std::unordered_map<std::string, TGlyphClass*> Names;
        // Non-single classes by their glyph sequence, each bucket in list order.
        std::unordered_map<size_t, std::vector<TGlyphClass*>> Glyphs;
        // The next number worth trying after each name base of generated names.
        std::unordered_map<std::string, int> NextNumber;
    };

    std::unique_ptr<TGlyphClass> fClass0;
    int32_t fM2BBCounter = 0;
    int32_t fM2BMCounter = 0;
    int32_t fM2MBCounter = 0;
    int32_t fM2MMCounter = 0;
    int32_t fSinglesInSync = 0;
    // The fast mode's single class of each glyph index, as far as the font's glyphs reach and
    // grown for an index past them.
    std::vector<TGlyphClass*> fSingles;
    TGlyphClass*& SingleSlot(size_t aIndex) {
        if (aIndex >= fSingles.size()) fSingles.resize(aIndex + 1, nullptr);
        return fSingles[aIndex];
    }
    std::unique_ptr<TFastIndexes> fFast;
    bool fIsReadOnly = false;
};

} // namespace fontengine
