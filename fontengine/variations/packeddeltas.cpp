/*
 * Reads and writes packed delta runs, and gives the writers of variation data the means to share
 * and reorder what they store. Loading hands the common run reader a sink that appends; saving
 * sorts values into zero, byte and word classes and merges runs where that costs fewer bytes.
 * Headers go one by one into sets keyed by equal point numbers, and the choice by savings is
 * meaningful once the headers to compare have been added. Those sets hold plain pointers, so
 * headers and point numbers must outlive them. Subtables are compared by their serialised bytes,
 * and column moves keep region and delta lists parallel.
 */
#include "fontengine/variations/packeddeltas.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/packedreader.h"
#include "fontengine/variations/variationstore.h"

#include <algorithm>

namespace fontengine {

namespace {
enum class TDeltaClass { Zero, Byte, Word };

// A byte holds -128 to 127, so 127 is Byte and 128 is Word. aPos in the run measurement below must
// be a valid index, since its value is classified unchecked.
TDeltaClass ClassOf(int32_t aValue) {
    return aValue == 0 ? TDeltaClass::Zero : FitsInInt8(aValue) ? TDeltaClass::Byte : TDeltaClass::Word;
}

// The class at aPos and how many values of it follow, at most 64.
int MeasureRun(const TIntegerList& aValues, size_t aPos, TDeltaClass& aClass) {
    aClass = ClassOf(aValues[aPos]);
    int length = 1;
    // The control byte stores length - 1 in six bits, hence the limit of 64; a longer stretch
    // continues in a further run.
    while (aPos + size_t(length) < aValues.size() && length < 64 &&
           ClassOf(aValues[aPos + size_t(length)]) == aClass)
        ++length;
    return length;
}
} // namespace

// ---- Packed deltas -----------------------------------------------------------------------------

void TPackedDeltas::LoadFromStream(TStream& aStream, int aTotal) {
    const size_t wanted = size_t(std::max(aTotal, 0)) * 2;
    // No byte gives more than 64 values: a damaged count reserves no more than the data could fill.
    reserve(size() + std::min<size_t>(wanted, size_t(std::max<int64_t>(Remaining(aStream), 0)) * 64));
    // Width 0 comes with a null aRun, so zeros must be appended without touching the bytes.
    struct TAppend {
        TPackedDeltas& Values;
        void Run(int64_t, const uint8_t* aRun, int aCount, int aWidth) {
            if (aWidth == 0) {
                Values.insert(Values.end(), size_t(aCount), 0);
                return;
            }
            if (aWidth == 2)
                for (int i = 0; i < aCount; ++i)
                    Values.push_back(packed::RunValue(aRun, i, 2));
            else
                for (int i = 0; i < aCount; ++i)
                    Values.push_back(packed::RunValue(aRun, i, 1));
        }
    } sink{*this};
    packed::TStreamBytes in{aStream};
    // Values already held count towards the total, while the reader counts from zero. With aTotal
    // 5 and an empty list it wants 10 values; runs of 8 and 4 leave 12 held.
    packed::ReadPackedDeltas(in, int64_t(wanted) - int64_t(size()), sink);
}

void TPackedDeltas::SaveToStream(TStream& aStream) const {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    while (pos < size()) {
        TDeltaClass kind;
        int length = MeasureRun(*this, pos, kind);
        if (kind != TDeltaClass::Zero) {
            // Zero runs are left as measured, as they cost one byte whatever their length. Other
            // runs try to grow: 5, 0, 7 becomes one run of three, 02 05 00 07, four bytes where
            // three separate runs take five.
            while (pos + size_t(length) < size()) {
                const size_t next = pos + size_t(length);
                TDeltaClass nextKind, afterKind;
                const int nextLength = MeasureRun(*this, next, nextKind);
                // A lone value of the other small class is worth absorbing only between two runs
                // of this run's class.
                const TDeltaClass bridge = kind == TDeltaClass::Byte ? TDeltaClass::Zero : TDeltaClass::Byte;
                int take = 0;
                // The same class follows directly either after an absorbed value or after a run
                // cut at 64; the limit below stops the latter.
                if (nextKind == kind)
                    take = nextLength;
                else if (nextKind == bridge && nextLength == 1 && next + 1 < size() &&
                         (MeasureRun(*this, next + 1, afterKind), afterKind == kind))
                    take = 1;
                // A merged run stays within 63 values, inside the six-bit length. Stopping right
                // after an absorbed value is harmless, because it is written at this run's width.
                if (take == 0 || length + take > 63) break;
                length += take;
            }
        }
        bytes.push_back(uint8_t((length - 1) | (kind == TDeltaClass::Zero   ? 0x80
                                                : kind == TDeltaClass::Word ? 0x40
                                                                            : 0)));
        for (int i = 0; i < length && kind != TDeltaClass::Zero; ++i) {
            const int32_t value = (*this)[pos + size_t(i)];
            // High byte first; the shift keeps the sign, so an absorbed -3 in a word run is
            // written FF FD.
            if (kind == TDeltaClass::Word) bytes.push_back(uint8_t(value >> 8));
            bytes.push_back(uint8_t(value));
        }
        pos += size_t(length);
    }
    if (!bytes.empty()) aStream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

int TDeltaSet::CalcShortDeltaCount() const {
    // Searching from the end finds the last wide delta, and narrow ones before it count too: 300,
    // 5, -200, 7 gives 3.
    for (int i = Count() - 1; i >= 0; --i)
        if (!FitsInInt8((*this)[size_t(i)])) return i + 1;
    return 0;
}

// ---- Shared point numbers ----------------------------------------------------------------------

void TPackedSet::AddMatch(const IPackedCandidateHeader& aHeader, const IPackedPointNumbers& aPointNumbers,
                          int32_t aDeltaDataSize) {
    auto match = std::make_unique<TPackedMatch>();
    match->TupleVariationHeader = &aHeader;
    match->PackedPointNumbers = &aPointNumbers;
    match->DeltaDataSize = aDeltaDataSize;
    push_back(std::move(match));
}

int32_t TPackedSet::CalcSavings() const {
    if (size() < 2) return 0;
    int32_t savings = 0;
    // Each match gains its smallest private size less its size under the shared numbers, and the
    // shared numbers are paid for once. Two headers of 40 bytes that shrink to 30, with 12 bytes
    // of point numbers, save 8; the result can be negative.
    for (const auto& match : *this)
        savings += match->TupleVariationHeader->TotalSizeMin() - match->DeltaDataSize;
    return savings - PointNumbers().CalcDataSize();
}

void TPackedOptimizer::AddItem(const IPackedCandidateHeader& aHeader) {
    std::vector<const IPackedPointNumbers*> offered;
    for (int c = 0; c < 3; ++c) {
        int32_t size = 0;
        const IPackedPointNumbers* numbers = aHeader.Candidate(c, size);
        if (!numbers) continue;
        // Equal candidates of one header must not enter a set twice, or that header would count as
        // two matches and its savings double. The lowest candidate index wins, with its size.
        if (std::any_of(offered.begin(), offered.end(), [&](auto* o) { return numbers->MatchesEx(*o); }))
            continue;
        offered.push_back(numbers);
        TPackedSet* set = nullptr;
        for (const auto& existing : *this)
            if (existing->PointNumbers().MatchesEx(*numbers)) {
                set = existing.get();
                break;
            }
        if (!set) {
            // The new set gets its first match just below; PointNumbers() reads the front match,
            // so no set may stay empty.
            push_back(std::make_unique<TPackedSet>());
            set = back().get();
        }
        set->AddMatch(aHeader, *numbers, size);
    }
}

const TPackedSet* TPackedOptimizer::CalcCandidate() const {
    const TPackedSet* best = nullptr;
    // Starting at -1 lets a set that merely breaks even qualify, while one that costs bytes does
    // not.
    int32_t bestSavings = -1;
    for (const auto& set : *this) {
        if (set->size() < 2) continue;
        const int32_t savings = set->CalcSavings();
        if (savings > bestSavings) best = set.get(), bestSavings = savings;
    }
    return best;
}

void TVarTupleRefs::AddUnique(const TVarTuple& aVarTuple) {
    for (const TVarTuple* tuple : *this)
        if (tuple->Equals(aVarTuple)) return;
    // Keeps the address, so the tuple must outlive this list.
    push_back(&aVarTuple);
}

// ---- Item variation data de-duplication --------------------------------------------------------

TVarDataOptimizerEntry::TVarDataOptimizerEntry(const TItemVariationDataSubtable& aSubtable, int32_t aOffset)
    : fOffset(aOffset) {
    aSubtable.SaveToStream(fStream);
}

bool TVarDataOptimizerEntry::Matches(const TVarDataOptimizerEntry& aEntry) const {
    return SameStreamContent(fStream, aEntry.fStream);
}

int32_t TVarDataOptimizer::GetOffset(const TItemVariationDataSubtable& aSubtable) {
    auto entry = std::make_unique<TVarDataOptimizerEntry>(aSubtable, int32_t(fStream.GetSize()));
    // The new entry is only a probe until no held one matches; on a match it is dropped and
    // nothing is written. With a base offset of 20, a first subtable of 14 bytes gets 20, a
    // different second one 34, and a repeat of the first 20 again.
    for (const auto& held : *this)
        if (held->Matches(*entry)) return fOffset + held->Offset();
    const int32_t offset = fOffset + entry->Offset();
    // Stream() lets callers move the position, and the offset just computed holds only if the
    // bytes land at the end.
    fStream.Seek(0, foundation::soEnd);
    fStream.WriteBuffer(entry->Stream().Memory(), entry->Stream().GetSize());
    push_back(std::move(entry));
    return offset;
}

// ---- Column layout -----------------------------------------------------------------------------

bool TItemVariationOptimizeEntry::NeedsWordDelta(int32_t aRegionIndex) const {
    // aRegionIndex is a value in the list, not a column number; its position there selects the
    // delta. A region this entry lacks needs no word.
    const auto it = std::find(fRegionIndexes.begin(), fRegionIndexes.end(), aRegionIndex);
    if (it == fRegionIndexes.end()) return false;
    return !FitsInInt8(fDeltaSet.Get(int(it - fRegionIndexes.begin())));
}

void TItemVariationOptimizeEntry::MoveRegionToFront(int32_t aRegionIndex) {
    const auto it = std::find(fRegionIndexes.begin(), fRegionIndexes.end(), aRegionIndex);
    if (it == fRegionIndexes.end() || it == fRegionIndexes.begin()) return;
    const int p = int(it - fRegionIndexes.begin());
    // Both lists swap the same positions, or deltas would be applied to the wrong regions. The
    // other columns stay put: regions 4, 7, 9 with 9 moved become 9, 7, 4.
    fRegionIndexes.Swap(0, p);
    fDeltaSet.Swap(0, p);
}

TItemVariationOptimizeGroup*
TItemVariationOptimizeGroups::FindByRegions(const TIntegerList& aRegionIndexes) const {
    // The first entry speaks for its group, so entries may join only with matching regions.
    for (const auto& group : *this)
        if (!group->empty() && group->front()->fRegionIndexes.Matches(aRegionIndexes)) return group.get();
    return nullptr;
}

void TNoFitList::SortByCounter() {
    // Lowest counter first. std::sort does not keep the order of equals, so the region index
    // settles ties and the result is repeatable: regions 5, 3, 8 with counters 2, 2, 1 come out as
    // 8, 3, 5.
    std::sort(begin(), end(), [](const TFitRecord& a, const TFitRecord& b) {
        return a.RegionCounter != b.RegionCounter ? a.RegionCounter < b.RegionCounter
                                                  : a.RegionIndex < b.RegionIndex;
    });
}

} // namespace fontengine
