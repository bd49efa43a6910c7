// Helpers of the layout readers' tests: a big-endian table builder for crafted tables, the tables
// of a real font file, and the model described in the line form of tests/layout_structure.py.
#pragma once

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/readers/featuresetreader.h"
#include "fontengine/layout/readers/gdefreader.h"
#include "fontengine/model/fontcontainer.h"

#include "foundation/testing/childoutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace readertest {

using namespace fontengine;

// Returns the message of a std::exception raised by aCall, or a fixed text when nothing is raised,
// so one string comparison checks both. Exceptions of other types pass through.
template <class F> std::string ExceptionText(F aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Big-endian bytes with offsets patched once their target is known.
class TTableBuilder {
public:
    // Only the low 16 bits are kept: 0x12345 is written as 23 45. Returning the builder allows
    // calls to be chained.
    TTableBuilder& U16(uint32_t aValue) {
        fBytes.push_back(char(aValue >> 8));
        fBytes.push_back(char(aValue));
        return *this;
    }
    TTableBuilder& U32(uint32_t aValue) { return U16(aValue >> 16).U16(aValue & 0xFFFF); }
    // Reads exactly four characters, so aTag must have at least that many; shorter tags need
    // trailing spaces.
    TTableBuilder& Tag(const char* aTag) {
        fBytes.append(aTag, 4);
        return *this;
    }
    TTableBuilder& Raw(const std::string& aBytes) {
        fBytes += aBytes;
        return *this;
    }
    size_t Size() const { return fBytes.size(); }
    // Writes a 16-bit placeholder and answers its position.
    size_t Slot16() {
        U16(0);
        // The position stays valid as the table grows, because bytes are only appended or
        // overwritten in place.
        return fBytes.size() - 2;
    }
    size_t Slot32() {
        U32(0);
        return fBytes.size() - 4;
    }
    // The placeholder becomes the distance from aBase to the current end.
    void Here16(size_t aSlot, size_t aBase) { Put16(aSlot, uint32_t(fBytes.size() - aBase)); }
    // aBase is the start of the table the offset counts from, 0 for the start of the builder. Call
    // it right before appending the target: with 12 bytes written and a base of 4, the slot
    // becomes 8.
    void Here32(size_t aSlot, size_t aBase) {
        const uint32_t v = uint32_t(fBytes.size() - aBase);
        Put16(aSlot, v >> 16);
        Put16(aSlot + 2, v & 0xFFFF);
    }
    // Overwrites two bytes that must already exist; it never extends the buffer.
    void Put16(size_t aAt, uint32_t aValue) {
        fBytes[aAt] = char(aValue >> 8);
        fBytes[aAt + 1] = char(aValue);
    }
    // The reference lives only as long as the builder; the table helpers return a copy.
    const std::string& Bytes() const { return fBytes; }

private:
    std::string fBytes;
};

// Big-endian 16-bit values; a negative one as its two's complement.
inline std::string Be16(std::initializer_list<int64_t> aValues) {
    TTableBuilder b;
    for (int64_t v : aValues)
        b.U16(uint32_t(v) & 0xFFFF);
    return b.Bytes();
}

// The tables of an sfnt file by tag, and the glyph count of its maxp.
struct TFontFile {
    std::map<std::string, std::string> Tables;
    int GlyphCount = 0;
    // Returns false only when the file can't be opened. A file that opens but has no maxp table
    // loads with a glyph count of 0.
    bool Load(const std::string& aPath) {
        std::ifstream in(aPath, std::ios::binary);
        if (!in) return false;
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reads past the end give 0, so an empty file has a table count of 0 and the loop below
        // doesn't run.
        auto u16 = [&](size_t at) { return at + 2 <= data.size() ? (uint8_t(data[at]) << 8 | uint8_t(data[at + 1])) : 0; };
        auto u32 = [&](size_t at) { return uint32_t(u16(at)) << 16 | uint32_t(u16(at + 2)); };
        const int count = u16(4);
        for (int i = 0; i < count; ++i) {
            // The table records follow the 12-byte sfnt header and take 16 bytes each: tag,
            // checksum, offset at 8 and length at 12. A length past the end of the file is cut by
            // substr, while an offset past it raises std::out_of_range.
            const size_t record = 12 + 16 * size_t(i);
            Tables[data.substr(record, 4)] = data.substr(u32(record + 8), u32(record + 12));
        }
        const auto& maxp = Tables["maxp"];
        // The glyph count follows the 32-bit version of maxp, hence bytes 4 and 5.
        GlyphCount = maxp.size() >= 6 ? (uint8_t(maxp[4]) << 8 | uint8_t(maxp[5])) : 0;
        return true;
    }
};

// A font of aGlyphCount glyphs with a read-only feature set.
struct TReaderFont {
    explicit TReaderFont(int aGlyphCount) {
        Font.SetGlyphCount(aGlyphCount);
        FeatureSet = std::make_unique<TOpenTypeFeatureSet>(&Font);
        // The tests still add and delete features on a set marked this way.
        FeatureSet->SetIsReadOnly(true);
    }
    // GDEF, GSUB and GPOS in the importer's order, each when present.
    void Read(const TFontFile& aFile) {
        auto table = [&](const char* aTag) {
            auto it = aFile.Tables.find(aTag);
            return it == aFile.Tables.end() ? std::string() : it->second;
        };
        // GDEF has to come first: lookups in the other two tables refer to its mark glyph sets,
        // and a lookup loses its filter flag when the set it names is missing.
        if (auto gdef = table("GDEF"); !gdef.empty()) TGDEFOpenTypeFeatureSetReader(FeatureSet.get()).LoadFromBytes(gdef);
        if (auto gsub = table("GSUB"); !gsub.empty()) TGSUBOpenTypeFeatureSetReader(FeatureSet.get()).LoadFromBytes(gsub);
        if (auto gpos = table("GPOS"); !gpos.empty()) TGPOSOpenTypeFeatureSetReader(FeatureSet.get()).LoadFromBytes(gpos);
    }
    TFontContainer Font;
    // Declared after Font, so it is destroyed first, while the container it was built on still
    // exists.
    std::unique_ptr<TOpenTypeFeatureSet> FeatureSet;
};

// Sorting makes the text independent of the order in which the class holds its glyphs. Each id
// brings its own leading space, so an empty class adds nothing to its line.
inline std::string SortedIds(const TGlyphClass& aClass) {
    std::vector<int> ids;
    for (auto* glyph : aClass.Glyphs())
        ids.push_back(glyph->GlyphIndex());
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (int id : ids)
        out += " " + std::to_string(id);
    return out;
}

// The model in the line form of tests/layout_structure.py.
inline std::string Describe(TReaderFont& aFont) {
    auto& set = *aFont.FeatureSet;
    std::ostringstream out;
    // Every later line begins with its newline, so the result has none at the end.
    out << "glyphs " << aFont.Font.Count();
    for (int i = 0; i < aFont.Font.Count(); ++i) {
        const int type = aFont.Font.Glyph(i).OTType();
        // Glyphs with no type, or one outside 1 to 4, get no line.
        if (type >= 1 && type <= 4) out << "\nglyphtype " << i << ' ' << type;
    }
    // Index 0 is the placeholder for class 0, so the count starts at 1 and matches the class
    // values of the table.
    for (int i = 1; i < set.AttachClasses().Count(); ++i)
        out << "\nattachclass " << i << SortedIds(*set.AttachClasses()[i]);
    for (int i = 0; i < set.FilterClasses().Count(); ++i)
        out << "\nmarkset " << i << SortedIds(*set.FilterClasses()[i]);
    if (auto* caret = set.AnchorClasses().FindByName("caret"))
        for (int i = 0; i < aFont.Font.Count(); ++i)
            if (auto* list = set.Anchors().Anchors(&aFont.Font.Glyph(i), caret, false)) {
                out << "\ncaret " << i;
                // k counts null anchors too, though they are not printed, so a gap in the numbers
                // shows a caret without a coordinate: "0:100 2:300".
                for (int k = 0; k < list->Count(); ++k)
                    if (!(*list)[k]->IsNULL()) out << ' ' << k << ':' << (*list)[k]->XCoord();
            }
    auto& lookups = set.Lookups();
    for (int i = 0; i < lookups.Count(); ++i) {
        auto* lookup = lookups[i];
        // -1 means no filter set, since 0 is a valid index there. For the attachment class 0
        // serves as none, as index 0 is only the placeholder.
        const int filter = lookup->FilterClass() ? set.FilterClasses().IndexOf(lookup->FilterClass()) : -1;
        const int attach = lookup->AttachClass() ? set.AttachClasses().IndexOf(lookup->AttachClass()) : 0;
        out << "\nlookup " << i << ' ' << int(lookup->GetLookupType()) << ' ' << lookup->Flags() << ' ' << filter << ' '
            << attach << ' ' << lookup->SubTables().Count();
    }
    auto& features = set.Features();
    for (int i = 0; i < features.Count(); ++i) {
        out << "\nfeature " << i << ' ' << features[i]->Tag.ToString();
        for (auto* lookup : features[i]->Lookups())
            out << ' ' << lookups.IndexOf(lookup);
    }
    // The maps order the lines by tag, whatever the order of scripts in the model. Entries with
    // equal script and language tags are joined into one line.
    std::map<std::string, std::map<std::string, std::vector<int>>> languages;
    for (auto* script : set.Scripts())
        script->ForEachLanguage([&](TOpenTypeFeatureLanguage& aLanguage) {
            // The default language is listed as DFLT rather than by its own tag. Taking the
            // reference creates the entry, so a language without features still gets a line.
            auto& refs = languages[script->Tag.ToString()][aLanguage.IsDefault() ? "DFLT" : aLanguage.Tag.ToString()];
            for (auto* feature : aLanguage.Features())
                refs.push_back(features.IndexOf(feature));
        });
    for (auto& [script, byLanguage] : languages)
        for (auto& [language, refs] : byLanguage) {
            out << "\nlanguage " << script << ' ' << language;
            for (int f : refs)
                out << ' ' << f;
        }
    return out.str();
}

#ifdef FONTENGINE_LAYOUT_READERS_DIR
// Runs the Python script on the font and returns its output, to be compared with Describe. An
// empty aTables passes no table argument; "GPOS" limits the dump to that table.
inline std::string FontToolsStructure(const std::string& aFontPath, const std::string& aTables = "") {
    const std::string command = PYTHON3 " " FONTENGINE_LAYOUT_READERS_DIR "/tests/layout_structure.py '" +
                                aFontPath + "' " + aTables;
    std::string text = testutil::RunShell(command);
    // Describe ends without a newline, so trailing ones must go before the two texts can be equal.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}
#endif

} // namespace readertest
