// Turns the variation tables of a variable font (fvar, avar, gvar, STAT, MVAR) into the font's
// axes, named instances, style attributes, masters with their metrics and the glyphs' master
// layers.
#pragma once

#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/varglyphdatatypes.h"
#include "fontengine/variations/variationstore.h"

#include "foundation/exceptions.h"

#include <memory>
#include <vector>

namespace fontengine {

FOUNDATION_EXCEPTION(EVARException, FontException);

using TGlyphVariations = std::vector<std::shared_ptr<TTupleVariationHeaders>>;

class TVarImporter : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TVarImporter, EVARException, "VarImporter");

    explicit TVarImporter(TFontContainer& aFontContainer);
    ~TVarImporter() override;

    // Each reads a table's bytes from the stream's position; offsets count from there.
    void LoadFromStreamFvar(TStream& aStream);
    void LoadFromStreamAvar(TStream& aStream);
    void LoadFromStreamGvar(TStream& aStream);
    void LoadFromStreamSTAT(TStream& aStream);
    void LoadFromStreamMVAR(TStream& aStream);
    // Diagnostic only: logs (and returns) each master's advance-width delta for the first glyphs.
    std::vector<std::string> LoadFromStreamHVAR(TStream& aStream);
    // With aValue (before LoadFromStreamGvar), InstantiateMasters leaves the master layers of glyphs
    // for their first use, and the glyphs' variation data is read again then (a read-only import
    // whose glyph outlines are decoded at their first read).
    void SetDeferMasterLayers(bool aValue) { fDeferMasterLayers = aValue; }
    void InstantiateMasters();
    void Sort() {}

    const TGlyphVariations& GlyphVariations() const { return fGlyphVariations; }
    const TMVValueRecords& ValueRecords() const { return fValueRecords; }

private:
    // The glyphs whose master layers wait, with what building them needs: each header's region,
    // each region's scalar at each master, each glyph's masters.
    struct TPendingGlyphMasters final : IPendingMasterLayers {
        struct TGlyph {
            // Where the glyph's variation data starts in Bytes.
            int64_t At;
            size_t FirstHeader, HeaderCount, FirstMaster, EndMaster;
            // Counted among the lists whose deltas wait.
            bool Counted;
        };
        std::vector<TGlyph> Glyphs;
        std::shared_ptr<const std::string> Bytes;
        TVarTuples SharedTuples;
        std::vector<TFontMaster*> Masters;
        std::shared_ptr<std::vector<double>> Scalars;
        std::vector<uint32_t> HeaderRegions;
        std::vector<uint32_t> GlyphMasters;
        ~TPendingGlyphMasters() override;
        void BuildMasterLayers(TGlyphLayers& aLayers, uint32_t aIndex) override;
    };
    struct TRegionTable;
    bool CanWait(const TTupleVariationHeaders& aHeaders) const;

    TFontContainer* fFontContainer;
    bool fDeferMasterLayers = false;
    // Per glyph: where the data of a glyph whose headers wait lies (-1 for the others), and
    // whether its deltas are counted as waiting.
    std::vector<int64_t> fWaitingAt;
    std::vector<bool> fWaitingCounted;
    // The region of every header, glyph after glyph, and where each glyph's headers end.
    std::unique_ptr<TRegionTable> fRegionTable;
    std::vector<uint32_t> fHeaderRegions;
    std::vector<size_t> fGlyphHeadersEnd;
    std::shared_ptr<const std::string> fBytes;
    TVarTuples fSharedTuples;
    TGlyphVariations fGlyphVariations;
    TMVValueRecords fValueRecords;
    std::unique_ptr<TItemVariationStore> fItemVariationStore;
};

} // namespace fontengine
