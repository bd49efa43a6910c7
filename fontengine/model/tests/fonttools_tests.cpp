// The simple tables of every TrueType and CFF font of the system's font folder, read by the
// model and by fontTools, field by field; tables in canonical form write back byte for byte.
#include "foundation/testing/json.h"
#include "sfntfile.h"

#include "fontengine/model/tables/tablegasp.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/model/tables/tableos_2.h"
#include "fontengine/model/tables/tablepost.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fontengine;

namespace {

using TFields = std::vector<std::pair<std::string, std::function<int64_t(const TFontTables&)>>>;

template <class T> const T& Of(const TFontTables& aTables, const char* aTag) {
    return *aTables.Table<T>(aTag);
}

const TFields& ScalarFields() {
    static const TFields fields = [] {
        TFields f;
        auto head = [](const TFontTables& t) -> const TTableHead& { return Of<TTableHead>(t, "head"); };
        auto hhea = [](const TFontTables& t) -> const TTableHhea& { return Of<TTableHhea>(t, "hhea"); };
        auto maxp = [](const TFontTables& t) -> const TTableMaxp& { return Of<TTableMaxp>(t, "maxp"); };
        auto os2 = [](const TFontTables& t) -> const TTableOS_2& { return Of<TTableOS_2>(t, "OS/2"); };
        auto post = [](const TFontTables& t) -> const TTablePost& { return Of<TTablePost>(t, "post"); };
#define FIELD(getter, tag, name, expr)                                                                       \
    f.emplace_back(tag "." name, [=](const TFontTables& t) { return int64_t(getter(t).expr); })
        FIELD(head, "head", "fontRevision", fFontRevision.Value());
        FIELD(head, "head", "checkSumAdjustment", fCheckSumAdjustment);
        FIELD(head, "head", "magicNumber", fMagicNumber);
        FIELD(head, "head", "flags", fFlags);
        FIELD(head, "head", "unitsPerEm", fUnitsPerEm);
        FIELD(head, "head", "created", Created);
        FIELD(head, "head", "modified", Modified);
        FIELD(head, "head", "xMin", xMin);
        FIELD(head, "head", "yMin", yMin);
        FIELD(head, "head", "xMax", xMax);
        FIELD(head, "head", "yMax", yMax);
        FIELD(head, "head", "macStyle", MacStyle);
        FIELD(head, "head", "lowestRecPPEM", LowestRecPPEM);
        FIELD(head, "head", "fontDirectionHint", fFontDirectionHint);
        FIELD(head, "head", "indexToLocFormat", IndexToLocFormat);
        FIELD(head, "head", "glyphDataFormat", fGlyphDataFormat);
        FIELD(hhea, "hhea", "ascent", Ascender);
        FIELD(hhea, "hhea", "descent", Descender);
        FIELD(hhea, "hhea", "lineGap", LineGap);
        FIELD(hhea, "hhea", "advanceWidthMax", AdvanceWidthMax);
        FIELD(hhea, "hhea", "minLeftSideBearing", MinLeftSideBearing);
        FIELD(hhea, "hhea", "minRightSideBearing", MinRightSideBearing);
        FIELD(hhea, "hhea", "xMaxExtent", xMaxExtent);
        FIELD(hhea, "hhea", "caretSlopeRise", CaretSlopeRise);
        FIELD(hhea, "hhea", "caretSlopeRun", CaretSlopeRun);
        FIELD(hhea, "hhea", "caretOffset", CaretOffset);
        FIELD(hhea, "hhea", "metricDataFormat", FMetricDataFormat);
        FIELD(hhea, "hhea", "numberOfHMetrics", NumberOfHMetrics);
        FIELD(maxp, "maxp", "numGlyphs", fNumGlyphs);
        FIELD(maxp, "maxp", "maxPoints", maxPoints);
        FIELD(maxp, "maxp", "maxContours", maxContours);
        FIELD(maxp, "maxp", "maxCompositePoints", maxCompositePoints);
        FIELD(maxp, "maxp", "maxCompositeContours", maxCompositeContours);
        FIELD(maxp, "maxp", "maxZones", maxZones);
        FIELD(maxp, "maxp", "maxTwilightPoints", maxTwilightPoints);
        FIELD(maxp, "maxp", "maxStorage", maxStorage);
        FIELD(maxp, "maxp", "maxFunctionDefs", maxFunctionDefs);
        FIELD(maxp, "maxp", "maxInstructionDefs", maxInstructionDefs);
        FIELD(maxp, "maxp", "maxStackElements", maxStackElements);
        FIELD(maxp, "maxp", "maxSizeOfInstructions", maxSizeOfInstructions);
        FIELD(maxp, "maxp", "maxComponentElements", maxComponentElements);
        FIELD(maxp, "maxp", "maxComponentDepth", maxComponentDepth);
        FIELD(os2, "OS/2", "xAvgCharWidth", xAvgCharWidth);
        FIELD(os2, "OS/2", "usWidthClass", usWidthClass);
        FIELD(os2, "OS/2", "fsType", fsType);
        FIELD(os2, "OS/2", "ySubscriptXSize", ySubscriptXSize);
        FIELD(os2, "OS/2", "ySubscriptYSize", ySubscriptYSize);
        FIELD(os2, "OS/2", "ySubscriptXOffset", ySubscriptXOffset);
        FIELD(os2, "OS/2", "ySubscriptYOffset", ySubscriptYOffset);
        FIELD(os2, "OS/2", "ySuperscriptXSize", ySuperscriptXSize);
        FIELD(os2, "OS/2", "ySuperscriptYSize", ySuperscriptYSize);
        FIELD(os2, "OS/2", "ySuperscriptXOffset", ySuperscriptXOffset);
        FIELD(os2, "OS/2", "ySuperscriptYOffset", ySuperscriptYOffset);
        FIELD(os2, "OS/2", "yStrikeoutSize", yStrikeoutSize);
        FIELD(os2, "OS/2", "yStrikeoutPosition", yStrikeoutPosition);
        FIELD(os2, "OS/2", "sFamilyClass", sFamilyClass);
        FIELD(os2, "OS/2", "ulUnicodeRange1", ulUnicodeRange1);
        FIELD(os2, "OS/2", "ulUnicodeRange2", ulUnicodeRange2);
        FIELD(os2, "OS/2", "ulUnicodeRange3", ulUnicodeRange3);
        FIELD(os2, "OS/2", "ulUnicodeRange4", ulUnicodeRange4);
        FIELD(os2, "OS/2", "fsSelection", fsSelection);
        FIELD(os2, "OS/2", "usFirstCharIndex", usFirstCharIndex);
        FIELD(os2, "OS/2", "usLastCharIndex", usLastCharIndex);
        FIELD(os2, "OS/2", "sTypoAscender", sTypoAscender);
        FIELD(os2, "OS/2", "sTypoDescender", sTypoDescender);
        FIELD(os2, "OS/2", "sTypoLineGap", sTypoLineGap);
        FIELD(os2, "OS/2", "usWinAscent", usWinAscent);
        FIELD(os2, "OS/2", "usWinDescent", usWinDescent * -1);
        FIELD(os2, "OS/2", "ulCodePageRange1", ulCodePageRange1);
        FIELD(os2, "OS/2", "ulCodePageRange2", ulCodePageRange2);
        FIELD(os2, "OS/2", "sxHeight", sxHeight);
        FIELD(os2, "OS/2", "sCapHeight", sCapHeight);
        FIELD(os2, "OS/2", "usDefaultChar", usDefaultChar);
        FIELD(os2, "OS/2", "usBreakChar", usBreakChar);
        FIELD(os2, "OS/2", "usMaxContext", usMaxContext);
        FIELD(os2, "OS/2", "usLowerOpticalPointSize", usLowerPointSize);
        FIELD(os2, "OS/2", "usUpperOpticalPointSize", usUpperPointSize);
        FIELD(post, "post", "italicAngle", fItalicAngle.Value());
        FIELD(post, "post", "underlinePosition", fUnderlinePosition);
        FIELD(post, "post", "underlineThickness", fUnderlineThickness);
        FIELD(post, "post", "isFixedPitch", fIsFixedPitch);
#undef FIELD
        return f;
    }();
    return fields;
}

// fontTools stores some fields as the unsigned bit pattern of signed ones.
bool SameNumber(int64_t aOurs, double aTheirs, const std::string& aField) {
    if (aOurs == int64_t(aTheirs)) return true;
    if (aField == "head.fontRevision" || aField == "post.italicAngle")
        return uint32_t(aOurs) == uint32_t(aTheirs);
    return false;
}

std::vector<int64_t> Numbers(const testjson::Value& aList) {
    std::vector<int64_t> out;
    for (const auto& v : aList.items)
        out.push_back(v.Int());
    return out;
}

struct TComparison {
    std::string File;
    const testjson::Value& Expected;
    const TFontTables& Tables;
    int Compared = 0;

    void Scalars() {
        for (const auto& [name, getter] : ScalarFields()) {
            std::string tag = name.substr(0, 4), field = name.substr(5);
            const testjson::Value& theirs = Expected["tables"][tag]["fields"][field];
            if (theirs.IsNull() || !Tables.TableByName(tag)) continue;
            EXPECT_TRUE(SameNumber(getter(Tables), theirs.number, name))
                << File << " " << name << ": " << getter(Tables) << " vs " << theirs.number;
            ++Compared;
        }
        if (auto* os2 = Tables.Table<TTableOS_2>("OS/2")) {
            const auto& fields = Expected["tables"]["OS/2"]["fields"];
            int weight = int(fields["usWeightClass"].Int());
            EXPECT_EQ(os2->usWeightClass, weight == 0 || weight > 1000 ? 400 : weight) << File;
            EXPECT_EQ(std::vector<int64_t>(os2->panose.begin(), os2->panose.end()), Numbers(fields["panose"]))
                << File;
            std::vector<int64_t> vendor;
            for (char c : os2->achVendID)
                vendor.push_back(uint8_t(c));
            EXPECT_EQ(vendor, Numbers(fields["achVendID"])) << File;
        }
    }

    void Lists() {
        if (auto* hmtx = Tables.Table<TTableHmtx>("hmtx")) {
            const auto& metrics = Expected["tables"]["hmtx"]["fields"]["metrics"];
            ASSERT_EQ(size_t(hmtx->Count()), metrics.size()) << File;
            for (size_t i = 0; i < metrics.size(); ++i)
                ASSERT_TRUE(hmtx->HmtxMetricsList[i].advanceWidth == metrics[i][0].Int() &&
                            hmtx->HmtxMetricsList[i].leftSideBearing == metrics[i][1].Int())
                    << File << " hmtx glyph " << i;
            ++Compared;
        }
        if (auto* loca = Tables.Table<TTableLoca>("loca")) {
            std::vector<int64_t> ours;
            for (const auto& entry : loca->IndexToLocationList)
                ours.push_back(entry.Offset);
            EXPECT_EQ(ours, Numbers(Expected["tables"]["loca"]["fields"]["offsets"])) << File;
            ++Compared;
        }
        if (auto* gasp = Tables.Table<TTableGasp>("gasp")) {
            std::vector<int64_t> ours, theirs;
            for (int i = 0; i < gasp->Count(); ++i)
                ours.insert(ours.end(), {gasp->Get(i).RangeMaxPPEM, gasp->Get(i).RangeGaspBehavior});
            for (const auto& range : Expected["tables"]["gasp"]["fields"]["ranges"].items)
                theirs.insert(theirs.end(), {range[0].Int(), range[1].Int()});
            EXPECT_EQ(ours, theirs) << File;
            ++Compared;
        }
        if (auto* kern = Tables.Table<TTableKern>("kern")) {
            std::vector<int64_t> ours, theirs;
            for (int i = 0; i < kern->Count(); ++i)
                ours.insert(ours.end(), {kern->Get(i).Left, kern->Get(i).Right, kern->Get(i).Value});
            for (const auto& pair : Expected["tables"]["kern"]["fields"]["pairs"].items)
                theirs.insert(theirs.end(), {pair[0].Int(), pair[1].Int(), pair[2].Int()});
            EXPECT_EQ(ours, theirs) << File;
            ++Compared;
        }
        if (auto* post = Tables.Table<TTablePost>("post")) {
            const auto& names = Expected["tables"]["post"]["fields"]["names"];
            const auto& indexes = Expected["tables"]["post"]["fields"]["indexes"];
            if (!names.IsNull()) {
                ASSERT_EQ(size_t(post->GetNumberOfEntries()), names.size()) << File;
                for (size_t i = 0; i < names.size(); ++i) {
                    // fontTools renames repeated names with "#n"; the model keeps them repeated. The
                    // model leaves glyphs of the reserved indexes from 32768 on unnamed.
                    if (names[i].text.find('#') != std::string::npos) continue;
                    if (i < indexes.size() && indexes[i].Int() >= 32768) {
                        EXPECT_EQ(post->GetPostScriptName(int(i)), "") << File << " " << i;
                        continue;
                    }
                    EXPECT_EQ(post->GetPostScriptName(int(i)), MakeValidGlyphName(names[i].text))
                        << File << " " << i;
                }
                ++Compared;
            }
        }
    }

    void WriteBack(const std::string& aFont) {
        for (const auto& record : testutil::TableRecords(aFont)) {
            const testjson::Value& entry = Expected["tables"][record.Tag];
            if (entry.IsNull() || !entry["canonical"].boolean) continue;
            const TFontTable* table = Tables.TableByName(record.Tag);
            ASSERT_TRUE(table) << File << " " << record.Tag;
            TMemoryStream saved;
            table->SaveToStream(saved);
            EXPECT_TRUE(saved.AsBytes() == testutil::TableBytes(aFont, record))
                << File << " " << record.Tag << " does not write back as it was read";
            ++Compared;
        }
    }
};

} // namespace

TEST(FontToolsComparison, SimpleTablesReadAsFontToolsReadsThemAndWriteBack) {
    const std::string python = "/usr/bin/python3";
    std::vector<std::string> files = testutil::FontFiles("/usr/share/fonts");
    if (files.empty()) GTEST_SKIP() << "no fonts installed";
    ASSERT_TRUE(testutil::FileExists(python)) << "Python (for fontTools) is missing";
    std::vector<std::string> args{python, FONTENGINE_MODEL_DIR "/tests/fonttools_tables.py"};
    args.insert(args.end(), files.begin(), files.end());
    int exitCode = 0;
    std::string out = testutil::Run(args, exitCode);
    ASSERT_EQ(exitCode, 0) << "the fontTools dump failed";
    testjson::Value fonts = testjson::Parse(out);
    ASSERT_GT(fonts.size(), 0u);
    int compared = 0, canonical = 0;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const std::string file = fonts[i]["file"].text;
        const std::string bytes = testutil::ReadFile(file);
        TFontTables tables;
        testutil::ReadTables(bytes, tables);
        TComparison comparison{file, fonts[i], tables};
        comparison.Scalars();
        comparison.Lists();
        int before = comparison.Compared;
        comparison.WriteBack(bytes);
        canonical += comparison.Compared - before;
        compared += comparison.Compared;
    }
    EXPECT_GT(compared, 0);
    EXPECT_GT(canonical, 0);
    std::cout << fonts.size() << " fonts, " << compared << " comparisons, " << canonical
              << " byte-identical tables\n";
}
