// The line a preview draws in a face: the user's text where the face has its letters, else a line
// the face can draw (its own sample text, a sample of the script it covers best, a run of its own
// characters), so that a face without Latin letters shows itself rather than rows of empty boxes.
#pragma once

#include <QString>

#include <string_view>
#include <vector>

namespace app {

// The code points a face's cmap table maps through its Unicode records (the symbol record when it
// has no other), ascending and without repeats; damaged bytes give what could be read, or nothing.
std::vector<char32_t> CmapCharacters(std::string_view aCmapTable);

struct TPreviewLineFace {
    // Ascending, as CmapCharacters gives them.
    const std::vector<char32_t>* Characters = nullptr;
    // The face's own sample text (name 19), "" when it has none.
    QString SampleText;
    // Symbol fonts draw the text as their own rule maps it; it is never replaced.
    bool Symbol = false;
};

// At most this many characters in a line the face's character map makes up.
inline constexpr int kPreviewLineLength = 32;

// aText where the face maps at least half of its letters (of its visible characters, for a text
// without letters), and always for a symbol font or a face whose characters are not known; else
// the face's sample text when the face maps all of it; else up to kPreviewLineLength letters of
// the script the face has most letters of; else as many of its own visible characters; aText
// when the face maps nothing visible.
QString ChoosePreviewLine(const QString& aText, const TPreviewLineFace& aFace);

} // namespace app
