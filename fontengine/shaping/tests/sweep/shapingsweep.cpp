// Shapes lines of text as the sample panel shapes them and prints each run as hb-shape prints it,
// for a comparison over many installed faces (tests/sweep/shapingsweep.py drives it).
// Input lines: font path, tab, extra features (comma separated, "-" for none), tab, UTF-8 text.
// Output: one line per input line, "=> [id=cluster@x,y+advance|...] segments=N" or "=> error: ..."
// (other lines are the fixture's own reports).
#include "fontengine/shaping/tests/gposfixture.h"

#include <iostream>
#include <memory>

using namespace fontengine;
using namespace gpostest;

namespace {

std::u16string Utf16(const std::string& aUtf8) {
    std::u16string out;
    for (size_t i = 0; i < aUtf8.size();) {
        const uint8_t b = uint8_t(aUtf8[i]);
        const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (i + size_t(length) > aUtf8.size()) break;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (uint8_t(aUtf8[i + size_t(k)]) & 0x3F);
        i += size_t(length);
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

} // namespace

int main() {
    std::string loadedPath;
    std::unique_ptr<TRealFont> font;
    bool loaded = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos) {
            std::cout << "=> error: bad line\n" << std::flush;
            continue;
        }
        const std::string path = line.substr(0, tab1), features = line.substr(tab1 + 1, tab2 - tab1 - 1);
        if (path != loadedPath) {
            loadedPath = path;
            font = std::make_unique<TRealFont>();
            loaded = font->Load(path);
        }
        if (!loaded) {
            std::cout << "=> error: font not read\n" << std::flush;
            continue;
        }
        try {
            // The sample panel's shaping: staged, with the default features and any added.
            TOpenTypeFeatureTagRecList tags;
            tags.AddDefaultFeatures();
            for (size_t start = 0; features != "-" && start < features.size();) {
                const size_t comma = std::min(features.find(',', start), features.size());
                tags.AddFeature(features.substr(start, comma - start).c_str());
                start = comma + 1;
            }
            TShapingText text(Utf16(line.substr(tab2 + 1)));
            TShapeRequest request;
            request.AddInput = [&](TGlyphRun& aRun, const TBaseLayer*) { text.AddTo(aRun); };
            request.FeatureSet = font->FeatureSet;
            request.Features = &tags;
            request.LayoutMode = true;
            TGlyphRun run(&font->Font);
            const TShapeOutcome shaped = ShapeText(run, request);
            if (!shaped.Shaped()) {
                std::cout << "=> error: " << shaped.Failure << "\n" << std::flush;
                continue;
            }
            std::vector<TShapedGlyph> glyphs;
            int segments = 0;
            for (auto& segment : run) {
                TRealFont::Append(*segment, glyphs, &text);
                ++segments;
            }
            std::cout << "=> [";
            for (size_t i = 0; i < glyphs.size(); ++i) {
                const TShapedGlyph& g = glyphs[i];
                std::cout << (i ? "|" : "") << g.Id << "=" << g.Cluster;
                if (g.XOffset || g.YOffset) std::cout << "@" << g.XOffset << "," << g.YOffset;
                std::cout << "+" << g.XAdvance;
            }
            // A line of several segments reads each back on its own (a right-to-left one from
            // its leftmost ink): the comparison tells such lines apart.
            std::cout << "] segments=" << segments << "\n" << std::flush;
        } catch (const std::exception& e) {
            std::cout << "=> error: " << e.what() << "\n" << std::flush;
        }
    }
    return 0;
}
