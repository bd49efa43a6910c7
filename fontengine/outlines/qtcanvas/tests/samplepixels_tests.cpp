// The sample panel's drawing of a short paragraph, pixel for pixel against images drawn before the
// glyph coverage cache: a faster road to the same pixels, where antialiasing may differ by one
// level in 255 at most. Set CORVANE_WRITE_SAMPLE_REFERENCES to a folder to write the images anew.
#include "fontengine/importer/testing/readonlyimport.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/qtcanvas/glyphbitmaps.h"
#include "fontengine/outlines/qtcanvas/glyphpathcache.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/shapetext.h"
#include "fontengine/variations/fontmasters.h"
#include "foundation/stream.h"

#include "fontengine/outlines/qtcanvas/tests/guiapp.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

using namespace fontengine;
using fontengine::testing::EnsureApplication;

namespace {

std::string ReadFile(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

const std::string kCjkCollection = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The font file of a case; a face of a collection is written out as a font of its own first.
std::string FontPath(const std::string& aFont) {
    if (aFont == "DejaVuSans") return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (aFont == "Inter") return "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
    const std::string out =
        (std::filesystem::temp_directory_path() / "samplepixels-NotoSansCJK.otf").string();
    if (!std::ifstream(out)) {
        // Written aside and renamed: a run cut short leaves no half font for the next.
        const std::string part = out + "." + std::to_string(getpid());
        const std::string command =
            "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTCollection; "
            "TTCollection(sys.argv[1])[0].save(sys.argv[2])\" " +
            kCjkCollection + " " + part;
        if (std::system(command.c_str()) != 0 || std::rename(part.c_str(), out.c_str()) != 0) return {};
    }
    return out;
}

struct TSampleCase {
    const char* Font;
    int PixelsPerEm;
    TAlphaColor Ink, Paper;
    const char16_t* Text;
};

const char16_t* kLatin =
    u"The quick brown fox jumps over the lazy dog. AVATAR, Toffee, WAVE; \"Quoted\" 1234567890 "
    u"Déjà vu: Noël, Ærøskøbing, Łódź, Việt Nam, İstanbul. fi ffl";
const char16_t* kCjk = u"字体管理系统的样本面板显示所选字体的文字。排版引擎对每个字形进行定位，日本語の文章も"
                       u"表示します。ABC 123";

// Black on white at the panel's usual size, and a colour pair at a size on a coarser grid; the
// image is lower than the text, so the last line is cut.
const TSampleCase kCases[] = {
    {"DejaVuSans", 21, 0xFF000000, 0xFFFFFFFF, kLatin}, {"DejaVuSans", 32, 0xFF1E50A0, 0xFFFFF5E0, kLatin},
    {"Inter", 21, 0xFF000000, 0xFFFFFFFF, kLatin},      {"Inter", 32, 0xFF1E50A0, 0xFFFFF5E0, kLatin},
    {"NotoSansCJK", 21, 0xFF000000, 0xFFFFFFFF, kCjk},  {"NotoSansCJK", 32, 0xFF1E50A0, 0xFFFFF5E0, kCjk},
};

constexpr int kWidth = 360, kHeight = 150;

// The panel's steps: shaping with the default features, layout, and the run drawn over its own
// background.
QImage DrawSample(TFontContainer& aFont, const TSampleCase& aCase) {
    const double scale = double(aCase.PixelsPerEm) / aFont.GlobalMetrics().fUnitsPerEm;
    const TRect rect{5, 0, kWidth - 5, 10 * kHeight};
    TOpenTypeFeatureTagRecList tags;
    tags.AddDefaultFeatures();
    TShapeRequest request;
    request.Text = aCase.Text;
    request.Layer = aFont.LayerInstance().Layer();
    request.FeatureSet = aFont.FeatureSet();
    request.Features = &tags;
    request.AlternateIndex = -1;
    request.LayoutMode = true;
    request.Layout = TShapeLayout{rect, scale, TPoint{5, 4}};
    TGlyphRun run(&aFont);
    EXPECT_TRUE(ShapeText(run, request).Shaped());
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(aCase.Paper));
    TOutlineDrawOptions options;
    aFont.InitOutlineDrawOptions(options, 96, TGlyphDrawMode::gdmColorIfAvailable,
                                 TGlyphOutlineMode::gomFMX_Winding, true, false);
    options.FillColor = aCase.Ink;
    options.DrawLine = false;
    options.FillBackground = true;
    options.BackgroundColor = aCase.Paper;
    DrawGlyphRun(image, run, nullptr, rect, scale, options, TGlyphRunColors{});
    return image;
}

std::string ReferenceName(const TSampleCase& aCase) {
    return std::string("sample-") + aCase.Font + "-" + std::to_string(aCase.PixelsPerEm) + ".png";
}

// The largest difference of any channel of any pixel, and how many pixels differ at all.
struct TDifference {
    int Largest = 0;
    int Pixels = 0;
    QPoint Where;
};

TDifference Compare(const QImage& aDrawn, const QImage& aReference) {
    TDifference difference;
    for (int y = 0; y < aDrawn.height(); ++y)
        for (int x = 0; x < aDrawn.width(); ++x) {
            const QRgb a = aDrawn.pixel(x, y), b = aReference.pixel(x, y);
            const int largest = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            if (largest == 0) continue;
            ++difference.Pixels;
            if (largest > difference.Largest) {
                difference.Largest = largest;
                difference.Where = QPoint(x, y);
            }
        }
    return difference;
}

class SamplePixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureApplication();
        PrepareLayoutImport();
    }
    TFontContainer& Font(const std::string& aName) {
        static std::map<std::string, std::unique_ptr<TFontContainer>> fonts;
        std::unique_ptr<TFontContainer>& font = fonts[aName];
        if (!font) {
            const std::string path = FontPath(aName);
            const std::string bytes = path.empty() ? std::string() : ReadFile(path);
            EXPECT_FALSE(bytes.empty()) << aName << " is missing (" << path << ")";
            if (!bytes.empty()) font = fontengine::testing::ImportReadOnly(bytes);
        }
        return *font;
    }
};

TEST_F(SamplePixels, EveryPixelMatchesTheReferenceWithinOneLevel) {
    const char* write = std::getenv("CORVANE_WRITE_SAMPLE_REFERENCES");
    const std::string folder = std::string(FONTENGINE_OUTLINES_QTCANVAS_DIR) + "/tests/data/";
    for (const TSampleCase& sample : kCases) {
        SCOPED_TRACE(ReferenceName(sample));
        TFontContainer& font = Font(sample.Font);
        ASSERT_GT(font.Count(), 0);
        // The first draw fills positions met once as paths, the second makes their masks, the
        // third blends masks alone: all must give the reference.
        const QImage first = DrawSample(font, sample);
        const QImage second = DrawSample(font, sample);
        const uint64_t masks = TGlyphPathCache::Of(font)->MaskBuildCount();
        const QImage third = DrawSample(font, sample);
        EXPECT_EQ(TGlyphPathCache::Of(font)->MaskBuildCount(), masks);
        if (write) {
            ASSERT_TRUE(first.convertToFormat(QImage::Format_RGB32)
                            .save(QString::fromStdString(std::string(write) + "/" + ReferenceName(sample)),
                                  "PNG", 0));
            continue;
        }
        const QImage reference(QString::fromStdString(folder + ReferenceName(sample)));
        ASSERT_FALSE(reference.isNull()) << "no reference image in " << folder;
        ASSERT_EQ(reference.size(), first.size());
        for (const QImage* drawn : {&first, &second, &third}) {
            const TDifference difference = Compare(drawn->convertToFormat(QImage::Format_RGB32), reference);
            EXPECT_LE(difference.Largest, 1) << difference.Pixels << " pixels differ, the most at "
                                             << difference.Where.x() << "," << difference.Where.y();
        }
    }
}

} // namespace
