/*
 * Keeps, edits and serialises the named instances and STAT axis values of a variable font,
 * together with a list of borrowed master pointers. The lists own their records through
 * unique_ptr, so a reference to a record stays good while its list grows. Axis values point at
 * axes owned elsewhere; copying and project loading look the axis up again by index in the
 * receiving object's own axis list, which therefore has to be filled first. The project and undo
 * streams carry no field tags, so a load must read fields in the order its save wrote them, with a
 * version number deciding which are present.
 */
#include "fontengine/variations/vardatatypes.h"

#include "fontengine/base/numberformats.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationaxes.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

[[noreturn]] void RaiseIndex(int aIndex) {
    throw EArgumentOutOfRangeException(foundation::Format("List index out of bounds (%d)", {aIndex}));
}

// The reference is to the heap object, not to the vector slot, so it survives later insertions but
// not the erasure of that item. The sign is tested before the cast to size_t.
template <class T> T& Item(const std::vector<std::unique_ptr<T>>& aItems, int aIndex) {
    if (aIndex < 0 || size_t(aIndex) >= aItems.size()) RaiseIndex(aIndex);
    return *aItems[size_t(aIndex)];
}

// Every record holds at least aMinimum bytes: a count beyond the stream is a broken stream.
void CheckCount(TStream& aStream, int32_t aCount, int64_t aMinimum) {
    // A zero or negative count passes, and the loops that use it then run no times. Testing before
    // the first record is created makes a huge count fail at once instead of filling memory.
    if (aCount > 0 && !HasBytes(aStream, aCount, aMinimum)) throw foundation::EReadError("Stream read error");
}

// Copies the selection one way or the other: from the items' flags into the index list, or from
// the list into the flags. Flags set on items 0 and 2 give the list 0, 2, in ascending order and
// without duplicates.
template <class T>
void Sync(std::vector<std::unique_ptr<T>>& aItems, TIntegerList& aSelection, bool aToList) {
    if (aToList) {
        aSelection.clear();
        for (size_t i = 0; i < aItems.size(); ++i)
            if (aItems[i]->fSelected) aSelection.Add(int32_t(i));
        return;
    }
    // The flags are all dropped first, so an item missing from the list ends up unselected. An
    // index outside the items raises.
    for (auto& item : aItems)
        item->fSelected = false;
    for (int32_t index : aSelection)
        Item(aItems, index).fSelected = true;
}

std::string RangeEnd(const TFixedRec& aValue) {
    // The two extreme raw 16.16 values stand for open range ends. They are compared as integers
    // because as numbers they would print as ordinary bounds near -32768 and 32768.
    if (aValue.Value() == int32_t(0x80000000)) return "-INF";
    if (aValue.Value() == 0x7FFFFFFF) return "INF";
    return FormatFloatValue(aValue.AsDouble(), true);
}

} // namespace

// ---- Named instances ---------------------------------------------------------------------------

std::vector<TSingleNameList*> TVarInstance::LaterNames() {
    // This order is part of the project format. The two typographic lists have to stay in front,
    // because loading a version 3 record skips exactly the first two entries. The pointers refer
    // to members of this instance and must not outlive it.
    return {&fNameTypographicFamily, &fNameTypographicSubfamily, &fNameFontFamily,
            &fNameFontSubfamily,     &fNameUniqueFontID,         &fNameFullFontName,
            &fNameVersion,           &fNameCompatibleFull,       &fNamePostScriptCIDFindfontName,
            &fNameWWSFamily,         &fNameWWSSubfamily};
}

void TVarInstance::Assign(const TVarInstance& aSource) {
    // The assignment below overwrites every field, so the two that describe the place in the
    // target's list, not the content, are kept aside and put back.
    const int32_t itemIndex = fItemIndex;
    const bool selected = fSelected;
    *this = aSource;
    fItemIndex = itemIndex;
    fSelected = selected;
}

// The two tests are independent, so a record whose ID serves as both style name and PostScript
// name fills both lists. An ID still at -1 matches no name ID of 0 or above.
bool TVarInstance::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    bool taken = false;
    if (aNameID == SubfamilyNameID) fStyleName.ForceName(aLanguageID, aNameString), taken = true;
    if (aNameID == PostScriptNameID) fNamePostScript.ForceName(aLanguageID, aNameString), taken = true;
    return taken;
}

// Writes the newest record layout; the version number that describes it is written once by the
// owning list. The item index, the selection and the name IDs are not stored.
void TVarInstance::SaveToProjectStream(TStream& aStream) const {
    WriteUInt16BE(aStream, flags);
    fCoordinates.SaveToStreamInk14(aStream);
    fStyleName.SaveToStream(aStream);
    fNamePostScript.SaveToStream(aStream);
    WriteBoolean(aStream, fInclude);
    // LaterNames hands out non-const pointers so that loading can use the same list, hence the
    // cast in this const method.
    for (TSingleNameList* names : const_cast<TVarInstance*>(this)->LaterNames())
        names->SaveToStream(aStream);
    WriteInteger(aStream, fWeightClass);
    WriteInteger(aStream, fWidthClass);
    WritePanose(aStream, fPanose);
    WriteInteger(aStream, fFamilyClass);
}

// aVersion comes from the owning list. Fields an older record lacks keep their present values,
// which for an instance just added are the defaults, such as weight 400 and width 5.
void TVarInstance::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    flags = ReadUInt16BE(aStream);
    fCoordinates.LoadFromStreamInk14(aStream);
    fStyleName.LoadFromStream(aStream, aVersion < 2);
    fNamePostScript.LoadFromStream(aStream, aVersion < 2);
    if (aVersion < 3) return;
    // The flag is in the stream from version 4 on; with a version 3 record it must not be read, or
    // every later field would shift.
    if (aVersion >= 4) fInclude = ReadBoolean(aStream);
    auto names = LaterNames();
    // Version 3 has no typographic names: the font family names follow directly.
    for (size_t i = aVersion >= 4 ? 0 : 2; i < names.size(); ++i)
        names[i]->LoadFromStream(aStream, false);
    fWeightClass = ReadInteger(aStream);
    fWidthClass = ReadInteger(aStream);
    fPanose = ReadPanose(aStream);
    fFamilyClass = ReadInteger(aStream);
}

TVarInstance& TVarInstances::AddInstance() {
    fItems.push_back(std::make_unique<TVarInstance>());
    return *fItems.back();
}

void TVarInstances::DeleteInstance(int aIndex) {
    // Called only for its range check, since erasing at an iterator outside the vector is
    // undefined.
    Item(fItems, aIndex);
    fItems.erase(fItems.begin() + aIndex);
}

// The list is emptied before copying starts, so aSource must be a different list. The new items
// have index 0 and no selection until RebuildIds and SyncSelection are run.
void TVarInstances::Assign(const TVarInstances& aSource) {
    fItems.clear();
    for (const auto& source : aSource.fItems)
        AddInstance().Assign(*source);
}

// Several instances may share a name ID, so each one is offered the record. The call stands left
// of the || because short-circuiting would skip the instances after the first taker.
bool TVarInstances::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    bool taken = false;
    for (auto& instance : fItems)
        taken = instance->ProcessNaming(aLanguageID, aNameID, aNameString) || taken;
    return taken;
}

// Gives each instance a coordinate of 0 for a new axis. With coordinates {a, b}, index 1 gives {a,
// 0, b}, while 2, -1 or any other index outside the list appends and gives {a, b, 0}.
void TVarInstances::AddVariationAxis(int aIndex) {
    for (auto& instance : fItems) {
        auto& coordinates = instance->fCoordinates;
        if (aIndex < 0 || size_t(aIndex) >= coordinates.size())
            coordinates.push_back(0);
        else
            coordinates.insert(coordinates.begin() + aIndex, 0.0f);
    }
}

void TVarInstances::DeleteVariationAxis(int aIndex) {
    for (auto& instance : fItems) {
        auto& coordinates = instance->fCoordinates;
        // Removal is strict where adding is lenient: an index outside the coordinates raises
        // instead of falling back to the end.
        if (aIndex < 0 || size_t(aIndex) >= coordinates.size()) RaiseIndex(aIndex);
        coordinates.erase(coordinates.begin() + aIndex);
    }
}

int TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->fCoordinates.Equals(aCoordinates)) return int(i);
    return -1;
}

bool TVarInstances::FindByCoordinates(const TVarCoordinates& aCoordinates,
                                      TVarInstance*& aVarInstance) const {
    const int index = FindByCoordinates(aCoordinates);
    // The out pointer is set to null on a miss, so it never keeps an earlier value.
    aVarInstance = index < 0 ? nullptr : fItems[size_t(index)].get();
    return aVarInstance != nullptr;
}

TVarInstance* TVarInstances::FindBySubfamilyName(const std::string& aName) const {
    for (const auto& instance : fItems)
        if (instance->fStyleName.DefaultName() == aName) return instance.get();
    return nullptr;
}

// Finds or adds, so calling it twice with equal coordinates returns the same instance. A new one
// has only its coordinates set; names and fInclude are left for the caller to fill.
TVarInstance& TVarInstances::ForceInstance(const TVarCoordinates& aCoordinates) {
    TVarInstance* found = nullptr;
    if (FindByCoordinates(aCoordinates, found)) return *found;
    TVarInstance& added = AddInstance();
    added.fCoordinates.Assign(aCoordinates);
    return added;
}

void TVarInstances::SetFirst(const TVarCoordinates& aCoordinates) {
    const int index = FindByCoordinates(aCoordinates);
    // Moves one instance to the front and shifts those before it by one place, keeping their
    // order: A B C D with index 2 becomes C A B D. Index 0 is already in front and -1 means not
    // found, so neither moves anything.
    if (index > 0) std::rotate(fItems.begin(), fItems.begin() + index, fItems.begin() + index + 1);
}

void TVarInstances::SortByTags() {
    auto compare = [](const std::unique_ptr<TVarInstance>& a, const std::unique_ptr<TVarInstance>& b) {
        const auto &first = a->fCoordinates, &second = b->fCoordinates;
        for (size_t i = 0; i < first.size(); ++i) {
            if (i >= second.size()) RaiseIndex(int(i));
            // Coordinates are compared in steps of 1/10000. 0.50001 and 0.50004 differ by 0.3
            // steps, which rounds to 0, so the next axis decides; 0.5 and 0.5002 differ by 2
            // steps, so the smaller sorts first.
            const double d = std::nearbyint((double(first[i]) - double(second[i])) * 10000);
            if (d != 0) return d < 0;
        }
        return false;
    };
    // A stable sort keeps instances with equal coordinates in their present order.
    std::stable_sort(fItems.begin(), fItems.end(), compare);
}

// ID 6 is the font's own PostScript name and 0xFFFF means none, so neither counts as a name of the
// instance. The IDs have to be assigned before the call, because the initial -1 would count as
// one.
bool TVarInstances::IncludesPostScriptNames() const {
    return std::any_of(fItems.begin(), fItems.end(), [](const auto& aInstance) {
        return aInstance->fInclude && aInstance->PostScriptNameID != 6 &&
               aInstance->PostScriptNameID != 0xFFFF;
    });
}

int TVarInstances::IncludesCount() const {
    return int(std::count_if(fItems.begin(), fItems.end(),
                             [](const auto& aInstance) { return aInstance->fInclude; }));
}

// fItemIndex is a cached position. Adding, deleting, rotating and sorting leave it as it was, so
// call this before relying on it after such a change.
void TVarInstances::RebuildIds() {
    for (size_t i = 0; i < fItems.size(); ++i)
        fItems[i]->fItemIndex = int32_t(i);
}

void TVarInstances::ClearSelection() {
    for (auto& instance : fItems)
        instance->fSelected = false;
}

void TVarInstances::SyncSelection(TIntegerList& aSelection, bool aToList) {
    RebuildIds();
    Sync(fItems, aSelection, aToList);
}

TVarInstance& TVarInstances::Get(int aIndex) const {
    return Item(fItems, aIndex);
}

void TVarInstances::SaveToProjectStream(TStream& aStream) const {
    // The version of the record layout, which loading passes on to each instance.
    WriteInteger(aStream, 4);
    WriteInteger(aStream, Count());
    for (const auto& instance : fItems)
        instance->SaveToProjectStream(aStream);
}

void TVarInstances::LoadFromProjectStream(TStream& aStream) {
    fItems.clear();
    const int32_t version = ReadInteger(aStream);
    const int32_t count = ReadInteger(aStream);
    CheckCount(aStream, count, 14);
    for (int32_t i = 0; i < count; ++i)
        AddInstance().LoadFromProjectStream(aStream, version);
    // Item indices are not in the stream, so they are derived from the order read.
    RebuildIds();
}

// Writes coordinates only, with no count. Loading them back therefore needs the same number of
// instances in the same order as at the time of saving.
void TVarInstances::SaveToUndoStreamAxis(TStream& aStream) const {
    for (const auto& instance : fItems)
        instance->fCoordinates.SaveToStreamInk14(aStream);
}

void TVarInstances::LoadFromUndoStreamAxis(TStream& aStream) {
    for (auto& instance : fItems)
        instance->fCoordinates.LoadFromStreamInk14(aStream);
}

// ---- Axis values -------------------------------------------------------------------------------

TAxisItem& TAxisCombinations::AddAxisValue(TVariationAxis* aAxis, double aValue) {
    // aAxis may be null; FindByTag and ContainsAxis pass over such an item.
    auto item = std::make_unique<TAxisItem>();
    item->axis = aAxis;
    item->value = aValue;
    fItems.push_back(std::move(item));
    return *fItems.back();
}

void TAxisCombinations::Assign(const TAxisCombinations& aSource) {
    fItems.clear();
    for (const auto& source : aSource.fItems) {
        TVariationAxis* axis = nullptr;
        // The source's pointer may belong to another font's axes, so the axis with the same index
        // is taken from this list's own. Without an axis list here the pointer becomes null, but
        // the value is still copied.
        if (source->axis && fVariationAxes) axis = &fVariationAxes->Get(source->axis->ItemIndex());
        AddAxisValue(axis, source->value);
    }
}

TAxisItem* TAxisCombinations::FindByTag(const TTag& aTag) const {
    for (const auto& item : fItems)
        if (item->axis && item->axis->AxisTag == aTag) return item.get();
    return nullptr;
}

void TAxisCombinations::ClearSelection() {
    for (auto& item : fItems)
        item->fSelected = false;
}

void TAxisCombinations::SyncSelection(TIntegerList& aSelection, bool aToList) {
    Sync(fItems, aSelection, aToList);
}

void TAxisCombinations::LoadFromStream(TStream& aStream, int aCount, const TVariationAxes& aVariationAxes) {
    fItems.clear();
    // Each record takes 6 bytes, 2 for the axis index and 4 for the Fixed value, so 3 records need
    // 18. All are checked together before the first is read.
    if (aCount > 0 && !HasBytes(aStream, aCount, 6))
        RaiseFontException("Axis value records lie past the table");
    for (int i = 0; i < aCount; ++i) {
        // The axis is looked up in the argument, not in fVariationAxes, so this also works for a
        // list constructed without axes.
        TVariationAxis& axis = aVariationAxes.Get(ReadUInt16BE(aStream));
        AddAxisValue(&axis, ReadFixed(aStream).AsDouble());
    }
}

void TAxisCombinations::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& item : fItems) {
        WriteInteger(aStream, item->axis ? item->axis->ItemIndex() : -1);
        // Stored as a full double, not in the 16.16 form of the font table, so saving a project
        // does not round the value.
        WriteDouble(aStream, item->value);
    }
}

void TAxisCombinations::LoadFromProjectStream(TStream& aStream) {
    fItems.clear();
    const int32_t count = ReadInteger(aStream);
    // Twelve bytes a record: a 4-byte axis index and an 8-byte double.
    CheckCount(aStream, count, 12);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t axisIndex = ReadInteger(aStream);
        // Without an axis list no index can be resolved, so any is treated as out of bounds.
        // RaiseIndex does not return, which keeps the next line from using a null pointer.
        if (!fVariationAxes) RaiseIndex(axisIndex);
        TVariationAxis& axis = fVariationAxes->Get(axisIndex);
        AddAxisValue(&axis, ReadDouble(aStream));
    }
}

TAxisItem& TAxisCombinations::Get(int aIndex) const {
    return Item(fItems, aIndex);
}

// Copies field by field because the combinations hold unique_ptr items and need their own Assign,
// which also rebinds the axes. The target keeps its fItemIndex, fSelected and valueNameID.
void TStatAxisValue::Assign(const TStatAxisValue& aSource) {
    fOlderSiblingFont = aSource.fOlderSiblingFont;
    fElidable = aSource.fElidable;
    format = aSource.format;
    ValueNames.Assign(aSource.ValueNames);
    rangeMinValue = aSource.rangeMinValue;
    rangeMaxValue = aSource.rangeMaxValue;
    linkedValue = aSource.linkedValue;
    axisCombinations.Assign(aSource.axisCombinations);
}

// Compares axis indices, not pointers, so the axes' own indices must be up to date when this is
// called.
bool TStatAxisValue::ContainsAxis(int aIndex) const {
    for (int i = 0; i < axisCombinations.Count(); ++i)
        if (axisCombinations.Get(i).axis && axisCombinations.Get(i).axis->ItemIndex() == aIndex) return true;
    return false;
}

bool TStatAxisValue::ContainsAxisMarkedForDeletion() const {
    for (int i = 0; i < axisCombinations.Count(); ++i)
        if (axisCombinations.Get(i).axis && axisCombinations.Get(i).axis->MarkedForDeletion()) return true;
    return false;
}

// Knows nothing of the axis, so the caller must make sure that aValue lies on this value's axis.
// Values that combine several axes never match. For format 3 only the value itself counts, not the
// linked one.
bool TStatAxisValue::InRange(double aValue) const {
    if (axisCombinations.Count() != 1) return false;
    if (format == 1 || format == 3) return SameValueStrict(axisCombinations.Get(0).value, aValue);
    if (format != 2) return false;
    // An open end needs its own test, because its raw number converts to an ordinary bound: a
    // value of -40000 lies below -32768 and would be refused without it. Closed ends are
    // inclusive, so 400 is in a range of 300 to 400.
    const bool minInfinite = rangeMinValue.Value() == int32_t(0x80000000);
    const bool maxInfinite = rangeMaxValue.Value() == 0x7FFFFFFF;
    const double minimum = rangeMinValue.AsDouble(), maximum = rangeMaxValue.AsDouble();
    if (minInfinite) return maxInfinite || aValue <= maximum;
    if (maxInfinite) return aValue >= minimum;
    return minimum <= aValue && aValue <= maximum;
}

bool TStatAxisValue::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    if (aNameID != valueNameID) return false;
    ValueNames.ForceName(aLanguageID, aNameString);
    return true;
}

std::string TStatAxisValue::FlagsToString() const {
    if (fOlderSiblingFont && fElidable) return "Older sibling & Elided";
    if (fOlderSiblingFont) return "Older sibling";
    return fElidable ? "Elided" : "";
}

std::string TStatAxisValue::FormatToString() const {
    switch (format) {
    case 1:
        return "Value";
    case 2:
        return "Range";
    case 3:
        return "Linked";
    case 4:
        return "Multiple";
    default:
        return "Unknown";
    }
}

std::string TStatAxisValue::LinkedToString() const {
    return format == 3 ? FormatFloatValue(linkedValue, true) : std::string();
}

std::string TStatAxisValue::ValuesToString() const {
    std::string text;
    for (int i = 0; i < axisCombinations.Count(); ++i) {
        const TAxisItem& item = axisCombinations.Get(i);
        text += (item.axis ? TagToString(item.axis->AxisTag) : std::string()) + " " +
                FormatFloatValue(item.value, true) + " ";
    }
    if (format == 2) text += "[" + RangeEnd(rangeMinValue) + " - " + RangeEnd(rangeMaxValue) + "]";
    // Each tag and value pair ends in a blank that parts it from the next pair or from the
    // bracket. Trim drops the final one, and the leading one left when the first item has no axis.
    return foundation::Trim(text);
}

void TStatAxisValue::SaveToProjectStream(TStream& aStream) const {
    WriteBoolean(aStream, fOlderSiblingFont);
    WriteBoolean(aStream, fElidable);
    WriteUInt16BE(aStream, format);
    ValueNames.SaveToStream(aStream);
    // The range ends are written as raw 16.16 integers, which keeps the two infinity markers
    // exact.
    WriteInt32BE(aStream, rangeMinValue.Value());
    WriteInt32BE(aStream, rangeMaxValue.Value());
    WriteDouble(aStream, linkedValue);
    axisCombinations.SaveToProjectStream(aStream);
}

void TStatAxisValue::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    fOlderSiblingFont = ReadBoolean(aStream);
    fElidable = ReadBoolean(aStream);
    format = ReadUInt16BE(aStream);
    ValueNames.LoadFromStream(aStream, aVersion < 2);
    rangeMinValue = TFixedRec::FromValue(ReadInt32BE(aStream));
    rangeMaxValue = TFixedRec::FromValue(ReadInt32BE(aStream));
    linkedValue = ReadDouble(aStream);
    axisCombinations.LoadFromProjectStream(aStream);
}

TStatAxisValue& TStatAxisValues::AddStatAxisValue() {
    fItems.push_back(std::make_unique<TStatAxisValue>(fVariationAxes));
    return *fItems.back();
}

TStatAxisValue& TStatAxisValues::InsertStatAxisValue(int aIndex) {
    // An index equal to Count() is allowed and appends, unlike in Get.
    if (aIndex < 0 || aIndex > Count()) RaiseIndex(aIndex);
    return **fItems.insert(fItems.begin() + aIndex, std::make_unique<TStatAxisValue>(fVariationAxes));
}

void TStatAxisValues::Assign(const TStatAxisValues& aSource) {
    fItems.clear();
    for (const auto& source : aSource.fItems)
        AddStatAxisValue().Assign(*source);
}

void TStatAxisValues::DeleteVariationAxis(int aIndex) {
    // Runs backwards so that an erasure does not move items still to be visited. A value that
    // combines several axes goes as soon as one of them matches. Call this while the axes still
    // have the indices they had before the deletion.
    for (size_t i = fItems.size(); i-- > 0;)
        if (fItems[i]->ContainsAxis(aIndex)) fItems.erase(fItems.begin() + std::ptrdiff_t(i));
}

TStatAxisValue* TStatAxisValues::GetBestValue(const TVariationAxis* aAxis, double aValue) const {
    TStatAxisValue* best = nullptr;
    double bestDistance = 0;
    for (const auto& value : fItems) {
        if (value->axisCombinations.Count() != 1 || value->axisCombinations.Get(0).axis != aAxis) continue;
        const double distance = std::fabs(value->axisCombinations.Get(0).value - aValue);
        // The test for a null best lets the first candidate in, as bestDistance starts at 0. With
        // values at 300 and 400 and aValue 350 both distances are 50, and the strict comparison
        // keeps 300. There is no distance limit, so null means the axis has no single-axis value.
        if (!best || distance < bestDistance) best = value.get(), bestDistance = distance;
    }
    return best;
}

void TStatAxisValues::RebuildIds() {
    for (size_t i = 0; i < fItems.size(); ++i)
        fItems[i]->fItemIndex = int32_t(i);
}

void TStatAxisValues::ClearSelection() {
    for (auto& value : fItems)
        value->fSelected = false;
}

void TStatAxisValues::SyncSelection(TIntegerList& aSelection, bool aToList) {
    RebuildIds();
    Sync(fItems, aSelection, aToList);
}

TStatAxisValue& TStatAxisValues::Get(int aIndex) const {
    return Item(fItems, aIndex);
}

void TStatAxisValues::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, Count());
    for (const auto& value : fItems)
        value->SaveToProjectStream(aStream);
}

void TStatAxisValues::LoadFromProjectStream(TStream& aStream, int32_t aVersion) {
    const int32_t count = ReadInteger(aStream);
    CheckCount(aStream, count, 28);
    for (int32_t i = 0; i < count; ++i)
        AddStatAxisValue().LoadFromProjectStream(aStream, aVersion);
}

void TStatAxisValues::SaveToUndoStreamAxis(TStream& aStream) const {
    // The number of values to store is known only after the loop, so a zero holds its place and is
    // overwritten at the end.
    const int64_t countAt = aStream.Position();
    WriteInteger(aStream, 0);
    int32_t written = 0;
    for (size_t i = 0; i < fItems.size(); ++i) {
        // Only the values that deleting the marked axes would remove are stored, so the axes must
        // be marked before this runs. The index written is the position before the deletion.
        if (!fItems[i]->ContainsAxisMarkedForDeletion()) continue;
        WriteInteger(aStream, int32_t(i));
        fItems[i]->SaveToProjectStream(aStream);
        ++written;
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(countAt);
    WriteInteger(aStream, written);
    aStream.SetPosition(end);
}

void TStatAxisValues::LoadFromUndoStreamAxis(TStream& aStream) {
    const int32_t count = ReadInteger(aStream);
    // Four bytes more per record than in the project stream, for the list index in front of each.
    CheckCount(aStream, count, 32);
    // Ascending indices make each insertion land in its old place. If B and D were removed from A
    // B C D, then 1 and 3 were stored; inserting into A C gives A B C and then A B C D. The
    // deleted axes must be back first, because the records name them by index. The undo stream has
    // no version, so the current one, 2, is passed.
    for (int32_t i = 0; i < count; ++i)
        InsertStatAxisValue(ReadInteger(aStream)).LoadFromProjectStream(aStream, 2);
}

void TStyleAttributes::Assign(const TStyleAttributes& aSource) {
    StatAxisValues.Assign(aSource.StatAxisValues);
    ElidedFallbackNames.Assign(aSource.ElidedFallbackNames);
}

// One record can serve the elided fallback and several axis values that use the same ID, so the
// search does not stop at the first taker.
bool TStyleAttributes::ProcessNaming(int32_t aLanguageID, int32_t aNameID, const std::string& aNameString) {
    bool taken = false;
    if (aNameID == ElidedFallbackNameID)
        ElidedFallbackNames.ForceName(cDefaultLanguage, aNameString), taken = true;
    for (int i = 0; i < StatAxisValues.Count(); ++i)
        taken = StatAxisValues.Get(i).ProcessNaming(aLanguageID, aNameID, aNameString) || taken;
    return taken;
}

void TStyleAttributes::SaveToProjectStream(TStream& aStream) const {
    WriteInteger(aStream, 2);
    StatAxisValues.SaveToProjectStream(aStream);
    ElidedFallbackNames.SaveToStream(aStream);
}

void TStyleAttributes::LoadFromProjectStream(TStream& aStream) {
    const int32_t version = ReadInteger(aStream);
    // The axis values have no version of their own and follow this one. They are added to those
    // already in the list.
    StatAxisValues.LoadFromProjectStream(aStream, version);
    ElidedFallbackNames.LoadFromStream(aStream, version < 2);
}

// ---- Masters -----------------------------------------------------------------------------------

void TFontMasterReferenceList::AddUnique(TFontMaster* aFontMaster) {
    // Masters are told apart by pointer, so two at the same location can both be listed.
    if (std::find(begin(), end(), aFontMaster) == end()) push_back(aFontMaster);
}

TFontMaster* TFontMasterReferenceList::FindByTuple(const TVarTuple& aTuple) const {
    for (TFontMaster* master : *this)
        if (master->GetTuple().Equals(aTuple)) return master;
    return nullptr;
}

void TFontMasterReferenceList::SortByOrigin(const TFontMaster& aOrigin) {
    const TVarTuple& origin = aOrigin.GetTuple();
    std::stable_sort(begin(), end(), [&](TFontMaster* a, TFontMaster* b) {
        const double da = origin.Distance(a->GetTuple()), db = origin.Distance(b->GetTuple());
        // Distances closer than 0.00000005 count as equal, so rounding noise does not reorder
        // masters; the stable sort then keeps their present order.
        return std::fabs(da - db) >= 0.00000005 && da < db;
    });
}

} // namespace fontengine
