#include "fontengine/layout/writers/optimizer.h"

#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/base/streamhelpers.h"
#include "fontengine/model/fontcontainer.h"

#include <algorithm>
#include <cstring>

namespace fontengine {

using foundation::TMemoryStream;
using foundation::TStream;

bool OptimizeLayoutStorage = true;

namespace {

const char* const cEnableStorageHint =
    " Do consider enabling Optimize storage of OpenType layout features from the Options dialog, and then try "
    "again.";

} // namespace

bool SameStreamRange(TStream& aA, int64_t aPosA, TStream& aB, int64_t aPosB, int64_t aCount) {
    if (aPosA < 0 || aPosB < 0 || aA.Size() < aPosA + aCount || aB.Size() < aPosB + aCount) return false;
    if (aCount <= 0) return true;
    auto* memA = dynamic_cast<TMemoryStream*>(&aA);
    auto* memB = dynamic_cast<TMemoryStream*>(&aB);
    if (memA && memB) return std::memcmp(memA->Memory() + aPosA, memB->Memory() + aPosB, size_t(aCount)) == 0;
    char bufA[4096], bufB[4096];
    const int64_t keepA = aA.Position(), keepB = aB.Position();
    bool same = true;
    for (int64_t done = 0; same && done < aCount;) {
        const int64_t n = std::min<int64_t>(4096, aCount - done);
        aA.SetPosition(aPosA + done);
        aB.SetPosition(aPosB + done);
        same = aA.Read(bufA, n) == n && aB.Read(bufB, n) == n && std::memcmp(bufA, bufB, size_t(n)) == 0;
        done += n;
    }
    aA.SetPosition(keepA);
    aB.SetPosition(keepB);
    return same;
}

// ---- Entries -------------------------------------------------------------------------------------

bool TTableOptimizerBase::Matches(const TTableOptimizerBase& aEntry) const {
    const int64_t size = MemorySize(fStream);
    return size == MemorySize(aEntry.fStream) &&
           (size == 0 || std::memcmp(fStream.Memory(), aEntry.fStream.Memory(), size_t(size)) == 0);
}

void TTableOptimizerBase::StoreOffset(TStream& aStream, int64_t aOffset, bool aDummyMode) const {
    const int64_t target = fUse ? fUse->fOffset : fOffset;
    const int64_t base = fSubOffset != 0 ? fSubOffset : aOffset;
    const int64_t value = target - base;
    aStream.SetPosition(fPosition);
    if (fOffsetFormat == cOffset32) {
        WriteUInt32BE(aStream, uint32_t(value));
        return;
    }
    if (!aDummyMode && (value < 0 || value > 0xFFFF)) {
        std::string text = foundation::SafeFormat("%s Offset out of ofuint16 bounds (%d)!", {ClassName(), value});
        if (!OptimizeLayoutStorage) text += cEnableStorageHint;
        Raise(text);
    }
    WriteUInt16BE(aStream, uint32_t(value) & 0xFFFF);
}

void TTableOptimizerRecursive::SaveToStream(TStream& aStream) {
    fOffset = aStream.Position();
    fRegularCandidate = false;
    WriteChildren(aStream, fBaseRefs);
}

void TTableOptimizerRecursive::WriteChildren(TStream& aStream, const TBaseRefs& aChildren) {
    WriteUInt16BE(aStream, uint32_t(aChildren.size()));
    WriteChildOffsets(aStream, aChildren);
}

void TTableOptimizerRecursive::WriteChildOffsets(TStream& aStream, const TBaseRefs& aChildren) {
    for (TTableOptimizerBase* child : aChildren) {
        if (!child) {
            WriteUInt16BE(aStream, 0);
            continue;
        }
        child->fPosition = aStream.Position();
        child->fSubOffset = fOffset;
        WriteUInt16BE(aStream, cOffsetPlaceholder16);
    }
}

void TTableOptimizerLigatureAttach::SaveToStream(TStream& aStream) {
    fOffset = aStream.Position();
    fRegularCandidate = false;
    WriteUInt16BE(aStream, uint32_t(fComponentCount));
    WriteChildOffsets(aStream, fBaseRefs);
}

bool TTableOptimizerLigatureAttach::SameEx(const TTableOptimizerRecursive& aEntry) const {
    auto* other = dynamic_cast<const TTableOptimizerLigatureAttach*>(&aEntry);
    if (!other || other->fComponentCount != fComponentCount || other->fInternalList.size() != fInternalList.size())
        return false;
    for (size_t i = 0; i < fInternalList.size(); ++i) {
        const TOTGPOSAnchorList *a = fInternalList[i], *b = other->fInternalList[i];
        if (bool(a) != bool(b) || (a && !a->Matches(*b))) return false;
    }
    return true;
}

bool TTableOptimizerLigatureGlyph::SameEx(const TTableOptimizerRecursive& aEntry) const {
    auto* other = dynamic_cast<const TTableOptimizerLigatureGlyph*>(&aEntry);
    if (!other) return false;
    const TOTGPOSAnchorList *a = fVarAnchorSet, *b = other->fVarAnchorSet;
    return bool(a) == bool(b) && (!a || a->Matches(*b));
}

// ---- The optimiser -------------------------------------------------------------------------------

TTableOptimizer::~TTableOptimizer() = default;

void TTableOptimizer::CheckStream(const TStream& aStream) const {
    if (fStreamDest && &aStream != fStreamDest) Raise("TTableOptimizer.CheckStream Mismatch!");
}

TTableOptimizerBase& TTableOptimizer::AddRegular(int64_t aPosition, int aOffsetFormat) {
    auto entry = std::make_unique<TTableOptimizerBase>();
    entry->fPosition = aPosition;
    entry->fOffsetFormat = aOffsetFormat;
    entry->fSubOffset = fSubOffset;
    fEntries.push_back(std::move(entry));
    return *fEntries.back();
}

uint32_t TTableOptimizer::OptStoreCoverage(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                           const TOpenTypeCoverageTable& aCoverage) {
    CheckStream(aStream);
    aCoverage.SaveToStream(AddRegular(aPosition, aOffsetFormat).fStream);
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreClassDefinition(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                  TOTClassDef& aClassDef) {
    CheckStream(aStream);
    aClassDef.SaveToStream(AddRegular(aPosition, aOffsetFormat).fStream);
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreVariationIndex(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                 const TVarValueRecord& aValueRecord) {
    CheckStream(aStream);
    TMemoryStream& block = AddRegular(aPosition, aOffsetFormat).fStream;
    WriteUInt16BE(block, aValueRecord.deltaSetOuterIndex);
    WriteUInt16BE(block, aValueRecord.deltaSetInnerIndex);
    WriteUInt16BE(block, 0x8000);
    return Placeholder(aOffsetFormat);
}

TTableOptimizerBase* TTableOptimizer::StoreGlyphAnchor(int64_t aPosition, int aOffsetFormat,
                                                       const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass,
                                                       bool aMark, int aComponentIndex) {
    if (!fFeatureSet) Raise("TTableOptimizer has no feature set for anchors");
    const TOTGPOSAnchor* anchor = fFeatureSet->Anchors().FindAnchor(aGlyph, aAnchorClass, aMark, aComponentIndex);
    if (!TOTGPOSAnchor::IsValid(anchor)) return nullptr;
    TTableOptimizerBase& entry = AddRegular(aPosition, aOffsetFormat);
    anchor->SaveToStream(entry.fStream);
    return &entry;
}

uint32_t TTableOptimizer::OptStoreAnchorEx(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                           const TGlyphContainer* aGlyph, const TAnchorClass* aAnchorClass, bool aMark,
                                           int aComponentIndex) {
    CheckStream(aStream);
    return StoreGlyphAnchor(aPosition, aOffsetFormat, aGlyph, aAnchorClass, aMark, aComponentIndex)
               ? Placeholder(aOffsetFormat)
               : 0;
}

TTableOptimizerRecursive* TTableOptimizer::FindSame(const TTableOptimizerRecursive& aEntry) const {
    for (TTableOptimizerRecursive* entry : fRecursiveRefs)
        if (entry != &aEntry && aEntry.SameEx(*entry)) return entry;
    return nullptr;
}

uint32_t TTableOptimizer::OptStoreLigatureAttach(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                 const TGlyphContainer* aGlyph,
                                                 const std::vector<TAnchorClass*>& aAnchorClasses) {
    CheckStream(aStream);
    if (!fFeatureSet) Raise("TTableOptimizer has no feature set for anchors");
    auto owned = std::make_unique<TTableOptimizerLigatureAttach>();
    TTableOptimizerLigatureAttach& entry = *owned;
    entry.fPosition = aPosition;
    entry.fOffsetFormat = aOffsetFormat;
    entry.fSubOffset = fSubOffset;
    entry.fComponentCount = std::max(1, aGlyph->LigaCompCountUsed());
    for (TAnchorClass* cls : aAnchorClasses)
        entry.fInternalList.push_back(fFeatureSet->Anchors().Anchors(aGlyph, cls, false));
    fEntries.push_back(std::move(owned));
    fRecursiveRefs.push_back(&entry);
    if (TTableOptimizerRecursive* same = FindSame(entry)) {
        entry.SetUse(same);
        return Placeholder(aOffsetFormat);
    }
    for (int component = 0; component < entry.fComponentCount; ++component)
        for (TAnchorClass* cls : aAnchorClasses)
            entry.fBaseRefs.push_back(StoreGlyphAnchor(0, cOffset16, aGlyph, cls, false, component));
    return Placeholder(aOffsetFormat);
}

uint32_t TTableOptimizer::OptStoreLigatureGlyph(TStream& aStream, int64_t aPosition, int aOffsetFormat,
                                                const TOTGPOSAnchorList* aVarAnchorSet) {
    CheckStream(aStream);
    auto owned = std::make_unique<TTableOptimizerLigatureGlyph>();
    TTableOptimizerLigatureGlyph& entry = *owned;
    entry.fPosition = aPosition;
    entry.fOffsetFormat = aOffsetFormat;
    entry.fSubOffset = fSubOffset;
    entry.fVarAnchorSet = aVarAnchorSet;
    fEntries.push_back(std::move(owned));
    fRecursiveRefs.push_back(&entry);
    if (TTableOptimizerRecursive* same = FindSame(entry)) {
        entry.SetUse(same);
        return Placeholder(aOffsetFormat);
    }
    const int count = aVarAnchorSet ? aVarAnchorSet->Count() : 0;
    for (int i = 0; i < count; ++i) {
        // A caret without an anchor still takes its place, at coordinate 0.
        TOTGPOSAnchor* anchor = nullptr;
        const int16_t coord = aVarAnchorSet->ValidAnchor(i, anchor) ? anchor->XCoord() : 0;
        TTableOptimizerBase& caret = AddRegular(0, cOffset16);
        caret.fSubOffset = 0;
        WriteUInt16BE(caret.fStream, 1);
        WriteInt16BE(caret.fStream, coord);
        entry.fBaseRefs.push_back(&caret);
    }
    return Placeholder(aOffsetFormat);
}

void TTableOptimizer::OptStoreInstantCoverage(TStream& aStream, const TOpenTypeCoverageTable& aCoverage) {
    WriteUInt16BE(aStream, OptStoreCoverage(aStream, aStream.Position(), cOffset16, aCoverage));
}

void TTableOptimizer::OptStoreInstantClassDefinition(TStream& aStream, TOTClassDef& aClassDef) {
    WriteUInt16BE(aStream, OptStoreClassDefinition(aStream, aStream.Position(), cOffset16, aClassDef));
}

int64_t TTableOptimizer::FindOverlap(TTableOptimizerBase& aEntry, int64_t aLastLength) {
    if (!OptimizeLayoutStorage) return 0;
    TStream& dest = *fStreamDest;
    const int64_t destSize = dest.Size();
    const int64_t blockSize = aEntry.fStream.Size();
    for (int64_t i = aLastLength; i >= 1; --i) {
        const int64_t n = std::min(i, blockSize);
        if (!SameStreamRange(dest, destSize - i, aEntry.fStream, 0, n)) continue;
        if (i < blockSize) return i;
        aEntry.fOffset = destSize - i;
        aEntry.fRegularCandidate = false;
        return -1;
    }
    return 0;
}

void TTableOptimizer::PlaceEntry(TTableOptimizerBase& aEntry, int64_t aPosition) {
    fStreamDest->SetPosition(aPosition);
    fStreamDest->Write(aEntry.fStream.Memory(), aEntry.fStream.Size());
    aEntry.fOffset = aPosition;
    aEntry.fRegularCandidate = false;
}

void TTableOptimizer::ProcessAll(TStream& aStreamDest) {
    fStreamDest = &aStreamDest;
    if (fEntries.empty()) return;
    for (bool complexPass : {true, false})
        for (TTableOptimizerRecursive* entry : fRecursiveRefs)
            if (entry->fRegularCandidate && (!complexPass || entry->Complex())) {
                aStreamDest.SetPosition(aStreamDest.Size());
                entry->SaveToStream(aStreamDest);
            }
    int64_t lastLength = 0;
    for (;;) {
        TTableOptimizerBase* best = nullptr;
        int64_t bestOverlap = 0;
        for (auto& owned : fEntries) {
            TTableOptimizerBase& entry = *owned;
            if (!entry.fRegularCandidate) continue;
            const int64_t overlap = FindOverlap(entry, lastLength);
            if (overlap < 0) continue;
            if (!best || overlap > bestOverlap ||
                (overlap == bestOverlap && best->fStream.Size() < entry.fStream.Size())) {
                best = &entry;
                bestOverlap = overlap;
            }
        }
        if (!best) break;
        PlaceEntry(*best, aStreamDest.Size() - bestOverlap);
        lastLength = best->fStream.Size();
    }
    for (auto& entry : fEntries)
        entry->StoreOffset(aStreamDest, fOffset, fDummyMode);
    aStreamDest.SetPosition(aStreamDest.Size());
}

int64_t TTableOptimizer::StreamSize() {
    TMemoryStream scratch;
    fDummyMode = true;
    try {
        ProcessAll(scratch);
    } catch (...) {
        fDummyMode = false;
        throw;
    }
    fDummyMode = false;
    return scratch.Size();
}

} // namespace fontengine
