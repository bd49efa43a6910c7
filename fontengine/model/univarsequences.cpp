// The font's Unicode variation sequences.
#include "fontengine/base/ansicodepage.h"
#include "fontengine/base/numberformats.h"
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/textlines.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/strings.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fontengine {

// Does not look for an equal pair; a caller that wants pairs unique asks Exists first. The
// returned reference survives later additions, because the vector holds pointers and the sequence
// itself does not move.
TUniVarSequence& TUniVarSequences::AddSequence(int32_t aBase, int32_t aSelector, TGlyphContainer* aGlyph) {
    fItems.push_back(std::make_unique<TUniVarSequence>(aBase, aSelector, aGlyph));
    return *fItems.back();
}

bool TUniVarSequences::Exists(int32_t aBase, int32_t aSelector) const {
    return std::any_of(fItems.begin(), fItems.end(), [&](auto& s) { return s->IsSame(aBase, aSelector); });
}

// Runs backwards so that a deletion does not shift entries still to be visited. It reads the
// states of the glyphs, so it must run before the pending ones are destroyed. Sequences without a
// glyph stay.
void TUniVarSequences::DeleteMarkedGlyphs() {
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)]->Glyph && fItems[size_t(i)]->Glyph->States().Contains(gsDeletePending))
            Delete(i);
}

void TUniVarSequences::SortByBase() {
    std::stable_sort(fItems.begin(), fItems.end(), [](auto& a, auto& b) {
        return a->Base != b->Base ? a->Base < b->Base : a->Selector < b->Selector;
    });
}

TUniVarSequence& TUniVarSequences::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EArgumentOutOfRangeException("Argument out of range: index " + std::to_string(aIndex));
    return *fItems[size_t(aIndex)];
}

void TUniVarSequences::Delete(int aIndex) {
    // Called just for its range check, which throws before erase can get a bad iterator.
    Items(aIndex);
    fItems.erase(fItems.begin() + aIndex);
}

// Big-endian: the count, then 12 bytes per sequence. Glyphs are stored by their current index, so
// the data fits only the same glyph order; a sequence without a glyph writes 0.
void TUniVarSequences::SaveToStream(foundation::TStream& aStream) const {
    WriteUInt32BE(aStream, uint32_t(Count()));
    for (auto& s : fItems) {
        WriteUInt32BE(aStream, uint32_t(s->Base));
        WriteUInt32BE(aStream, uint32_t(s->Selector));
        WriteUInt32BE(aStream, uint32_t(s->Glyph ? s->Glyph->GlyphIndex() : 0));
    }
}

// Equality follows the stored form: order counts, and glyphs match by index even when they belong
// to different fonts.
bool TUniVarSequences::EqualsBinary(const TUniVarSequences& aSource) const {
    foundation::TMemoryStream mine, theirs;
    SaveToStream(mine);
    aSource.SaveToStream(theirs);
    return mine.AsBytes() == theirs.AsBytes();
}

// Glyphs are looked up in this list's own font by the index they have in the source, so both fonts
// need the same glyph order.
void TUniVarSequences::Assign(const TUniVarSequences& aSource) {
    Clear();
    for (auto& s : aSource.fItems)
        AddSequence(s->Base, s->Selector, fFontContainer->Items(s->Glyph ? s->Glyph->GlyphIndex() : -1));
}

// The two heading lines start with "#", which LoadFromLines skips. Glyphs go out by name, so
// unlike the stream this form does not depend on glyph order.
std::string TUniVarSequences::SaveToText() const {
    std::string text = "# Unicode Variation Sequences\r\n# Base Selector GlyphName\r\n";
    for (auto& s : fItems)
        text += FormatValue(s->Base) + " " + FormatValue(s->Selector) + " " +
                (s->Glyph ? s->Glyph->Name() : "") + "\r\n";
    return text;
}

namespace {

// A non-negative number, decimal or hexadecimal after "$" or "0x".
bool ReadNumber(const std::string& aText, int32_t& aValue) {
    int64_t value;
    // The range is checked in 64 bits before narrowing; 0x80000000 is refused instead of turning
    // negative.
    if (!TryStrToInt(aText, value) || value < 0 || value > 0x7FFFFFFF) return false;
    aValue = int32_t(value);
    return true;
}

// Returns the text before the first blank and removes it, blank included, from aLine: "65 65024 a"
// gives "65" and leaves "65024 a". Without a blank the whole line is the field and aLine becomes
// empty.
std::string CutAtBlank(std::string& aLine) {
    size_t blank = aLine.find(' ');
    std::string field = aLine.substr(0, blank);
    aLine = blank == std::string::npos ? std::string() : aLine.substr(blank + 1);
    return field;
}

} // namespace

// Replaces the list. Lines with an unreadable number or an unknown glyph name are skipped
// silently, so the glyphs must already have their names.
void TUniVarSequences::LoadFromLines(const std::vector<std::string>& aLines) {
    Clear();
    for (const std::string& line : aLines) {
        std::string rest = line;
        std::string field = foundation::Trim(CutAtBlank(rest));
        // A line that begins with a blank also yields an empty first field and is passed over.
        if (field.empty() || field[0] == '#') continue;
        int32_t base, selector;
        if (!ReadNumber(field, base)) continue;
        if (!ReadNumber(foundation::Trim(CutAtBlank(rest)), selector)) continue;
        std::string name = CutAtBlank(rest);
        TGlyphContainer* glyph = nullptr;
        if (fFontContainer->GlyphByName(name, glyph)) AddSequence(base, selector, glyph);
    }
}

void TUniVarSequences::LoadFromText(std::string_view aText) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < aText.size(); ++i) {
        char c = aText[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Steps over the second half of a CR LF pair, which would otherwise add an empty line.
            if (c == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // The last line may lack a line end.
    if (!line.empty()) lines.push_back(line);
    LoadFromLines(lines);
}

void TUniVarSequences::SaveToFile(const std::string& aFileName) const {
    // Binary mode, since the text already carries its own CR LF.
    std::ofstream out(aFileName, std::ios::binary);
    if (!out) RaiseFontException("Cannot create file \"" + aFileName + "\"");
    out << Utf8ToAnsi(SaveToText());
    if (!out) RaiseFontException("Cannot write file \"" + aFileName + "\"");
}

void TUniVarSequences::LoadFromFile(const std::string& aFileName) {
    LoadFromLines(TextLines(ReadDataFile(aFileName, true)));
}

} // namespace fontengine
