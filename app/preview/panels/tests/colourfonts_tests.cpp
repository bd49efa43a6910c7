// Colour fonts loaded as the font cache loads them and drawn where the program shows a font: the
// font list's preview row, the Characters grid, the zoom and the sample panel. Bitmap colour faces
// (sbix, CBDT) once made the toolkit write past its glyph buffers; built with the sanitize preset
// any such write ends the test with a report. Each face must show its colours.
#include "app/client/fontcacheitem.h"
#include "app/fontlist/colourglyphs.h"
#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/tests/fixtureview.h"
#include "app/preview/panels/charactergrid.h"
#include "app/preview/panels/sampleframe.h"
#include "app/preview/panels/tests/loadwait.h"
#include "app/preview/panels/tests/paneltestapp.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "service/payloads/fontsummary.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace app;

namespace {

const std::string kData = std::string(CORVANE_SOURCE_DIR) + "/app/preview/tests/data/";
constexpr const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

std::string FileBytes(const std::string& aPath) {
    QFile file(QString::fromStdString(aPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

uint32_t BigEndian(const std::string& aBytes, size_t aAt, int aSize) {
    uint32_t v = 0;
    for (int i = 0; i < aSize; ++i)
        v = v << 8 | uint8_t(aBytes.at(aAt + size_t(i)));
    return v;
}

// The offset of a table of the font, 0 when it has none.
size_t TableOffset(const std::string& aFont, const char* aTag) {
    for (uint32_t i = 0, n = BigEndian(aFont, 4, 2); i < n; ++i)
        if (aFont.compare(12 + 16 * i, 4, aTag) == 0) return BigEndian(aFont, 12 + 16 * i + 8, 4);
    return 0;
}

// The font's (3,10) subtable, else its (3,1) one, as the summary carries it.
std::string UnicodeSubtable(const std::string& aFont) {
    const size_t cmap = TableOffset(aFont, "cmap");
    std::string best;
    for (uint32_t i = 0, n = BigEndian(aFont, cmap + 2, 2); i < n; ++i) {
        const size_t record = cmap + 4 + 8 * i;
        if (BigEndian(aFont, record, 2) != 3) continue;
        const size_t at = cmap + BigEndian(aFont, record + 4, 4);
        if (BigEndian(aFont, record + 2, 2) == 10 && BigEndian(aFont, at, 2) == 12)
            return aFont.substr(at, BigEndian(aFont, at + 4, 4));
        if (BigEndian(aFont, record + 2, 2) == 1) best = aFont.substr(at, BigEndian(aFont, at + 2, 2));
    }
    return best;
}

// A face loaded as the font cache loads it: its one face under a name of its own.
struct TCachedFace {
    TFontCacheItem Item;
    bool Loaded = false;
    TCachedFace(const std::string& aBytes, const std::string& aFullName, uint32_t aId) {
        Item.CollectionId = aId;
        Item.FullFontNameOrg = aFullName;
        Item.FontType = service::ftOpenTypeTT;
        Item.Preview = std::make_unique<service::TFontPreview>();
        Item.Preview->ResBlob.assign(aBytes.begin(), aBytes.end());
        Loaded = Item.Load();
    }
};

// Pixels near each of the colours; a colour with none is named in the answer, "" when all are
// there. Black or grey ink never passes for a colour.
std::string MissingColours(const QImage& aImage, const std::vector<QColor>& aColours, int aAtLeast = 8) {
    const QImage image = aImage.convertToFormat(QImage::Format_ARGB32);
    std::vector<int> found(aColours.size(), 0);
    int saturated = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100)
                ++saturated;
            for (size_t i = 0; i < aColours.size(); ++i)
                if (std::abs(c.red() - aColours[i].red()) + std::abs(c.green() - aColours[i].green()) +
                        std::abs(c.blue() - aColours[i].blue()) <
                    60)
                    ++found[i];
        }
    std::string missing;
    for (size_t i = 0; i < aColours.size(); ++i)
        if (found[i] < aAtLeast) missing += aColours[i].name().toStdString() + " ";
    // An empty list asks for colour of any kind.
    if (aColours.empty() && saturated < aAtLeast * 4) missing = "any colour";
    return missing;
}

struct TColourFace {
    const char* Kind;
    std::string Path;
    std::string FullName;
    QString Text;
    std::vector<QColor> Colours;
    // The font model reads the face (it has outlines), so the OpenType preview shows it.
    bool OpenType;
    // The toolkit's own text drawing, which the plain sample uses, has the face's colour format.
    bool MemoColour;
};

std::vector<TColourFace> ColourFaces() {
    const std::vector<QColor> fixture = {QColor(220, 30, 30), QColor(30, 160, 40), QColor(30, 60, 220)};
    return {
        {"sbix", kData + "colour-sbix.ttf", "Colour Sbix Test Regular", "ABC", fixture, true, true},
        {"CBDT",
         kEmoji,
         "Noto Color Emoji",
         QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x8D\x8E"),
         {},
         false,
         true},
        {"COLR", kData + "colour-colr.ttf", "Colour COLR Test Regular", "ABC", fixture, true, false},
    };
}

class ColourFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fontengine::InitializeUnicodeDatabase(); }
    static void TearDownTestSuite() { fontengine::FinalizeUnicodeDatabase(); }
    void SetUp() override { app::testing::EnsurePanelApplication(); }
};

} // namespace

TEST(ColourGlyphs, EachColourTableIsRecognisedAndAPlainFaceHasNone) {
    app::testing::EnsurePanelApplication();
    EXPECT_EQ(TColourGlyphs::Read(QByteArray::fromStdString(FileBytes(kData + "colour-sbix.ttf")))->Kind(),
              TColourGlyphs::TKind::ckSbix);
    EXPECT_EQ(TColourGlyphs::Read(QByteArray::fromStdString(FileBytes(kData + "colour-colr.ttf")))->Kind(),
              TColourGlyphs::TKind::ckColr);
    EXPECT_EQ(TColourGlyphs::Read(QByteArray::fromStdString(FileBytes(kData + "colour-cbdt.ttf")))->Kind(),
              TColourGlyphs::TKind::ckCbdt);
    const std::string emoji = FileBytes(kEmoji);
    ASSERT_FALSE(emoji.empty()) << kEmoji << " is missing (fonts-noto-color-emoji)";
    EXPECT_EQ(TColourGlyphs::Read(QByteArray::fromStdString(emoji))->Kind(), TColourGlyphs::TKind::ckCbdt);
    EXPECT_EQ(TColourGlyphs::Read(QByteArray::fromStdString(FileBytes(kData + "tiny.ttf"))), nullptr);
    EXPECT_EQ(TColourGlyphs::Read(QByteArray()), nullptr);
}

TEST(ColourGlyphs, BitmapsComeFromTheNearestStrikeScaledToTheSize) {
    app::testing::EnsurePanelApplication();
    const auto sbix = TColourGlyphs::Read(QByteArray::fromStdString(FileBytes(kData + "colour-sbix.ttf")));
    ASSERT_NE(sbix, nullptr);
    // Glyph 1 is red: a 20 and a 64 pixel strike, with a transparent notch at the top left.
    const struct {
        double Size;
        int Side;
    } cases[] = {{20, 20}, {10, 10}, {27, 27}, {64, 64}, {100, 100}};
    for (const auto& c : cases) {
        QPointF topLeft;
        const QImage image = sbix->Bitmap(1, c.Size, &topLeft);
        ASSERT_FALSE(image.isNull()) << c.Size;
        EXPECT_EQ(image.width(), c.Side) << c.Size;
        EXPECT_EQ(image.height(), c.Side) << c.Size;
        EXPECT_NEAR(topLeft.x(), 0, 0.01);
        EXPECT_NEAR(topLeft.y(), -c.Side * 0.8, 1) << "the image reaches a fifth below the baseline";
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << c.Size;
        EXPECT_EQ(QColor(image.pixel(c.Side - 1, c.Side - 1)), QColor(220, 30, 30)) << c.Size;
    }
    EXPECT_TRUE(sbix->Bitmap(0, 20, nullptr).isNull()) << ".notdef has no image";
    EXPECT_TRUE(sbix->Bitmap(4, 20, nullptr).isNull()) << "beyond the glyphs";
    EXPECT_TRUE(sbix->Bitmap(1, 0, nullptr).isNull());

    const std::string emoji = FileBytes(kEmoji);
    ASSERT_FALSE(emoji.empty()) << kEmoji << " is missing (fonts-noto-color-emoji)";
    const auto cbdt = TColourGlyphs::Read(QByteArray::fromStdString(emoji));
    QRawFont raw;
    raw.loadFromData(QByteArray::fromStdString(emoji), 109, QFont::PreferDefaultHinting);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUtf8("\xF0\x9F\x98\x80"));
    ASSERT_EQ(glyphs.size(), 1);
    QPointF topLeft;
    const QImage full = cbdt->Bitmap(glyphs[0], 109, &topLeft);
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.width(), 136);
    const QImage small = cbdt->Bitmap(glyphs[0], 21, &topLeft);
    EXPECT_NEAR(small.width(), 136 * 21 / 109.0, 1);
    EXPECT_LT(topLeft.y(), -10) << "drawn above the baseline";
}

// The list draws the preview of a font the cache loaded by its load name, in its own face.
TEST_F(ColourFonts, TheListRowTheGridAndTheSampleDrawEachColourFaceInColour) {
    uint32_t id = 970;
    for (const TColourFace& face : ColourFaces()) {
        SCOPED_TRACE(face.Kind);
        const std::string bytes = FileBytes(face.Path);
        ASSERT_FALSE(bytes.empty()) << face.Path << " is missing";
        TCachedFace cached(bytes, face.FullName, ++id);
        ASSERT_TRUE(cached.Loaded);
        const std::string load = cached.Item.FullFontNameLoad;

        // The list row, through the preview cache's bitmap.
        {
            TFontTreeWidget list;
            list.resize(500, 120);
            list.Tree().SetPreviewCustomText(face.Text.toStdString());
            app::testing::SetView(list.Tree(), {{.Id = int32_t(id),
                                                 .FamilyName = face.FullName,
                                                 .Style = "Regular",
                                                 .Loaded = true,
                                                 .Collection = -1,
                                                 .FullName = load}});
            list.show();
            QImage image(list.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            list.render(&image);
            ASSERT_EQ(list.PreviewRecords().count(id), 1u) << "the row drew its preview";
            EXPECT_EQ(MissingColours(image, face.Colours), "") << "list row";
        }

        // The grid's cells, in characters and in glyph mode, and the cell zoom.
        {
            TCharacterGridFrame frame(nullptr);
            frame.resize(700, 500);
            frame.show();
            auto summary = std::make_unique<service::TFontSummary>();
            auto info = std::make_unique<service::TFontInformation>();
            info->fFontType = service::ftOpenTypeTT;
            info->fPlatformId = 3;
            info->fEncodingId = 1;
            info->fSymbol = 'N';
            info->fCMAPData = UnicodeSubtable(bytes);
            info->fGlyphCount = BigEndian(bytes, TableOffset(bytes, "maxp") + 4, 2);
            info->fFamily = info->fFullFontName = face.FullName;
            info->fWeight = 400;
            summary->FontId = int32_t(id);
            summary->SetFontInfo(std::move(info));
            summary->FontStatus.Loaded = true;
            frame.SelectedFontReady(summary.get(), int32_t(id), fsAvailable, load);
            TCharacterListView& grid = *frame.CharacterListView();
            ASSERT_TRUE(grid.Model().SelectCodePointOrNearby(face.Text.toUcs4().front()));
            const TCellRef cell = grid.Model().Selected();
            grid.Model().Select({cell.Group, cell.Item + 1});
            QApplication::processEvents();
            const QImage shot = grid.viewport()->grab().toImage();
            EXPECT_EQ(MissingColours(shot.copy(grid.CellRect(cell)), {}), "") << "grid cell";
            frame.acGlyphToggle->trigger();
            ASSERT_EQ(grid.Model().ViewMode(), vmGlyphs);
            QApplication::processEvents();
            EXPECT_EQ(MissingColours(grid.viewport()->grab().toImage(), face.Colours), "") << "glyph mode";
        }

        // The sample panel: the plain sample and the OpenType preview.
        {
            TSampleFrame sample(nullptr, nullptr, nullptr);
            sample.resize(640, 300);
            sample.Controller().Samples().RestoreDefaults();
            sample.Loaded();
            sample.show();
            sample.Controller().PreviewText = face.Text.toStdString();
            auto summary = std::make_unique<service::TFontSummary>();
            auto info = std::make_unique<service::TFontInformation>();
            info->fFullFontName = info->fFamily = face.FullName;
            info->fWeight = 400;
            info->fFontType = service::ftOpenTypeTT;
            summary->SetFontInfo(std::move(info));
            summary->FontStatus.Loaded = true;
            summary->ResBlob1.assign(bytes.begin(), bytes.end());
            sample.OnSelectedFontReady(summary.get(), int32_t(id), fsAvailable, load);
            ASSERT_TRUE(app::testing::PumpUntil(
                [&] { return sample.Controller().LoadedFontStatus() != lfsFontLoading; }));
            if (face.OpenType) {
                ASSERT_EQ(sample.Controller().LoadedFontStatus(), lfsFontLoaded);
                EXPECT_EQ(MissingColours(sample.PaintPreviewImage(), face.Colours), "") << "OpenType preview";
            } else {
                EXPECT_EQ(sample.Controller().LoadedFontStatus(), lfsFontInvalid)
                    << "a face without outlines";
                sample.PaintPreviewImage();
            }
            sample.acToggleSampleMode->trigger();
            ASSERT_TRUE(sample.mmoSample->isVisible());
            sample.mmoSample->setPlainText(face.Text);
            QApplication::processEvents();
            const QImage memo = sample.mmoSample->viewport()->grab().toImage();
            // The toolkit draws no COLR layers (Qt 6.4): the plain sample of such a face is one colour.
            if (face.MemoColour) {
                EXPECT_EQ(MissingColours(memo, face.Colours), "") << "plain sample";
            }
        }
    }
}
