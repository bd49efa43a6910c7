/*
 * Builds the tree of nodes that records how a segment was shaped, and recycles the memory of those
 * nodes. The segment's node keeps cursors to the last feature, lookup, lookup sub and context
 * rule; a new node goes under the cursor it belongs to, so calls must run from the outside in,
 * with actions last. Nodes take their numbers from the run, and the break point is compared with
 * these. Freed blocks collect in pools per thread and overflow into a shared depot, from which
 * another thread can take them. The run and its segments also write missing characters, glyph
 * names and positions into the tree.
 */
#include "fontengine/shaping/shapingtrace.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/lookuptypes.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/shaping/glyphrun.h"
#include "foundation/garbagecollector.h"
#include "foundation/strings.h"

#include <algorithm>
#include <mutex>

namespace fontengine {

using namespace foundation;

namespace {

std::string NameOrDefault(const std::string& aName, const char* aDefault) {
    return aName.empty() ? std::string(aDefault) : aName;
}

std::string FeatureName(const TOpenTypeFeature* aFeature) {
    return aFeature ? NameOrDefault(aFeature->DisplayName(), "Feature") : std::string("Feature");
}

std::string NameOf(const TGlyphContainer* aGlyph) {
    return aGlyph ? aGlyph->Name() : std::string();
}

} // namespace

// ---- Base nodes -----------------------------------------------------------------------------------

TOTLFDebugBase::TOTLFDebugBase(TGlyphRun* aRoot, TOTLFDebugBase* aParent)
    : fRoot(aRoot), fParent(aParent), fInternalIndex(aRoot ? aRoot->NextInternalIndex() : 0) {}

namespace {

// Bucket n holds blocks of (n + 1) * 16 bytes, so the 32 buckets cover requests up to 512 bytes.
// Larger ones go straight to the heap.
constexpr size_t cTraceStep = 16, cTraceBuckets = 32;
// Blocks move between a thread's pool and the shared depot in batches of this many.
constexpr size_t cTraceBatch = 2048;

// Batches of freed blocks that any thread may take: a trace handed to the garbage collector is
// freed on its thread, and the shaping thread takes the blocks back from here. Never destroyed,
// as pools of other threads may still hand over at exit.
struct TTraceDepot {
    // As many blocks as a large run's trace takes, so that the next shaping finds them all.
    static constexpr size_t cMaxBatches = (size_t(1) << 20) / cTraceBatch;
    std::mutex Lock;
    // A bucket takes up to 512 batches, (1 << 20) / 2048, which is about a million blocks when the
    // batches have the usual size.
    std::vector<std::vector<void*>> Batches[cTraceBuckets];

    static TTraceDepot& Get() {
        static TTraceDepot* depot = new TTraceDepot;
        return *depot;
    }
    // Takes the batch, or frees its blocks when the depot is full.
    void Put(size_t aBucket, std::vector<void*>&& aBatch) {
        {
            // The guard's scope ends before the blocks are deleted, so that other threads need not
            // wait while a whole batch goes back to the heap.
            std::lock_guard<std::mutex> guard(Lock);
            if (Batches[aBucket].size() < cMaxBatches) {
                Batches[aBucket].push_back(std::move(aBatch));
                return;
            }
        }
        for (void* block : aBatch)
            ::operator delete(block);
        aBatch.clear();
    }
    // Replaces the contents of aInto with the batch added last. The list passed in must be empty,
    // as blocks still in it would be lost; the pool asks only when its own list has run out.
    bool Take(size_t aBucket, std::vector<void*>& aInto) {
        std::lock_guard<std::mutex> guard(Lock);
        if (Batches[aBucket].empty()) return false;
        aInto = std::move(Batches[aBucket].back());
        Batches[aBucket].pop_back();
        return true;
    }
};

// Freed trace nodes and child lists by size in steps of 16 bytes, kept for the next shaping of
// the thread; beyond two batches a bucket hands one to the depot.
class TTraceNodePool {
public:
    ~TTraceNodePool();
    // Looks in the thread's own list first, then in the depot, then on the heap. A request for 40
    // bytes falls in bucket (40 - 1) / 16 = 2 and gets 48 bytes, because the block may later serve
    // another size of the same bucket.
    void* Take(size_t aSize) {
        const size_t bucket = Bucket(aSize);
        // The exact size is enough here: Give finds the same bucket number for it and deletes the
        // block, so it does not enter a list.
        if (bucket >= cTraceBuckets) return ::operator new(aSize);
        auto& free = fFree[bucket];
        if (free.empty() && !TTraceDepot::Get().Take(bucket, free))
            return ::operator new((bucket + 1) * cTraceStep);
        void* block = free.back();
        free.pop_back();
        return block;
    }
    // The bucket is worked out from aSize alone, so this must be the size the block was requested
    // with. A larger value would file the block where it is later handed out for more bytes than
    // it has.
    void Give(void* aBlock, size_t aSize) {
        const size_t bucket = Bucket(aSize);
        if (bucket >= cTraceBuckets) {
            ::operator delete(aBlock);
            return;
        }
        auto& free = fFree[bucket];
        free.push_back(aBlock);
        // At 4096 blocks the last 2048 go to the depot and 2048 stay. Keeping half means that Take
        // and Give calls alternating around the limit do not lock the depot each time.
        if (free.size() >= 2 * cTraceBatch) {
            std::vector<void*> batch(free.end() - long(cTraceBatch), free.end());
            free.resize(free.size() - cTraceBatch);
            TTraceDepot::Get().Put(bucket, std::move(batch));
        }
    }

private:
    // Sizes 1 to 16 give bucket 0 and 17 to 32 give bucket 1. Zero is handled apart, since 0 - 1
    // would wrap around to the largest size_t.
    static size_t Bucket(size_t aSize) { return aSize == 0 ? 0 : (aSize - 1) / cTraceStep; }
    std::vector<void*> fFree[cTraceBuckets];
};

// Nodes freed after the thread's pool went (a run destroyed at exit) go back to the heap.
thread_local bool tPoolGone = false;

// The flag is set before the lists are handed over, so that a node freed later on this thread
// finds no pool instead of a destroyed one. The blocks left go to the depot for other threads, in
// batches that may be smaller or larger than 2048.
TTraceNodePool::~TTraceNodePool() {
    tPoolGone = true;
    for (size_t bucket = 0; bucket < cTraceBuckets; ++bucket)
        if (!fFree[bucket].empty()) TTraceDepot::Get().Put(bucket, std::move(fFree[bucket]));
}

TTraceNodePool* NodePool() {
    // Must come before the declaration of the pool: once that has been destroyed at thread exit,
    // the code below would return a pointer to a dead object. The flag is a plain bool without a
    // destructor and can still be read then.
    if (tPoolGone) return nullptr;
    thread_local TTraceNodePool pool;
    return &pool;
}

} // namespace

void* TraceAllocate(size_t aSize) {
    TTraceNodePool* pool = NodePool();
    // Whole steps, so that any pool can keep the block.
    return pool ? pool->Take(aSize) : ::operator new((aSize + 15) / 16 * 16);
}

// Takes the size that was passed to TraceAllocate. The block may come from another thread's
// allocation, as pools and the fallback alike get their memory from the global operator new.
void TraceFree(void* aBlock, size_t aSize) {
    if (!aBlock) return;
    if (TTraceNodePool* pool = NodePool())
        pool->Give(aBlock, aSize);
    else
        ::operator delete(aBlock);
}

void* TOTLFDebugBase::operator new(size_t aSize) {
    return TraceAllocate(aSize);
}

// The pool relies on aSize being the size of the complete node. Deleting a derived node through a
// base pointer gives that size only with a virtual destructor.
void TOTLFDebugBase::operator delete(void* aBlock, size_t aSize) {
    TraceFree(aBlock, aSize);
}

// With the break point at 5, node 4 is processed, node 5 is at the break point and node 6 is
// ignored. A node without a run, or a run without a break point, gives bpsNone.
TBreakPointState TOTLFDebugBase::BreakPointState() const {
    const int breakPoint = fRoot ? fRoot->BreakPointIndex() : -1;
    if (breakPoint < 0) return bpsNone;
    if (fInternalIndex < breakPoint) return bpsProcessed;
    return fInternalIndex == breakPoint ? bpsAtBreakPoint : bpsIgnored;
}

namespace {

// Wraps the list of nodes in one object, the form in which Clear hands a tree to the collector.
struct TTraceGarbage {
    TOTLFDebugBases Nodes;
};

} // namespace

// The swap moves the list in constant time, whatever the size of the tree, and leaves this node
// without children at once. Raw pointers to the former children must not be used afterwards, since
// the collector now decides when they are freed.
void TOTLFDebugActions::Clear() {
    if (fActions.empty()) return;
    auto garbage = std::make_unique<TTraceGarbage>();
    garbage->Nodes.swap(fActions);
    TGarbageCollector::Collect(std::move(garbage));
}

// True for a node without children and for one whose children are all empty in turn, so a feature
// whose lookups did nothing can be dropped whole.
bool TOTLFDebugActions::IsEmpty() const {
    return std::all_of(fActions.begin(), fActions.end(),
                       [](const auto& aChild) { return aChild->IsEmpty(); });
}

void TOTLFDebugActions::RemoveUnused() {
    // Runs backwards because erasing entry i shifts only the later ones, which are already done. A
    // child that stays is then pruned inside. Erasing destroys the node, so raw pointers to it
    // dangle; the overrides below reset or recheck theirs for this reason.
    for (int i = Count() - 1; i >= 0; --i) {
        if (fActions[size_t(i)]->IsEmpty())
            fActions.erase(fActions.begin() + i);
        else
            fActions[size_t(i)]->RemoveUnused();
    }
}

TOTLFDebugInfo* TOTLFDebugActions::StoreInformation(const std::string& aInfo,
                                                    TOTLFDebugMessageType aMessageType, bool aInsert) {
    return aInsert ? InsertFirst<TOTLFDebugInfo>(aInfo, aMessageType)
                   : Add<TOTLFDebugInfo>(aInfo, aMessageType);
}

std::string TOTLFDebugInfo::DisplayName() const {
    // Indexed by the value of the message type, so the order of the texts must match the
    // enumeration, and a new type needs an entry here.
    static const char* const cPrefixes[] = {"", "Info: ", "Hint: ", "Warning: ", "Error: "};
    return SafeFormat("%s%s", {cPrefixes[fMessageType], fInfo});
}

int TOTLFDebugInfo::GetIcon() const {
    return fMessageType == dmtWarning || fMessageType == dmtError ? cDebugIconWarning : -1;
}

TOTLFDebugFeature::TOTLFDebugFeature(TGlyphRun* aRoot, TOTLFDebugBase* aParent, TOpenTypeFeature* aSource,
                                     TOpenTypeFeature* aTarget)
    : TOTLFDebugActions(aRoot, aParent), fSourceFeature(aSource), fTargetFeature(aTarget) {}

std::string TOTLFDebugFeature::DisplayName() const {
    return FeatureName(fTargetFeature ? fTargetFeature : fSourceFeature);
}

int TOTLFDebugFeature::GetIcon() const {
    return LayoutImageIndex(2);
}

std::string TOTLFDebugLookup::DisplayName() const {
    std::string text = SafeFormat("%s (%s)", {NameOrDefault(fLookup ? fLookup->DisplayName() : "", "Lookup"),
                                              fLookup ? fLookup->LookupTypeDescription() : std::string()});
    // Sequence 0 is a real index and is shown; only a negative one leaves the suffix out.
    if (fSequence >= 0) text += SafeFormat(" (SequenceIndex = %d)", {fSequence});
    return text;
}

int TOTLFDebugLookup::GetIcon() const {
    return fLookup ? LookupTypeImageIndex(fLookup->GetLookupType()) : -1;
}

std::string TOTLFDebugLookupSub::DisplayName() const {
    return NameOrDefault(fLookupSub ? fLookupSub->DisplayName() : "", "LookupSub");
}

std::string TOTLFDebugContextRule::DisplayName() const {
    // A reverse rule is stored with a null rule object, so there is no name to ask for.
    if (fFromReverse || !fContextRule) return "Rule";
    return NameOrDefault(fContextRule->DisplayName(), "Rule");
}

// The pruning may have deleted the nodes these pointers name, so they are cleared without looking.
// Until another match is stored, StoreLookup adds nothing to this rule.
void TOTLFDebugContextRule::RemoveUnused() {
    TOTLFDebugActions::RemoveUnused();
    LastLookup = nullptr;
    LastLookupSub = nullptr;
    LastRuleMatch = nullptr;
}

std::string TOTLFDebugVariation::DisplayName() const {
    return NameOrDefault(fName, "Variation") + " " + fConditions;
}

std::string TOTLFDebugVariationSubstitution::DisplayName() const {
    return FeatureName(fFeatureFrom) + " -> " + FeatureName(fFeatureTo);
}

std::string TOTLFDebugActionSingle::DisplayName() const {
    return SafeFormat("Index %d : %s -> %s", {Index, NameOf(Glyph), Info});
}

std::string TOTLFDebugActionPair::DisplayName() const {
    return SafeFormat("Index %d %d : %s %s -> %s",
                      {Index, NextIndex, NameOf(GlyphFirst), NameOf(GlyphSecond), Info});
}

std::string TOTLFDebugActionMark::DisplayName() const {
    // Component 2 gives "(ligComp 2) " with its trailing space, so that the arrow follows
    // correctly; 0 or less gives nothing.
    const std::string component =
        ComponentIndex > 0 ? SafeFormat("(ligComp %d) ", {ComponentIndex}) : std::string();
    return SafeFormat("Index %d %d : %s %s %s-> %s",
                      {Index, NextIndex, NameOf(GlyphFirst), NameOf(GlyphSecond), component, Info});
}

std::string TOTLFDebugActionSubstitution::DisplayName() const {
    return SafeFormat("Index %d : %s -> %s", {Index, Input, Output});
}

bool TOTLFDebugActionList::Involve(const TOTLFDebugBase* aNode) const {
    // Compares trace numbers, not addresses. A null node is not involved in any action.
    return aNode && std::any_of(begin(), end(), [&](const TOTLFDebugActionBase* aAction) {
               return aAction->InternalIndex() == aNode->InternalIndex();
           });
}

// ---- The segment's node ---------------------------------------------------------------------------

std::string TOTLFDebugData::DisplayName() const {
    std::string text = SafeFormat("Cluster: %s - ", {ScriptTagToTrimmedString(fClusterScript)});
    if (!fScript || !fLanguage) return text + "no OpenType layout features available.";
    return text + "using features from " + fScript->DisplayName() + " " + fLanguage->DisplayName();
}

int TOTLFDebugData::GetIcon() const {
    return LayoutImageIndex(1);
}

// The cursors serve only while the trace is being built and are simply dropped. The three generic
// nodes are added directly under this one, so it is enough to look for them among its own
// children.
void TOTLFDebugData::RemoveUnused() {
    TOTLFDebugActions::RemoveUnused();
    fLastFeature = nullptr;
    fLastLookup = nullptr;
    fLastLookupSub = nullptr;
    fLastContextRule = nullptr;
    fLastVariation = nullptr;
    fStack.clear();
    // Compares addresses only and does not follow aNode, which may already have been freed by the
    // pruning.
    auto kept = [this](TOTLFDebugGeneric* aNode) {
        for (auto& child : Actions())
            if (child.get() == aNode) return aNode;
        return static_cast<TOTLFDebugGeneric*>(nullptr);
    };
    // A pointer left to a deleted node would make the next StoreGeneric write into freed memory;
    // null makes it add a new node.
    fNormalization = kept(fNormalization);
    fInvalidCombiningMarks = kept(fInvalidCombiningMarks);
    fCharacterLevelMirroring = kept(fCharacterLevelMirroring);
}

// Replaces the number taken at construction, so that the node is placed against the break point by
// the moment its segment starts and not by when it was created.
void TOTLFDebugData::Start() {
    if (Root()) SetInternalIndex(Root()->NextInternalIndex());
}

void TOTLFDebugData::StoreScriptLanguage(TOpenTypeFeatureScript* aScript, TOpenTypeFeatureLanguage* aLanguage,
                                         TOpenTypeScriptTag aClusterScript) {
    fScript = aScript;
    fLanguage = aLanguage;
    fClusterScript = aClusterScript;
    if (aScript && !IsKnownScriptTag(aScript->Tag))
        StoreWarning(SafeFormat("Script with tag %s is unknown", {ScriptTagToTrimmedString(aScript->Tag)}));
    // The default language system is exempt from the check of its tag.
    if (aLanguage && !aLanguage->IsDefault() && !IsKnownLanguageTag(aLanguage->Tag))
        StoreWarning(
            SafeFormat("Language with tag %s is unknown", {LanguageTagToTrimmedString(aLanguage->Tag)}));
}

// Needs fLastFeature set, as StoreFeature does just before the call, because the warning goes
// under that node. The unknown tag is tested first, so one call adds at most one warning.
void TOTLFDebugData::CheckFeature(TOpenTypeFeature* aFeature) {
    if (!aFeature) return;
    if (!IsKnownFeatureTag(aFeature->Tag))
        fLastFeature->StoreInformation(
            SafeFormat("Feature with tag %s is unknown", {FeatureTagToTrimmedString(aFeature->Tag)}),
            dmtWarning, false);
    else if (IsDeprecatedFeatureTag(aFeature->Tag))
        fLastFeature->StoreInformation(
            SafeFormat("Feature with tag %s is deprecated", {FeatureTagToTrimmedString(aFeature->Tag)}),
            dmtWarning, false);
}

// Called again with the same pair, it keeps the open node, so that successive lookups of one
// feature gather there. Only the last pair is compared: features A, B, A give three nodes. The
// lookup cursors are reset for a new pair, or a lookup shared by both features would count as
// already open and stay under the earlier one.
void TOTLFDebugData::StoreFeature(TOpenTypeFeature* aSource, TOpenTypeFeature* aTarget) {
    if (fLastFeature && fLastFeature->SourceFeature() == aSource && fLastFeature->TargetFeature() == aTarget)
        return;
    fLastFeature = Add<TOTLFDebugFeature>(aSource, aTarget);
    fLastLookup = nullptr;
    fLastLookupSub = nullptr;
    CheckFeature(aSource);
    if (aTarget && aTarget != aSource) CheckFeature(aTarget);
}

// Inside a context rule the lookup goes under the rule's last match, and is left out if no match
// was stored. There it gets a new node at each call, even when the same lookup is repeated.
// Outside a rule, the same lookup with the same sequence stays on the open node.
void TOTLFDebugData::StoreLookup(TAbstractFeatureSetLookup* aLookup, int aSequence) {
    if (fLastContextRule) {
        TOTLFDebugContextRule* rule = fLastContextRule;
        if (!rule->LastRuleMatch) return;
        rule->LastLookup = rule->LastRuleMatch->Add<TOTLFDebugLookup>(aLookup, aSequence);
        rule->LastLookupSub = nullptr;
        return;
    }
    if (fLastLookup && fLastLookup->Lookup() == aLookup && fLastLookup->Sequence() == aSequence) return;
    if (!fLastFeature) return;
    fLastLookup = fLastFeature->Add<TOTLFDebugLookup>(aLookup, aSequence);
    fLastLookupSub = nullptr;
}

// Works at the innermost level: on the cursors of the open context rule, or on the segment's own.
// Repeating the current lookup sub adds nothing, so its actions at several glyphs collect in one
// node. Without an open lookup the call has no effect.
void TOTLFDebugData::StoreLookupSub(TAbstractFeatureSetLookupSub* aLookupSub) {
    if (fLastContextRule) {
        TOTLFDebugContextRule* rule = fLastContextRule;
        if (!rule->LastLookup || (rule->LastLookupSub && rule->LastLookupSub->LookupSub() == aLookupSub))
            return;
        rule->LastLookupSub = rule->LastLookup->Add<TOTLFDebugLookupSub>(aLookupSub);
        return;
    }
    if (fLastLookupSub && fLastLookupSub->LookupSub() == aLookupSub) return;
    if (!fLastLookup) return;
    fLastLookupSub = fLastLookup->Add<TOTLFDebugLookupSub>(aLookupSub);
}

// Closes the innermost level only. In a context rule the outer lookup and its sub stay open, as
// the rule itself hangs below them and actions may follow once it ends. After closing, the same
// lookup stored again gets a new node.
void TOTLFDebugData::StoreLookupDone() {
    if (fLastContextRule) {
        fLastContextRule->LastLookup = nullptr;
        fLastContextRule->LastLookupSub = nullptr;
        return;
    }
    fLastLookup = nullptr;
    fLastLookupSub = nullptr;
}

// Null inside a context rule until a nested lookup and its sub are stored, although an outer sub
// is open. This keeps a nested action from being recorded as one of the outer lookup.
TOTLFDebugLookupSub* TOTLFDebugData::CurrentLookupSub() const {
    return fLastContextRule ? fLastContextRule->LastLookupSub : fLastLookupSub;
}

void TOTLFDebugData::StoreBeginContextRule(const TAbstractFeatureSetObject* aContextRule) {
    TOTLFDebugLookupSub* sub = CurrentLookupSub();
    if (!sub) return;
    // Only an enclosing rule is pushed, so the outermost rule leaves the stack empty, which
    // StoreEndContextRule reads as the end of the nesting.
    if (fLastContextRule) fStack.push_back(fLastContextRule);
    fLastContextRule = sub->Add<TOTLFDebugContextRule>(aContextRule, false);
}

void TOTLFDebugData::StoreBeginContextRuleRev() {
    TOTLFDebugLookupSub* sub = CurrentLookupSub();
    if (!sub) return;
    if (fLastContextRule) fStack.push_back(fLastContextRule);
    fLastContextRule = sub->Add<TOTLFDebugContextRule>(nullptr, true);
}

// Rule A opens with an empty stack; rule B inside it pushes A. The end of B brings A back with its
// cursors as they were, since these live in the rule's node, and the end of A finds the stack
// empty and returns to the segment's own cursors.
void TOTLFDebugData::StoreEndContextRule() {
    if (fStack.empty()) {
        fLastContextRule = nullptr;
        return;
    }
    fLastContextRule = fStack.back();
    fStack.pop_back();
}

void TOTLFDebugData::StoreRuleMatch(const std::string& aInfo) {
    if (!fLastContextRule) {
        StoreError("Failed to store substitution");
        return;
    }
    // Has to precede the rule's nested lookups, which are added below this node.
    fLastContextRule->LastRuleMatch = fLastContextRule->Add<TOTLFDebugActionRuleMatch>(aInfo);
}

// The variation goes directly under the segment. Clearing the feature cursor makes the next
// StoreFeature add a node after it, even for the feature that was open before.
void TOTLFDebugData::StoreVariation(const void* aVariation, const std::string& aName,
                                    const std::string& aConditions) {
    fLastVariation = Add<TOTLFDebugVariation>(aVariation, aName, aConditions);
    fLastFeature = nullptr;
    fLastLookup = nullptr;
    fLastLookupSub = nullptr;
}

void TOTLFDebugData::StoreVariationSubstitution(TOpenTypeFeature* aFeatureFrom,
                                                TOpenTypeFeature* aFeatureTo) {
    if (fLastVariation) fLastVariation->Add<TOTLFDebugVariationSubstitution>(aFeatureFrom, aFeatureTo);
}

// Gives the deepest open node, tested from the inside out, and the segment itself when nothing is
// open, so the result is not null. A rule match is passed over: a message between a match and its
// first lookup goes to the rule.
TOTLFDebugActions* TOTLFDebugData::CurrentNode() {
    if (fLastContextRule) {
        if (fLastContextRule->LastLookupSub) return fLastContextRule->LastLookupSub;
        if (fLastContextRule->LastLookup) return fLastContextRule->LastLookup;
        return fLastContextRule;
    }
    if (fLastLookupSub) return fLastLookupSub;
    if (fLastLookup) return fLastLookup;
    if (fLastFeature) return fLastFeature;
    return this;
}

void TOTLFDebugData::StoreMessage(const std::string& aInfo, TOTLFDebugMessageType aType) {
    CurrentNode()->StoreInformation(aInfo, aType, false);
}

// aNode is a reference to the caller's pointer, so the first information creates the node and
// later calls add to it. A topic on which nothing is reported leaves no node.
void TOTLFDebugData::StoreGeneric(TOTLFDebugGeneric*& aNode, const char* aName, const std::string& aInfo) {
    if (!aNode) aNode = Add<TOTLFDebugGeneric>(aName);
    aNode->StoreInformation(aInfo, dmtPlain, false);
}

// An action belongs to a lookup sub. If none is open, an error is recorded in the trace and null
// is returned, so the caller must allow for null. StorePair, StoreMark and StoreSubstitution keep
// to the same rule.
TOTLFDebugActionSingle* TOTLFDebugData::StoreSingle(const TObjectEx* aItem, TGlyphContainer* aGlyph,
                                                    const std::string& aInfo, int aIndex) {
    TOTLFDebugLookupSub* sub = CurrentLookupSub();
    if (!sub) {
        StoreError("Failed to store single");
        return nullptr;
    }
    return sub->Add<TOTLFDebugActionSingle>(aItem, aGlyph, aInfo, aIndex);
}

TOTLFDebugActionPair* TOTLFDebugData::StorePair(const TObjectEx* aItem, TGlyphContainer* aGlyphFirst,
                                                TGlyphContainer* aGlyphSecond, const std::string& aInfo,
                                                int aIndex, int aNextIndex) {
    TOTLFDebugLookupSub* sub = CurrentLookupSub();
    if (!sub) {
        StoreError("Failed to store pair");
        return nullptr;
    }
    return sub->Add<TOTLFDebugActionPair>(aItem, aGlyphFirst, aGlyphSecond, aInfo, aIndex, aNextIndex);
}

TOTLFDebugActionMark* TOTLFDebugData::StoreMark(const TObjectEx* aItem, const void* aBase, const void* aMark,
                                                TGlyphContainer* aGlyphFirst, TGlyphContainer* aGlyphSecond,
                                                int aComponentIndex, const std::string& aInfo, int aIndex,
                                                int aNextIndex) {
    TOTLFDebugLookupSub* sub = CurrentLookupSub();
    if (!sub) {
        StoreError("Failed to store mark");
        return nullptr;
    }
    return sub->Add<TOTLFDebugActionMark>(aItem, aBase, aMark, aGlyphFirst, aGlyphSecond, aComponentIndex,
                                          aInfo, aIndex, aNextIndex);
}

TOTLFDebugActionSubstitution* TOTLFDebugData::StoreSubstitution(const TObjectEx* aItem,
                                                                TGlyphContainer* aGlyphInput,
                                                                TGlyphContainer* aGlyphOutput,
                                                                const std::string& aInput,
                                                                const std::string& aOutput, int aIndex) {
    TOTLFDebugLookupSub* sub = CurrentLookupSub();
    if (!sub) {
        StoreError("Failed to store substitution");
        return nullptr;
    }
    return sub->Add<TOTLFDebugActionSubstitution>(aItem, aGlyphInput, aGlyphOutput, aInput, aOutput, aIndex);
}

// Uses the source feature, so the tag stays that of the feature being replaced when a variation
// supplies another. Signature 0 stands for no open feature.
TOpenTypeFeatureTagRec TOTLFDebugData::GetCurrentFeatureTag() const {
    if (fLastFeature && fLastFeature->SourceFeature()) return fLastFeature->SourceFeature()->Tag;
    return TOpenTypeFeatureTagRec::FromSignature(0);
}

// ---- Run-level records ----------------------------------------------------------------------------

void TGlyphRun::AddMissingCharsToDebug() {
    if (!fTracing || fMissingChars.empty()) return;
    // Sorts the run's own list, so the order in which the characters were found is lost.
    std::sort(fMissingChars.begin(), fMissingChars.end());
    std::string text = "Missing characters: ";
    for (int32_t code : fMissingChars)
        text += "/" + GlyphNameForCodepoint(code);
    // Inserted at the front, because the list is written after other nodes may have been added but
    // should be read first.
    fDebugRoot->StoreInformation(text, dmtPlain, true);
}

void TGlyphRun::StoreExtendedGlyphInfo() {
    for (auto& segment : fSegments)
        segment->StoreExtendedGlyphInfo();
}

void TScriptSegment::StoreGlyphNames(const std::string& aTitle, bool aShowOriginal) {
    if (!fDebugData) return;
    std::string text = aTitle + ": ";
    for (auto& glyph : fGlyphs) {
        std::string name = glyph->GlyphName();
        // Glyph 0 is the font's .notdef, whose name would not tell which character was lacking. On
        // request the name is made from the character instead, provided the glyph has one; a
        // negative codepoint means none.
        if (aShowOriginal && glyph->Glyph() && glyph->Glyph()->GlyphIndex() == 0 &&
            glyph->OriginalCodepoint() >= 0)
            name = GlyphNameForCodepoint(glyph->OriginalCodepoint());
        text += "/" + name;
    }
    fDebugData->StoreInformation(text, dmtPlain, false);
}

void TScriptSegment::StoreInstance() {
    if (!fDebugData || !fLayer || !FontContainer()) return;
    fDebugData->StoreInformation("Instance: " + FontContainer()->GetLayerName(*fLayer), dmtPlain, false);
}

void TScriptSegment::StoreExtendedGlyphInfo() {
    if (!fDebugData) return;
    // Adds two entries per glyph, numbered from 0 within the segment. The values are read as they
    // stand at the call, so positions mean something only after the run has been laid out.
    for (int i = 0; i < Count(); ++i) {
        const TGlyphPositioning* glyph = Get(i);
        const std::string info =
            SafeFormat("%s glyphtype: %s pos(%.2f, %.2f) lsb: %d aw: %d xy(%d, %d) wh(%d, %d)",
                       {glyph->GlyphName(), glyph->GlyphType(), glyph->Left, glyph->Base,
                        glyph->LeftSideBearing(), glyph->AdvanceWidth(), glyph->XPlacementVal,
                        glyph->YPlacement, glyph->XAdvance, glyph->YAdvance});
        fDebugData->StoreInformation(SafeFormat("%d %s", {i, info}), dmtPlain, false);
        fDebugData->StoreInformation(
            SafeFormat("LigatureIndex: %d ComponentIndex: %d", {glyph->LigatureIndex, glyph->ComponentIndex}),
            dmtPlain, false);
    }
}

} // namespace fontengine
