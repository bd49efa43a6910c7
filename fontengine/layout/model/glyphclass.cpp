/*
 * Keeps glyph classes as ordered lists of glyph pointers, lists that refer to such classes, and
 * the feature set's own class list, each with its project and undo streams. Streams carry glyph
 * indexes and class ids in place of pointers. Overlap, containment and duplicates are worked out
 * with reference counts kept on the glyphs themselves, so one such question overwrites the counts
 * of the last. Deletion goes in steps: flags are calculated, undo records written, then marked
 * entries removed. Between BeginFastGlyphId and EndFastGlyphId the class list also answers from
 * indexes, which classes added or named in that time must enter.
 */
#include "fontengine/layout/model/glyphclass.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/classdef.h"

#include <algorithm>

namespace fontengine {

using foundation::Format;

namespace {

// What the classes use of a glyph object, in one place.
const std::string& GlyphName(const TGlyphContainer* aGlyph) {
    return aGlyph->Name();
}
int GlyphIndex(const TGlyphContainer* aGlyph) {
    return aGlyph->GlyphIndex();
}
bool IsDeletePending(const TGlyphContainer* aGlyph) {
    return aGlyph->States().Contains(gsDeletePending);
}
// The count sits on the glyph and is shared by all classes that hold it. It means something only
// straight after the clearing and referencing done by the method that reads it.
int32_t Counter(const TGlyphContainer* aGlyph) {
    return aGlyph->ReferenceCount();
}
TFontContainer* FontOf(const TOpenTypeFeatureSet* aFeatureSet) {
    return aFeatureSet ? aFeatureSet->FontContainer() : nullptr;
}
// The font's glyph of an index; raises the list's index error for an index it does not have.
TGlyphContainer* StoredGlyph(const TOpenTypeFeatureSet* aFeatureSet, int aGlyphId) {
    // A missing font is answered like a bad index, so callers have one error to expect.
    TFontContainer* font = FontOf(aFeatureSet);
    if (!font || !font->ValidGlyphId(aGlyphId)) RaiseListIndexError(aGlyphId);
    return &font->Glyph(aGlyphId);
}

bool IsAsciiLetter(int aCodePoint) {
    return (aCodePoint >= 'A' && aCodePoint <= 'Z') || (aCodePoint >= 'a' && aCodePoint <= 'z');
}

// Strips spaces and control characters at both ends; a name of nothing else becomes empty. The
// cast to uint8_t matters: with a signed char the bytes of non-ASCII UTF-8 letters would be
// negative and be cut off too.
std::string TrimmedName(const std::string& aName) {
    size_t first = 0, last = aName.size();
    while (first < last && uint8_t(aName[first]) <= ' ')
        ++first;
    while (last > first && uint8_t(aName[last - 1]) <= ' ')
        --last;
    return aName.substr(first, last - first);
}

// Changes A to Z only and leaves the bytes of longer UTF-8 sequences as they are, whatever the
// locale.
std::string AsciiLower(std::string aText) {
    for (char& c : aText)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return aText;
}

bool HasCodePoint(const TGlyphContainer* aGlyph, int aCodePoint) {
    const auto& codes = aGlyph->CodePoints();
    return std::find(codes.begin(), codes.end(), aCodePoint) != codes.end();
}

} // namespace

// ---- Glyph class ---------------------------------------------------------------------------------

TGlyphClass::TGlyphClass(TOpenTypeFeatureSet* aFeatureSet, TGlyphClassSource aSource)
    : TAbstractFeatureSetObject(aFeatureSet),
      fSubClasses(std::make_unique<TGlyphClassReferenceList>(aFeatureSet)), fSource(aSource) {}

TGlyphClass::~TGlyphClass() = default;

// Reports a change to the feature set. The methods here that change a class call it first; a class
// without a feature set has nobody to tell.
void TGlyphClass::Edited() {
    if (FeatureSet()) FeatureSet()->ClassesEdited();
}

// An index the font lacks becomes glyph 0, where StoredGlyph raises instead. The class must belong
// to a feature set with a font, since the font is used without a test.
TGlyphContainer* TGlyphClass::FontGlyph(int aGlyphId) const {
    TFontContainer* font = FontOf(FeatureSet());
    if (!font->ValidGlyphId(aGlyphId)) aGlyphId = 0;
    return &font->Glyph(aGlyphId);
}

// The first glyph stands for the whole class in sorting and naming, so an empty class raises here.
TGlyphContainer* TGlyphClass::PrimaryGlyph() const {
    if (fGlyphs.empty()) Raise(Format("Internal error: Glyph class \"%s\" is empty?", {Name}));
    return fGlyphs.front();
}

// Unlike PrimaryGlyph this answers an empty class with -1, which suits comparisons.
int TGlyphClass::PrimaryGlyphIndex() const {
    return fGlyphs.empty() ? -1 : GlyphIndex(fGlyphs.front());
}

// A single class shows as its bare glyph name, the others with a leading @, the form
// GetClassByFullName looks for.
std::string TGlyphClass::GetDisplayName() const {
    if (IsSingleClass()) return GlyphName(PrimaryGlyph());
    return "@" + TAbstractFeatureSetObject::GetDisplayName();
}

bool TGlyphClass::Matches(const TGlyphContainer* aGlyph) const {
    return IsSingleClass() && PrimaryGlyph() == aGlyph;
}

// Order counts: A B does not match B A. The sizes are compared first because std::equal reads as
// many glyphs from the second list as the first one has.
bool TGlyphClass::Matches(const TGlyphClass* aClass) const {
    return fGlyphs.size() == aClass->fGlyphs.size() &&
           std::equal(fGlyphs.begin(), fGlyphs.end(), aClass->fGlyphs.begin());
}

// Own glyphs are set to zero, then the other class counts its glyphs. For {A, B} against {B, C}, A
// stays at 0 and B reaches 1, so they overlap. Stale counts on other glyphs do no harm, as only
// own glyphs are looked at.
bool TGlyphClass::OverlapsWith(const TGlyphClass* aClass) {
    fGlyphs.ClearReferences();
    const_cast<TGlyphContainerList&>(aClass->fGlyphs).ReferenceGlyphs();
    for (auto* glyph : fGlyphs)
        if (Counter(glyph) > 0) return true;
    return false;
}

// Both classes count their glyphs, so for classes without repeats a shared glyph reaches 2. {A, B,
// C} contains {A, B}, but not {A, D}, because D stays at 1.
bool TGlyphClass::Contains(const TGlyphClass* aClass) {
    auto& other = const_cast<TGlyphContainerList&>(aClass->fGlyphs);
    // Both lists must be cleared before either is counted; clearing the second after counting the
    // first would wipe the shared glyphs.
    fGlyphs.ClearReferences();
    other.ClearReferences();
    fGlyphs.ReferenceGlyphs();
    other.ReferenceGlyphs();
    for (auto* glyph : other)
        if (Counter(glyph) == 1) return false;
    return true;
}

// A glyph listed twice counts 2. The first such glyph puts its name into aInfo and leaves the
// state at cusNo.
void TGlyphClass::CalculateUniqueState(std::string& aInfo) {
    aInfo.clear();
    fGlyphs.ClearReferences();
    fGlyphs.ReferenceGlyphs();
    fUniqueState = cusNo;
    for (auto* glyph : fGlyphs)
        if (Counter(glyph) != 1) {
            aInfo = GlyphName(glyph);
            return;
        }
    fUniqueState = cusYes;
}

// The state is cached until an edit resets it. aInfo is written only when the state has to be
// calculated; a cached answer leaves it as the caller passed it.
bool TGlyphClass::GetIsUnique(std::string& aInfo) {
    if (fUniqueState == cusUnknown) CalculateUniqueState(aInfo);
    return fUniqueState == cusYes;
}

// Appends without looking for repeats, so the cached unique state is dropped.
void TGlyphClass::AddByClass(const TGlyphClass* aClass) {
    Edited();
    fGlyphs.insert(fGlyphs.end(), aClass->fGlyphs.begin(), aClass->fGlyphs.end());
    fUniqueState = cusUnknown;
}

void TGlyphClass::AddGlyphByID(int aGlyphId) {
    Edited();
    fGlyphs.push_back(FontGlyph(aGlyphId));
    fUniqueState = cusUnknown;
}

void TGlyphClass::AddGlyphByIDs(const TGlyphIdList& aGlyphs) {
    Edited();
    // An empty list needs no font, so a class without one may be given it.
    if (!aGlyphs.empty()) {
        // The font found once for the whole list; ids it lacks stand for glyph 0, as one by one.
        TFontContainer* font = FontOf(FeatureSet());
        fGlyphs.reserve(fGlyphs.size() + aGlyphs.size());
        for (GlyphID id : aGlyphs)
            fGlyphs.push_back(&font->Glyph(font->ValidGlyphId(id) ? id : 0));
    }
    fUniqueState = cusUnknown;
}

// The cached unique state can stay: a glyph the class did not have neither makes nor removes a
// repeat.
void TGlyphClass::AddUniqueByGlyph(TGlyphContainer* aGlyph) {
    Edited();
    if (std::find(fGlyphs.begin(), fGlyphs.end(), aGlyph) == fGlyphs.end()) fGlyphs.push_back(aGlyph);
}

void TGlyphClass::AddUniqueByClass(const TGlyphClass* aClass) {
    Edited();
    for (auto* glyph : aClass->fGlyphs)
        AddUniqueByGlyph(glyph);
}

void TGlyphClass::AddUniqueGlyphByID(int aGlyphId) {
    Edited();
    AddUniqueByGlyph(FontGlyph(aGlyphId));
}

// Glyphs are carried over by index, so the source may belong to another font. An index this font
// lacks raises, and the class then keeps the glyphs copied before it.
void TGlyphClass::AssignByValue(const TGlyphClass& aSource) {
    Edited();
    Name = aSource.Name;
    fGlyphs.clear();
    fUniqueState = cusUnknown;
    for (auto* glyph : aSource.fGlyphs)
        fGlyphs.push_back(StoredGlyph(FeatureSet(), GlyphIndex(glyph)));
}

// Copies the glyph pointers as they are, so source and target must share a font; AssignByValue is
// the way between fonts. An object that is not a glyph class raises std::bad_cast.
void TGlyphClass::DoAssign(const TAbstractFeatureSetObject& aObject) {
    Edited();
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = dynamic_cast<const TGlyphClass&>(aObject);
    fSource = source.fSource;
    fGlyphs = source.fGlyphs;
    fUniqueState = cusUnknown;
}

// The glyphs take the coverage's order, and ids the font lacks become glyph 0.
void TGlyphClass::BuildFromCoverageTable(const TOpenTypeCoverageTable& aCoverage) {
    Edited();
    fGlyphs.clear();
    for (GlyphID id : aCoverage)
        fGlyphs.push_back(FontGlyph(id));
    fUniqueState = cusUnknown;
}

// Keeps the first of each repeated glyph. For A B A the count of A is 2, so the last A goes and
// the count drops to 1; the first A is then kept, leaving A B.
void TGlyphClass::RemoveDupes() {
    Edited();
    fGlyphs.ClearReferences();
    fGlyphs.ReferenceGlyphs();
    for (int i = Count() - 1; i >= 0; --i) {
        TGlyphContainer* glyph = fGlyphs[size_t(i)];
        if (Counter(glyph) != 1) {
            fGlyphs.erase(fGlyphs.begin() + i);
            // Without this the count would stay above 1 and the remaining copies would be erased
            // as well.
            glyph->Dereference();
        }
    }
    fUniqueState = cusYes;
}

// Sorting only moves glyphs, so the cached unique state still holds.
void TGlyphClass::SortByGlyphId() {
    Edited();
    fGlyphs.SortByGlyphId();
}

void TGlyphClass::SortByCodePoint() {
    Edited();
    fGlyphs.SortByCodePoint();
}

// Appends to aList without clearing it; a caller wanting only this class clears it first, as
// BuildCoverageTable does.
void TGlyphClass::GetGlyphIdList(TGlyphIdList& aList) const {
    for (auto* glyph : fGlyphs)
        aList.push_back(GlyphID(GlyphIndex(glyph)));
}

void TGlyphClass::GetRecursiveGlyphsList(TGlyphContainerList& aList) const {
    aList.clear();
    aList.insert(aList.end(), fGlyphs.begin(), fGlyphs.end());
}

void TGlyphClass::BuildCoverageTable(TOpenTypeCoverageTable& aCoverage) const {
    aCoverage.clear();
    GetGlyphIdList(aCoverage);
    // The class keeps its glyphs in any order, but an OpenType Coverage table must list them by
    // ascending index.
    aCoverage.SortByGlyphIndex();
}

// Flags the first aCount glyphs and returns how many did not have the flag yet. An aCount beyond
// the class raises, but only after the glyphs it does have are flagged.
int TGlyphClass::MarkGlyphFlags(TGlyphContainerFlag aFlag, int aCount) {
    int count = 0;
    for (int i = 0; i < aCount; ++i) {
        if (i >= Count()) RaiseListIndexError(i);
        TGlyphContainer* glyph = fGlyphs[size_t(i)];
        if (!glyph->Flags().Contains(aFlag)) {
            glyph->DoFlagChange({aFlag}, {});
            ++count;
        }
    }
    return count;
}

void TGlyphClass::SetOTTypeCalc(TGlyphOpenTypeType aOTTypeCalc, int aLigaCompCountCalc) {
    for (auto* glyph : fGlyphs) {
        glyph->SetOTTypeCalc(aOTTypeCalc);
        // The highest count wins over repeated calls: a glyph at 3 that is offered 2 stays at 3.
        glyph->SetLigaCompCountCalc(std::max(glyph->LigaCompCountCalc(), int32_t(aLigaCompCountCalc)));
    }
}

// Adds flags and never takes any away. Of three glyphs with two pending, the class gets
// kgfHasGlyphsDeleting only; with all three pending it is marked for deletion too.
void TGlyphClass::CalculateClassDeletionFlags() {
    int pending = 0;
    for (auto* glyph : fGlyphs)
        if (IsDeletePending(glyph)) {
            fFlags |= kgfHasGlyphsDeleting;
            ++pending;
        }
    // An empty class has 0 pending of 0, so it is marked as well.
    if (pending == Count()) fFlags |= kgfMarkedForDeletion;
}

void TGlyphClass::RemoveDeletePendingGlyphs() {
    Edited();
    // Runs from the end so that an erase does not shift the positions still to be visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (IsDeletePending(fGlyphs[size_t(i)])) fGlyphs.erase(fGlyphs.begin() + i);
}

// LoadFromProjectStreamInk13 is the reader of this record, in spite of the differing numbers in
// the names.
void TGlyphClass::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetObject::SaveToProjectStreamInk14(aStream);
    WriteByte(aStream, fSource);
    WriteInteger(aStream, Count());
    for (auto* glyph : fGlyphs)
        WriteInteger(aStream, GlyphIndex(glyph));
}

// Glyphs are appended, not replaced, so this is for a freshly made class. A glyph index the font
// lacks raises and does not turn into glyph 0.
void TGlyphClass::LoadFromProjectStreamInk13(TStream& aStream) {
    Edited();
    TAbstractFeatureSetObject::LoadFromProjectStreamInk13(aStream);
    fSource = TGlyphClassSource(ReadByte(aStream));
    const int32_t count = ReadRecordCount(aStream, 4);
    fUniqueState = cusUnknown;
    for (int32_t i = 0; i < count; ++i)
        fGlyphs.push_back(StoredGlyph(FeatureSet(), ReadInteger(aStream)));
}

// Records position and glyph index of the pending glyphs only, so it must run before
// RemoveDeletePendingGlyphs. Positions are those of the full list, in rising order.
void TGlyphClass::SaveToUndoStream(TStream& aStream) {
    WriteCountedRecords(aStream, [&] {
        int32_t count = 0;
        for (int i = 0; i < Count(); ++i)
            if (IsDeletePending(fGlyphs[size_t(i)])) {
                WriteInteger(aStream, i);
                WriteInteger(aStream, GlyphIndex(fGlyphs[size_t(i)]));
                ++count;
            }
        return count;
    });
}

// Replays the records in the order written. If B and D were deleted from A B C D, the list is A C:
// B goes in at 1, then D at 3, which by then is the end. That is why a position equal to Count()
// is accepted.
void TGlyphClass::LoadFromUndoStream(TStream& aStream) {
    Edited();
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = ReadInteger(aStream);
        if (position < 0 || position > Count()) Raise("Undo/Redo data corrupted: Invalid glyphlist index");
        const int32_t glyphIndex = ReadInteger(aStream);
        TFontContainer* font = FontOf(FeatureSet());
        if (!font || !font->ValidGlyphId(glyphIndex)) Raise("Undo/Redo data corrupted: Invalid glyph index");
        fGlyphs.insert(fGlyphs.begin() + position, &font->Glyph(glyphIndex));
        fUniqueState = cusUnknown;
    }
}

// ---- Class reference lists -----------------------------------------------------------------------

int TGlyphClassReferenceList::FindEqualClass(const TGlyphClass* aClass) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)]->Matches(aClass)) return i;
    return -1;
}

// Returns the index of an equal class if there is one; aClass itself is then not added and stays
// with the caller.
int TGlyphClassReferenceList::AddUnique(TGlyphClass* aClass) {
    const int at = FindEqualClass(aClass);
    return at >= 0 ? at : Add(aClass);
}

// Compares entry by entry in order. A null entry matches nothing, not even another null.
bool TGlyphClassReferenceList::Matches(const TGlyphClassReferenceList& aList) const {
    if (Count() != aList.Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        const TGlyphClass *a = fItems[size_t(i)], *b = aList[i];
        if (!a || !b || !a->Matches(b)) return false;
    }
    return true;
}

TGlyphClass* TGlyphClassReferenceList::FindClassByGlyph(const TGlyphContainer* aGlyph) const {
    for (auto* cls : fItems)
        if (std::find(cls->Glyphs().begin(), cls->Glyphs().end(), aGlyph) != cls->Glyphs().end()) return cls;
    return nullptr;
}

// System classes are passed over, which FindClassByGlyph does not do.
bool TGlyphClassReferenceList::ContainsGlyph(const TGlyphContainer* aGlyph) const {
    for (auto* cls : fItems)
        if (cls->Source() != gcsSystem &&
            std::find(cls->Glyphs().begin(), cls->Glyphs().end(), aGlyph) != cls->Glyphs().end())
            return true;
    return false;
}

// Class 0 holds what no other class holds, so membership is decided by absence. In a list of class
// 0 and {A, B}, glyph C belongs to class 0 and A does not. Glyphs in aIncludes, which may be null,
// are also kept out of class 0.
bool TGlyphClassReferenceList::ClassContainsGlyph(int aIndex, const TGlyphClassReferenceList* aIncludes,
                                                  const TGlyphContainer* aGlyph) const {
    const TGlyphClass* cls = Get(aIndex);
    if (cls == fFeatureSet->GlyphClasses().Class0())
        return !ContainsGlyph(aGlyph) && !(aIncludes && aIncludes->ContainsGlyph(aGlyph));
    return std::find(cls->Glyphs().begin(), cls->Glyphs().end(), aGlyph) != cls->Glyphs().end();
}

TGlyphContainer* TGlyphClassReferenceList::FirstGlyph() const {
    return Get(0)->PrimaryGlyph();
}

int TGlyphClassReferenceList::FirstGlyphIndex() const {
    return GlyphIndex(FirstGlyph());
}

// A glyph that sits in two classes is counted twice.
int TGlyphClassReferenceList::GetTotalGlyphCount() const {
    int sum = 0;
    for (auto* cls : fItems)
        sum += cls->Count();
    return sum;
}

// Joins the flags of the classes and adds kgfMarkedForDeletionFull when each one is marked. An
// empty list has no unmarked class, so it reports that flag too.
uint8_t TGlyphClassReferenceList::GetFlags() const {
    uint8_t flags = 0;
    bool allMarked = true;
    for (auto* cls : fItems) {
        flags |= cls->Flags();
        allMarked &= (cls->Flags() & kgfMarkedForDeletion) != 0;
    }
    if (allMarked) flags |= kgfMarkedForDeletionFull;
    return flags;
}

// Adds to what aClass already holds. Glyphs shared between classes stay repeated unless
// aUniqueOnly is set.
void TGlyphClassReferenceList::GetFlatClass(TGlyphClass* aClass, bool aUniqueOnly) const {
    for (auto* cls : fItems)
        for (auto* glyph : cls->Glyphs())
            if (aUniqueOnly)
                aClass->AddUniqueByGlyph(glyph);
            else
                aClass->Glyphs().push_back(glyph);
}

// Each class goes through this feature set's own class list, so the references do not point into
// the source's list.
void TGlyphClassReferenceList::AssignInk14(const TGlyphClassReferenceList& aSource) {
    Clear();
    for (auto* cls : aSource)
        Add(fFeatureSet->GlyphClasses().GetClass(cls));
}

void TGlyphClassReferenceList::ClearReferences() {
    for (auto* cls : fItems)
        cls->ClearReferences();
}

// A class listed twice is referenced twice.
void TGlyphClassReferenceList::ReferenceClasses(bool) {
    for (auto* cls : fItems)
        cls->Reference();
}

// Drops the references and leaves the class objects alone. It reads their flags, so it must run
// before TGlyphClassList::CleanClasses deletes the marked classes.
void TGlyphClassReferenceList::DeleteMarkedGlyphs() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Flags() & kgfMarkedForDeletion) fItems.erase(fItems.begin() + i);
}

std::string TGlyphClassReferenceList::Description() const {
    std::string out;
    for (auto* cls : fItems)
        out += (out.empty() ? "" : " ") + cls->DisplayName();
    return out;
}

std::string TGlyphClassReferenceList::DescriptionRev() const {
    std::string out;
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        out += (out.empty() ? "" : " ") + (*it)->DisplayName();
    return out;
}

void TGlyphClassReferenceList::Sort4PairAdjustmentFormat2() {
    Sort([](const TGlyphClass* a, const TGlyphClass* b) {
        if (a->Empty() || b->Empty()) return false;
        return a->PrimaryGlyphIndex() < b->PrimaryGlyphIndex();
    });
    int largest = -1;
    // Finds the class with the most glyphs; the strict comparison lets the earliest win a tie.
    for (int i = 0; i < Count(); ++i)
        if (largest < 0 || fItems[size_t(i)]->Count() > fItems[size_t(largest)]->Count()) largest = i;
    // Moves that class to the front and keeps the order of the rest. Sizes 2, 5, 3, 5 become 5, 2,
    // 3, 5.
    if (largest > 0) std::rotate(fItems.begin(), fItems.begin() + largest, fItems.begin() + largest + 1);
}

void TGlyphClassReferenceList::SortByGlyphName() {
    // PrimaryGlyph raises for an empty class, so this finds one before the sort has moved
    // anything.
    for (auto* cls : fItems)
        cls->PrimaryGlyph();
    Sort([](const TGlyphClass* a, const TGlyphClass* b) {
        const auto *ga = a->PrimaryGlyph(), *gb = b->PrimaryGlyph();
        if (GlyphName(ga) != GlyphName(gb)) return GlyphName(ga) < GlyphName(gb);
        // Glyphs of equal name fall back to their index, which keeps the order the same from run
        // to run.
        return GlyphIndex(ga) < GlyphIndex(gb);
    });
}

// The stream holds class ids, with -1 for class 0, so the classes they name must already be in the
// feature set's list.
void TGlyphClassReferenceList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 4);
    fItems.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        Add(fFeatureSet->GlyphClasses().GetItem(ReadInteger(aStream)));
}

// Writes position and class id of the marked entries. It has to run while the entries are still
// listed and the ids still match the class list.
void TGlyphClassReferenceList::SaveToUndoStream(TStream& aStream) {
    WriteCountedRecords(aStream, [&] {
        int32_t count = 0;
        for (int i = 0; i < Count(); ++i)
            if (fItems[size_t(i)]->Flags() & kgfMarkedForDeletion) {
                WriteInteger(aStream, i);
                WriteInteger(aStream, fItems[size_t(i)]->Id234());
                ++count;
            }
        return count;
    });
}

// Ids are looked up in the class list, so the deleted classes must be back there first. Entries
// return in rising order of position, as in TGlyphClass::LoadFromUndoStream.
void TGlyphClassReferenceList::LoadFromUndoStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 8);
    auto& classes = fFeatureSet->GlyphClasses();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = ReadInteger(aStream);
        if (position < 0 || position > Count())
            throw foundation::Exception(
                Format("Undo/Redo stream error: Group index out of bounds (%d)", {position}));
        const int32_t id = ReadInteger(aStream);
        // -1 is let through because GetItem answers it with class 0.
        if (id < -1 || id >= classes.Count())
            throw foundation::Exception(Format("Undo/Redo stream error: GroupId out of bounds (%d)", {id}));
        Insert(position, classes.GetItem(id));
    }
}

// ---- Class list ----------------------------------------------------------------------------------

TGlyphClassList::TGlyphClassList(TOpenTypeFeatureSet* aFeatureSet, bool aOwnsObjects)
    : TFeatureSetObjectList(aFeatureSet, aOwnsObjects),
      fClass0(std::make_unique<TGlyphClass>(aFeatureSet, gcsSystem)) {
    // Class 0 is kept beside the list and not in it, so loops over the items and Count() leave it
    // out. Its id of -1 is what GetItem and the streams know it by.
    fClass0->SetId234(-1);
    fClass0->Name = "class0";
}

TGlyphClassList::~TGlyphClassList() {
    Clear();
}

TGlyphClass* TGlyphClassList::GetItem(int aIndex) const {
    return aIndex == -1 ? fClass0.get() : Get(aIndex);
}

// Adds up the glyphs of the classes; the number of classes is Count().
int TGlyphClassList::GetCount() const {
    int sum = 0;
    for (auto* cls : fItems)
        sum += cls->Count();
    return sum;
}

int TGlyphClassList::NonAutoCount() const {
    return int(std::count_if(fItems.begin(), fItems.end(), [](auto* cls) { return !cls->IsSingleClass(); }));
}

// Single classes are never found by name. While the indexes are in use, a name missing there is
// taken as free without a walk, so a class named in that time must go through IndexName.
TGlyphClass* TGlyphClassList::GetClassByName(const std::string& aName) const {
    if (aName == "class0") return fClass0.get();
    if (IsInFastGlyphId()) {
        const auto it = fFast->Names.find(aName);
        if (it == fFast->Names.end()) return nullptr;
        if (!it->second->IsSingleClass() && it->second->Name == aName) return it->second;
        // Renamed since it was indexed: the list itself answers.
    }
    for (auto* cls : fItems)
        if (!cls->IsSingleClass() && cls->Name == aName) return cls;
    return nullptr;
}

// Walks the whole list and knows nothing of class 0.
TGlyphClass* TGlyphClassList::GetClassByNameCI(const std::string& aName) const {
    const std::string name = AsciiLower(aName);
    for (auto* cls : fItems)
        if (!cls->IsSingleClass() && AsciiLower(cls->Name) == name) return cls;
    return nullptr;
}

TGlyphClass* TGlyphClassList::GetClassByFullName(const std::string& aName) const {
    if (aName == "@class0") return fClass0.get();
    for (auto* cls : fItems)
        if (!cls->IsSingleClass() && "@" + cls->Name == aName) return cls;
    return nullptr;
}

// aClass is set to each class visited, so after a false result it holds the last one and not null.
// Only the return value tells whether it was found; the next two searches work the same way.
bool TGlyphClassList::FindByGlyph(const TGlyphContainer* aGlyph, TGlyphClass*& aClass) const {
    for (auto* cls : fItems) {
        aClass = cls;
        if (cls->IsSingleClass() && cls->PrimaryGlyph() == aGlyph) return true;
    }
    return false;
}

bool TGlyphClassList::FindByGlyphId(int aGlyphId, TGlyphClass*& aClass) const {
    for (auto* cls : fItems) {
        aClass = cls;
        if (cls->IsSingleClass() && cls->PrimaryGlyphIndex() == aGlyphId) return true;
    }
    return false;
}

bool TGlyphClassList::FindByGlyphName(const std::string& aGlyphName, TGlyphClass*& aClass) const {
    for (auto* cls : fItems) {
        aClass = cls;
        if (cls->IsSingleClass() && GlyphName(cls->PrimaryGlyph()) == aGlyphName) return true;
    }
    return false;
}

// Looks for a class with the same glyphs in the same order and passes over single classes.
bool TGlyphClassList::FindByClass(const TGlyphClass* aSearchClass, TGlyphClass*& aFoundClass) const {
    if (IsInFastGlyphId()) {
        if (const auto it = fFast->Glyphs.find(GlyphsKey(aSearchClass)); it != fFast->Glyphs.end())
            for (auto* cls : it->second)
                if (!cls->IsSingleClass() && cls->Matches(aSearchClass)) {
                    aFoundClass = cls;
                    return true;
                }
        // Leaves the same value behind as the walk below does when it finds nothing.
        if (!fItems.empty()) aFoundClass = fItems.back();
        return false;
    }
    for (auto* cls : fItems) {
        aFoundClass = cls;
        if (!cls->IsSingleClass() && cls->Matches(aSearchClass)) return true;
    }
    return false;
}

TGlyphClass* TGlyphClassList::FindClassByGlyph(const TGlyphContainer* aGlyph) const {
    for (auto* cls : fItems)
        if (std::find(cls->Glyphs().begin(), cls->Glyphs().end(), aGlyph) != cls->Glyphs().end()) return cls;
    return nullptr;
}

// Takes over aClass. If an equal class exists, the new one is deleted and aClass points to the old
// one, so the caller must keep no other pointer to it. Returns true when it was added. A class
// already in the list must not be passed, as it could match itself.
bool TGlyphClassList::ForceByClass(TGlyphClass*& aClass) {
    TGlyphClass* found = nullptr;
    if (FindByClass(aClass, found)) {
        delete aClass;
        aClass = found;
        return false;
    }
    Add(aClass);
    if (IsInFastGlyphId()) {
        if (aClass->IsSingleClass() && aClass->Count() > 0) {
            TGlyphClass*& slot = SingleSlot(size_t(GlyphIndex(aClass->PrimaryGlyph()) & 0xFFFF));
            // The first single class of a glyph keeps the slot.
            if (!slot) slot = aClass;
        }
        IndexGlyphs(aClass);
        IndexName(aClass);
    }
    return true;
}

TGlyphClass* TGlyphClassList::ForceByGlyph(TGlyphContainer* aGlyph) {
    TGlyphClass* cls = nullptr;
    if (FindByGlyph(aGlyph, cls)) return cls;
    cls = new TGlyphClass(fFeatureSet, gcsSingle);
    Add(cls);
    cls->Glyphs().push_back(aGlyph);
    // The name is made from the glyph, so the glyph has to be in the class by now.
    CreateUniqueClassName(cls, "", nullptr);
    return cls;
}

TGlyphClass* TGlyphClassList::NewSingle(int aGlyphId) {
    auto* cls = new TGlyphClass(fFeatureSet, gcsSingle);
    Add(cls);
    cls->AddGlyphByID(aGlyphId);
    CreateUniqueClassName(cls, "", nullptr);
    return cls;
}

// An index the font lacks, or a missing font, is answered as glyph 0.
TGlyphClass* TGlyphClassList::ForceByGlyphId(int aGlyphId) {
    TFontContainer* font = FontOf(fFeatureSet);
    if (!font || !font->ValidGlyphId(aGlyphId)) aGlyphId = 0;
    if (IsInFastGlyphId()) {
        // This reference into the slots is held across NewSingle, which must therefore not resize
        // them.
        TGlyphClass*& slot = SingleSlot(size_t(aGlyphId));
        if (!slot) slot = NewSingle(aGlyphId);
        return slot;
    }
    TGlyphClass* cls = nullptr;
    if (FindByGlyphId(aGlyphId, cls)) return cls;
    return NewSingle(aGlyphId);
}

bool TGlyphClassList::ForceByGlyphIds(const TGlyphIdList& aGlyphIds, TGlyphClass*& aClass) {
    // Owned until forced into the list: a glyph the font lacks raises before then.
    auto owned = std::make_unique<TGlyphClass>(fFeatureSet, gcsFont);
    owned->AddGlyphByIDs(aGlyphIds);
    aClass = owned.release();
    return ForceByClass(aClass);
}

// Returns true for a class found or made, unlike ForceByClass, where true means added. When the
// font has no such glyph, aGlyphClass is null.
bool TGlyphClassList::ForceByGlyphName(const std::string& aGlyphName, TGlyphClass*& aGlyphClass) {
    if (FindByGlyphName(aGlyphName, aGlyphClass)) return true;
    aGlyphClass = nullptr;
    TGlyphContainer* glyph = nullptr;
    TFontContainer* font = FontOf(fFeatureSet);
    if (!font || !font->GlyphByName(aGlyphName, glyph)) return false;
    aGlyphClass = new TGlyphClass(fFeatureSet, gcsSingle);
    Add(aGlyphClass);
    aGlyphClass->Glyphs().push_back(glyph);
    aGlyphClass->Name = GlyphName(glyph);
    return true;
}

// A name not yet in use gives a new, empty class.
TGlyphClass* TGlyphClassList::ForceByName(const std::string& aName) {
    if (auto* cls = GetClassByName(aName)) return cls;
    auto* cls = new TGlyphClass(fFeatureSet, gcsFont);
    cls->Name = aName;
    Add(cls);
    if (IsInFastGlyphId()) {
        IndexGlyphs(cls);
        IndexName(cls);
    }
    return cls;
}

// Tries the name as a class with its @ first, then as a glyph name.
bool TGlyphClassList::ForceFullByName(const std::string& aName, TGlyphClass*& aGlyphClass) {
    aGlyphClass = GetClassByFullName(aName);
    if (aGlyphClass) return true;
    return ForceByGlyphName(aName, aGlyphClass);
}

// Tries prefix plus suffix, then the same with a number. For prefix CG_ and the single glyph A
// that is CG__A, then CG__A1, CG__A2. A larger class takes its first glyph's letter as suffix;
// without a suffix the number is always added, as in CG_1.
void TGlyphClassList::CreateUniqueClassName(TGlyphClass* aClass, const std::string& aPrefix,
                                            int32_t* aCounter) {
    if (fIsReadOnly) {
        aClass->Name = "RO";
        if (IsInFastGlyphId()) IndexName(aClass);
        return;
    }
    // A missing counter or one at zero starts the numbers at 1.
    int n = aCounter && *aCounter != 0 ? *aCounter : 1;
    std::string suffix;
    if (aClass->Count() == 1)
        suffix = "_" + TrimmedName(GlyphName(aClass->PrimaryGlyph()));
    else if (aClass->Count() > 1) {
        const int code = aClass->PrimaryGlyph()->FirstCodePoint();
        if (IsAsciiLetter(code)) suffix = "_" + std::string(1, char(code));
    }
    const std::string base = aPrefix + suffix;
    if (!suffix.empty() && !GetClassByName(base)) {
        aClass->Name = base;
        if (IsInFastGlyphId()) IndexName(aClass);
        return;
    }
    // The numbers below the last one given for this base are taken: a reader naming thousands of
    // classes alike need not walk them again for each.
    int* next = IsInFastGlyphId() ? &fFast->NextNumber[base] : nullptr;
    // Takes the later of the caller's counter and the number remembered for this base.
    if (next) n = std::max(n, *next);
    while (GetClassByName(base + std::to_string(n)))
        ++n;
    aClass->Name = base + std::to_string(n);
    // The counter keeps the number just given; the next call finds it taken and steps on.
    if (aCounter) *aCounter = n;
    if (next) {
        *next = n + 1;
        IndexName(aClass);
    }
}

void TGlyphClassList::CreateUniqueAutoClassName(TGlyphClass* aClass, const std::string& aPrefix) {
    bool figures = aClass->Count() == 10;
    for (int i = 0; figures && i < 9; ++i)
        figures = HasCodePoint(aClass->Glyphs()[size_t(i)], '0' + i);
    CreateUniqueClassName(aClass, figures ? "FIGS" : aPrefix, nullptr);
}

void TGlyphClassList::CreateUniqueContextClassName(TGlyphClass* aClass) {
    CreateUniqueClassName(aClass, "CG_", nullptr);
}

// Each of the four kinds counts on its own, so their numbers run independently.
void TGlyphClassList::CreateUniqueM2XClassName(TGlyphClass* aClass, bool aM2B, bool aBase) {
    if (aM2B && aBase)
        CreateUniqueClassName(aClass, "M2B_B_", &fM2BBCounter);
    else if (aM2B)
        CreateUniqueClassName(aClass, "M2B_M_", &fM2BMCounter);
    else if (aBase)
        CreateUniqueClassName(aClass, "M2M_B_", &fM2MBCounter);
    else
        CreateUniqueClassName(aClass, "M2M_M_", &fM2MMCounter);
}

// The earlier class keeps its name and later ones get a number: Caps and CAPS become Caps and
// CAPS_1. A candidate is also compared without regard to case, so an existing caps_1 leads to
// CAPS_2.
void TGlyphClassList::ForceUniqueCI() {
    for (int i = 0; i < Count(); ++i)
        for (int j = i + 1; j < Count(); ++j) {
            TGlyphClass* other = fItems[size_t(j)];
            if (other->IsSingleClass() || AsciiLower(other->Name) != AsciiLower(fItems[size_t(i)]->Name))
                continue;
            const std::string base = other->Name;
            other->Name.clear();
            for (int k = 1;; ++k) {
                const std::string candidate = base + "_" + std::to_string(k);
                if (!GetClassByNameCI(candidate)) {
                    other->Name = candidate;
                    break;
                }
            }
        }
}

// Calls may be nested, and each needs its EndFastGlyphId. Only the outermost builds the indexes,
// and it does so before counting, so a failed build leaves the count as it was.
void TGlyphClassList::BeginFastGlyphId() {
    if (fSinglesInSync <= 0) RebuildSingles();
    ++fSinglesInSync;
}

// The last call drops the indexes, after which lookups walk the list again.
void TGlyphClassList::EndFastGlyphId() {
    if (--fSinglesInSync <= 0) fFast.reset();
}

void TGlyphClassList::RebuildSingles() {
    // Cleared as far as the font's glyphs reach, not over every possible glyph index.
    const TFontContainer* font = FontOf(fFeatureSet);
    fSingles.assign(size_t(font ? font->Count() : 0), nullptr);
    for (auto* cls : fItems)
        if (cls->IsSingleClass()) SingleSlot(size_t(GlyphIndex(cls->PrimaryGlyph()) & 0xFFFF)) = cls;
    // A new object also forgets the next numbers remembered for class names.
    fFast = std::make_unique<TFastIndexes>();
    for (auto* cls : fItems) {
        IndexGlyphs(cls);
        IndexName(cls);
    }
}

// The glyph order goes into the key, as Matches needs it to: equal lists always give equal keys.
// It is built from pointers, so it means nothing outside this run.
size_t TGlyphClassList::GlyphsKey(const TGlyphClass* aClass) {
    size_t key = aClass->Glyphs().size();
    for (const TGlyphContainer* glyph : aClass->Glyphs())
        key = key * 1000003u ^ std::hash<const TGlyphContainer*>()(glyph);
    return key;
}

void TGlyphClassList::IndexName(TGlyphClass* aClass) {
    if (aClass->IsSingleClass()) return;
    // emplace leaves an existing entry alone, so of two classes with one name the first indexed
    // answers, as in a walk of the list.
    const auto [it, added] = fFast->Names.emplace(aClass->Name, aClass);
    // An entry whose class has been renamed since no longer holds the name.
    if (!added && (it->second->IsSingleClass() || it->second->Name != it->first)) it->second = aClass;
}

// The key is that of the glyphs held now. A class edited later stays under its old key, where the
// comparison in FindByClass turns it down.
void TGlyphClassList::IndexGlyphs(TGlyphClass* aClass) {
    if (!aClass->IsSingleClass()) fFast->Glyphs[GlyphsKey(aClass)].push_back(aClass);
}

// Makes new classes and fetches their glyphs by index from this list's font, so the source may
// belong to another font.
void TGlyphClassList::Assign(const TGlyphClassList& aSource) {
    Clear();
    for (auto* source : aSource) {
        auto* cls = new TGlyphClass(fFeatureSet, source->Source());
        // Added before it is filled, so the list already holds it if a glyph index raises.
        Add(cls);
        cls->AssignByValue(*source);
    }
    UpdateIds();
}

// Shares the class objects with aList, so the two lists must not both own them. The self test is
// needed because Clear would empty the source.
void TGlyphClassList::AssignByRef(const TGlyphClassList& aList) {
    if (&aList == this) return;
    Clear();
    for (auto* cls : aList)
        Add(cls);
}

// Appends without clearing and relies on reference counts taken beforehand.
void TGlyphClassList::AssignReferenced(const TGlyphClassList& aList) {
    if (&aList == this) return;
    for (auto* cls : aList)
        if (cls->RefCount() > 0) Add(cls);
}

void TGlyphClassList::ReferenceClasses(bool) {
    ReferenceAll();
}

void TGlyphClassList::RemoveUnreferenced(TGlyphClass* aGlyphClass) {
    if (aGlyphClass->RefCount() == 0) Remove(aGlyphClass);
}

void TGlyphClassList::CalculateClassDeletionFlags() {
    for (auto* cls : fItems)
        cls->CalculateClassDeletionFlags();
}

// Has two separate modes. With gcfDeleteMarked it acts on the deletion flags and returns;
// otherwise it counts references afresh and deletes the classes without any.
void TGlyphClassList::CleanClasses(TGlyphClassCleanFlags aCleanFlags) {
    if (aCleanFlags & gcfDeleteMarked) {
        for (int i = Count() - 1; i >= 0; --i) {
            TGlyphClass* cls = fItems[size_t(i)];
            // A class losing all its glyphs goes as a whole; one losing some keeps the rest.
            if (cls->Flags() & kgfMarkedForDeletion)
                Delete(i);
            else if (cls->Flags() & kgfHasGlyphsDeleting)
                cls->RemoveDeletePendingGlyphs();
        }
        return;
    }
    // Old counts have to go before the lookups count the classes they use, or a class no longer
    // used would survive.
    ClearReferences();
    fFeatureSet->Lookups().ReferenceClasses(true);
    for (int i = Count() - 1; i >= 0; --i) {
        TGlyphClass* cls = fItems[size_t(i)];
        // gcfSingleOnly spares unused classes of more than one glyph kind, deleting single classes
        // only.
        if (cls->RefCount() == 0 && (cls->IsSingleClass() || !(aCleanFlags & gcfSingleOnly))) Delete(i);
    }
}

// Classes of one glyph become single classes, except those from the font or the user, which keep
// their source.
void TGlyphClassList::UpgradeSingleClasses() {
    foundation::TObjectEx().LogString("### Upgrading classes from version 4 to 5!");
    for (auto* cls : fItems)
        if (cls->Count() == 1 && cls->Source() != gcsFont && cls->Source() != gcsUser)
            cls->SetSource(gcsSingle);
}

void TGlyphClassList::SaveToProjectStream(TStream& aStream) {
    TFeatureSetObjectList::SaveToProjectStream(aStream);
    // The sub-classes follow after all classes, because their ids may name a class further down
    // the list.
    for (auto* cls : fItems)
        cls->SubClasses().SaveToProjectStream(aStream);
}

void TGlyphClassList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 13);
    // No empty slots are left behind: a failing record empties the list.
    try {
        for (int32_t i = 0; i < count; ++i) {
            // Held here until it is read in full, so a record that raises does not leak it.
            auto cls = std::make_unique<TGlyphClass>(fFeatureSet, gcsUndefined);
            cls->LoadFromProjectStreamInk13(aStream);
            Add(cls.release());
        }
        // Needs the whole list: class 0 of the stream may refer to id 3, which did not exist while
        // the first record was read.
        for (auto* cls : fItems)
            cls->SubClasses().LoadFromProjectStream(aStream);
    } catch (...) {
        Clear();
        throw;
    }
    // The feature set's Version must be set before this call, as it decides whether older classes
    // are converted.
    if (fFeatureSet->Version < 5) UpgradeSingleClasses();
}

void TGlyphClassList::SaveToUndoStream(TStream& aStream) {
    // Empty classes are marked for deletion too, without losing a glyph; they are recorded
    // whole like the others, so that undo brings them back.
    WriteCountedRecords(aStream, [&] {
        int32_t count = 0;
        for (int i = 0; i < Count(); ++i) {
            TGlyphClass* cls = fItems[size_t(i)];
            if (!(cls->Flags() & (kgfHasGlyphsDeleting | kgfMarkedForDeletion))) continue;
            const bool whole = cls->Flags() & kgfMarkedForDeletion;
            // Kind 1 is followed by the whole class, which is about to vanish; kind 2 only by the
            // glyphs that a surviving class loses.
            WriteByte(aStream, whole ? 1 : 2);
            WriteInteger(aStream, i);
            if (whole)
                cls->SaveToProjectStreamInk14(aStream);
            else
                cls->SaveToUndoStream(aStream);
            ++count;
        }
        return count;
    });
}

// The order of the records matters, since each index is that of the full list. With P deleted from
// P Q R and R only losing glyphs, P is inserted at 0 first, and index 2 then means R again.
void TGlyphClassList::LoadFromUndoStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 5);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t kind = ReadByte(aStream);
        const int32_t index = ReadInteger(aStream);
        // An index equal to Count() is accepted so that a deleted last class can be put back at
        // the end.
        if (index < 0 || index > Count())
            throw foundation::Exception(Format("Undo/Redo data corrupted: Invalid class index %d", {index}));
        if (kind == 1) {
            auto cls = std::make_unique<TGlyphClass>(fFeatureSet, gcsUndefined);
            cls->LoadFromProjectStreamInk13(aStream);
            Insert(index, cls.release());
        } else if (kind == 2) {
            Get(index)->LoadFromUndoStream(aStream);
        }
    }
}

// ---- Class definitions from glyph classes --------------------------------------------------------

void TOTClassDef::AddFromGlyphClass(const TAbstractFeatureSetObject* aClass) {
    const auto& cls = dynamic_cast<const TGlyphClass&>(*aClass);
    OTLFLogFmt("ClassDef.AddFromGlyphClass: %s", {cls.DisplayName()});
    auto& target = fClasses.Add();
    for (auto* glyph : cls.Glyphs())
        target.push_back(GlyphID(GlyphIndex(glyph)));
}

} // namespace fontengine
