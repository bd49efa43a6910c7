// Helpers of the substitution tests: fonts read through the importer, glyph ids shaped
// through the lookups, whole GSUB tables around written subtables, and fontTools' view of them.
#pragma once

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/readers/tests/readertestutil.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/gsubligature.h"
#include "fontengine/shaping/gsubmultiple.h"
#include "fontengine/shaping/gsubsingle.h"
#include "fontengine/shaping/lookupclasses.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/shaping/tests/shapingfixture.h"
#include "foundation/testing/childoutput.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace gsubtest {

using namespace fontengine;
using readertest::Be16;
using readertest::ExceptionText;
using readertest::TFontFile;
using readertest::TReaderFont;
using readertest::TTableBuilder;

inline std::string DataPath(const std::string& aName) {
    return std::string(FONTENGINE_SHAPING_DIR) + "/tests/data/" + aName;
}

inline std::vector<int> ParseIds(const std::string& aText) {
    std::vector<int> ids;
    std::istringstream in(aText);
    for (int id; in >> id;)
        ids.push_back(id);
    return ids;
}

inline std::string JoinIds(const std::vector<int>& aIds) {
    std::string out;
    for (int id : aIds)
        out += (out.empty() ? "" : " ") + std::to_string(id);
    return out;
}

// A font file read as the desktop program reads it: through the importer, its layout tables in
// the font's own feature set.
struct TGsubFont {
    explicit TGsubFont(const std::string& aPath) {
        if (!UnicodeNames) InitializeUnicodeDatabase();
        std::ifstream in(aPath, std::ios::binary);
        if (!in) return;
        foundation::TMemoryStream stream(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        TOpenTypeImporter importer(*Font);
        Font->BeginUpdate();
        try {
            importer.ImportFromStream(stream, false);
            Loaded = Font->FeatureSet() != nullptr;
        } catch (const std::exception& e) {
            ADD_FAILURE() << aPath << ": " << e.what();
        }
        Font->EndUpdate();
    }
    TOpenTypeFeatureSet& FeatureSet() { return *Font->FeatureSet(); }
    TGlyphContainer* Glyph(int aId) { return &Font->Glyph(aId); }

    // The glyph ids after the lookups of aFeatures ("liga,salt") in lookup-list order.
    std::string Shape(const std::vector<int>& aIds, const std::string& aFeatures, int aAlternateIndex = 0) {
        TOpenTypeFeatureTagRecList tags;
        std::istringstream in(aFeatures);
        for (std::string tag; std::getline(in, tag, ',');)
            tags.AddFeature(tag.c_str());
        TShapeRequest request;
        request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer*) {
            for (int id : aIds)
                aRun.AddGlyph(Glyph(id));
        };
        request.FeatureSet = &FeatureSet();
        request.Features = &tags;
        request.AlternateIndex = aAlternateIndex;
        TGlyphRun run(Font.get());
        const TShapeOutcome shaped = ShapeText(run, request);
        EXPECT_TRUE(shaped.Shaped()) << shaped.Failure;
        std::vector<int> out;
        for (const auto& segment : run)
            for (const auto& glyph : *segment)
                out.push_back(glyph->Glyph()->GlyphIndex());
        return JoinIds(out);
    }

    bool Loaded = false;
    // Made once the layout kinds are known, so that it has a layout model.
    std::unique_ptr<TFontContainer> Font = [] {
        PrepareLayoutImport();
        return std::make_unique<TFontContainer>();
    }();
};

// A GSUB table of the model's substitution lookups, each subtable written by its own writer; no
// scripts or features.
inline std::string WriteGsub(TOpenTypeFeatureSet& aFeatureSet) {
    std::vector<TAbstractFeatureSetLookup*> lookups;
    for (auto* lookup : aFeatureSet.Lookups())
        if (lookup->GetLookupType() >= 11 && lookup->GetLookupType() <= 14) lookups.push_back(lookup);
    TTableBuilder b;
    b.U32(0x00010000);
    const size_t scripts = b.Slot16(), features = b.Slot16(), lookupList = b.Slot16();
    b.Here16(scripts, 0);
    b.U16(0);
    b.Here16(features, 0);
    b.U16(0);
    b.Here16(lookupList, 0);
    const size_t listAt = b.Size();
    b.U16(uint32_t(lookups.size()));
    std::vector<size_t> slots;
    for (size_t i = 0; i < lookups.size(); ++i)
        slots.push_back(b.Slot16());
    for (size_t i = 0; i < lookups.size(); ++i) {
        b.Here16(slots[i], listAt);
        const size_t lookupAt = b.Size();
        auto& subTables = lookups[i]->SubTables();
        b.U16(uint32_t(GSUBLookupTypeNumber(lookups[i]->GetLookupType()))).U16(lookups[i]->Flags());
        b.U16(uint32_t(subTables.Count()));
        std::vector<size_t> subSlots;
        for (int s = 0; s < subTables.Count(); ++s)
            subSlots.push_back(b.Slot16());
        for (int s = 0; s < subTables.Count(); ++s) {
            b.Here16(subSlots[size_t(s)], lookupAt);
            TOpenTypeFeatureFontStream stream;
            subTables[s]->SaveToFontStream(stream, nullptr);
            b.Raw(stream.AsBytes());
        }
    }
    return b.Bytes();
}

inline std::string RunCommand(const std::string& aCommand) {
    return testutil::RunShell(aCommand);
}

inline bool HaveFontTools() {
    return RunCommand("/usr/bin/python3 -c 'import fontTools; print(1)' 2>/dev/null") == "1\n";
}

// fontTools' dump of aFont's substitution lookups; with aGsub, of that table in its place, and
// with aSaveAs the font with aGsub's bytes is saved there as well.
inline std::string FontToolsDump(const std::string& aFont, const std::string& aGsub = "",
                                 const std::string& aSaveAs = "") {
    std::string command = "/usr/bin/python3 " FONTENGINE_SHAPING_DIR "/tests/gsub_dump.py '" + aFont + "'";
    if (!aGsub.empty()) {
        const std::string path = (std::filesystem::temp_directory_path() / "written.gsub").string();
        std::ofstream(path, std::ios::binary) << aGsub;
        command += " '" + path + "'";
        if (!aSaveAs.empty()) command += " '" + aSaveAs + "'";
    }
    return RunCommand(command + " 2>&1");
}

// ots-sanitize's verdict on a font file; empty when it accepts it or is not installed.
inline std::string OtsComplaints(const std::string& aFont) {
    if (!std::filesystem::exists("/usr/bin/ots-sanitize")) return "";
    const std::string out = (std::filesystem::temp_directory_path() / "sanitized.ttf").string();
    const std::string text = RunCommand("/usr/bin/ots-sanitize '" + aFont + "' '" + out + "' 2>&1");
    return text.find("File sanitized successfully!") != std::string::npos ? "" : text;
}

// The lines of an expected file: "features|text|input ids|output ids".
struct TExpectedShape {
    std::string Features, Text, Input, Output;
};
inline std::vector<TExpectedShape> ReadExpected(const std::string& aPath) {
    std::vector<TExpectedShape> cases;
    std::ifstream in(aPath);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '|');)
            fields.push_back(field);
        fields.resize(4);
        cases.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
    return cases;
}

} // namespace gsubtest

namespace gsubtest {

// A built font whose lookups the tests fill item by item; classes are given as glyph names,
// "a" for a one-glyph class, "a b" for a class of several.
class TSubstFont : public shapingtest::TShapingFont {
public:
    explicit TSubstFont(std::initializer_list<const char*> aGlyphs) {
        for (const char* name : aGlyphs)
            AddGlyph(name, name[1] == 0 ? name[0] : -1, 500,
                     std::string(name).find("comb") != std::string::npos ? gotMark : gotBase);
    }

    template <class TLookup, class TSub> TSub* AddSub(TOTLFLookupFlags aFlags = 0) {
        auto* lookup = new TLookup(FeatureSet.get());
        lookup->SetFlags(aFlags);
        FeatureSet->Lookups().Add(lookup);
        return static_cast<TSub*>(lookup->AddSubTable());
    }

    TGlyphClass* Class(const std::string& aNames) {
        std::istringstream in(aNames);
        std::vector<std::string> names;
        for (std::string name; in >> name;)
            names.push_back(name);
        auto& classes = FeatureSet->GlyphClasses();
        if (names.size() == 1) return classes.ForceByGlyph(Glyph(names[0]));
        auto* cls = new TGlyphClass(FeatureSet.get(), gcsUser);
        for (const auto& name : names)
            cls->Glyphs().push_back(Glyph(name));
        cls->Name = "class" + std::to_string(classes.Count());
        classes.Add(cls);
        return cls;
    }

    TGSUBSimpleItem* AddItem(TAbstractGSUBSimpleLookupSub* aSub, std::initializer_list<const char*> aInput,
                             std::initializer_list<const char*> aOutput) {
        auto* item = new TGSUBSimpleItem(FeatureSet.get());
        for (const char* names : aInput)
            item->Input().Add(Class(names));
        for (const char* names : aOutput)
            item->Output().Add(Class(names));
        aSub->Items().Add(item);
        return item;
    }

    // The glyph names after the sub's lookup ran over the text of glyph names.
    std::string Apply(TAbstractFeatureSetLookupSub* aSub, const std::string& aText, int aAlternateIndex = 0) {
        Run.ClearAndInit(false, true);
        std::istringstream in(aText);
        for (std::string name; in >> name;)
            Run.AddGlyph(Glyph(name));
        Run.Prepare(0);
        ApplyLookupFull(*aSub->Parent(), *Run[0], aAlternateIndex);
        return shapingtest::Names(*Run[0]);
    }

    std::string Trace() { return shapingtest::Trace(Run); }

    TGlyphRun Run{&Font};
};

// Items as "input -> output" with classes in braces, one an item, separated by "; ".
inline std::string Describe(const TGSUBSimpleList& aItems) {
    auto list = [](const TGlyphClassReferenceList& aList) {
        std::string out;
        for (const TGlyphClass* cls : aList) {
            std::string names;
            for (const TGlyphContainer* glyph : cls->Glyphs())
                names += (names.empty() ? "" : " ") + glyph->Name();
            out += (out.empty() ? "" : " ") + (cls->Count() == 1 ? names : "{" + names + "}");
        }
        return out;
    };
    std::string out;
    for (const TGSUBSimpleItem* item : aItems)
        out += (out.empty() ? "" : "; ") + list(item->Input()) + " -> " + list(item->Output());
    return out;
}

inline std::string Hex(const std::string& aBytes) {
    std::string out;
    char text[4];
    for (unsigned char c : aBytes) {
        snprintf(text, sizeof text, "%02X", c);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

inline std::string Written(TAbstractFeatureSetLookupSub* aSub) {
    TOpenTypeFeatureFontStream stream;
    aSub->SaveToFontStream(stream, nullptr);
    return stream.AsBytes();
}

// Reads subtable bytes into a new subtable of aSub's lookup (appended to it).
inline TAbstractFeatureSetLookupSub* ReadSub(TAbstractFeatureSetLookup* aLookup, const std::string& aBytes) {
    auto* sub = aLookup->AddSubTable();
    TLayoutReadContext context(*aLookup->FeatureSet(), ltGSUB, aBytes);
    sub->LoadFromTable(context, 0);
    sub->SortItems();
    return sub;
}

} // namespace gsubtest
