// The texts a printed page shows of a grabbed font: sample lines with their font placeholders
// expanded, and the information rows' values.
#pragma once

#include <string>

namespace app {

class TFontGrabInfo;

struct TFontTexts {
    std::string Type, Version, Embedding, Copyright, Trademark, Foundry;
};

TFontTexts FontTextsOf(const TFontGrabInfo& aInfo);
// A sample text with the font's placeholders replaced, as plain text.
std::string ExpandSampleText(const std::string& aText, const TFontGrabInfo& aInfo);

} // namespace app
