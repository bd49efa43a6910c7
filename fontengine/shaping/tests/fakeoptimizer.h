// A stand-in for the layout writer's table optimizer with the OptStore operations the positioning
// writers call: every stored table is kept aside and placed behind the subtable by ProcessAll,
// equal tables once, with its offset patched into the field it was stored for.
#pragma once

#include "fontengine/base/streamhelpers.h"
#include "fontengine/layout/model/classdef.h"
#include "fontengine/layout/model/coverage.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/varbasedatatypes.h"

#include <map>
#include <string>
#include <vector>

namespace gpostest {

using namespace fontengine;

// Each OptStore call copies the table's bytes and returns a placeholder; the real offset exists
// only after ProcessAll, which must run once the fields have been written.
class TFakeOptimizer {
public:
    TFakeOptimizer(foundation::TStream* aStream, int64_t aOffset, TOpenTypeFeatureSet* aFeatureSet = nullptr)
        : fSubOffset(aOffset), fStream(aStream), fFeatureSet(aFeatureSet) {}

    bool fDummyMode = false;
    // Offsets count from here. The value is copied at each store, so a change affects later stores
    // only.
    int64_t fSubOffset;
    // Counts calls, not placed tables: two equal records add 2 although ProcessAll writes their
    // bytes once.
    int VariationIndexCount = 0;

    uint16_t OptStoreCoverage(foundation::TStream&, int64_t aPosition, int, const TOpenTypeCoverageTable& aCoverage) {
        foundation::TMemoryStream image;
        aCoverage.SaveToStream(image);
        return Defer(aPosition, image.AsBytes());
    }
    uint16_t OptStoreClassDefinition(foundation::TStream&, int64_t aPosition, int, TOTClassDef& aClassDef) {
        foundation::TMemoryStream image;
        aClassDef.SaveToStream(image);
        return Defer(aPosition, image.AsBytes());
    }
    uint16_t OptStoreVariationIndex(foundation::TStream&, int64_t aPosition, int, const TVarValueRecord& aRecord) {
        ++VariationIndexCount;
        foundation::TMemoryStream image;
        WriteUInt16BE(image, aRecord.deltaSetOuterIndex);
        WriteUInt16BE(image, aRecord.deltaSetInnerIndex);
        // This format word marks a VariationIndex table. Outer 1 and inner 2 give the bytes 00 01
        // 00 02 80 00.
        WriteUInt16BE(image, 0x8000);
        return Defer(aPosition, image.AsBytes());
    }
    uint16_t OptStoreAnchorEx(foundation::TStream&, int64_t aPosition, int, const TGlyphContainer* aGlyph,
                              const TAnchorClass* aClass, bool aMark, int aComponentIndex) {
        // Anchors are looked up in the feature set, so it must have been passed to the
        // constructor, where it defaults to null.
        const TOTGPOSAnchor* anchor = fFeatureSet->Anchors().FindAnchor(aGlyph, aClass, aMark, aComponentIndex);
        // Offset 0 stands for a missing anchor. Nothing is deferred, so ProcessAll leaves that
        // field alone.
        if (!TOTGPOSAnchor::IsValid(anchor)) return 0;
        foundation::TMemoryStream image;
        anchor->SaveToStream(image);
        return Defer(aPosition, image.AsBytes());
    }
    uint16_t OptStoreLigatureAttach(foundation::TStream&, int64_t aPosition, int,
                                    const TGlyphContainer* aGlyph,
                                    const TAnchorClassReferenceList& aClasses) {
        // Anchor offsets count from the LigatureAttach table; its anchors follow its records.
        const int components = aGlyph->LigaCompCountUsed();
        // Two bytes for the count and two for each component and class: 2 components with 3
        // classes give 2 + 12 = 14, where the first anchor starts.
        const int64_t recordsEnd = 2 + 2 * int64_t(components) * int64_t(aClasses.Count());
        foundation::TMemoryStream head, tail;
        WriteUInt16BE(head, uint32_t(components));
        for (int k = 0; k < components; ++k)
            for (TAnchorClass* cls : aClasses.Items()) {
                const TOTGPOSAnchor* anchor = fFeatureSet->Anchors().FindAnchor(aGlyph, cls, false, k);
                if (!TOTGPOSAnchor::IsValid(anchor)) {
                    // The zero still has to be written, since a cell is found by its place in the
                    // grid of components and classes.
                    WriteUInt16BE(head, 0);
                    continue;
                }
                // The tail's size is taken before the anchor is saved, which makes it the anchor's
                // start: after a first anchor of 6 bytes the second gets 14 + 6 = 20.
                WriteUInt16BE(head, uint32_t(recordsEnd + tail.Size()));
                anchor->SaveToStream(tail);
            }
        return Defer(aPosition, head.AsBytes() + tail.AsBytes());
    }

    void ProcessAll(foundation::TStream& aStream) {
        // Keyed by content alone, so equal bytes share a place whatever kind of table they came
        // from. The map lasts for one call.
        std::map<std::string, int64_t> placed;
        for (const TDeferred& table : fDeferred) {
            auto it = placed.find(table.Bytes);
            if (it == placed.end()) {
                // Patching a field moves the stream back, so the end must be sought again for each
                // new table.
                aStream.SetPosition(aStream.Size());
                it = placed.emplace(table.Bytes, aStream.Position()).first;
                aStream.WriteBytes(table.Bytes);
            }
            // A shared table can have several offsets: placed at 130, it is 30 from a subtable at
            // 100 and 10 from one at 120.
            const int64_t offset = it->second - table.Base;
            // Checked before the field is written, as a larger value would not fit its 16 bits.
            if (offset < 0 || offset > 0xFFFF) throw std::runtime_error("offset out of 16-bit range");
            aStream.SetPosition(table.Field);
            WriteUInt16BE(aStream, uint32_t(offset));
        }
        aStream.SetPosition(aStream.Size());
        // Without this a second call would place and patch the same tables again.
        fDeferred.clear();
    }

private:
    struct TDeferred {
        // Field is the absolute stream position of the offset to patch, Base the subtable start it
        // counts from.
        int64_t Field, Base;
        std::string Bytes;
    };
    uint16_t Defer(int64_t aPosition, std::string aBytes) {
        fDeferred.push_back({aPosition, fSubOffset, std::move(aBytes)});
        // Only a placeholder, and nonzero unlike the result for a missing anchor.
        return 0xFFFF;
    }
    foundation::TStream* fStream;
    TOpenTypeFeatureSet* fFeatureSet;
    std::vector<TDeferred> fDeferred;
};

} // namespace gpostest
