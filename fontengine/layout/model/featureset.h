// The layout model's base object, its generic owning and reference lists, lookups, lookup
// subtables, the lookup list, the lookup and feature reference lists, the lookup set and the root
// of the model, TOpenTypeFeatureSet.
//
// Objects are found by object, never by number: Id234 and RefCount are valid only right after the
// feature set's renumbering and reference passes. Project and undo streams are little-endian.
#pragma once

#include "fontengine/base/blockallocated.h"
#include "fontengine/base/fontdatatypes.h"
#include "fontengine/layout/model/coverage.h"
#include "fontengine/layout/model/lookuptypes.h"
#include "fontengine/layouttags/opentypetags.h"
#include "foundation/listsupport.h"
#include "foundation/objectexdata.h"
#include "foundation/stream.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace fontengine {

using foundation::RaiseListIndexError;

class TFontContainer;
class TGlyphClass;
class TGlyphClassList;
class TOpenTypeFeatureSet;
class TAbstractFeatureSetLookup;
class TAbstractFeatureSetLookupSub;
class TTableOptimizer;
class TOTLFExplorerBase;
class TOpenTypeFeatureScript;
class TOpenTypeFeatureScriptList;
class TOpenTypeFeatureLanguage;
class TGlyphContainer;
class TFontMaster;
class TAnchorClass;
class TScriptSegment;
class TGlyphNameData;
class TLayoutReadContext;
class TFeatureParams;
class TOpenTypeFeatureVariationList;
class TOpenTypeFeatureVariation;
class TAnchorClassList;
class TGlyphAnchors;

using foundation::TStream;
using TOpenTypeFeatureFontStream = foundation::TMemoryStream;

FOUNDATION_EXCEPTION(EFeatureSetException, TLayoutExceptionBase);

// The layout trace hooks; they record nothing in this program.
inline void OTLFLog(const std::string&) {}
inline void OTLFLogFmt(std::string_view, const foundation::TVarRecs&) {}

// The project-stream text: an int32 count of UTF-16 code units, then the units. A count of 0 or
// less leaves aValue as it was.
void ReadProjectString(TStream& aStream, std::string& aValue);
void WriteProjectString(TStream& aStream, const std::string& aValue);

// A record count of a project or undo stream; raises the stream's read error when the count is
// cut off or the stream cannot hold that many records of at least aMinRecordSize bytes. Negative
// counts read as 0.
int32_t ReadRecordCount(TStream& aStream, int aMinRecordSize);
// Undo records: an int32 count reserved in front, filled in once aWriteRecords has written the
// records and answered how many.
template <class F> void WriteCountedRecords(TStream& aStream, F aWriteRecords) {
    const int64_t countAt = aStream.Position();
    aStream.WriteValue<int32_t>(0);
    const int32_t count = aWriteRecords();
    const int64_t end = aStream.Position();
    aStream.SetPosition(countAt);
    aStream.WriteValue<int32_t>(count);
    aStream.SetPosition(end);
}

// ---- Base object ---------------------------------------------------------------------------------

enum TOTFeatureSetState : uint8_t { fssMarkedForDeletion = 1 };

class TAbstractFeatureSetObject : public foundation::TObjectExData {
public:
    FOUNDATION_CLASS(TAbstractFeatureSetObject);
    explicit TAbstractFeatureSetObject(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}
    int GetLogTag() const override;

    std::string Comment;
    uint8_t State = 0;

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    int32_t Id234() const { return fId234; }
    void SetId234(int32_t aValue) { fId234 = aValue; }
    int32_t RefCount() const { return fRefCount; }
    std::string DisplayName() const { return GetDisplayName(); }
    bool Empty() const { return GetEmpty(); }

    // Raise "Cannot assign ..." through the class's exception class.
    void Assign(const TAbstractFeatureSetObject* aObject);
    void AssignByRef(const TAbstractFeatureSetObject* aObject);

protected:
    // Whether aObject is of this object's class or of one derived from it; a class whose
    // descendants assign each other by reference widens it.
    virtual bool IsAssignableFrom(const TAbstractFeatureSetObject& aObject) const {
        return typeid(aObject) == typeid(*this);
    }
    // Slots 1 to 4.
    virtual std::string GetDisplayName() const { return Name; }
    virtual bool GetEmpty() const { return false; }
    virtual void DoAssign(const TAbstractFeatureSetObject& aObject);
    virtual void DoAssignByRef(const TAbstractFeatureSetObject& aObject);

public:
    // Slots 5 to 14. The lists call the stream slots, so they are public here.
    virtual void LoadFromProjectStreamInk13(TStream& aStream);
    virtual void SaveToProjectStreamInk14(TStream& aStream);
    virtual void SaveToUndoStream(TStream&) {}
    virtual void Clear() {}
    virtual void AssignInk14(const TAbstractFeatureSetObject& aSource);
    virtual void LoadFromUndoStream(TStream&) {}
    virtual void ClearReferences() { fRefCount = 0; }
    virtual void Reference() { ++fRefCount; }
    virtual void LoadFromFontStream(TOpenTypeFeatureFontStream&) {}
    virtual void SaveToFontStream(TOpenTypeFeatureFontStream&, TTableOptimizer*) {}

private:
    TOpenTypeFeatureSet* fFeatureSet;
    int32_t fId234 = 0;
    int32_t fRefCount = 0;
};

// ---- Generic lists -------------------------------------------------------------------------------

// An ordered list of model objects; an owning list frees an object when it is removed, replaced or
// when the list goes. The list's storage comes from the import's blocks while a font is read.
template <class T> class TFeatureSetObjectList {
public:
    using TItems = std::vector<T*, TBlockAllocator<T*>>;
    TFeatureSetObjectList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects)
        : fFeatureSet(aFeatureSet), fOwnsObjects(aOwnsObjects) {}
    TFeatureSetObjectList(const TFeatureSetObjectList&) = delete;
    TFeatureSetObjectList& operator=(const TFeatureSetObjectList&) = delete;
    virtual ~TFeatureSetObjectList() { Clear(); }

    TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
    bool OwnsObjects() const { return fOwnsObjects; }
    void SetOwnsObjects(bool aOwns) { fOwnsObjects = aOwns; }
    int Count() const { return int(fItems.size()); }
    bool ValidIndex(int aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    T* operator[](int aIndex) const { return Get(aIndex); }
    T* Get(int aIndex) const {
        if (!ValidIndex(aIndex)) RaiseListIndexError(aIndex);
        return fItems[size_t(aIndex)];
    }
    T* Last() const { return Get(Count() - 1); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    int IndexOf(const T* aItem) const {
        auto it = std::find(fItems.begin(), fItems.end(), aItem);
        return it == fItems.end() ? -1 : int(it - fItems.begin());
    }
    bool Contains(const T* aItem) const { return IndexOf(aItem) >= 0; }
    int Add(T* aItem) {
        fItems.push_back(aItem);
        return Count() - 1;
    }
    void Insert(int aIndex, T* aItem) {
        if (aIndex < 0 || aIndex > Count()) RaiseListIndexError(aIndex);
        fItems.insert(fItems.begin() + aIndex, aItem);
    }
    // Frees the item when the list owns it.
    void Delete(int aIndex) {
        T* item = Get(aIndex);
        fItems.erase(fItems.begin() + aIndex);
        if (fOwnsObjects) delete item;
    }
    // The item's former index, -1 when absent.
    int Remove(T* aItem) {
        const int at = IndexOf(aItem);
        if (at >= 0) Delete(at);
        return at;
    }
    // Takes the item out without freeing it.
    T* Extract(T* aItem) {
        const int at = IndexOf(aItem);
        if (at < 0) return nullptr;
        fItems.erase(fItems.begin() + at);
        return aItem;
    }
    void Set(int aIndex, T* aItem) {
        T* old = Get(aIndex);
        fItems[size_t(aIndex)] = aItem;
        if (fOwnsObjects && old != aItem) delete old;
    }
    void Exchange(int a, int b) {
        Get(a), Get(b);
        std::swap(fItems[size_t(a)], fItems[size_t(b)]);
    }
    void Clear() {
        TItems items;
        items.swap(fItems);
        if (fOwnsObjects)
            for (T* item : items)
                delete item;
    }
    template <class TLess> void Sort(TLess aLess) { std::sort(fItems.begin(), fItems.end(), aLess); }
    TItems& Items() { return fItems; }

    virtual void AssignReferences(const TFeatureSetObjectList<T>& aList) {
        Clear();
        fOwnsObjects = false;
        for (T* item : aList)
            fItems.push_back(item);
    }
    virtual void ClearReferences() {
        for (T* item : fItems)
            item->ClearReferences();
    }
    virtual void UpdateIds() {
        for (int i = 0; i < Count(); ++i)
            fItems[size_t(i)]->SetId234(i);
    }
    virtual void ReferenceAll() {
        for (T* item : fItems)
            item->Reference();
    }
    virtual void LoadFromProjectStream(TStream&) {}
    virtual void LoadFromUndoStream(TStream&) {}
    virtual void SaveToProjectStream(TStream& aStream) {
        aStream.WriteValue<int32_t>(Count());
        for (T* item : fItems)
            item->SaveToProjectStreamInk14(aStream);
    }
    virtual void SaveToUndoStream(TStream&) {}

protected:
    TOpenTypeFeatureSet* fFeatureSet;
    bool fOwnsObjects;
    TItems fItems;
};

// Names objects that live in an owning list elsewhere; never frees them.
template <class T> class TFeatureSetReferenceList : public TFeatureSetObjectList<T> {
public:
    explicit TFeatureSetReferenceList(TOpenTypeFeatureSet* aFeatureSet)
        : TFeatureSetObjectList<T>(aFeatureSet, false) {}

    bool RemoveAll(T* aValue) {
        bool removed = false;
        for (int i = this->Count() - 1; i >= 0; --i)
            if (this->fItems[size_t(i)] == aValue) {
                this->fItems.erase(this->fItems.begin() + i);
                removed = true;
            }
        return removed;
    }
    void AddUnique(T* aValue) {
        if (!this->Contains(aValue)) this->Add(aValue);
    }
    // The objects keep the ids of their owning list.
    void UpdateIds() override {}
    void SaveToProjectStream(TStream& aStream) override {
        aStream.WriteValue<int32_t>(this->Count());
        for (T* item : this->fItems)
            aStream.WriteValue<int32_t>(item->Id234());
    }
};

// ---- Lookup sets ---------------------------------------------------------------------------------

// A plain, non-owning list of lookups.
class TLookupList : public std::vector<TAbstractFeatureSetLookup*> {
public:
    bool Contains(const TAbstractFeatureSetLookup* aLookup) const {
        return std::find(begin(), end(), aLookup) != end();
    }
    void AddUnique(TAbstractFeatureSetLookup* aLookup) {
        if (!Contains(aLookup)) push_back(aLookup);
    }
    void AddUniqueRange(const TLookupList& aRange) {
        for (auto* lookup : aRange)
            AddUnique(lookup);
    }
    // Removes the first occurrence of each lookup of aRange.
    void RemoveRange(const TLookupList& aRange);
};

// The script and language the sample panel picks for shaping a preview.
struct TScriptLanguage {
    TOpenTypeFeatureScript* Script = nullptr;
    TOpenTypeFeatureLanguage* Language = nullptr;
    void Init() { Script = nullptr, Language = nullptr; }
    bool IsAssigned() const { return Script && Language; }
};

// ---- Reference lists -----------------------------------------------------------------------------

class TFeatureSetLookupList;

class TFeatureSetLookupReferenceList : public TFeatureSetReferenceList<TAbstractFeatureSetLookup> {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;
    // From a list of another feature set numbered alike.
    void Assign(const TFeatureSetLookupReferenceList& aSource);
    void AssignByRef(const TFeatureSetObjectList<TAbstractFeatureSetLookup>& aLookups);
    void AppendByRef(const TFeatureSetObjectList<TAbstractFeatureSetLookup>& aLookups);
    TAbstractFeatureSetLookup* FindByName(const std::string& aName) const;
    bool ContainsLookupType(TLookupType aLookupType) const;
    void ReferenceLookups(bool aIncludeRev);
    void SortByType();
    void ForceFeatureLookupOrder(const TFeatureSetLookupList& aLookups);
    // Raises "Lookup index out of bounds (%d)" for an index outside the lookup list.
    void LoadFromProjectStream(TStream& aStream) override;
};

class TGlyphClassReferenceList : public TFeatureSetReferenceList<TGlyphClass>, public TBlockAllocated {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;
    int AddUnique(TGlyphClass* aClass);
    int FindEqualClass(const TGlyphClass* aClass) const;
    bool Matches(const TGlyphClassReferenceList& aList) const;
    TGlyphClass* FindClassByGlyph(const TGlyphContainer* aGlyph) const;
    bool ContainsGlyph(const TGlyphContainer* aGlyph) const;
    bool ClassContainsGlyph(int aIndex, const TGlyphClassReferenceList* aIncludes,
                            const TGlyphContainer* aGlyph) const;
    TGlyphContainer* FirstGlyph() const;
    int FirstGlyphIndex() const;
    int GetTotalGlyphCount() const;
    uint8_t GetFlags() const;
    uint8_t Flags() const { return GetFlags(); }
    void GetFlatClass(TGlyphClass* aClass, bool aUniqueOnly) const;
    void AssignInk14(const TGlyphClassReferenceList& aSource);
    void ClearReferences() override;
    void ReferenceClasses(bool aIncludeSingle);
    void DeleteMarkedGlyphs();
    std::string Description() const;
    std::string DescriptionRev() const;
    void Sort4PairAdjustmentFormat2();
    void SortByGlyphName();
    void LoadFromProjectStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;
    void SaveToUndoStream(TStream& aStream) override;
};

// ---- Lookup subtables ----------------------------------------------------------------------------

// Bit 0: an extra block follows the flags in the project record; bit 1: pairs forced to format 1.
using TInternalLookupSubFlags = uint16_t;

class TAbstractFeatureSetLookupSub : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TAbstractFeatureSetLookupSub);
    TAbstractFeatureSetLookupSub(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
        : TAbstractFeatureSetObject(aFeatureSet), fParent(aParent) {}

    TAbstractFeatureSetLookup* Parent() const { return fParent; }
    void SetParent(TAbstractFeatureSetLookup* aParent) { fParent = aParent; }
    TInternalLookupSubFlags InternalFlags = 0;
    int ItemCount() const { return GetItemCount(); }
    int FullItemCount() const { return GetFullItemCount(); }
    bool IsGSUB() const;
    bool IsGPOS() const;

    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;

    // Breaks every multi-glyph class this subtable uses into single classes.
    void BreakReferencedClasses();

    // Reads the subtable that starts at aOffset of the table that aContext holds. By default the
    // stream form: LoadFromFontStream with the context's stream at aOffset. A kind that needs the
    // glyph count, the GDEF classes, the variation store or warnings overrides this one.
    virtual void LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset);

protected:
    std::string GetDisplayName() const override;
    bool GetEmpty() const override { return true; }

public:
    // The forty slots; most do nothing here so that a kind implements only what concerns it.
    virtual void ForceDefault(TFontMaster* /*aMaster*/) {}
    virtual void DeleteVarLayers() {}
    virtual void DeleteMaster(TFontMaster* /*aFontMaster*/) {}
    virtual void ImportMaster(TAbstractFeatureSetLookup* /*aLookup*/, TFontMaster* /*aMaster*/) {}
    virtual void Reinterpolate(TFontMaster* /*aMaster*/) {}
    virtual void BreakClass(TGlyphClass* aClass) = 0;
    virtual void RemoveClass(TGlyphClass* aClass) = 0;
    virtual int GetContextInputCount() const { return 1; }
    virtual int GetItemCount() const { return 0; }
    virtual int GetFullItemCount() const { return -1; }
    virtual bool ApplyToRun(TScriptSegment* /*aScriptSegment*/, int /*aIndex*/, int /*aAlternateIndex*/) {
        return false;
    }
    virtual int GetMaxContext() const { return 0; }
    virtual bool GetSuggestedGlyphNameInfo(TGlyphNameData* /*aNameData*/) { return false; }
    virtual bool Matches(const TAbstractFeatureSetLookupSub* /*aLookupSub*/) const { return false; }
    virtual void AutoClass() {}
    virtual void CalculateDeletionFlags() {}
    virtual void CleanByValue(int /*aOffset*/) {}
    virtual void ClearValues() {}
    virtual void DeleteMarkedGlyphs() {}
    virtual bool GetInputClass(int /*aIndex*/, TGlyphClass* /*aClass*/) { return true; }
    virtual void HarmonizeValues(int /*aMaxDiff*/) {}
    virtual void RemoveInvalidItems() {}
    virtual void ReferenceAnchors() {}
    virtual void ReferenceClasses(bool /*aIncludeSingle*/) {}
    virtual void ReferenceLookups(bool /*aIncludeRev*/) {}
    virtual void DeleteDroppedItems() {}
    virtual void RemoveAnchorClass(TAnchorClass* /*aAnchorClass*/) {}
    virtual void ReplaceAnchorClass(TAnchorClass* /*aOld*/, TAnchorClass* /*aNew*/) {}
    virtual void ReplaceLookup(TAbstractFeatureSetLookup* /*aOld*/, TAbstractFeatureSetLookup* /*aNew*/) {}
    virtual void ResolveLookupReferences(const TLookupList* /*aLookups*/) {}
    virtual int MarkGlyphFlags() { return 0; }
    virtual void SplitSubTable() {}
    virtual void PrepareForFontSave() {}
    virtual void PrepareInternalFlags(foundation::TMemoryStream& /*aExtra*/) { InternalFlags = 0; }
    virtual void MoveCodepoints() {}
    virtual void LoadFromUndoStreamMasters(TStream&) {}
    virtual void SaveToUndoStreamMasters(TStream&) {}
    virtual void SortItems() {}
    virtual void BuildExplorer(TOTLFExplorerBase* aOTLFExplorerGroup, TGlyphContainer* aGlyph,
                               TGlyphClass* aGlyphClass) = 0;

    // The glyph indexes a match of the subtable can start at, each given to aAdd, read from the
    // subtable's own apply index; the answer is that index, which the lookup's glyph filter keeps.
    // Null when the subtable has no current index or any glyph may start a match: the lookup then
    // tries every glyph.
    virtual std::shared_ptr<const void> StartGlyphs(const std::function<void(int)>& /*aAdd*/) {
        return nullptr;
    }
    // The index StartGlyphs read while the subtable still applies through it; null otherwise.
    virtual const void* StartGlyphsIndex() const { return nullptr; }

private:
    TAbstractFeatureSetLookup* fParent;
};

// Which glyphs, by glyph index, some subtable of a lookup can start a match at: a glyph outside
// it costs the lookup one test. Built from the subtables' own indexes at the feature set's index
// generation; it holds while that generation and each subtable's index stay.
struct TLookupStartFilter {
    // A subtable could not say: every glyph is tried until the filter no longer holds.
    bool All = false;
    uint64_t Generation = 0;
    int First = 0;
    std::vector<uint64_t> Bits;
    size_t Size = 0;
    // Bit n: some glyph of Bits has an index that is n modulo 64.
    uint64_t Mask = 0;
    // For a lookup of many subtables, by glyph as Bits: the first subtable that can start there.
    std::vector<uint16_t> FirstSubTable;
    std::vector<const TAbstractFeatureSetLookupSub*> SubTables;
    std::vector<std::shared_ptr<const void>> Indexes;

    bool Holds(int aGlyphIndex) const {
        const size_t at = size_t(aGlyphIndex - First);
        return at < Size && (Bits[at >> 6] >> (at & 63)) & 1;
    }
    int FirstSubTableOf(int aGlyphIndex) const {
        const size_t at = size_t(aGlyphIndex - First);
        return at < FirstSubTable.size() ? FirstSubTable[at] : 0;
    }
};

class TFeatureSetLookupSubList : public TFeatureSetObjectList<TAbstractFeatureSetLookupSub> {
public:
    TFeatureSetLookupSubList(TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent,
                             bool aOwnsObjects)
        : TFeatureSetObjectList(aFeatureSet, aOwnsObjects), fParent(aParent) {}
    TAbstractFeatureSetLookup* Parent() const { return fParent; }

    int GetItemCount() const;
    int GetFullItemCount() const;
    int GetMaxContext() const;
    int MarkGlyphFlags();
    bool GetInputClass(int aIndex, TGlyphClass* aClass);
    bool Matches(const TFeatureSetLookupSubList& aList) const;
    int SplitSubTables();
    void DeleteEmpty();
    void PrepareForFontSave();
    // Copies of aSource's subtables, made by the parent and filled by AssignInk14.
    void AssignFrom(const TFeatureSetLookupSubList& aSource);
    // Calls the subtable operation on every subtable, first to last.
    template <class F> void ForEach(F aCall) {
        for (auto* sub : fItems)
            aCall(*sub);
    }

    void SaveToProjectStream(TStream& aStream) override;
    void LoadFromProjectStream(TStream& aStream) override;
    void SaveToUndoStream(TStream& aStream) override;
    void LoadFromUndoStream(TStream& aStream) override;

private:
    TAbstractFeatureSetLookup* fParent;
};

// ---- Lookups -------------------------------------------------------------------------------------

// The lookup flag word: the low byte's bits, the mark attachment type in the high byte.
using TOTLFLookupFlags = uint16_t;
enum TOTLFLookupFlag : uint16_t {
    RightToLeft = 1,
    IgnoreBaseGlyphs = 2,
    IgnoreLigatures = 4,
    IgnoreMarks = 8,
    UseMarkFilteringSet = 16,
};

class TAbstractFeatureSetLookup;

// The class reference through which a lookup creates its subtables.
struct TAbstractFeatureSetLookupSubClass {
    const char* Name;
    TAbstractFeatureSetLookupSub* (*Create)(TOpenTypeFeatureSet* aFeatureSet,
                                            TAbstractFeatureSetLookup* aParent);
};
template <class T> const TAbstractFeatureSetLookupSubClass& SubTableClassOf() {
    static const TAbstractFeatureSetLookupSubClass cls{
        "",
        [](TOpenTypeFeatureSet* aFeatureSet, TAbstractFeatureSetLookup* aParent)
            -> TAbstractFeatureSetLookupSub* { return new T(aFeatureSet, aParent); }};
    return cls;
}

// The class reference through which the feature set creates lookups.
struct TAbstractFeatureSetLookupClass {
    const char* Name;
    TAbstractFeatureSetLookup* (*Create)(TOpenTypeFeatureSet* aFeatureSet);
};
template <class T> const TAbstractFeatureSetLookupClass& LookupClassOf() {
    static const TAbstractFeatureSetLookupClass cls{
        T(nullptr).ClassName(),
        [](TOpenTypeFeatureSet* aFeatureSet) -> TAbstractFeatureSetLookup* { return new T(aFeatureSet); }};
    return cls;
}

class TAbstractFeatureSetLookup : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TAbstractFeatureSetLookup);
    explicit TAbstractFeatureSetLookup(TOpenTypeFeatureSet* aFeatureSet);
    ~TAbstractFeatureSetLookup() override;

    TOTLFLookupFlags Flags() const { return fFlags; }
    void SetFlags(TOTLFLookupFlags aFlags) { fFlags = aFlags; }
    TGlyphClass* AttachClass() const { return fAttachClass; }
    void SetAttachClass(TGlyphClass* aClass) { fAttachClass = aClass; }
    TGlyphClass* FilterClass() const { return fFilterClass; }
    void SetFilterClass(TGlyphClass* aClass);
    TFeatureSetLookupSubList& SubTables() { return *fSubTables; }
    const TFeatureSetLookupSubList& SubTables() const { return *fSubTables; }
    int ItemCount() const { return GetItemCount(); }
    int FullItemCount() const { return fSubTables->GetFullItemCount(); }
    int ContextInputCount() const { return GetContextInputCount(); }

    TAbstractFeatureSetLookupSub* AddSubTable(const std::string& aName);
    TAbstractFeatureSetLookupSub* AddSubTable();
    // Not added to any list. Needs a concrete lookup class.
    TAbstractFeatureSetLookupSub* CreateSubTable();
    bool IsChainedContext() const { return IsContextLookupType(GetLookupType()); }
    bool IsUnknown() const { return GetLookupType() == 0; }
    std::string LookupTypeDescription() const { return LookupTypeName(GetLookupType()); }
    bool Matches(const TAbstractFeatureSetLookup& aLookup) const;
    void MergeWith(TAbstractFeatureSetLookup& aLookup);
    void UpdateFlags();

    // Whole-lookup forwards.
    void AutoClass();
    void BreakReferencedClasses();
    void CalculateDeletionFlags();
    void ReferenceAnchors();
    void ReferenceLookups(bool aIncludeRev);
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew);
    void ResolveLookupReferences(const TLookupList* aLookups);
    void SortItems();
    void RemoveInvalidItems();
    int GetMaxContext() const { return fSubTables->GetMaxContext(); }
    int MarkGlyphFlags() { return fSubTables->MarkGlyphFlags(); }
    int SplitSubTables() { return fSubTables->SplitSubTables(); }
    void DeleteEmptySubTables() { fSubTables->DeleteEmpty(); }
    void ReferenceClasses(bool aIncludeSingle);
    void RemoveClass(TGlyphClass* aClass);
    void CleanByValue(int aOffset) {
        fSubTables->ForEach([=](auto& sub) { sub.CleanByValue(aOffset); });
    }
    void ClearValues() {
        fSubTables->ForEach([](auto& sub) { sub.ClearValues(); });
    }
    void HarmonizeValues(int aMaxDiff) {
        fSubTables->ForEach([=](auto& sub) { sub.HarmonizeValues(aMaxDiff); });
    }
    void MoveCodepoints() {
        fSubTables->ForEach([](auto& sub) { sub.MoveCodepoints(); });
    }
    void RemoveAnchorClass(TAnchorClass* aAnchorClass) {
        fSubTables->ForEach([=](auto& sub) { sub.RemoveAnchorClass(aAnchorClass); });
    }
    void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
        fSubTables->ForEach([=](auto& sub) { sub.ReplaceAnchorClass(aOld, aNew); });
    }
    void Reinterpolate(TFontMaster* aMaster) {
        fSubTables->ForEach([=](auto& sub) { sub.Reinterpolate(aMaster); });
    }
    void ImportMaster(TAbstractFeatureSetLookup* aLookup, TFontMaster* aMaster) {
        fSubTables->ForEach([=](auto& sub) { sub.ImportMaster(aLookup, aMaster); });
    }
    void LoadFromUndoStreamMasters(TStream& aStream) {
        fSubTables->ForEach([&](auto& sub) { sub.LoadFromUndoStreamMasters(aStream); });
    }
    void SaveToUndoStreamMasters(TStream& aStream) {
        fSubTables->ForEach([&](auto& sub) { sub.SaveToUndoStreamMasters(aStream); });
    }
    // True at the first subtable that adds something; the later ones are not asked.
    bool GetSuggestedGlyphNameInfo(TGlyphNameData* aNameData) {
        for (auto* sub : *fSubTables)
            if (sub->GetSuggestedGlyphNameInfo(aNameData)) return true;
        return false;
    }

    // Overrides of the base object.
    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;
    void SaveToUndoStream(TStream& aStream) override;
    void Clear() override;
    void LoadFromUndoStream(TStream& aStream) override;

protected:
    bool GetEmpty() const override { return fSubTables->Count() == 0; }
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;
    void DoAssignByRef(const TAbstractFeatureSetObject& aObject) override;
    void SaveClassReferencesToStream(TStream& aStream) const;
    void LoadClassReferencesFromStream(TStream& aStream);

    // The sixteen slots of a lookup.
    virtual int GetItemCount() const { return fSubTables->GetItemCount(); }

public:
    virtual bool RunsReverse() const { return false; }

protected:
    virtual int GetContextInputCount() const;

public:
    virtual TLookupTypeCode GetLookupType() const { return 0; }
    // The base reports through its assertion hook and answers no class.
    virtual const TAbstractFeatureSetLookupSubClass* GetSubTableClass() const;
    virtual void DeleteMarkedGlyphs();
    virtual void PrepareForFontSave() { fSubTables->PrepareForFontSave(); }
    // Reverse chaining lookups flatten their records for writing; others have nothing to do.
    virtual void SaveToInternalStream() {}
    virtual void BreakClass(TGlyphClass* aClass);
    virtual void RemoveLookup(TAbstractFeatureSetLookup*) {}
    // Raises "Lookup type mismatch" for a lookup of another type.
    virtual void Clone(const TAbstractFeatureSetLookup& aLookup);
    virtual bool GetInputClass(int aIndex, TGlyphClass* aClass) {
        return fSubTables->GetInputClass(aIndex, aClass);
    }
    virtual bool IsGPOS() const { return IsGPOSLookupType(GetLookupType()); }
    virtual bool IsGSUB() const { return IsGSUBLookupType(GetLookupType()); }
    virtual void CreatePrettySubTableNames(bool aForce);
    virtual void GetUsedLookups(TLookupList&, int /*aDepth*/) {}
    // Applying the lookup to a shaped segment: at one run index (the first subtable that applies
    // ends it), or walked over the whole segment. The shaping engine supplies the walk (see
    // TLookupApplication); until it is installed nothing applies.
    virtual bool ApplyToRun1255(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex);
    virtual void ApplyToRunFull(TScriptSegment* aScriptSegment, int aAlternateIndex);

    // The glyph filter of the lookup, current with its subtables' indexes; null when a subtable
    // cannot say where its matches start (every glyph is tried then).
    // A non-zero aPass names a shaping pass: once checked in it, the filter is not checked again
    // in the same pass unless a class edit or a renumbering moved the generation on.
    const TLookupStartFilter* StartFilter(uint64_t aPass = 0);
    // Tests only: a filter without the lowest glyph index that some subtable starts at or, with
    // aFirstSubTables, one that begins each glyph's tries a subtable late; to show comparisons fail.
    void BuildWrongStartFilterForTest(bool aFirstSubTables = false);
    // Tests only: a filter that tries every glyph, as the walk without a filter does.
    void BuildWalkStartFilterForTest();

private:
    bool StartFilterHolds() const;
    void BuildStartFilter();

    std::shared_ptr<const TLookupStartFilter> fStartFilter;
    uint64_t fStartFilterPass = 0;
    TOTLFLookupFlags fFlags = 0;
    TGlyphClass* fAttachClass = nullptr;
    TGlyphClass* fFilterClass = nullptr;
    std::unique_ptr<TFeatureSetLookupSubList> fSubTables;
};

// The feature set's owning list of lookups, GSUB and GPOS together, in lookup order.
class TFeatureSetLookupList : public TFeatureSetObjectList<TAbstractFeatureSetLookup> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;

    TAbstractFeatureSetLookup* FindByName(const std::string& aName) const;
    bool HasUniqueName(const TAbstractFeatureSetLookup* aLookup) const;
    void ForceUniqueName(TAbstractFeatureSetLookup* aLookup, bool aUseTypeDesc);
    void CreatePrettyNames(bool aForce);

    template <class F> void ForEach(F aCall) {
        for (auto* lookup : fItems)
            aCall(*lookup);
    }
    template <class F> void ForEachSubTable(F aCall) {
        for (auto* lookup : fItems)
            lookup->SubTables().ForEach(aCall);
    }
    // The whole-list passes, first lookup to last.
    void AutoClass() {
        ForEach([](auto& lookup) { lookup.AutoClass(); });
    }
    void BreakClass(TGlyphClass* aClass) {
        ForEach([=](auto& lookup) { lookup.BreakClass(aClass); });
    }
    void CalculateDeletionFlags() {
        ForEach([](auto& lookup) { lookup.CalculateDeletionFlags(); });
    }
    void ReferenceAnchors() {
        ForEach([](auto& lookup) { lookup.ReferenceAnchors(); });
    }
    void ReferenceClasses(bool aIncludeSingle) {
        ForEach([=](auto& lookup) { lookup.ReferenceClasses(aIncludeSingle); });
    }
    void ReferenceLookups(bool aIncludeRev) {
        ForEach([=](auto& lookup) { lookup.ReferenceLookups(aIncludeRev); });
    }
    void RemoveAnchorClass(TAnchorClass* aAnchorClass) {
        ForEach([=](auto& lookup) { lookup.RemoveAnchorClass(aAnchorClass); });
    }
    void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew) {
        ForEach([=](auto& lookup) { lookup.ReplaceAnchorClass(aOld, aNew); });
    }
    void RemoveClass(TGlyphClass* aClass) {
        ForEach([=](auto& lookup) { lookup.RemoveClass(aClass); });
    }
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
        ForEach([=](auto& lookup) { lookup.RemoveLookup(aLookup); });
    }
    void RemoveInvalidItems() {
        ForEach([](auto& lookup) { lookup.RemoveInvalidItems(); });
    }
    void ResolveLookupReferences(const TLookupList* aLookups) {
        ForEach([=](auto& lookup) { lookup.ResolveLookupReferences(aLookups); });
    }
    void SortItems() {
        ForEach([](auto& lookup) { lookup.SortItems(); });
    }
    void SplitSubTables() {
        ForEach([](auto& lookup) { lookup.SplitSubTables(); });
    }
    void PrepareForFontSave() {
        ForEach([](auto& lookup) { lookup.PrepareForFontSave(); });
    }
    void DeleteEmptySubTables() {
        ForEach([](auto& lookup) { lookup.DeleteEmptySubTables(); });
    }
    void ForceDefault(TFontMaster* aMaster) {
        ForEachSubTable([=](auto& sub) { sub.ForceDefault(aMaster); });
    }
    void DeleteMaster(TFontMaster* aFontMaster) {
        ForEachSubTable([=](auto& sub) { sub.DeleteMaster(aFontMaster); });
    }
    void DeleteVarLayers() {
        ForEachSubTable([](auto& sub) { sub.DeleteVarLayers(); });
    }
    void DeleteEmptyLookups();
    int GetMaxContext() const;
    int MarkGlyphFlags();
    void NeedIds() { UpdateIds(); }
    void Assign(const TFeatureSetLookupList& aSource);

    void LoadFromProjectStream(TStream& aStream) override;
    void SaveToProjectStream(TStream& aStream) override;
};

// ---- Features ------------------------------------------------------------------------------------

// The tag order of the lists: the first character weighs most, upper case before lower case.
template <class TTag> bool TagOrderLess(const TTag& aA, const TTag& aB) {
    auto key = [](const TTag& aTag) {
        return int32_t(uint32_t(uint8_t(aTag.Tag[0])) << 24 | uint32_t(uint8_t(aTag.Tag[1])) << 16 |
                       uint32_t(uint8_t(aTag.Tag[2])) << 8 | uint32_t(uint8_t(aTag.Tag[3])));
    };
    return key(aA) < key(aB);
}

class TOpenTypeFeature : public TAbstractFeatureSetObject {
public:
    FOUNDATION_CLASS(TOpenTypeFeature);
    TOpenTypeFeature(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureTagRec aTag);
    ~TOpenTypeFeature() override;

    TOpenTypeFeatureTagRec Tag;
    // The FeatureParams table's bytes, big-endian as in the font; empty when there are none.
    foundation::TMemoryStream& FeatureParams() { return *fFeatureParams; }
    TFeatureSetLookupReferenceList& Lookups() { return *fLookups; }
    const TFeatureSetLookupReferenceList& Lookups() const { return *fLookups; }
    // Same tag and the same lookups, whatever their order.
    bool Matches(const TOpenTypeFeature& aFeature) const;
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup) { fLookups->RemoveAll(aLookup); }
    void ReferenceLookups(bool aIncludeRev);

    void LoadFromProjectStreamInk13(TStream& aStream) override;
    void SaveToProjectStreamInk14(TStream& aStream) override;

protected:
    std::string GetDisplayName() const override;
    bool GetEmpty() const override { return fLookups->Count() == 0; }
    void DoAssign(const TAbstractFeatureSetObject& aObject) override;

private:
    std::unique_ptr<foundation::TMemoryStream> fFeatureParams;
    std::unique_ptr<TFeatureSetLookupReferenceList> fLookups;
};

class TOpenTypeFeatureList : public TFeatureSetObjectList<TOpenTypeFeature> {
public:
    using TFeatureSetObjectList::TFeatureSetObjectList;
    TOpenTypeFeature* FindByTag(TOpenTypeFeatureTagRec aTag) const;
    TOpenTypeFeature* FindByName(const std::string& aName) const;
    // Names compare trimmed and without regard to case; a blank name is never unique.
    bool HasUniqueName(const TOpenTypeFeature* aFeature) const;
    void ForceUniqueName(TOpenTypeFeature* aFeature);
    void CreatePrettyNames(bool aForce);
    void Assign(const TOpenTypeFeatureList& aFeatureList);
    void AssignByRef(const TOpenTypeFeatureList& aFeatureList) { AssignReferences(aFeatureList); }
    bool IncludesLookup(const TAbstractFeatureSetLookup* aLookup) const;
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
    void SortByNaturalName();
    void SortByTag();
    void LoadFromProjectStream(TStream& aStream) override;

protected:
    // aName when it is free and not forced, else aBase (with "_" after a final digit) and the
    // first free number from aStart.
    static std::string MakeUniqueName(const std::vector<std::string>& aNames, const std::string& aName,
                                      const std::string& aBase, int aStart, bool aForce);
};

class TOpenTypeFeatureReferenceList : public TFeatureSetReferenceList<TOpenTypeFeature> {
public:
    using TFeatureSetReferenceList::TFeatureSetReferenceList;
    TOpenTypeFeature* FindByTag(TOpenTypeFeatureTagRec aTag) const;
    TOpenTypeFeature* FindByEnum(TOpenTypeFeatureTagRec aTag) const { return FindByTag(aTag); }
    TOpenTypeFeature* FindByName(const std::string& aName) const;
    void AssignByRef(const TFeatureSetObjectList<TOpenTypeFeature>& aObject);
    void AddFeaturesByTagByRef(const TOpenTypeFeatureReferenceList& aFeatures, TOpenTypeFeatureTagRec aTag);
    void Assign(const TOpenTypeFeatureReferenceList& aSource);
    void ReferenceLookups(bool aIncludeRev);
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
    // Raises "Kerning feature index out of bounds (%d)" for an index outside the feature list.
    void LoadFromProjectStream(TStream& aStream) override;
};

// ---- Feature set (the shell that the scripts, features and readers complete) -------------------

class TOpenTypeFeatureSet : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TOpenTypeFeatureSet, EFeatureSetException);
    static constexpr uint32_t cStreamVersion = 11;

    explicit TOpenTypeFeatureSet(TFontContainer* aFontContainer);
    ~TOpenTypeFeatureSet() override;

    TFontContainer* FontContainer() const { return fFontContainer; }
    TGlyphClassList& GlyphClasses() { return *fGlyphClasses; }

    // The lookup indexes built from classes by glyph index hold the generation they were built at;
    // an edit of a class's glyphs, or a glyph found at another index than the indexes saw it at,
    // moves it on and they are rebuilt.
    uint64_t IndexGeneration() const { return fIndexGeneration; }
    void ClassesEdited() { ++fIndexGeneration; }
    // aGlyph's glyph index when it is still where the indexes saw it. A glyph that moved rebuilds
    // the record of where the font's glyphs are and moves the generation on; -1 while aGlyph has
    // no index of its own (the font is between renumberings).
    // Defined beside the glyph classes, where the glyph is a whole type.
    int IndexedGlyphIndex(const TGlyphContainer* aGlyph);
    TOpenTypeFeatureScriptList& Scripts() { return *fScripts; }
    TOpenTypeFeatureList& Features() { return *fFeatures; }
    // Features made by AddVarFeature; not saved and not emptied by Clear.
    TOpenTypeFeatureList& VarFeatures() { return *fVarFeatures; }
    TFeatureSetLookupList& Lookups() { return *fLookups; }
    TFeatureSetLookupList& TempRevLookups() { return *fTempRevLookups; }
    TGlyphClassReferenceList& AttachClasses() { return *fAttachClasses; }
    TGlyphClassReferenceList& FilterClasses() { return *fFilterClasses; }
    // The parameters of 'size', 'ssXX' and 'cvXX', and the feature variations of both tables.
    TFeatureParams& FeatureParams() { return *fFeatureParams; }
    TOpenTypeFeatureVariationList& FeatureVariations() { return *fFeatureVariations; }
    // The font's attachment anchors and their classes; GDEF carets are base anchors of "caret".
    TAnchorClassList& AnchorClasses() { return *fAnchorClasses; }
    TGlyphAnchors& Anchors() { return *fAnchors; }

    // Project-stream version; 11 except while a project stream is read.
    uint32_t Version = cStreamVersion;
    int32_t UpdateCount() const { return fUpdateCount; }
    bool IsReadOnly() const { return fIsReadOnly; }
    void SetIsReadOnly(bool aValue);

    // Anchors and anchor classes are emptied only with aFull.
    void Clear(bool aFull);
    bool IsEmpty() const;
    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    void UpdateReferenceCounters();
    void UpdateReferenceAnchorCounters();
    void ClearReferences();
    // Id234 of every owning list, the anchor class ids and the font's axis ids.
    void UpdateIds();
    // aGlyphsReset: the font has cleared the glyphs' layout flags and set their classes already.
    void MarkGlyphFlags(bool aGlyphsReset = false);

    // The project stream: the version (11), then anchor classes, anchors, glyph classes, lookups,
    // features, scripts, feature parameters and feature variations. Versions 2 to 10 hold glyph
    // classes, lookups, features, scripts and from 9 on feature parameters, and are read without
    // emptying the model first. Any other version raises "Unsupported OpenType feature format %.8x"
    // and keeps the version read in Version. A stream that fails half-way leaves the model as it
    // was before the call.
    void SaveToProjectStreamEx(TStream& aStream);
    void SaveToProjectStream(TStream& aStream);
    void LoadFromProjectStreamEx(TStream& aStream);
    void LoadFromProjectStreamInk13(TStream& aStream);
    void LoadFromProjectStreamInk14(TStream& aStream);
    // Glyph deletion: the classes' and lookups' records and the anchors of glyphs pending
    // deletion. The reader needs the lookup list that wrote the stream.
    void SaveToUndoStream(TStream& aStream);
    void LoadFromUndoStream(TStream& aStream);
    // Master edits: every lookup's per-master data, then the anchors of the masters.
    void SaveToUndoStreamMasters(TStream& aStream);
    void LoadFromUndoStreamMasters(TStream& aStream);
    // A copy of aSource's content, glyphs and masters by index.
    virtual void AssignInk14(TOpenTypeFeatureSet& aSource);
    // Part by part, the project-stream forms are byte-equal.
    bool EqualContent(TOpenTypeFeatureSet& aSource);
    // Suffixes from the features whose lookups produce the glyph of aGlyphNameData.
    bool GetSuggestedGlyphNameInfo(TGlyphNameData* aGlyphNameData);

    // Masters of a variable font; the per-master data lives in the lookups and the anchors.
    // ImportMaster takes aSource's data of the master into the lookups of the same name and type.
    void ImportMaster(TOpenTypeFeatureSet& aSource, TFontMaster* aFontMaster);
    void Reinterpolate(TFontMaster* aFontMaster);
    void ForceDefault(TFontMaster* aMaster);
    void DeleteMaster(TFontMaster* aFontMaster);
    void DeleteVarLayers();

    void DeleteVariation(TOpenTypeFeatureVariation* aVariation);
    // The lookups drop the class, the anchors drop their lists of it, and the class goes.
    void DeleteAnchorClass(TAnchorClass* aClass);
    void RemoveAnchorClass(TAnchorClass* aClass);
    void ReplaceAnchorClass(TAnchorClass* aOld, TAnchorClass* aNew);
    // A whole font stream; no kind of feature set reads one, so the base does nothing.
    void LoadFromFontStream(TOpenTypeFeatureFontStream& aStream) { DoLoadFromFontStream(aStream); }

    // Raise EFeatureSetException.
    [[noreturn]] void Error(const std::string& aText) const { Raise(aText); }
    [[noreturn]] void ErrorFmt(std::string_view aFormat, const foundation::TVarRecs& aArgs) const {
        Raise(foundation::SafeFormat(aFormat, aArgs));
    }

    TOpenTypeFeatureScript* AddScript(TOpenTypeScriptTag aTag);
    TOpenTypeFeatureLanguage* AddLanguage(TOpenTypeFeatureScript* aScript, TOpenTypeLanguageTag aTag);
    TOpenTypeFeature* AddFeature(TOpenTypeFeatureTagRec aTag, bool aAtStart);
    TOpenTypeFeature* AddVarFeature(TOpenTypeFeatureTagRec aTag);
    // Makes aLookup part of the feature in every language system of the script, and for latn
    // also of an existing DFLT script.
    void AddLookupToFeature(TOpenTypeScriptTag aScript, TOpenTypeFeatureTagRec aFeatureTag,
                            TAbstractFeatureSetLookup* aLookup);
    // Creates the language system when the script has none of that tag.
    TOpenTypeFeature* FindFeature(TOpenTypeScriptTag aScript, TOpenTypeLanguageTag aLanguage,
                                  TOpenTypeFeatureTagRec aFeatureTag);
    void DeleteScript(TOpenTypeFeatureScript* aScript);
    void DeleteLanguage(TOpenTypeFeatureLanguage* aLanguage);
    // Drops the language systems' references; the feature stays in Features.
    void RemoveFeature(TOpenTypeFeature* aFeature);
    void ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew);
    void CreatePrettyNamesEx(bool aForce, bool aSort);
    // Single-glyph classes are left alone.
    void BreakClass(TGlyphClass* aClass);
    void BreakReferencedClasses();
    void AutoClass() { fLookups->AutoClass(); }
    void SortLookupItems() { fLookups->SortItems(); }
    // Puts every feature's lookups into lookup-list order.
    void ForceFeatureLookupOrder();
    void FromGlyphToGlobal() {}
    void FromGlobalToGlyph() {}
    TAbstractFeatureSetLookup* AddLookup(const TAbstractFeatureSetLookupClass& aLookupClass);
    // Raises "Unsupported Lookup type "%d"" for a code without a class.
    TAbstractFeatureSetLookup* AddLookup(TLookupTypeCode aTypeCode);
    TAbstractFeatureSetLookup* AddTempRevLookup(const TAbstractFeatureSetLookupClass& aLookupClass);
    void MoveRevToActualLookups();
    TAbstractFeatureSetLookup* CloneLookup(TAbstractFeatureSetLookup* aLookup);
    void DeleteLookup(TAbstractFeatureSetLookup* aLookup);
    void DeleteLookup(const std::string& aLookupName);
    void RemoveLookup(TAbstractFeatureSetLookup* aLookup);
    void DeleteFeature(TOpenTypeFeature* aFeature);
    void RemoveClass(TGlyphClass* aClass);
    void DeleteEmptyGlyphClasses();
    void ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew, bool aRecursive,
                       bool aSwap);
    void ResolveReferences(const TLookupList* aLookupList);
    int GetMaxContext() const { return fLookups->GetMaxContext(); }
    // The save road (preparation and the GSUB, GPOS and GDEF writers) is declared with the table
    // writers, in fontengine/layout/writers/featuresetsave.h.
    void PrepareForGlyphDeletion();
    void DeleteMarkedGlyphs();

    static const TAbstractFeatureSetLookupClass& LookupClassByTypeCode(TLookupTypeCode aTypeCode);
    // The class table of the lookup kinds; subsystem 17 registers its lookup classes here.
    static void RegisterLookupClass(TLookupTypeCode aTypeCode, const TAbstractFeatureSetLookupClass* aClass);

protected:
    virtual void DoLoadFromFontStream(TOpenTypeFeatureFontStream& aStream);
    // Of two suffixes, the one first in the preferred suffix list, else a stylistic set, else a
    // character variant, else aA.
    virtual std::string PickPreferredSuffix(const std::string& aA, const std::string& aB) const;
    void Changed();
    void AddLookupToLanguage(TOpenTypeFeatureLanguage& aLanguage, TOpenTypeFeatureTagRec aFeatureTag,
                             TAbstractFeatureSetLookup* aLookup);

private:
    int RecordGlyphIndexes(const TGlyphContainer* aGlyph);

    TFontContainer* fFontContainer;
    uint64_t fIndexGeneration = 0;
    std::vector<const TGlyphContainer*> fGlyphAt;
    std::unique_ptr<TOpenTypeFeatureScriptList> fScripts;
    std::unique_ptr<TOpenTypeFeatureList> fVarFeatures;
    std::unique_ptr<TOpenTypeFeatureList> fFeatures;
    std::unique_ptr<TFeatureSetLookupList> fLookups;
    std::unique_ptr<TFeatureSetLookupList> fTempRevLookups;
    std::unique_ptr<TGlyphClassList> fGlyphClasses;
    std::unique_ptr<TGlyphClassReferenceList> fAttachClasses;
    std::unique_ptr<TGlyphClassReferenceList> fFilterClasses;
    std::unique_ptr<TFeatureParams> fFeatureParams;
    std::unique_ptr<TOpenTypeFeatureVariationList> fFeatureVariations;
    std::unique_ptr<TAnchorClassList> fAnchorClasses;
    std::unique_ptr<TGlyphAnchors> fAnchors;
    int32_t fUpdateCount = 0;
    bool fIsReadOnly = false;
};

// The shaping engine's walk of a lookup over a segment, installed by the engine itself; the layout
// model cannot reach the segment's operations.
struct TLookupApplication {
    bool (*ApplyAt)(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aScriptSegment, int aIndex,
                    int aAlternateIndex) = nullptr;
    void (*ApplyFull)(TAbstractFeatureSetLookup& aLookup, TScriptSegment& aScriptSegment,
                      int aAlternateIndex) = nullptr;
};
void SetLookupApplication(const TLookupApplication& aApplication);

// Lets the font model create, clear and free its feature set and reach its glyph passes. Called
// once at start by whoever links the layout model; until then fonts have no feature set.
void InstallFeatureSetLink();

} // namespace fontengine
