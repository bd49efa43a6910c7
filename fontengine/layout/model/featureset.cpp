/*
 * Holds the editable model of a font's OpenType layout data: scripts lead to features, features to
 * lookups, and lookups to subtables and glyph classes. The feature set owns these objects through
 * lists, while reference lists hold plain pointers into the same set. On disk and between sets
 * such a pointer travels as an index, so ids must be current before saving or copying, and the
 * lists pointed into must be filled first. After edits, reference counts are rebuilt from scripts
 * and feature variations downwards, and glyph marking skips lookups whose count is 0. Lookups also
 * cache a filter of the glyphs they can start on, which falls out of use when glyph indexes or
 * subtables change.
 */
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/autoattachpositions.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/model/prettynames.h"
#include "fontengine/model/featuresetlink.h"
#include "fontengine/variations/variationaxes.h"
#include "foundation/naturalcompare.h"

#include <array>
#include <atomic>

namespace fontengine {

using foundation::Format;

// An empty string in the stream leaves aValue as it was, so a caller that reuses an object must
// clear it before reading.
void ReadProjectString(TStream& aStream, std::string& aValue) {
    const std::u16string text = ReadUnicodeString(aStream);
    if (!text.empty()) aValue = foundation::Utf16ToUtf8(text);
}

void WriteProjectString(TStream& aStream, const std::string& aValue) {
    WriteUnicodeString(aStream, foundation::Utf8ToUtf16(aValue));
}

// Turns a stored count into one that is fit to loop on or allocate for. With a minimum record size
// of 12, a count of 1000 is refused unless the stream can still hold 1000 records of that size, so
// a damaged count fails here and not after a long loop. Zero and negative counts both come back as
// 0, and callers then read no records.
int32_t ReadRecordCount(TStream& aStream, int aMinRecordSize) {
    // The stream helpers read zeros past the end; a count cut off is not a count of 0.
    if (!HasBytes(aStream, 4)) throw foundation::EReadError("Stream read error");
    const int32_t count = ReadInteger(aStream);
    if (count <= 0) return 0;
    if (!HasBytes(aStream, count, aMinRecordSize)) throw foundation::EReadError("Stream read error");
    return count;
}

namespace {

// Just spaces count as blank here, and so does an empty string. A tab makes the text non-blank,
// unlike in Trimmed.
bool IsBlank(const std::string& aText) {
    return aText.find_first_not_of(' ') == std::string::npos;
}

// Cuts by position: for "  ab " the first kept character is at 2 and the last at 3, so the length
// is 3 - 2 + 1 = 2. Text of nothing but white space returns early, because npos would spoil that
// sum.
std::string Trimmed(const std::string& aText) {
    const auto first = aText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return aText.substr(first, aText.find_last_not_of(" \t\r\n") - first + 1);
}

// Bytes outside A to Z pass through, so multi-byte UTF-8 text stays intact. Name comparisons built
// on this ignore case for ASCII letters alone.
std::string AsciiLower(std::string aText) {
    for (char& c : aText)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return aText;
}

} // namespace

// ---- Base object ---------------------------------------------------------------------------------

int TAbstractFeatureSetObject::GetLogTag() const {
    // The function-local static is shared by all objects that use this method, so the tag is
    // looked up through one cache. It is atomic because several threads may log at once.
    static std::atomic<int> tag{0};
    return CachedLogTag(tag, "DBG:FeatureSet");
}

// Rejects null and leaves the copying to DoAssign, which derived classes extend. RaiseFmt has to
// leave the function, since the next line dereferences the pointer.
void TAbstractFeatureSetObject::Assign(const TAbstractFeatureSetObject* aObject) {
    if (!aObject) RaiseFmt("Cannot assign \"nil\" to \"%s\"", {ClassName()});
    DoAssign(*aObject);
}

// Copying by reference lets two objects point at the same lookups or classes, so both must belong
// to one feature set. Pointers into another set would dangle once that set is destroyed. The class
// is checked before the set, so a wrong type is reported first.
void TAbstractFeatureSetObject::AssignByRef(const TAbstractFeatureSetObject* aObject) {
    if (!aObject) RaiseFmt("Cannot assign \"nil\" to \"%s\"", {ClassName()});
    if (!IsAssignableFrom(*aObject))
        RaiseFmt("Cannot assign \"%s\" to \"%s\"", {aObject->ClassName(), ClassName()});
    if (aObject->FeatureSet() != FeatureSet())
        RaiseFmt(
            "Cannot assign \"%s\" by reference to \"%s\" because they are not part of the same featureset!",
            {aObject->ClassName(), ClassName()});
    DoAssignByRef(*aObject);
}

void TAbstractFeatureSetObject::DoAssign(const TAbstractFeatureSetObject& aObject) {
    Name = aObject.Name;
    Comment = aObject.Comment;
}

void TAbstractFeatureSetObject::DoAssignByRef(const TAbstractFeatureSetObject& aObject) {
    Name = aObject.Name;
    Comment = aObject.Comment;
}

// Clearing comes first because ReadProjectString keeps the old text when the stored string is
// empty.
void TAbstractFeatureSetObject::LoadFromProjectStreamInk13(TStream& aStream) {
    Clear();
    ReadProjectString(aStream, Name);
    ReadProjectString(aStream, Comment);
}

void TAbstractFeatureSetObject::SaveToProjectStreamInk14(TStream& aStream) {
    WriteProjectString(aStream, Name);
    WriteProjectString(aStream, Comment);
}

// Copies without the null and type checks of Assign, so the caller must pass an object of a
// matching class. TFeatureSetLookupSubList::AssignFrom meets this by creating the target subtable
// from the parent lookup.
void TAbstractFeatureSetObject::AssignInk14(const TAbstractFeatureSetObject& aSource) {
    Clear();
    Name = aSource.Name;
    Comment = aSource.Comment;
}

// ---- Lookup sets ---------------------------------------------------------------------------------

void TLookupList::RemoveRange(const TLookupList& aRange) {
    for (auto* lookup : aRange) {
        auto it = std::find(begin(), end(), lookup);
        if (it != end()) erase(it);
    }
}

// ---- Lookup references ---------------------------------------------------------------------------

void TFeatureSetLookupReferenceList::Assign(const TFeatureSetLookupReferenceList& aSource) {
    Clear();
    for (auto* lookup : aSource)
        Add(fFeatureSet->Lookups().Get(lookup->Id234()));
}

// The list is emptied before aLookups is read, so passing the list to itself would leave it empty.
void TFeatureSetLookupReferenceList::AssignByRef(
    const TFeatureSetObjectList<TAbstractFeatureSetLookup>& aLookups) {
    Clear();
    AppendByRef(aLookups);
}

void TFeatureSetLookupReferenceList::AppendByRef(
    const TFeatureSetObjectList<TAbstractFeatureSetLookup>& aLookups) {
    for (auto* lookup : aLookups)
        Add(lookup);
}

TAbstractFeatureSetLookup* TFeatureSetLookupReferenceList::FindByName(const std::string& aName) const {
    for (auto* lookup : *this)
        if (lookup->Name == aName) return lookup;
    return nullptr;
}

// Every type other than ltGPOS is answered as a question about substitution lookups.
bool TFeatureSetLookupReferenceList::ContainsLookupType(TLookupType aLookupType) const {
    for (auto* lookup : *this)
        if (aLookupType == ltGPOS ? lookup->IsGPOS() : lookup->IsGSUB()) return true;
    return false;
}

void TFeatureSetLookupReferenceList::ReferenceLookups(bool aIncludeRev) {
    for (auto* lookup : *this)
        lookup->ReferenceLookups(aIncludeRev);
}

// Ids break ties between lookups of one type, so the result does not depend on the order before
// the sort. This needs ids that match the present lookup list.
void TFeatureSetLookupReferenceList::SortByType() {
    Sort([](const TAbstractFeatureSetLookup* a, const TAbstractFeatureSetLookup* b) {
        if (a->GetLookupType() != b->GetLookupType()) return a->GetLookupType() < b->GetLookupType();
        return a->Id234() < b->Id234();
    });
}

// Orders the references as the lookups stand in aLookups. IndexOf runs for both sides of each
// comparison and reads live positions, so this works even when the ids are out of date.
void TFeatureSetLookupReferenceList::ForceFeatureLookupOrder(const TFeatureSetLookupList& aLookups) {
    Sort([&aLookups](const TAbstractFeatureSetLookup* a, const TAbstractFeatureSetLookup* b) {
        return aLookups.IndexOf(a) < aLookups.IndexOf(b);
    });
}

// The stream holds indexes, so the feature set's lookups must be loaded before anything that
// refers to them. An index outside the list is an error and not a skipped entry, since a feature
// that quietly lost a lookup would shape text differently.
void TFeatureSetLookupReferenceList::LoadFromProjectStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 4);
    auto& lookups = fFeatureSet->Lookups();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        // ErrorFmt has to raise here, because the next line uses the index unchecked.
        if (!lookups.ValidIndex(index)) fFeatureSet->ErrorFmt("Lookup index out of bounds (%d)", {index});
        Add(lookups[index]);
    }
}

// ---- Subtables -----------------------------------------------------------------------------------

bool TAbstractFeatureSetLookupSub::IsGSUB() const {
    return fParent && fParent->IsGSUB();
}

bool TAbstractFeatureSetLookupSub::IsGPOS() const {
    return fParent && fParent->IsGPOS();
}

// A negative count means the subtable has no number to show. A subtable "Kerning" with 3 items
// shows as "Kerning (3)", or as "Kerning (3/5)" when the full count is known to be 5.
std::string TAbstractFeatureSetLookupSub::GetDisplayName() const {
    const int count = GetItemCount();
    if (count < 0) return Name;
    const int full = GetFullItemCount();
    if (full < 0) return Format("%s (%d)", {Name, count});
    return Format("%s (%d/%d)", {Name, count, full});
}

void TAbstractFeatureSetLookupSub::LoadFromProjectStreamInk13(TStream& aStream) {
    TAbstractFeatureSetObject::LoadFromProjectStreamInk13(aStream);
    // Streams before version 10 hold no flag word, so reading one would eat the start of the next
    // record.
    if (FeatureSet()->Version < 10) return;
    InternalFlags = ReadWord(aStream);
    if (InternalFlags & 1) {
        // A newer writer's extra data, which this reader skips.
        const uint32_t size = ReadCardinal(aStream);
        // The size comes from the stream, so it is checked before the seek. Seeking past the end
        // would let later reads return zeros and not fail here.
        if (!HasBytes(aStream, size)) throw foundation::EReadError("Stream read error");
        aStream.Seek(size, foundation::soCurrent);
    }
}

void TAbstractFeatureSetLookupSub::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetObject::SaveToProjectStreamInk14(aStream);
    foundation::TMemoryStream extra;
    PrepareInternalFlags(extra);
    if (extra.Size() > 0) InternalFlags |= 1;
    WriteWord(aStream, InternalFlags);
    if (extra.Size() > 0) {
        WriteCardinal(aStream, uint32_t(extra.Size()));
        aStream.WriteBuffer(extra.Memory(), extra.Size());
    }
}

// Uses the reference counts of the whole set as scratch space: they are cleared, this subtable
// alone counts its classes, and those with a count are broken up. The counts are not put back, so
// code that needs the set-wide numbers must run UpdateReferenceCounters afterwards.
void TAbstractFeatureSetLookupSub::BreakReferencedClasses() {
    auto& classes = FeatureSet()->GlyphClasses();
    classes.ClearReferences();
    ReferenceClasses(false);
    // The count is fixed before the loop, so classes that get appended while BreakClass runs are
    // not visited.
    const int count = classes.Count();
    for (int i = 0; i < count; ++i) {
        TGlyphClass* cls = classes[i];
        if (cls->RefCount() > 0 && cls->Source() != gcsSingle) BreakClass(cls);
    }
    // Breaking classes can change the items, so they are sorted once at the end and not after each
    // class.
    SortItems();
}

int TFeatureSetLookupSubList::GetItemCount() const {
    int sum = 0;
    for (auto* sub : fItems)
        sum += sub->GetItemCount();
    return sum;
}

int TFeatureSetLookupSubList::GetFullItemCount() const {
    int value = -1;
    for (auto* sub : fItems) {
        const int count = sub->GetFullItemCount();
        if (count == -1) break;
        value = value == -1 ? count : value + count;
    }
    return value;
}

int TFeatureSetLookupSubList::GetMaxContext() const {
    int value = 0;
    for (auto* sub : fItems)
        value = std::max(value, sub->GetMaxContext());
    return value;
}

int TFeatureSetLookupSubList::MarkGlyphFlags() {
    int sum = 0;
    for (auto* sub : fItems)
        sum += sub->MarkGlyphFlags();
    return sum;
}

// Stops at the first subtable that cannot supply the class, so after a false result aClass may
// hold a partial collection from earlier subtables. An empty list answers true and adds nothing.
bool TFeatureSetLookupSubList::GetInputClass(int aIndex, TGlyphClass* aClass) {
    for (auto* sub : fItems)
        if (!sub->GetInputClass(aIndex, aClass)) return false;
    return true;
}

// Subtables are compared pairwise by position, so the same subtables in another order do not
// match.
bool TFeatureSetLookupSubList::Matches(const TFeatureSetLookupSubList& aList) const {
    if (Count() != aList.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (!fItems[size_t(i)]->Matches(aList[i])) return false;
    return true;
}

// The loop works by index and asks for Count again on each turn, because a split can lengthen the
// list. The result is the number of subtables after splitting.
int TFeatureSetLookupSubList::SplitSubTables() {
    // Subtables inserted on the way are split too.
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->SplitSubTable();
    return Count();
}

void TFeatureSetLookupSubList::DeleteEmpty() {
    // Going backwards means a deletion shifts just the entries that were already checked.
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Empty()) Delete(i);
}

void TFeatureSetLookupSubList::PrepareForFontSave() {
    // Runs from the end so that subtables added or dropped at the current place do not shift those
    // still waiting.
    for (int i = Count() - 1; i >= 0; --i)
        fItems[size_t(i)]->PrepareForFontSave();
}

// The subtables are created by this list's own lookup and then filled, so they get the right class
// and parent. Both lookups must therefore be of the same type. The list is cleared first and must
// not be its own source.
void TFeatureSetLookupSubList::AssignFrom(const TFeatureSetLookupSubList& aSource) {
    Clear();
    for (auto* source : aSource) {
        auto* sub = fParent->CreateSubTable();
        // Added before it is filled, so the list already owns the subtable if the copy throws.
        Add(sub);
        sub->AssignInk14(*source);
    }
}

void TFeatureSetLookupSubList::SaveToProjectStream(TStream& aStream) {
    WriteInteger(aStream, Count());
    for (auto* sub : fItems)
        sub->SaveToProjectStreamInk14(aStream);
}

// Appends to whatever the list holds, so the owner clears it beforehand, as Clone does.
void TFeatureSetLookupSubList::LoadFromProjectStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 8);
    for (int32_t i = 0; i < count; ++i) {
        // The pointer is held here until loading succeeds, so a read error frees the half-built
        // subtable and keeps it out of the list.
        std::unique_ptr<TAbstractFeatureSetLookupSub> sub(fParent->CreateSubTable());
        sub->LoadFromProjectStreamInk13(aStream);
        Insert(Count(), sub.release());
    }
}

void TFeatureSetLookupSubList::SaveToUndoStream(TStream& aStream) {
    WriteInteger(aStream, Count());
    for (auto* sub : fItems)
        sub->SaveToUndoStream(aStream);
}

// Undo data is poured back into the existing subtables and creates none, so the list must hold the
// same subtables, in the same order, as when the stream was written.
void TFeatureSetLookupSubList::LoadFromUndoStream(TStream& aStream) {
    const int32_t count = ReadInteger(aStream);
    for (int32_t i = 0; i < count; ++i)
        Get(i)->LoadFromUndoStream(aStream);
    // A second loop, so that references are resolved after all subtables have their data back.
    for (auto* sub : fItems)
        sub->ResolveLookupReferences(nullptr);
}

// ---- Lookups -------------------------------------------------------------------------------------

TAbstractFeatureSetLookup::TAbstractFeatureSetLookup(TOpenTypeFeatureSet* aFeatureSet)
    : TAbstractFeatureSetObject(aFeatureSet),
      fSubTables(std::make_unique<TFeatureSetLookupSubList>(aFeatureSet, this, true)) {}

// The subtables go with the lookup, at once: nothing may hold a subtable of a destroyed lookup.
TAbstractFeatureSetLookup::~TAbstractFeatureSetLookup() = default;

// Goes through UpdateFlags so that the flag bit and the pointer agree. Code that writes
// fFilterClass directly leaves the bit behind until UpdateFlags runs.
void TAbstractFeatureSetLookup::SetFilterClass(TGlyphClass* aClass) {
    fFilterClass = aClass;
    UpdateFlags();
}

// Derives the UseMarkFilteringSet bit from the pointer and leaves the other bits alone. The casts
// bring the result back to 16 bits after integer promotion.
void TAbstractFeatureSetLookup::UpdateFlags() {
    fFlags = fFilterClass ? uint16_t(fFlags | UseMarkFilteringSet) : uint16_t(fFlags & ~UseMarkFilteringSet);
}

// A placeholder for lookup types to override. Where assertions are compiled out it returns null,
// which CreateSubTable turns into an exception.
const TAbstractFeatureSetLookupSubClass* TAbstractFeatureSetLookup::GetSubTableClass() const {
    AssertFmt(false, "Implement me in ancestor, and DO NOT call inherited!! \"%s\"", {ClassName()});
    return nullptr;
}

// The new subtable belongs to the caller until it is added to a list. AddSubTable adds it at once,
// while the project loader holds it in a unique_ptr.
TAbstractFeatureSetLookupSub* TAbstractFeatureSetLookup::CreateSubTable() {
    const auto* cls = GetSubTableClass();
    if (!cls) RaiseFmt("Implement me in ancestor, and DO NOT call inherited!! \"%s\"", {ClassName()});
    return cls->Create(FeatureSet(), this);
}

TAbstractFeatureSetLookupSub* TAbstractFeatureSetLookup::AddSubTable(const std::string& aName) {
    auto* sub = CreateSubTable();
    sub->Name = aName;
    fSubTables->Add(sub);
    return sub;
}

TAbstractFeatureSetLookupSub* TAbstractFeatureSetLookup::AddSubTable() {
    // The number comes from the present count: with two subtables in the list, the next is
    // "Subtable 3".
    return AddSubTable(Format("Subtable %d", {fSubTables->Count() + 1}));
}

// The first subtable answers for the whole lookup. With no subtables the answer is 1, so callers
// need no special case for an empty lookup.
int TAbstractFeatureSetLookup::GetContextInputCount() const {
    return fSubTables->Count() == 0 ? 1 : (*fSubTables)[0]->GetContextInputCount();
}

// Names and comments do not count. The classes are compared as pointers, so this is meant for two
// lookups of one feature set; equal classes in different sets would not match.
bool TAbstractFeatureSetLookup::Matches(const TAbstractFeatureSetLookup& aLookup) const {
    return GetLookupType() == aLookup.GetLookupType() && fFlags == aLookup.fFlags &&
           fAttachClass == aLookup.fAttachClass && fFilterClass == aLookup.fFilterClass &&
           fSubTables->Matches(*aLookup.fSubTables);
}

// Moves the subtables of aLookup to the end of this lookup and names them after their origin: one
// subtable of "liga" becomes "liga", two become "liga_1" and "liga_2". When aLookup is this
// lookup, the subtables are just renamed. The method does not check that the two types agree.
void TAbstractFeatureSetLookup::MergeWith(TAbstractFeatureSetLookup& aLookup) {
    auto& source = aLookup.SubTables();
    const int n = source.Count();
    for (int i = 0; i < n; ++i) {
        auto* sub = source[i];
        sub->Name = n < 2 ? aLookup.Name : aLookup.Name + "_" + std::to_string(i + 1);
        if (&aLookup != this) {
            // The parent must follow the move, because a subtable asks its parent for its type.
            sub->SetParent(this);
            fSubTables->Add(sub);
        }
    }
    if (&aLookup != this) {
        // Both lists hold the same pointers at this point. Ownership is dropped before Clear, or
        // the subtables that were just moved would be freed.
        source.SetOwnsObjects(false);
        source.Clear();
    }
}

void TAbstractFeatureSetLookup::AutoClass() {
    fSubTables->ForEach([](auto& sub) { sub.AutoClass(); });
}

void TAbstractFeatureSetLookup::BreakReferencedClasses() {
    fSubTables->ForEach([](auto& sub) { sub.BreakReferencedClasses(); });
}

void TAbstractFeatureSetLookup::CalculateDeletionFlags() {
    fSubTables->ForEach([](auto& sub) { sub.CalculateDeletionFlags(); });
}

void TAbstractFeatureSetLookup::ReferenceAnchors() {
    fSubTables->ForEach([](auto& sub) { sub.ReferenceAnchors(); });
}

void TAbstractFeatureSetLookup::ReferenceLookups(bool aIncludeRev) {
    fSubTables->ForEach([aIncludeRev](auto& sub) { sub.ReferenceLookups(aIncludeRev); });
}

// Changes references inside the subtables, such as those of contextual rules. References held by
// features are handled by TOpenTypeFeatureSet::ReplaceLookup.
void TAbstractFeatureSetLookup::ReplaceLookup(TAbstractFeatureSetLookup* aOld,
                                              TAbstractFeatureSetLookup* aNew) {
    fSubTables->ForEach([=](auto& sub) { sub.ReplaceLookup(aOld, aNew); });
}

void TAbstractFeatureSetLookup::ResolveLookupReferences(const TLookupList* aLookups) {
    fSubTables->ForEach([=](auto& sub) { sub.ResolveLookupReferences(aLookups); });
}

void TAbstractFeatureSetLookup::SortItems() {
    fSubTables->ForEach([](auto& sub) { sub.SortItems(); });
}

void TAbstractFeatureSetLookup::RemoveInvalidItems() {
    fSubTables->ForEach([](auto& sub) { sub.RemoveInvalidItems(); });
}

// The lookup's own two classes are counted whatever aIncludeSingle says; the flag is passed on to
// the subtables alone.
void TAbstractFeatureSetLookup::ReferenceClasses(bool aIncludeSingle) {
    if (fAttachClass) fAttachClass->Reference();
    if (fFilterClass) fFilterClass->Reference();
    fSubTables->ForEach([=](auto& sub) { sub.ReferenceClasses(aIncludeSingle); });
}

// Must run before the class is destroyed, since both the subtables and the lookup may point at it.
// The setter for the filter class also clears its flag bit.
void TAbstractFeatureSetLookup::RemoveClass(TGlyphClass* aClass) {
    fSubTables->ForEach([=](auto& sub) { sub.RemoveClass(aClass); });
    if (fAttachClass == aClass) SetAttachClass(nullptr);
    if (fFilterClass == aClass) SetFilterClass(nullptr);
}

// Subtables go first. The lookup then lets go of its own classes if they carry the deletion mark,
// so it must run while those classes still exist and are still marked.
void TAbstractFeatureSetLookup::DeleteMarkedGlyphs() {
    fSubTables->ForEach([](auto& sub) { sub.DeleteMarkedGlyphs(); });
    // The flag bit stays; the writer's UpdateFlags settles it.
    if (fAttachClass && (fAttachClass->Flags() & kgfMarkedForDeletion)) fAttachClass = nullptr;
    if (fFilterClass && (fFilterClass->Flags() & kgfMarkedForDeletion)) fFilterClass = nullptr;
}

void TAbstractFeatureSetLookup::BreakClass(TGlyphClass* aClass) {
    fSubTables->ForEach([=](auto& sub) { sub.BreakClass(aClass); });
}

// Copies the subtables by writing them to memory in the project format and reading them back, so
// they share nothing with the source. The classes are shared, which is why both lookups must
// belong to one feature set. The source must be another lookup, because this one is cleared first.
void TAbstractFeatureSetLookup::Clone(const TAbstractFeatureSetLookup& aLookup) {
    if (aLookup.GetLookupType() != GetLookupType()) FeatureSet()->Error("Lookup type mismatch");
    Clear();
    Name = aLookup.Name;
    SetFlags(aLookup.fFlags);
    SetAttachClass(aLookup.fAttachClass);
    SetFilterClass(aLookup.fFilterClass);
    // The stream stores references as ids, so these must match the present positions before
    // anything is written.
    FeatureSet()->UpdateIds();
    foundation::TMemoryStream copy;
    const_cast<TAbstractFeatureSetLookup&>(aLookup).fSubTables->SaveToProjectStream(copy);
    copy.SetPosition(0);
    fSubTables->LoadFromProjectStream(copy);
    // References read from the stream stay unresolved until this call.
    ResolveLookupReferences(nullptr);
}

void TAbstractFeatureSetLookup::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    // Casting to a reference throws std::bad_cast when the source is not a lookup, so a mismatch
    // cannot go on with a bad object.
    const auto& source = dynamic_cast<const TAbstractFeatureSetLookup&>(aObject);
    fFlags = source.fFlags;
    auto& classes = FeatureSet()->GlyphClasses();
    if (source.fAttachClass) fAttachClass = classes.GetClass(source.fAttachClass);
    if (source.fFilterClass) fFilterClass = classes.GetClass(source.fFilterClass);
    // The subtables are copied last, when this lookup already has its flags and classes.
    fSubTables->AssignFrom(*source.fSubTables);
}

void TAbstractFeatureSetLookup::DoAssignByRef(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssignByRef(aObject);
    fFlags = static_cast<const TAbstractFeatureSetLookup&>(aObject).fFlags;
}

namespace {
// A function-local static is built on first use, so the hooks can be installed from another file's
// start-up code without relying on initialisation order.
TLookupApplication& LookupApplication() {
    static TLookupApplication application;
    return application;
}
} // namespace

// Replaces all hooks at once, without a lock, so it belongs in program set-up before text is
// shaped. The indirection lets this model apply lookups without calling the shaping engine by
// name.
void SetLookupApplication(const TLookupApplication& aApplication) {
    LookupApplication() = aApplication;
}

namespace {
// A lookup applied before the shaping engine installed its walk would change nothing and say
// nothing; it is a fault of the program's set-up, so it logs and raises.
[[noreturn]] void MissingLookupApplication(const TAbstractFeatureSetLookup& aLookup) {
    const std::string text = "A lookup was applied before the shaping engine installed its walk";
    aLookup.LogError(text);
    throw foundation::Exception(text);
}
} // namespace

// The hook is checked before the segment, so missing set-up shows even when the segment is null.
// With a hook in place, a null segment gives false.
bool TAbstractFeatureSetLookup::ApplyToRun1255(TScriptSegment* aScriptSegment, int aIndex, int aAlternateIndex) {
    auto apply = LookupApplication().ApplyAt;
    if (!apply) MissingLookupApplication(*this);
    return aScriptSegment && apply(*this, *aScriptSegment, aIndex, aAlternateIndex);
}

void TAbstractFeatureSetLookup::ApplyToRunFull(TScriptSegment* aScriptSegment, int aAlternateIndex) {
    auto apply = LookupApplication().ApplyFull;
    if (!apply) MissingLookupApplication(*this);
    if (aScriptSegment) apply(*this, *aScriptSegment, aAlternateIndex);
}

// Tells whether the cached filter still describes the lookup: same glyph index generation, same
// subtables in the same order, and the same index object in each. A subtable without an index is
// stored as null and matches while it still answers null, so a filter that lets everything through
// can be kept as well.
bool TAbstractFeatureSetLookup::StartFilterHolds() const {
    const TLookupStartFilter* filter = fStartFilter.get();
    if (!filter || filter->Generation != FeatureSet()->IndexGeneration()) return false;
    const auto& subTables = *fSubTables;
    if (size_t(subTables.Count()) != filter->SubTables.size()) return false;
    for (int i = 0; i < subTables.Count(); ++i) {
        const TAbstractFeatureSetLookupSub* sub = subTables[i];
        if (sub != filter->SubTables[size_t(i)] ||
            sub->StartGlyphsIndex() != filter->Indexes[size_t(i)].get())
            return false;
    }
    return true;
}

// Gathers the glyphs on which the subtables can start and packs them into a bit set, so that a
// walk can pass over other glyphs without asking each subtable. If one subtable cannot list its
// glyphs, or reports a negative index, All is set and no bits are built, because a missing bit
// would make the walk skip a real match.
void TAbstractFeatureSetLookup::BuildStartFilter() {
    fStartFilterPass = 0;
    auto filter = std::make_shared<TLookupStartFilter>();
    std::vector<int> glyphs;
    // The subtable each glyph came from, when there are many.
    std::vector<uint16_t> from;
    // The per-glyph subtable table is kept for more than 8 subtables. The upper limit keeps the
    // last subtable index at 65534, which leaves UINT16_MAX free to mean that no subtable starts
    // on the glyph.
    const bool many = fSubTables->Count() > 8 && fSubTables->Count() <= UINT16_MAX;
    uint16_t current = 0;
    const std::function<void(int)> add = [&](int aGlyphIndex) {
        glyphs.push_back(aGlyphIndex);
        if (many) from.push_back(current);
    };
    for (TAbstractFeatureSetLookupSub* sub : *fSubTables) {
        current = uint16_t(filter->SubTables.size());
        // StartGlyphs calls add while it runs, so current must be set before it.
        std::shared_ptr<const void> index = sub->StartGlyphs(add);
        if (!index) filter->All = true;
        // Indexes and SubTables grow together, one entry per subtable, and StartFilterHolds
        // compares them by position. Holding the index as a shared pointer keeps the old object
        // alive, so a new one cannot turn up at the same address and pass for it.
        filter->SubTables.push_back(sub);
        // What the subtable answers from now on: an index StartGlyphs built or rebuilt counts.
        filter->Indexes.push_back(index && index.get() == sub->StartGlyphsIndex() ? index : nullptr);
        if (!filter->Indexes.back()) filter->All = true;
    }
    for (const int glyph : glyphs)
        if (glyph < 0) filter->All = true;
    // An empty glyph list is skipped because there would be no minimum or maximum to read.
    if (!filter->All && !glyphs.empty()) {
        const auto [low, high] = std::minmax_element(glyphs.begin(), glyphs.end());
        filter->First = *low;
        filter->Size = size_t(*high - *low) + 1;
        // Bits are counted from the lowest glyph. For glyphs 5, 70 and 133, First is 5, Size is
        // 129 and (129 + 63) / 64 gives 3 words.
        filter->Bits.assign((filter->Size + 63) / 64, 0);
        if (many) filter->FirstSubTable.assign(filter->Size, UINT16_MAX);
        // Glyph 70 lands at 70 - 5 = 65, which is word 1, bit 1. Mask uses the raw index modulo
        // 64, so 5 and 133 share its bit 5: a clear bit rules a glyph out, while a set bit still
        // needs the exact test in Bits. FirstSubTable keeps the lowest subtable that starts on the
        // glyph.
        for (size_t k = 0; k < glyphs.size(); ++k) {
            const size_t at = size_t(glyphs[k] - filter->First);
            filter->Bits[at >> 6] |= uint64_t(1) << (at & 63);
            filter->Mask |= uint64_t(1) << (glyphs[k] & 63);
            if (many) filter->FirstSubTable[at] = std::min(filter->FirstSubTable[at], from[k]);
        }
    }
    // Read last: placing the glyphs may have moved the generation on.
    filter->Generation = FeatureSet()->IndexGeneration();
    fStartFilter = std::move(filter);
}

// Returns null when the lookup has to be tried on every glyph. A non-zero aPass names one run of
// work: once the filter has been checked in that run, later calls compare just the pass and the
// generation and skip the subtable loop. Subtables must therefore stay unchanged within a pass. A
// pass of 0 forces the full check.
const TLookupStartFilter* TAbstractFeatureSetLookup::StartFilter(uint64_t aPass) {
    const bool checked = aPass && aPass == fStartFilterPass && fStartFilter &&
                         fStartFilter->Generation == FeatureSet()->IndexGeneration();
    if (!checked) {
        if (!StartFilterHolds()) BuildStartFilter();
        // Set after the build, because BuildStartFilter resets it to 0.
        fStartFilterPass = aPass;
    }
    return fStartFilter->All ? nullptr : fStartFilter.get();
}

// Makes StartFilter answer null so that a test takes the unfiltered path. The subtables, indexes
// and generation are kept in the copy, so StartFilterHolds accepts it and it is not rebuilt on the
// next call.
void TAbstractFeatureSetLookup::BuildWalkStartFilterForTest() {
    BuildStartFilter();
    auto walk = std::make_shared<TLookupStartFilter>(*fStartFilter);
    walk->All = true;
    fStartFilter = std::move(walk);
    fStartFilterPass = 0;
}

// Spoils the filter on purpose so that a test can prove it notices. Either each known first
// subtable moves up by one, or the lowest start glyph loses its bit. A lookup whose filter lets
// everything through stays as it is.
void TAbstractFeatureSetLookup::BuildWrongStartFilterForTest(bool aFirstSubTables) {
    BuildStartFilter();
    if (fStartFilter->All) return;
    auto wrong = std::make_shared<TLookupStartFilter>(*fStartFilter);
    if (aFirstSubTables) {
        for (uint16_t& first : wrong->FirstSubTable)
            if (first < UINT16_MAX) ++first;
    } else {
        for (size_t at = 0; at < wrong->Size; ++at)
            if ((wrong->Bits[at >> 6] >> (at & 63)) & 1) {
                wrong->Bits[at >> 6] &= ~(uint64_t(1) << (at & 63));
                break;
            }
    }
    fStartFilter = std::move(wrong);
    fStartFilterPass = 0;
}

// Numbers follow the position, so an unnamed third subtable becomes "Subtable 3" whatever the
// others are called.
void TAbstractFeatureSetLookup::CreatePrettySubTableNames(bool aForce) {
    for (int i = 0; i < fSubTables->Count(); ++i) {
        auto* sub = (*fSubTables)[i];
        if (aForce || IsBlank(sub->Name)) sub->Name = Format("Subtable %d", {i + 1});
    }
}

void TAbstractFeatureSetLookup::Clear() {
    TAbstractFeatureSetObject::Clear();
    fFlags = 0;
    fAttachClass = nullptr;
    fFilterClass = nullptr;
    fSubTables->Clear();
}

// Classes are stored by id, with -1 for none, so ids must be current when this runs.
void TAbstractFeatureSetLookup::SaveClassReferencesToStream(TStream& aStream) const {
    WriteInteger(aStream, fAttachClass ? fAttachClass->Id234() : -1);
    WriteInteger(aStream, fFilterClass ? fFilterClass->Id234() : -1);
}

// The glyph classes must be loaded first. Both -1 and an index outside the list give null, so a
// bad class reference here does not stop the load, unlike a bad lookup reference in a feature.
void TAbstractFeatureSetLookup::LoadClassReferencesFromStream(TStream& aStream) {
    auto& classes = FeatureSet()->GlyphClasses();
    const int32_t attach = ReadInteger(aStream);
    fAttachClass = classes.ValidIndex(attach) ? classes[attach] : nullptr;
    const int32_t filter = ReadInteger(aStream);
    fFilterClass = classes.ValidIndex(filter) ? classes[filter] : nullptr;
}

void TAbstractFeatureSetLookup::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetObject::SaveToProjectStreamInk14(aStream);
    WriteWord(aStream, fFlags);
    SaveClassReferencesToStream(aStream);
    fSubTables->SaveToProjectStream(aStream);
}

// The version decides which fields the stream holds: flags after version 2, class references after
// version 6. The feature set's Version must be set before lookups are read, or the reader takes
// one field for another.
void TAbstractFeatureSetLookup::LoadFromProjectStreamInk13(TStream& aStream) {
    TAbstractFeatureSetObject::LoadFromProjectStreamInk13(aStream);
    const uint32_t version = FeatureSet()->Version;
    if (version > 2) fFlags = ReadWord(aStream);
    if (version > 6) LoadClassReferencesFromStream(aStream);
    fSubTables->LoadFromProjectStream(aStream);
}

// Undo data covers the class references and subtable contents. The name, comment and flags are not
// part of it.
void TAbstractFeatureSetLookup::SaveToUndoStream(TStream& aStream) {
    SaveClassReferencesToStream(aStream);
    fSubTables->SaveToUndoStream(aStream);
}

void TAbstractFeatureSetLookup::LoadFromUndoStream(TStream& aStream) {
    LoadClassReferencesFromStream(aStream);
    fSubTables->LoadFromUndoStream(aStream);
}

// ---- Lookup list ---------------------------------------------------------------------------------

TAbstractFeatureSetLookup* TFeatureSetLookupList::FindByName(const std::string& aName) const {
    for (auto* lookup : fItems)
        if (lookup->Name == aName) return lookup;
    return nullptr;
}

// Compares without regard to ASCII case or surrounding white space, so " Liga" clashes with
// "liga". A blank name is never unique, which makes ForceUniqueName replace it.
bool TFeatureSetLookupList::HasUniqueName(const TAbstractFeatureSetLookup* aLookup) const {
    const std::string name = AsciiLower(Trimmed(aLookup->Name));
    if (name.empty()) return false;
    for (auto* lookup : fItems)
        if (lookup != aLookup && AsciiLower(Trimmed(lookup->Name)) == name) return false;
    return true;
}

void TFeatureSetLookupList::ForceUniqueName(TAbstractFeatureSetLookup* aLookup, bool aUseTypeDesc) {
    // The base is taken before the loop changes the name. Otherwise a second try would give
    // "liga_1_2" in place of "liga_2".
    const std::string base = aLookup->Name;
    for (int n = 1; !HasUniqueName(aLookup); ++n)
        aLookup->Name =
            aUseTypeDesc ? Format("%s%d", {aLookup->LookupTypeDescription(), n}) : Format("%s_%d", {base, n});
}

void TFeatureSetLookupList::CreatePrettyNames(bool aForce) {
    TLookupNamingCounter counter;
    for (auto* lookup : fItems) {
        // The counter advances for lookups that keep their names too, so an unnamed lookup's
        // number does not depend on which others were already named.
        const int count = counter.IncGetCount(*lookup);
        if (aForce || IsBlank(lookup->Name))
            lookup->Name = Format("%s%d", {lookup->LookupTypeDescription(), count});
        lookup->CreatePrettySubTableNames(aForce);
    }
}

void TFeatureSetLookupList::DeleteEmptyLookups() {
    // Runs from the end because DeleteLookup takes the entry out of this list.
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Empty()) fFeatureSet->DeleteLookup(fItems[size_t(i)]);
}

int TFeatureSetLookupList::GetMaxContext() const {
    int value = 0;
    for (auto* lookup : fItems)
        value = std::max(value, lookup->GetMaxContext());
    return value;
}

// Substitution lookups run before positioning ones, so glyphs reached by substitution in this pass
// can be seen by positioning in the same pass. Unreferenced lookups are skipped, so reference
// counts must be current. The sum tells the feature set's MarkGlyphFlags whether another pass is
// needed.
int TFeatureSetLookupList::MarkGlyphFlags() {
    int sum = 0;
    for (auto* lookup : fItems)
        if (lookup->RefCount() > 0 && lookup->IsGSUB()) sum += lookup->MarkGlyphFlags();
    for (auto* lookup : fItems)
        if (lookup->RefCount() > 0 && lookup->IsGPOS()) sum += lookup->MarkGlyphFlags();
    return sum;
}

// AddLookup appends to the feature set's own list, so this list has to be that one. The glyph
// classes must already be in place, because each lookup finds its own through them.
void TFeatureSetLookupList::Assign(const TFeatureSetLookupList& aSource) {
    Clear();
    for (auto* source : aSource)
        fFeatureSet->AddLookup(source->GetLookupType())->Assign(source);
    // Ids and references wait until all lookups exist, because a contextual lookup may refer to
    // one that comes later in the list.
    UpdateIds();
    ResolveLookupReferences(nullptr);
}

void TFeatureSetLookupList::SaveToProjectStream(TStream& aStream) {
    WriteInteger(aStream, Count());
    for (auto* lookup : fItems) {
        WriteInteger(aStream, int32_t(lookup->GetLookupType()));
        lookup->SaveToProjectStreamInk14(aStream);
    }
}

// The type code stands before the lookup's own data, because the object must be created before it
// can read itself. References are resolved in a second loop, since a lookup may refer to one that
// has not been read yet.
void TFeatureSetLookupList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    const int32_t count = ReadRecordCount(aStream, 12);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t code = ReadInteger(aStream);
        fFeatureSet->AddLookup(TLookupTypeCode(code))->LoadFromProjectStreamInk13(aStream);
    }
    for (auto* lookup : fItems)
        lookup->ResolveLookupReferences(nullptr);
}

// ---- Features ------------------------------------------------------------------------------------

namespace {

// Parameter blocks are copied in slices so that a huge block needs no second buffer of its size.
constexpr int64_t cParamCopyBlock = 1048576;

// Copies from the present position of the source. A count of 2,621,440 bytes goes in slices of
// 1,048,576, 1,048,576 and 524,288, and the buffer is no larger than the first slice. A count of 0
// does nothing.
void CopyStreamBytes(TStream& aTarget, TStream& aSource, int64_t aCount) {
    std::vector<uint8_t> buffer(size_t(std::min(aCount, cParamCopyBlock)));
    while (aCount > 0) {
        const int64_t n = std::min(aCount, cParamCopyBlock);
        aSource.ReadBuffer(buffer.data(), n);
        aTarget.WriteBuffer(buffer.data(), n);
        aCount -= n;
    }
}

bool ContainsNoCase(const std::vector<std::string>& aNames, const std::string& aName) {
    const std::string name = AsciiLower(Trimmed(aName));
    for (const auto& taken : aNames)
        if (AsciiLower(Trimmed(taken)) == name) return true;
    return false;
}

} // namespace

TOpenTypeFeature::TOpenTypeFeature(TOpenTypeFeatureSet* aFeatureSet, TOpenTypeFeatureTagRec aTag)
    : TAbstractFeatureSetObject(aFeatureSet), Tag(aTag),
      fFeatureParams(std::make_unique<foundation::TMemoryStream>()),
      fLookups(std::make_unique<TFeatureSetLookupReferenceList>(aFeatureSet)) {}

TOpenTypeFeature::~TOpenTypeFeature() = default;

// Counts the feature's own lookups first and then lets each of them count the lookups that it
// calls.
void TOpenTypeFeature::ReferenceLookups(bool aIncludeRev) {
    fLookups->ReferenceAll();
    fLookups->ReferenceLookups(aIncludeRev);
}

// The order of the lookups is ignored. Equal counts plus containment prove equality just when
// neither list has duplicates: [A, A] would match [A, B]. Names and parameters are not compared.
bool TOpenTypeFeature::Matches(const TOpenTypeFeature& aFeature) const {
    if (!(Tag == aFeature.Tag) || fLookups->Count() != aFeature.fLookups->Count()) return false;
    for (auto* lookup : *fLookups)
        if (!aFeature.fLookups->Contains(lookup)) return false;
    return true;
}

std::string TOpenTypeFeature::GetDisplayName() const {
    const std::string name = Name.empty() ? FeatureTagToDisplayName(Tag) : Name;
    return name + " (" + FeatureTagToTrimmedString(Tag) + ")";
}

void TOpenTypeFeature::DoAssign(const TAbstractFeatureSetObject& aObject) {
    TAbstractFeatureSetObject::DoAssign(aObject);
    const auto& source = static_cast<const TOpenTypeFeature&>(aObject);
    Tag = source.Tag;
    auto& params = *source.fFeatureParams;
    // Reading the parameters moves the source stream, although the source is logically const. Its
    // position is saved and put back so that its owner notices nothing.
    const int64_t at = params.Position();
    params.SetPosition(0);
    CopyStreamBytes(*fFeatureParams, params, params.Size());
    params.SetPosition(at);
    fLookups->AssignReferences(*source.fLookups);
}

// The lookup list must already be loaded, because the feature reads indexes into it. Parameter
// blocks exist from version 9 on, with their size stored big-endian.
void TOpenTypeFeature::LoadFromProjectStreamInk13(TStream& aStream) {
    TAbstractFeatureSetObject::LoadFromProjectStreamInk13(aStream);
    aStream.ReadBuffer(Tag.Tag.data(), 4);
    fLookups->LoadFromProjectStream(aStream);
    if (FeatureSet()->Version < 9) return;
    const uint32_t size = ReadUInt32BE(aStream);
    if (size == 0) return;
    // A size beyond the stream is refused before anything is allocated for it.
    if (!HasBytes(aStream, size)) throw foundation::EReadError("Stream read error");
    fFeatureParams->Clear();
    CopyStreamBytes(*fFeatureParams, aStream, size);
}

void TOpenTypeFeature::SaveToProjectStreamInk14(TStream& aStream) {
    TAbstractFeatureSetObject::SaveToProjectStreamInk14(aStream);
    aStream.WriteBuffer(Tag.Tag.data(), 4);
    fLookups->SaveToProjectStream(aStream);
    WriteUInt32BE(aStream, uint32_t(fFeatureParams->Size()));
    // Saving rewinds the parameter stream to copy it whole, then restores the position for whoever
    // was using it.
    const int64_t at = fFeatureParams->Position();
    fFeatureParams->SetPosition(0);
    CopyStreamBytes(aStream, *fFeatureParams, fFeatureParams->Size());
    fFeatureParams->SetPosition(at);
}

// Several features may share a tag; the first in list order is returned, so sorting can change the
// answer.
TOpenTypeFeature* TOpenTypeFeatureList::FindByTag(TOpenTypeFeatureTagRec aTag) const {
    for (auto* feature : fItems)
        if (feature->Tag == aTag) return feature;
    return nullptr;
}

TOpenTypeFeature* TOpenTypeFeatureList::FindByName(const std::string& aName) const {
    for (auto* feature : fItems)
        if (feature->Name == aName) return feature;
    return nullptr;
}

bool TOpenTypeFeatureList::HasUniqueName(const TOpenTypeFeature* aFeature) const {
    if (Trimmed(aFeature->Name).empty()) return false;
    std::vector<std::string> others;
    for (auto* feature : fItems)
        if (feature != aFeature) others.push_back(feature->Name);
    return !ContainsNoCase(others, aFeature->Name);
}

// Returns aName when it is given, free and not forced, and otherwise tries the base with rising
// numbers. With "kern" and "kern1" taken, base "kern" and start 1 give "kern2".
std::string TOpenTypeFeatureList::MakeUniqueName(const std::vector<std::string>& aNames,
                                                 const std::string& aName, const std::string& aBase,
                                                 int aStart, bool aForce) {
    if (!aName.empty() && !ContainsNoCase(aNames, aName) && !aForce) return aName;
    std::string base = aBase;
    // A base that ends in a digit gets a separator, so "ss01" yields "ss01_1" and not "ss011",
    // which would read as another number.
    if (!base.empty() && base.back() >= '0' && base.back() <= '9') base += '_';
    for (int n = aStart;; ++n) {
        std::string candidate = Format("%s%d", {base, n});
        if (!ContainsNoCase(aNames, candidate)) return candidate;
    }
}

void TOpenTypeFeatureList::ForceUniqueName(TOpenTypeFeature* aFeature) {
    std::vector<std::string> names;
    for (auto* feature : fItems)
        if (feature != aFeature) names.push_back(feature->Name);
    aFeature->Name = MakeUniqueName(names, aFeature->Name, FeatureTagToShortName(aFeature->Tag), 1, false);
}

// Counts the tags first, so that one pass can tell single features from repeated ones. An unnamed
// feature with a tag of its own gets the plain short name, while two that share "kern" as short
// name become "kern1" and "kern2" from the start.
void TOpenTypeFeatureList::CreatePrettyNames(bool aForce) {
    TFeatureNamingCounter counter;
    for (auto* feature : fItems)
        counter.IncGetCount(feature->Tag.Signature());
    std::vector<std::string> names;
    for (auto* feature : fItems) {
        const std::string shortName = FeatureTagToShortName(feature->Tag);
        if (aForce || Trimmed(feature->Name).empty())
            feature->Name =
                MakeUniqueName(names, shortName, shortName, 1, counter.GetCount(feature->Tag.Signature()) > 1);
        else
            feature->Name = MakeUniqueName(names, feature->Name, shortName, 1, false);
        // Just the names of earlier features are in the list, so on a clash the earlier feature
        // keeps its name and the later one changes.
        names.push_back(feature->Name);
    }
}

void TOpenTypeFeatureList::Assign(const TOpenTypeFeatureList& aFeatureList) {
    Clear();
    fOwnsObjects = true;
    for (auto* source : aFeatureList) {
        auto* feature = new TOpenTypeFeature(fFeatureSet, source->Tag);
        // Added before the copy, so the list owns the feature if Assign throws.
        Add(feature);
        feature->Assign(source);
    }
    UpdateIds();
}

bool TOpenTypeFeatureList::IncludesLookup(const TAbstractFeatureSetLookup* aLookup) const {
    for (auto* feature : fItems)
        if (feature->Lookups().Contains(aLookup)) return true;
    return false;
}

void TOpenTypeFeatureList::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    for (auto* feature : fItems)
        feature->RemoveLookup(aLookup);
}

void TOpenTypeFeatureList::SortByNaturalName() {
    Sort([](const TOpenTypeFeature* a, const TOpenTypeFeature* b) {
        return foundation::CompareNatural(a->Name, b->Name) < 0;
    });
}

void TOpenTypeFeatureList::SortByTag() {
    Sort([](const TOpenTypeFeature* a, const TOpenTypeFeature* b) { return TagOrderLess(a->Tag, b->Tag); });
}

void TOpenTypeFeatureList::LoadFromProjectStream(TStream& aStream) {
    Clear();
    // Name, comment, tag and lookup count at the least.
    const int32_t count = ReadRecordCount(aStream, 16);
    for (int32_t i = 0; i < count; ++i) {
        // The zero tag is a placeholder that loading overwrites. The feature joins the list first,
        // so a read error leaves it owned and not leaked.
        auto* feature = new TOpenTypeFeature(fFeatureSet, TOpenTypeFeatureTagRec::FromSignature(0));
        Add(feature);
        feature->LoadFromProjectStreamInk13(aStream);
    }
}

TOpenTypeFeature* TOpenTypeFeatureReferenceList::FindByTag(TOpenTypeFeatureTagRec aTag) const {
    for (auto* feature : fItems)
        if (feature->Tag == aTag) return feature;
    return nullptr;
}

TOpenTypeFeature* TOpenTypeFeatureReferenceList::FindByName(const std::string& aName) const {
    for (auto* feature : fItems)
        if (feature->Name == aName) return feature;
    return nullptr;
}

void TOpenTypeFeatureReferenceList::AssignByRef(const TFeatureSetObjectList<TOpenTypeFeature>& aObject) {
    Clear();
    for (auto* feature : aObject)
        Add(feature);
}

// Appends and does not clear, so calls for several tags can build up one list. aFeatures must not
// be this list, since adding would disturb the loop.
void TOpenTypeFeatureReferenceList::AddFeaturesByTagByRef(const TOpenTypeFeatureReferenceList& aFeatures,
                                                          TOpenTypeFeatureTagRec aTag) {
    for (auto* feature : aFeatures)
        if (feature->Tag == aTag) Add(feature);
}

// Maps by index into this list's own feature set, so the source ids must be current and the target
// features must already stand in the same order.
void TOpenTypeFeatureReferenceList::Assign(const TOpenTypeFeatureReferenceList& aSource) {
    Clear();
    for (auto* feature : aSource)
        Add(fFeatureSet->Features().Get(feature->Id234()));
}

void TOpenTypeFeatureReferenceList::ReferenceLookups(bool aIncludeRev) {
    for (auto* feature : fItems)
        feature->ReferenceLookups(aIncludeRev);
}

void TOpenTypeFeatureReferenceList::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    for (auto* feature : fItems)
        feature->RemoveLookup(aLookup);
}

// Features must be loaded before this list. An index outside them is reported as an error, which
// has to raise because the following line uses the index unchecked.
void TOpenTypeFeatureReferenceList::LoadFromProjectStream(TStream& aStream) {
    const int32_t count = ReadRecordCount(aStream, 4);
    auto& features = fFeatureSet->Features();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ReadInteger(aStream);
        if (!features.ValidIndex(index))
            fFeatureSet->ErrorFmt("Kerning feature index out of bounds (%d)", {index});
        Add(features[index]);
    }
}

// ---- Feature set ---------------------------------------------------------------------------------

namespace {

// Built on first use, so lookup classes can register themselves during start-up in any order.
// Entries without a class stay null.
std::array<const TAbstractFeatureSetLookupClass*, 256>& LookupClassTable() {
    static std::array<const TAbstractFeatureSetLookupClass*, 256> table{};
    return table;
}

// The gate is separate from the table: a code outside these ranges, such as 8 or 16, is refused
// even if a class was registered for it. A new lookup type needs both an entry here and a
// registration.
bool IsCreatableTypeCode(TLookupTypeCode aCode) {
    return (aCode >= 1 && aCode <= 7) || (aCode >= 11 && aCode <= 15) || aCode == 17;
}

} // namespace

// A second registration for the same code replaces the first.
void TOpenTypeFeatureSet::RegisterLookupClass(TLookupTypeCode aTypeCode,
                                              const TAbstractFeatureSetLookupClass* aClass) {
    LookupClassTable()[aTypeCode] = aClass;
}

// Type codes also come from project streams, so an unknown one raises here before an object is
// created.
const TAbstractFeatureSetLookupClass& TOpenTypeFeatureSet::LookupClassByTypeCode(TLookupTypeCode aTypeCode) {
    const auto* cls = IsCreatableTypeCode(aTypeCode) ? LookupClassTable()[aTypeCode] : nullptr;
    if (!cls) throw foundation::Exception(Format("Unsupported Lookup type \"%d\"", {int(aTypeCode)}));
    return *cls;
}

TOpenTypeFeatureSet::TOpenTypeFeatureSet(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer), fScripts(std::make_unique<TOpenTypeFeatureScriptList>(this, true)),
      fVarFeatures(std::make_unique<TOpenTypeFeatureList>(this, true)),
      fFeatures(std::make_unique<TOpenTypeFeatureList>(this, true)),
      fLookups(std::make_unique<TFeatureSetLookupList>(this, true)),
      fTempRevLookups(std::make_unique<TFeatureSetLookupList>(this, true)),
      fGlyphClasses(std::make_unique<TGlyphClassList>(this, true)),
      fAttachClasses(std::make_unique<TGlyphClassReferenceList>(this)),
      fFilterClasses(std::make_unique<TGlyphClassReferenceList>(this)),
      fFeatureParams(std::make_unique<TFeatureParams>()),
      fFeatureVariations(std::make_unique<TOpenTypeFeatureVariationList>(this, true)),
      fAnchorClasses(std::make_unique<TAnchorClassList>()), fAnchors(std::make_unique<TGlyphAnchors>(this)) {}

TOpenTypeFeatureSet::~TOpenTypeFeatureSet() {
    // Variations name features.
    fFeatureVariations.reset();
    fAttachClasses.reset();
    fFilterClasses.reset();
    // Lookups and features name classes, so the classes go after them; scripts name features.
    fScripts.reset();
    fFeatures.reset();
    fVarFeatures.reset();
    fLookups.reset();
    fTempRevLookups.reset();
    fGlyphClasses.reset();
}

void TOpenTypeFeatureSet::SetIsReadOnly(bool aValue) {
    fIsReadOnly = aValue;
    fGlyphClasses->SetIsReadOnly(aValue);
}

// The glyph anchors and anchor classes survive unless aFull is set, so the layout rules can be
// replaced without losing anchor positions. Anchors are cleared before the anchor classes.
void TOpenTypeFeatureSet::Clear(bool aFull) {
    // Lookups and scripts go before the features and classes they name; variations name features.
    fLookups->Clear();
    fFeatureParams->Clear();
    fFeatureVariations->Clear();
    fScripts->Clear();
    fFeatures->Clear();
    fAttachClasses->Clear();
    fFilterClasses->Clear();
    fGlyphClasses->Clear();
    if (aFull) {
        fAnchors->Clear();
        fAnchorClasses->Clear();
    }
}

// Feature variations, feature parameters and glyph anchors do not count, so a set that holds just
// those still answers true.
bool TOpenTypeFeatureSet::IsEmpty() const {
    return fScripts->Count() == 0 && fFeatures->Count() == 0 && fLookups->Count() == 0 && fGlyphClasses->Count() == 0 &&
           fAttachClasses->Count() == 0 && fFilterClasses->Count() == 0 && fAnchorClasses->Count() == 0;
}

// Must pair with an earlier increment of fUpdateCount. With nested updates the count going from 2
// to 1 does nothing; going from 1 to 0 recounts the references once for the whole batch.
void TOpenTypeFeatureSet::EndUpdate() {
    --fUpdateCount;
    Changed();
}

// Compares the font's present glyph order with the one seen last time and raises the generation
// when it differs. That makes cached start filters out of date, since they store glyph indexes.
// Each call walks the whole font. The answer is the glyph's index, or -1 when the glyph is not at
// that place in this font.
int TOpenTypeFeatureSet::RecordGlyphIndexes(const TGlyphContainer* aGlyph) {
    std::vector<const TGlyphContainer*> glyphAt(size_t(fFontContainer ? fFontContainer->Count() : 0));
    for (size_t i = 0; i < glyphAt.size(); ++i)
        glyphAt[i] = &fFontContainer->Glyph(int(i));
    // A glyph outside the font changes nothing the indexes hold.
    if (glyphAt != fGlyphAt) {
        fGlyphAt = std::move(glyphAt);
        ++fIndexGeneration;
    }
    const int32_t index = aGlyph->GlyphIndex();
    // The cast turns a negative index into a huge one, so a single comparison covers both ends of
    // the range.
    return size_t(index) < fGlyphAt.size() && fGlyphAt[size_t(index)] == aGlyph ? index : -1;
}

// Edits made inside an update are not counted at once, so reference counts may be stale until the
// outermost EndUpdate.
void TOpenTypeFeatureSet::Changed() {
    if (fUpdateCount == 0) UpdateReferenceCounters();
}

// Counts from scratch, starting at the scripts and feature variations. A feature or lookup that
// neither of them reaches ends with a count of 0, even if it is still in its list.
void TOpenTypeFeatureSet::UpdateReferenceCounters() {
    fFeatures->ClearReferences();
    fLookups->ClearReferences();
    fGlyphClasses->ClearReferences();
    fScripts->ReferenceFeatures();
    fScripts->ReferenceLookups();
    fFeatureVariations->ReferenceFeatures();
    fFeatureVariations->ReferenceLookups();
    fLookups->ReferenceAnchors();
}

void TOpenTypeFeatureSet::ClearReferences() {
    fLookups->ClearReferences();
    fFeatures->ClearReferences();
    fGlyphClasses->ClearReferences();
}

// Ids equal list positions and go stale after an insert, delete or sort. Call this before saving,
// copying or cloning, where ids stand in for pointers.
void TOpenTypeFeatureSet::UpdateIds() {
    fScripts->UpdateIds();
    fFeatures->UpdateIds();
    fLookups->UpdateIds();
    fGlyphClasses->UpdateIds();
    fFeatureVariations->UpdateIds();
    fAnchorClasses->RebuildIds();
    if (fFontContainer) fFontContainer->VariationAxes().RebuildIds();
}

// Finds the glyphs that layout can reach by repeating passes until one marks nothing new: if A
// becomes B and a lookup placed earlier turns B into C, C is found in the second pass. This ends
// because marks are added and not taken back. With aGlyphsReset the caller has already cleared the
// glyph flags.
void TOpenTypeFeatureSet::MarkGlyphFlags(bool aGlyphsReset) {
    if (fFontContainer && !aGlyphsReset) {
        fFontContainer->ClearFlags({gfOTLFGPOS, gfOTLFGSUB});
        fFontContainer->InitOTTypeCalc();
    }
    // Marking skips lookups with a count of 0, so the counts are rebuilt first.
    fLookups->ClearReferences();
    fScripts->ReferenceLookups();
    // Lookups that only a feature variation's alternate features reach mark their glyphs too.
    fFeatureVariations->ReferenceLookups();
    while (fLookups->MarkGlyphFlags() != 0) {
    }
}

// The feature belongs to no language yet, so it has no effect until one lists it. Its name is left
// for the caller to settle.
TOpenTypeFeature* TOpenTypeFeatureSet::AddFeature(TOpenTypeFeatureTagRec aTag, bool aAtStart) {
    auto* feature = new TOpenTypeFeature(this, aTag);
    if (aAtStart)
        fFeatures->Insert(0, feature);
    else
        fFeatures->Add(feature);
    return feature;
}

TAbstractFeatureSetLookup*
TOpenTypeFeatureSet::AddLookup(const TAbstractFeatureSetLookupClass& aLookupClass) {
    auto* lookup = aLookupClass.Create(this);
    fLookups->Add(lookup);
    return lookup;
}

TAbstractFeatureSetLookup* TOpenTypeFeatureSet::AddLookup(TLookupTypeCode aTypeCode) {
    return AddLookup(LookupClassByTypeCode(aTypeCode));
}

TAbstractFeatureSetLookup*
TOpenTypeFeatureSet::AddTempRevLookup(const TAbstractFeatureSetLookupClass& aLookupClass) {
    auto* lookup = aLookupClass.Create(this);
    fTempRevLookups->Add(lookup);
    return lookup;
}

void TOpenTypeFeatureSet::MoveRevToActualLookups() {
    // Both lists hold the lookups for a moment. Ownership is dropped before Clear, or the moved
    // lookups would be freed.
    fTempRevLookups->SetOwnsObjects(false);
    for (auto* lookup : *fTempRevLookups)
        fLookups->Add(lookup);
    fTempRevLookups->Clear();
}

// Puts the copy right after its source. It is inserted before it is filled, because Clone
// renumbers all ids and resolves references against the lookup list. The copy of "liga" becomes
// "liga_1", or the next free number.
TAbstractFeatureSetLookup* TOpenTypeFeatureSet::CloneLookup(TAbstractFeatureSetLookup* aLookup) {
    const int at = fLookups->IndexOf(aLookup);
    std::unique_ptr<TAbstractFeatureSetLookup> copy(
        LookupClassByTypeCode(aLookup->GetLookupType()).Create(this));
    // Ownership passes to the list after Insert has succeeded, so a failed insert still frees the
    // copy.
    fLookups->Insert(at + 1, copy.get());
    auto* lookup = copy.release();
    lookup->Clone(*aLookup);
    fLookups->ForceUniqueName(lookup, false);
    return lookup;
}

// Unlinks the lookup from features and from other lookups but leaves it in the list. DeleteLookup
// takes that last step.
void TOpenTypeFeatureSet::RemoveLookup(TAbstractFeatureSetLookup* aLookup) {
    for (auto* feature : *fFeatures)
        feature->RemoveLookup(aLookup);
    fLookups->RemoveLookup(aLookup);
    Changed();
}

void TOpenTypeFeatureSet::DeleteLookup(TAbstractFeatureSetLookup* aLookup) {
    // The references must go before the lookup is removed from the owning list, or features would
    // keep a dangling pointer.
    RemoveLookup(aLookup);
    fLookups->Remove(aLookup);
}

void TOpenTypeFeatureSet::DeleteLookup(const std::string& aLookupName) {
    if (auto* lookup = fLookups->FindByName(aLookupName)) DeleteLookup(lookup);
}

// Scripts and variations let go of the feature before the owning list removes it. RemoveFeature
// stops after the scripts and keeps the feature.
void TOpenTypeFeatureSet::DeleteFeature(TOpenTypeFeature* aFeature) {
    fScripts->RemoveFeature(aFeature);
    fFeatureVariations->DeleteFeature(aFeature);
    fFeatures->Remove(aFeature);
    Changed();
}

void TOpenTypeFeatureSet::RemoveFeature(TOpenTypeFeature* aFeature) {
    fScripts->RemoveFeature(aFeature);
    Changed();
}

TOpenTypeFeatureScript* TOpenTypeFeatureSet::AddScript(TOpenTypeScriptTag aTag) {
    auto* script = new TOpenTypeFeatureScript(this, aTag);
    fScripts->Add(script);
    fScripts->SortByName();
    return script;
}

TOpenTypeFeatureLanguage* TOpenTypeFeatureSet::AddLanguage(TOpenTypeFeatureScript* aScript,
                                                           TOpenTypeLanguageTag aTag) {
    return aScript->AddLanguage(aTag);
}

TOpenTypeFeature* TOpenTypeFeatureSet::AddVarFeature(TOpenTypeFeatureTagRec aTag) {
    auto* feature = new TOpenTypeFeature(this, aTag);
    fVarFeatures->Add(feature);
    return feature;
}

// A feature created here is listed in this language alone. One that is found may be shared, and
// then every language that lists it gains the lookup. AddUnique makes repeated calls harmless.
void TOpenTypeFeatureSet::AddLookupToLanguage(TOpenTypeFeatureLanguage& aLanguage,
                                              TOpenTypeFeatureTagRec aFeatureTag,
                                              TAbstractFeatureSetLookup* aLookup) {
    TOpenTypeFeature* feature = aLanguage.Features().FindByTag(aFeatureTag);
    if (!feature) {
        feature = AddFeature(aFeatureTag, false);
        fFeatures->ForceUniqueName(feature);
        aLanguage.Features().Add(feature);
    }
    feature->Lookups().AddUnique(aLookup);
}

// Makes the lookup active for the feature in all language systems of a script. If the default
// language has the feature, each language gains the lookup in its own copy, or gets a new feature
// if it has none. Otherwise one new feature is created and shared. For "latn" the same is done to
// an existing "DFLT" script, so text without a script of its own behaves alike.
void TOpenTypeFeatureSet::AddLookupToFeature(TOpenTypeScriptTag aScript, TOpenTypeFeatureTagRec aFeatureTag,
                                             TAbstractFeatureSetLookup* aLookup) {
    const auto defaultTag = TOpenTypeFeatureLanguage::DefaultLanguageTag();
    TOpenTypeFeatureScript* script = fScripts->ForceByEnum(aScript);
    TOpenTypeFeatureLanguage* defaultLanguage = script->ForceLanguage(defaultTag);
    TOpenTypeFeature* feature = defaultLanguage->Features().FindByTag(aFeatureTag);
    // Language systems without the feature share the new one; with it, they gain the lookup.
    auto shareFeature = [&](TOpenTypeFeatureScript& aTarget) {
        for (auto* language : aTarget.Languages()) {
            if (auto* own = language->Features().FindByTag(aFeatureTag))
                own->Lookups().AddUnique(aLookup);
            else
                language->Features().Add(feature);
        }
    };
    if (feature) {
        feature->Lookups().AddUnique(aLookup);
        for (auto* language : script->Languages())
            AddLookupToLanguage(*language, aFeatureTag, aLookup);
    } else {
        feature = AddFeature(aFeatureTag, false);
        fFeatures->ForceUniqueName(feature);
        feature->Lookups().AddUnique(aLookup);
        defaultLanguage->Features().Add(feature);
        shareFeature(*script);
    }
    if (!(aScript == TOpenTypeScriptTag("latn"))) return;
    TOpenTypeFeatureScript* dflt = fScripts->FindByTag("DFLT");
    if (!dflt) return;
    TOpenTypeFeatureLanguage* dfltDefault = dflt->ForceLanguage(defaultTag);
    if (auto* dfltFeature = dfltDefault->Features().FindByTag(aFeatureTag)) {
        dfltFeature->Lookups().AddUnique(aLookup);
        for (auto* language : dflt->Languages())
            AddLookupToLanguage(*language, aFeatureTag, aLookup);
    } else {
        // Reuses the feature found or created for "latn", so both scripts share one object and a
        // later change to it reaches both.
        dfltDefault->Features().Add(feature);
        shareFeature(*dflt);
    }
}

TOpenTypeFeature* TOpenTypeFeatureSet::FindFeature(TOpenTypeScriptTag aScript, TOpenTypeLanguageTag aLanguage,
                                                   TOpenTypeFeatureTagRec aFeatureTag) {
    TOpenTypeFeatureScript* script = fScripts->FindByTag(aScript);
    if (!script) return nullptr;
    return script->ForceLanguage(aLanguage)->Features().FindByTag(aFeatureTag);
}

void TOpenTypeFeatureSet::DeleteScript(TOpenTypeFeatureScript* aScript) {
    if (fScripts->Remove(aScript) >= 0) Changed();
}

void TOpenTypeFeatureSet::DeleteLanguage(TOpenTypeFeatureLanguage* aLanguage) {
    auto* parent = aLanguage->Parent();
    // A negative result means the language was not in the list. It is then the script's default
    // language if the pointers match, and that one is reset.
    if (parent->Remove(aLanguage) < 0 && parent->Parent()->DefaultLanguage() == aLanguage)
        parent->Parent()->ResetDefaultLanguage();
    Changed();
}

// The new feature takes the old one's place in each language. The old entry is erased before the
// test, and a language that already lists the new feature does not get it twice. The old feature
// itself is not deleted.
void TOpenTypeFeatureSet::ReplaceFeature(TOpenTypeFeature* aOld, TOpenTypeFeature* aNew) {
    for (auto* script : *fScripts)
        script->ForEachLanguage([=](TOpenTypeFeatureLanguage& aLanguage) {
            auto& features = aLanguage.Features();
            const int at = features.IndexOf(aOld);
            if (at < 0) return;
            features.Items().erase(features.Items().begin() + at);
            if (!features.Contains(aNew)) features.Insert(at, aNew);
        });
}

void TOpenTypeFeatureSet::BreakClass(TGlyphClass* aClass) {
    if (!aClass->IsSingleClass()) fLookups->BreakClass(aClass);
}

// Single classes are passed over by BreakClass. The loop runs backwards, so changes at the current
// place do not disturb the classes still to come.
void TOpenTypeFeatureSet::BreakReferencedClasses() {
    for (int i = fGlyphClasses->Count() - 1; i >= 0; --i)
        BreakClass((*fGlyphClasses)[i]);
}

void TOpenTypeFeatureSet::ForceFeatureLookupOrder() {
    for (auto* feature : *fFeatures)
        feature->Lookups().ForceFeatureLookupOrder(*fLookups);
}

// Sorting comes before naming, since numbers are handed out in list order.
void TOpenTypeFeatureSet::CreatePrettyNamesEx(bool aForce, bool aSort) {
    if (aSort) {
        fScripts->SortByName();
        fScripts->SortScriptLanguagesByName();
        fFeatures->SortByNaturalName();
    }
    fFeatures->CreatePrettyNames(aForce);
    fLookups->CreatePrettyNames(aForce);
}

// Lookups drop their pointers before the owning list removes the class. Single classes are left
// alone.
void TOpenTypeFeatureSet::RemoveClass(TGlyphClass* aClass) {
    if (aClass->IsSingleClass()) return;
    fLookups->RemoveClass(aClass);
    fGlyphClasses->Remove(aClass);
}

void TOpenTypeFeatureSet::DeleteEmptyGlyphClasses() {
    for (int i = fGlyphClasses->Count() - 1; i >= 0; --i) {
        TGlyphClass* cls = (*fGlyphClasses)[i];
        if (!cls->Empty()) continue;
        fLookups->RemoveClass(cls);
        fGlyphClasses->Delete(i);
    }
}

// Puts the new lookup in the old one's place in every feature, without listing it twice. aSwap
// also exchanges their places in the lookup list, which decides the order in which OpenType
// applies them. aRecursive carries the change into references between lookups.
void TOpenTypeFeatureSet::ReplaceLookup(TAbstractFeatureSetLookup* aOld, TAbstractFeatureSetLookup* aNew,
                                        bool aRecursive, bool aSwap) {
    if (aSwap) {
        // Ownership comes back even when the exchange fails.
        struct TOwnership {
            TFeatureSetLookupList& List;
            ~TOwnership() { List.SetOwnsObjects(true); }
        } guard{*fLookups};
        // Ownership is off during the exchange, so that overwriting an entry does not free the
        // lookup it held.
        fLookups->SetOwnsObjects(false);
        fLookups->Exchange(fLookups->IndexOf(aOld), fLookups->IndexOf(aNew));
    }
    for (auto* feature : *fFeatures) {
        auto& lookups = feature->Lookups();
        const int at = lookups.IndexOf(aOld);
        if (at < 0) continue;
        lookups.Items().erase(lookups.Items().begin() + at);
        if (!lookups.Contains(aNew)) lookups.Insert(at, aNew);
    }
    if (aRecursive) fLookups->ForEach([=](auto& lookup) { lookup.ReplaceLookup(aOld, aNew); });
}

void TOpenTypeFeatureSet::ResolveReferences(const TLookupList* aLookupList) {
    fLookups->ResolveLookupReferences(aLookupList);
}

// Must run before DeleteMarkedGlyphs. Classes are flagged before lookups, so a lookup can take the
// marks of its classes into account.
void TOpenTypeFeatureSet::PrepareForGlyphDeletion() {
    UpdateIds();
    fGlyphClasses->CalculateClassDeletionFlags();
    fLookups->CalculateDeletionFlags();
}

// Lookups go first because they test the deletion marks of their classes, and cleaning the classes
// may change or drop those.
void TOpenTypeFeatureSet::DeleteMarkedGlyphs() {
    fLookups->ForEach([](auto& lookup) { lookup.DeleteMarkedGlyphs(); });
    fGlyphClasses->CleanClasses(gcfDeleteMarked);
    fAnchors->DeleteMarkedGlyphs();
}

// Fills a table of functions through which the font model creates, frees and updates its feature
// set without depending on this class. It must run before a font uses the link.
void InstallFeatureSetLink() {
    InstallAutoAttach();
    auto& link = FeatureSetLink();
    link.Create = [](TFontContainer& aFont) { return new TOpenTypeFeatureSet(&aFont); };
    link.Free = [](TOpenTypeFeatureSet* aFeatureSet) { delete aFeatureSet; };
    link.Clear = [](TOpenTypeFeatureSet& aFeatureSet, bool aFull) { aFeatureSet.Clear(aFull); };
    link.MarkGlyphFlags = [](TOpenTypeFeatureSet& aFeatureSet, bool aGlyphsReset) {
        aFeatureSet.MarkGlyphFlags(aGlyphsReset);
    };
    // The deletion flags only grow, so computing them again here is safe, and it keeps a caller
    // that skipped the preparation from leaving classes that name deleted glyphs.
    link.DeleteMarkedGlyphs = [](TOpenTypeFeatureSet& aFeatureSet) {
        aFeatureSet.PrepareForGlyphDeletion();
        aFeatureSet.DeleteMarkedGlyphs();
    };
    link.Reinterpolate = [](TOpenTypeFeatureSet& aFeatureSet, TFontMaster* aMaster) {
        aFeatureSet.Reinterpolate(aMaster);
    };
    // Finds the variation that replaces features for substitution at this layer and lets the
    // lookups of each replacement feature move codepoints. A layer that no variation covers is
    // left as it is, and so is a substitution without a target feature.
    link.ApplyVariations = [](TOpenTypeFeatureSet& aFeatureSet, const TBaseLayer& aLayer) {
        const TOpenTypeFeatureVariation* variation =
            aFeatureSet.FeatureVariations().FindReplacement(aLayer, ltGSUB);
        if (!variation) return;
        for (const TVarFeatureSubstitution* substitution : variation->Substitutions())
            if (substitution->FeatureTo)
                for (TAbstractFeatureSetLookup* lookup : substitution->FeatureTo->Lookups())
                    lookup->MoveCodepoints();
    };
}

} // namespace fontengine
