/*
 * Meters the reading of one GSUB or GPOS table and decides which class creates each lookup in it.
 * The context sizes its budgets from the table's bytes, and work charged beyond the main one ends
 * the table with an exception. It computes the variation data of anchors on first request and
 * hands out the same entry afterwards. Lookup classes sit in one process-wide registry under a
 * mutex, which must hold at least an unknown class before lookups of unregistered types are
 * created.
 */
#include "fontengine/layout/model/lookupregistry.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/model/fontcontainer.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace fontengine {

// ---- Read context --------------------------------------------------------------------------------

TLayoutReadContext::TLayoutReadContext(TOpenTypeFeatureSet& aFeatureSet, TLookupType aTable,
                                       std::string aBytes)
    : fFeatureSet(aFeatureSet), fTable(aTable),
      fBytes(std::make_shared<const std::string>(std::move(aBytes))), fStream(*fBytes) {
    // A valid table reads each of its records about once; this leaves ample room for that.
    fWorkLeft = std::max<int64_t>(1 << 20, 32 * Size());
    // Both floors apply up to 32768 bytes, where 32 * 32768 is 1 << 20 and 8 * 32768 is 1 << 18; a
    // table of 100000 bytes gets 3200000 units and 800000 rule reads.
    fContextReadsLeft = std::max<int64_t>(1 << 18, 8 * Size());
}

namespace {
// Null while no scope is open on this thread; otherwise the address of the caller's function,
// which must outlive the scope.
thread_local const std::function<bool()>* tStopRequested = nullptr;
} // namespace

TLayoutReadContext::TStopScope::TStopScope(const std::function<bool()>& aStopRequested)
    : fPrevious(tStopRequested) {
    tStopRequested = &aStopRequested;
}

TLayoutReadContext::TStopScope::~TStopScope() {
    // Puts back the enclosing scope's function, so nested scopes must end in reverse order on the
    // thread that opened them.
    tStopRequested = fPrevious;
}

void TLayoutReadContext::Spend(int64_t aUnits) {
    // A negative charge counts as zero, so it cannot win budget back. Using up the last unit still
    // passes; once below zero, every further call raises, even one that charges nothing.
    fWorkLeft -= std::max<int64_t>(aUnits, 0);
    if (fWorkLeft < 0) throw ETableWorkLimit("The table asks for more work than its size allows");
    // Asked on each charge that the budget covers, even one of zero units; a loop that never calls
    // Spend does not notice a stop.
    if (tStopRequested && *tStopRequested && (*tStopRequested)())
        throw ETableWorkLimit("The font import was stopped.");
}

void TLayoutReadContext::RaiseEndsEarly(int64_t aOffset, int64_t aCount, int64_t aItemSize) {
    throw EOTLFTableReaderException(foundation::Format(
        "Table data ends early: %d records of %d bytes at offset %d", {aCount, aItemSize, aOffset}));
}

int TLayoutReadContext::GlyphCount() const {
    const auto* font = fFeatureSet.FontContainer();
    return font ? font->Count() : 0;
}

TItemVariationStore* TLayoutReadContext::VariationStore() const {
    auto* font = fFeatureSet.FontContainer();
    return font ? &font->ItemVariationStore() : nullptr;
}

namespace {

// Keeps each of aTuples not kept yet, with its master (forced in that order), and hands it to
// aScalars for the data's region scalars there.
template <class TEntry, class TScalars>
void ForEachNewLocation(TEntry& aEntry, const TVarTupleRefs& aTuples, TFontContainer& aFont,
                        TScalars aScalars) {
    for (const TVarTuple* tuple : aTuples) {
        // Compared by value, since different tuple objects can name the same location. Skipping
        // before anything is stored keeps the lists in step: index i means the same location in
        // Tuples, Masters and the scalars.
        if (std::find_if(aEntry.Tuples.begin(), aEntry.Tuples.end(),
                         [&](const TVarTuple* t) { return t->Equals(*tuple); }) != aEntry.Tuples.end())
            continue;
        aEntry.Tuples.push_back(tuple);
        aEntry.Masters.push_back(&aFont.FontMasters().ForceMaster(*tuple));
        aScalars(*tuple);
    }
}

} // namespace

const TLayoutReadContext::TAnchorVariations& TLayoutReadContext::AnchorVariations(uint16_t aOuter) {
    // Growing the list moves only the owning pointers, so references handed out earlier stay
    // valid.
    if (aOuter >= fAnchorVariations.size()) fAnchorVariations.resize(size_t(aOuter) + 1);
    std::unique_ptr<TAnchorVariations>& entry = fAnchorVariations[aOuter];
    if (entry) return *entry;
    entry = std::make_unique<TAnchorVariations>();
    TFontContainer& font = *fFeatureSet.FontContainer();
    const TItemVariationStore& store = font.ItemVariationStore();
    TVarTupleRefs tuples;
    store.ApplicableTuples(aOuter, tuples);
    // The stride of Scalars: with 3 regions, the scalars of the location at index 2 start at 6.
    entry->Regions = size_t(store.Subtable(aOuter).RegionIndexes.Count());
    ForEachNewLocation(*entry, tuples, font,
                       [&](const TVarTuple& aTuple) { store.RegionScalars(aTuple, aOuter, entry->Scalars); });
    return *entry;
}

const TLayoutReadContext::TAnchorVariationPair& TLayoutReadContext::AnchorVariations(uint16_t aOuterX,
                                                                                     uint16_t aOuterY) {
    // The order of the key matters: (1, 2) and (2, 1) are separate entries, because X and Y change
    // places in them.
    std::unique_ptr<TAnchorVariationPair>& entry = fAnchorVariationPairs[{aOuterX, aOuterY}];
    if (entry) return *entry;
    entry = std::make_unique<TAnchorVariationPair>();
    TFontContainer& font = *fFeatureSet.FontContainer();
    const TItemVariationStore& store = font.ItemVariationStore();
    TVarTupleRefs tuples;
    store.ApplicableTuples(aOuterX, tuples);
    store.ApplicableTuples(aOuterY, tuples);
    entry->RegionsX = size_t(store.Subtable(aOuterX).RegionIndexes.Count());
    entry->RegionsY = size_t(store.Subtable(aOuterY).RegionIndexes.Count());
    ForEachNewLocation(*entry, tuples, font, [&](const TVarTuple& aTuple) {
        // Both data are evaluated at each location, even one that only the other names. If X has 2
        // locations, Y has 3 and one is shared, there are 4, and with RegionsX of 2 ScalarsX ends
        // with 8 values.
        store.RegionScalars(aTuple, aOuterX, entry->ScalarsX);
        store.RegionScalars(aTuple, aOuterY, entry->ScalarsY);
    });
    return *entry;
}

void TLayoutReadContext::Warning(const std::string& aMessage) const {
    if (fOnWarning)
        fOnWarning(aMessage);
    else
        TWarningCollector::Add(aMessage);
}

void TAbstractFeatureSetLookupSub::LoadFromTable(TLayoutReadContext& aContext, int64_t aOffset) {
    aContext.Stream().SetPosition(aOffset);
    LoadFromFontStream(aContext.Stream());
}

void ReadCoverageAt(TLayoutReadContext& aContext, int64_t aOffset, TOpenTypeCoverageTable& aCoverage) {
    aContext.Require(aOffset, 1, 4);
    aContext.Stream().SetPosition(aOffset);
    aCoverage.LoadFromStream(aContext.Stream());
    // Charged after loading, because the number of glyphs is known only then.
    aContext.Spend(int64_t(aCoverage.size()));
}

// ---- Registry ------------------------------------------------------------------------------------

namespace {

// Types 1 to 9 are the only ones OpenType defines; every other number reads as unknown.
constexpr int cTypeSlots = 10;

// Classes and StandIn share the lookup type as their index. The pointers are borrowed, so a class
// must stay alive for as long as the registry can return it.
struct TRegistryTable {
    std::array<const TAbstractFeatureSetLookupClass*, cTypeSlots> Classes{};
    std::array<bool, cTypeSlots> StandIn{};
    const TAbstractFeatureSetLookupClass* Unknown = nullptr;
};

struct TRegistry {
    std::mutex Lock;
    std::array<TRegistryTable, 2> Tables;
    TRegistryTable& Of(TLookupType aTable) { return Tables[aTable == ltGSUB ? 1 : 0]; }
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Guards the array access only: slot 0 and, for GSUB, slot 9 can be filled and found, yet
// LookupClassForType does not return them.
bool InSlots(uint16_t aType) {
    return aType < cTypeSlots;
}

} // namespace

bool TLookupRegistry::IsDefinedType(TLookupType aTable, uint16_t aType) {
    return aType >= 1 && aType <= (aTable == ltGSUB ? 8 : 9);
}

void TLookupRegistry::Register(TLookupType aTable, uint16_t aType,
                               const TAbstractFeatureSetLookupClass& aClass, TLookupTypeCode aTypeCode) {
    if (InSlots(aType)) {
        auto& registry = Registry();
        std::lock_guard lock(registry.Lock);
        auto& table = registry.Of(aTable);
        table.Classes[aType] = &aClass;
        table.StandIn[aType] = false;
    }
    // Runs after the lock is released, and also for a type outside the slots.
    if (aTypeCode != 0) TOpenTypeFeatureSet::RegisterLookupClass(aTypeCode, &aClass);
}

void TLookupRegistry::RegisterStandIn(TLookupType aTable, uint16_t aType,
                                      const TAbstractFeatureSetLookupClass& aClass) {
    if (!InSlots(aType)) return;
    auto& registry = Registry();
    std::lock_guard lock(registry.Lock);
    auto& table = registry.Of(aTable);
    if (table.Classes[aType] && !table.StandIn[aType]) return;
    table.Classes[aType] = &aClass;
    table.StandIn[aType] = true;
}

void TLookupRegistry::RegisterUnknown(TLookupType aTable, const TAbstractFeatureSetLookupClass& aClass) {
    auto& registry = Registry();
    std::lock_guard lock(registry.Lock);
    registry.Of(aTable).Unknown = &aClass;
}

void TLookupRegistry::Unregister(TLookupType aTable, uint16_t aType) {
    if (!InSlots(aType)) return;
    auto& registry = Registry();
    std::lock_guard lock(registry.Lock);
    auto& table = registry.Of(aTable);
    table.Classes[aType] = nullptr;
    table.StandIn[aType] = false;
}

const TAbstractFeatureSetLookupClass* TLookupRegistry::Find(TLookupType aTable, uint16_t aType) {
    if (!InSlots(aType)) return nullptr;
    auto& registry = Registry();
    std::lock_guard lock(registry.Lock);
    return registry.Of(aTable).Classes[aType];
}

bool TLookupRegistry::IsStandIn(TLookupType aTable, uint16_t aType) {
    if (!InSlots(aType)) return false;
    auto& registry = Registry();
    std::lock_guard lock(registry.Lock);
    return registry.Of(aTable).StandIn[aType];
}

const TAbstractFeatureSetLookupClass& TLookupRegistry::LookupClassForType(TLookupType aTable, uint16_t aType,
                                                                          bool aInsideExtension) {
    auto& registry = Registry();
    std::lock_guard lock(registry.Lock);
    auto& table = registry.Of(aTable);
    const bool nestedExtension = aInsideExtension && aType == ExtensionType(aTable);
    // Inside an extension, GSUB type 7 gets the unknown class while GPOS type 7 keeps its own;
    // GSUB type 9 is unknown at any depth.
    const auto* cls = IsDefinedType(aTable, aType) && !nestedExtension ? table.Classes[aType] : nullptr;
    if (!cls) cls = table.Unknown;
    if (!cls) throw EOTLFTableReaderException("No lookup class registered for unknown lookup types");
    return *cls;
}

TAbstractFeatureSetLookup* TLookupRegistry::CreateLookup(TOpenTypeFeatureSet* aFeatureSet, TLookupType aTable,
                                                         uint16_t aType, bool aInsideExtension) {
    // The registry lock is already released when Create runs, so Create may itself use the
    // registry; a std::mutex must not be locked twice by one thread.
    return LookupClassForType(aTable, aType, aInsideExtension).Create(aFeatureSet);
}

} // namespace fontengine
