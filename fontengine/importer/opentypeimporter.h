// Reads one sfnt font (TrueType or CFF outlines, optionally variable) from a stream into the
// in-memory font: the table directory first, then the tables' content in a fixed order.
#pragma once

#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/tables/fonttables.h"

#include "foundation/exceptions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TTableHead;
class TTableLoca;
class TTableCOLR;
class TTableCPAL;
class TTableSVG;
class TVarImporter;

enum TFixGlyphNames { fgnNever, fgnAlways, fgnAuto };

class TOpenTypeImporter;
using TOnImporterProgress =
    std::function<void(TOpenTypeImporter& aSender, const std::string& aActivity, int aPercentage)>;
using TOnProcessVolt = std::function<void(TOpenTypeImporter& aSender, bool& aAbort)>;

// Makes the layout model and every lookup kind known; once per process, before containers are
// created whose layout tables an import should read.
void PrepareLayoutImport();

class TOpenTypeImporter : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TOpenTypeImporter, FontException);

    explicit TOpenTypeImporter(TFontContainer& aFontContainer);
    ~TOpenTypeImporter() override;

    // Imports the font that begins at the stream's position and runs to its end.
    void ImportFromStream(TStream& sTrueTypeFont, bool aFromProject);
    void ImportFromFile(const std::string& aFilename);
    static bool IsValidTrueType(const std::string& Filename);

    TFixGlyphNames FixGlyphNames = fgnAlways;
    bool AllowNonZeroOffset = false;
    bool IsReadOnly = false;
    // With IsReadOnly, a glyf glyph is checked and measured by the import and its points are
    // decoded at their first read.
    bool DeferOutlineDecoding = true;
    bool OptionAllowUnknownTables = true;
    TOnImporterProgress OnProgress;
    // Asked between the steps of the import, for every glyph and while the layout tables are
    // read: true ends the import with cImportStopped, so that its thread can end at once.
    std::function<bool()> StopRequested;
    static constexpr const char* cImportStopped = "The font import was stopped.";
    TOnProcessVolt OnProcessVolt;
    // Not properties: read glyph outlines and names, and check the directory first.
    bool fOutlinesNeeded = true;
    bool fCheckIntegrity = false;

    bool FontWasCFF() const { return fFontWasCFF; }
    bool LegacyKern() const { return fLegacyKern; }
    bool LastResort() const { return fLastResort; }
    const TFixedRec& Version() const { return fVersion; }
    bool HasPostscriptNames() const;
    TFontTables& FontTables() { return fFontTables; }
    TTableCOLR* FontTableCOLR() const;
    TTableCPAL* FontTableCPAL() const;
    TTableHead* FontTableHead() const;
    TTableLoca* FontTableLoca() const;
    TTableSVG* FontTableSVG() const;

    // The directory reader's steps, open for their own tests.
    void ReadTableDirectory(TStream& aStream);
    bool CreateFontTable(TStream& aStream, const TTag& aTag, int64_t aOffset, int64_t aLength);
    void CheckIntegrity(TStream& aStream);

private:
    void Import(TStream& aStream, bool aFromProject);
    void DoProgress(int aPercentage);
    void CheckStop() const;
    void ImportCharacterMap();
    void ImportGlobalMetrics();
    void ImportDefaultMasterMetrics();
    void ImportRawTables();
    void ImportInstanceStyles();
    void ImportOutlines();
    // Makes every glyph it reaches its default master layer; answers how many it reached.
    int ImportGlyfOutlines(TFontMaster* aMaster);
    void ImportCFFOutlines();
    void ImportGlyphMetrics(bool aLateForm);
    void ImportVariations(TVarImporter& aVarImporter);
    // The bytes a raw table holds, positioned at their start; nullptr without that table.
    TMemoryStream* RawTableStream(const char* aTag);
    void ImportItalicAngle();
    void ImportColor();
    void ImportSVGDocuments();
    void ImportOpenTypeFeatures();
    void ImportNames();
    void ImportKerning();

    TFontContainer* fFontContainer;
    TFontTables fFontTables;
    TFixedRec fVersion;
    std::string fProgressActivity;
    bool fFontWasCFF = false;
    bool fLegacyKern = false;
    bool fLastResort = false;
    // Left by the outline readers for the passes after them: the composites with their members, those
    // with members placed by point matching (positions, ascending), and the glyphs whose advance
    // and side bearing it took from hmtx already.
    TMainComposites fComposites;
    std::vector<int32_t> fPointMatched;
    std::vector<bool> fMetricsTaken;
};

} // namespace fontengine
