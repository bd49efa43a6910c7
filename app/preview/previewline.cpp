#include "app/preview/previewline.h"

#include "fontengine/charmap/tablecmap.h"
#include "foundation/stream.h"

#include <QList>

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <tuple>

namespace app {

namespace {

bool Visible(char32_t aCode) {
    switch (QChar::category(aCode)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// Marks drawn on their own, without the shaping that places them, only show as dotted circles;
// the dotted circle that fonts carry for such marks is no character of their own either.
bool StandsAlone(char32_t aCode) {
    const QChar::Category category = QChar::category(aCode);
    return Visible(aCode) && aCode != 0x25CC && category != QChar::Mark_NonSpacing &&
           category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing;
}

bool IsLetter(char32_t aCode) {
    switch (QChar::category(aCode)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

bool Maps(const std::vector<char32_t>& aCharacters, char32_t aCode) {
    return std::binary_search(aCharacters.begin(), aCharacters.end(), aCode);
}

// How many of the text's visible characters the face maps, and how many there are.
std::pair<size_t, size_t> Coverage(const QString& aText, const std::vector<char32_t>& aCharacters,
                                   bool aLettersOnly = false) {
    size_t mapped = 0, visible = 0;
    for (char32_t code : aText.toUcs4()) {
        if (!Visible(code) || (aLettersOnly && !IsLetter(code))) continue;
        ++visible;
        if (Maps(aCharacters, code)) ++mapped;
    }
    return {mapped, visible};
}

// The face has the text's letters (its visible characters, for a text without letters) when it
// maps at least half of them; a few it lacks are the missing-character mark's business.
bool HasTheLetters(const QString& aText, const std::vector<char32_t>& aCharacters) {
    auto [mapped, counted] = Coverage(aText, aCharacters, true);
    if (counted == 0) std::tie(mapped, counted) = Coverage(aText, aCharacters);
    return 2 * mapped >= counted;
}

QString FromCodes(const std::vector<char32_t>& aCodes) {
    return QString::fromUcs4(aCodes.data(), qsizetype(aCodes.size()));
}

// The letters of the script the face has most letters of (the first such script by code point on
// a tie), in code-point order.
std::vector<char32_t> ScriptSample(const std::vector<char32_t>& aCharacters) {
    std::map<int, size_t> letters;
    for (char32_t code : aCharacters) {
        const QChar::Script script = QChar::script(code);
        if (script == QChar::Script_Common || script == QChar::Script_Inherited ||
            script == QChar::Script_Unknown || !IsLetter(code))
            continue;
        ++letters[script];
    }
    int best = -1;
    size_t most = 0;
    for (char32_t code : aCharacters) {
        const auto it = letters.find(QChar::script(code));
        if (it != letters.end() && it->second > most) {
            most = it->second;
            best = it->first;
        }
    }
    std::vector<char32_t> sample;
    for (char32_t code : aCharacters) {
        if (int(sample.size()) >= kPreviewLineLength) break;
        if (QChar::script(code) == best && IsLetter(code)) sample.push_back(code);
    }
    return sample;
}

std::vector<char32_t> OwnCharacters(const std::vector<char32_t>& aCharacters) {
    std::vector<char32_t> run;
    for (char32_t code : aCharacters) {
        if (int(run.size()) >= kPreviewLineLength) break;
        if (StandsAlone(code)) run.push_back(code);
    }
    return run;
}

} // namespace

std::vector<char32_t> CmapCharacters(std::string_view aCmapTable) {
    using namespace fontengine;
    std::vector<char32_t> codes;
    if (aCmapTable.empty()) return codes;
    TTableCmap cmap;
    foundation::TMemoryStream stream(aCmapTable);
    try {
        cmap.LoadFromStream(stream);
    } catch (const std::exception&) {
        // A table the engine refuses maps nothing the preview could rely on.
        return codes;
    }
    bool unicode = false;
    auto collect = [&](bool aSymbolRecords) {
        for (size_t e = 0; e < cmap.GetNumberOfEncodingTables(); ++e) {
            const TEncodingEntryRecord record = cmap.GetEncodingEntry(e);
            const bool symbol = record.PlatformID == 3 && record.PlatformSpecificEncodingID == 0;
            const bool isUnicode = record.PlatformID == 0 ||
                                   (record.PlatformID == 3 && (record.PlatformSpecificEncodingID == 1 ||
                                                               record.PlatformSpecificEncodingID == 10));
            if (aSymbolRecords ? !symbol : !isUnicode) continue;
            const TCmapEncodingSubTable& table = cmap.GetCmapEncodingTableEntry(e).CmapEncodingSubTable;
            for (size_t i = 0; i < table.Count(); ++i) {
                const TCharacterToGlyphIndexMapping& mapping = table.Get(i);
                if (mapping.GlyphIndex != 0 && mapping.Character >= 0 && mapping.Character <= 0x10FFFF)
                    codes.push_back(char32_t(mapping.Character));
            }
            unicode = true;
        }
    };
    collect(false);
    if (!unicode) collect(true);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

QString ChoosePreviewLine(const QString& aText, const TPreviewLineFace& aFace) {
    if (aFace.Symbol || !aFace.Characters || aFace.Characters->empty()) return aText;
    const std::vector<char32_t>& characters = *aFace.Characters;
    if (HasTheLetters(aText, characters)) return aText;
    const auto [sampleMapped, sampleVisible] = Coverage(aFace.SampleText, characters);
    if (sampleVisible > 0 && sampleMapped == sampleVisible) return aFace.SampleText;
    std::vector<char32_t> line = ScriptSample(characters);
    if (line.empty()) line = OwnCharacters(characters);
    return line.empty() ? aText : FromCodes(line);
}

} // namespace app
