/*
 * Runs the zoom panel, TZoomFrame, in a real window and checks its size, size box, wheel, colours,
 * captions and painted pixels. ZoomPanel tests build the frame with null settings and a null
 * handler, so what they see comes from the calls they make; ZoomPanelSettings tests give it the
 * settings of a client and check what is read and written back. Both fixtures prepare the
 * application and the Unicode names once per suite. Where layout matters, the panel is shown at
 * 400 × 300, so most expected sizes derive from the smaller side, 300.
 */
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/testing/realservice.h"
#include "app/preview/panels/tests/paneltestapp.h"
#include "app/preview/panels/vqcpaintbox.h"
#include "app/preview/panels/zoom.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/mainthread.h"
#include "platform/fonts.h"
#include "platform/system.h"
#include "service/nodes/testing/serviceprocess.h"
#include "service/payloads/fontsummary.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRawFont>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace app {
namespace {

using fontengine::TGlyphIndexAndCharMapping;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Both fixtures call this, so the names database, a global, is set up only when no earlier suite
// has done it. The caption tests need it for names such as "Euro sign".
void PreparePanels() {
    testing::EnsurePanelApplication();
    if (!fontengine::UnicodeNames) fontengine::InitializeUnicodeDatabase();
}

// A 400 × 300 panel on screen.
void ShowPanel(TZoomFrame& aFrame) {
    // The window has to be exposed before Loaded runs, so that the panel reads its size from a
    // finished layout. ASSERT_TRUE returns from this function only: after a failure the calling
    // test still goes on.
    aFrame.resize(400, 300);
    aFrame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&aFrame));
    aFrame.Loaded();
}

class ZoomPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PreparePanels(); }
    void Show(TZoomFrame& aFrame) { ShowPanel(aFrame); }
    static bool Wheel(TZoomFrame& aFrame, int aDelta, Qt::KeyboardModifiers aModifiers) {
        // The fourth argument is the angle delta, where 120 is one notch of a common wheel; the
        // pixel delta stays empty. A new event counts as accepted, so it is set to ignored first:
        // true then means that the receiver accepted it.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, aDelta), Qt::NoButton,
                          aModifiers, Qt::NoScrollPhase, false);
        event.ignore();
        QApplication::sendEvent(&aFrame, &event);
        return event.isAccepted();
    }
};

// The size starts at half the smaller side, 300 / 2 = 150, and then keeps its ratio to that side:
// at 600 × 600 it becomes 150 * 600 / 300 = 300.
TEST_F(ZoomPanel, TheSizeKeepsItsProportionToThePanel) {
    TZoomFrame frame(nullptr, nullptr);
    Show(frame);
    ASSERT_EQ(frame.logicalDpiY(), 96);
    EXPECT_EQ(frame.ZoomSize(), 150);
    EXPECT_DOUBLE_EQ(frame.CurrentArea(), 300);
    EXPECT_EQ(frame.cmbPreviewSize->currentText(), "150");
    frame.resize(600, 600);
    QApplication::processEvents();
    EXPECT_EQ(frame.ZoomSize(), 300);
    EXPECT_DOUBLE_EQ(frame.CurrentArea(), 600);
    // Reset Font Sizes: half the smaller side again, and the area taken at the next resize.
    frame.SetZoomSize(40);
    frame.ResetFontSize();
    EXPECT_EQ(frame.ZoomSize(), 300);
    EXPECT_DOUBLE_EQ(frame.CurrentArea(), 0);
    // With the area at 0 there is no ratio to keep, so this resize only records the new smaller
    // side, 500. Had the area still been 600, the size would have dropped to 300 * 500 / 600 =
    // 250.
    frame.resize(500, 700);
    QApplication::processEvents();
    EXPECT_EQ(frame.ZoomSize(), 300);
    EXPECT_DOUBLE_EQ(frame.CurrentArea(), 500);
}

// Loaded runs twice here, first without a layout and again inside ShowPanel. The result has to
// equal that of a panel that was simply shown: 150 at an area of 300.
TEST_F(ZoomPanel, APanelReadBeforeItsFirstLayoutTakesItsSizeFromThatLayout) {
    TZoomFrame frame(nullptr, nullptr);
    frame.Loaded();
    // Reset Font Sizes before then (a factory layout at start) waits for it too.
    frame.ResetFontSize();
    Show(frame);
    EXPECT_EQ(frame.ZoomSize(), 150);
    EXPECT_DOUBLE_EQ(frame.CurrentArea(), 300);
}

TEST_F(ZoomPanel, CtrlWithTheWheelZoomsWithinTheLimitsAndTheWheelIsAlwaysConsumed) {
    TZoomFrame frame(nullptr, nullptr);
    Show(frame);
    // One notch up multiplies by 1.25 and one notch down by 0.8, then the result is rounded and
    // held within 6 to 1024. So 1024 would become 1280 and stays at 1024. Without Ctrl the size
    // stays put, yet the event must still come back accepted.
    const struct {
        int From, Delta;
        Qt::KeyboardModifiers Modifiers;
        int To;
    } cases[] = {
        {150, 120, Qt::ControlModifier, 188}, // 187.5, halves to even
        {100, -120, Qt::ControlModifier, 80}, {1024, 120, Qt::ControlModifier, 1024},
        {6, -120, Qt::ControlModifier, 6},  // round(4.8) = 5, clamped
        {10, 120, Qt::ControlModifier, 12}, // 12.5 to even
        {150, 120, Qt::NoModifier, 150},      {150, -120, Qt::ShiftModifier, 150},
    };
    for (const auto& c : cases) {
        frame.SetZoomSize(c.From);
        EXPECT_TRUE(Wheel(frame, c.Delta, c.Modifiers));
        EXPECT_EQ(frame.ZoomSize(), c.To) << c.From << " " << c.Delta;
    }
}

TEST_F(ZoomPanel, TheSizeBoxTakesDigitsOnlyAndEnterAppliesIt) {
    TZoomFrame frame(nullptr, nullptr);
    Show(frame);
    QLineEdit* edit = frame.cmbPreviewSize->lineEdit();
    edit->clear();
    // The keys pass through the input filter one by one: x and the minus are dropped and 2, 0, 0
    // remain.
    QTest::keyClicks(edit, "2x0-0");
    EXPECT_EQ(edit->text(), "200");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(frame.ZoomSize(), 200);
    // Order matters: the empty text leaves the size alone, so its 1024 is what the case before it
    // set. 99999999999 does not fit in 32 bits and must still end at the upper limit instead of
    // wrapping or being refused.
    const std::pair<const char*, int> cases[] = {{"3", 6}, {"5000", 1024}, {"99999999999", 1024}, {"", 1024}};
    for (const auto& [text, size] : cases) {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(frame.ZoomSize(), size) << text;
    }
    // Changing the index in code does not emit textActivated, which Qt keeps for a choice made by
    // the user, so the test emits it itself.
    frame.cmbPreviewSize->setCurrentIndex(2);
    emit frame.cmbPreviewSize->textActivated(frame.cmbPreviewSize->currentText());
    EXPECT_EQ(frame.ZoomSize(), 20);
}

// A character is drawn as text, even when a glyph index comes with it, as {5, 0x41} shows. The
// index is used when there is no character, or when the character lies above 0xFFFF and a glyph is
// known; it then travels as a single 16-bit unit with the flag set. Without a glyph, 0x1F600 is
// written as a surrogate pair. The noncharacter 0xFFFE and the lone surrogate 0xD800 turn into a
// space.
TEST_F(ZoomPanel, ACharacterOrAGlyphIsDrawnAsTheSelectionSays) {
    TZoomFrame frame(nullptr, nullptr);
    frame.OnSelectedFontReady(nullptr, -1, fsAvailable, "DejaVu Sans");
    const struct {
        TGlyphIndexAndCharMapping Selection;
        std::u16string Text;
        bool ByGlyphIndex;
    } cases[] = {
        {{5, 0x1F600}, std::u16string(1, char16_t(5)), true},
        {{-1, 0x1F600}, u"\U0001F600", false},
        {{5, 0x41}, u"A", false},
        {{-1, 0xFFFE}, u" ", false},
        {{-1, 0xD800}, u" ", false},
        {{9, -1}, std::u16string(1, char16_t(9)), true},
    };
    for (const auto& c : cases) {
        frame.SetGlyphIndexAndCharMapping(c.Selection);
        std::u16string text;
        bool byGlyphIndex = false;
        frame.PreviewText(text, byGlyphIndex);
        EXPECT_EQ(text, c.Text) << c.Selection.GlyphIndex << " " << c.Selection.CharMapping;
        EXPECT_EQ(byGlyphIndex, c.ByGlyphIndex) << c.Selection.GlyphIndex << " " << c.Selection.CharMapping;
    }
}

// The code stands at the top left, the character at the top right and the name at the bottom left.
// The character appears for 0x41 and 0xE9 but not for 0x20AC, which does not fit in 8 bits. A
// glyph index is padded to two or four hex digits: 7 gives 0x07 and 300 gives 0x012C.
TEST_F(ZoomPanel, CaptionsShowCodePointCharacterAndName) {
    TZoomFrame frame(nullptr, nullptr);
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop, topRight = Qt::AlignRight | Qt::AlignTop,
                        bottomLeft = Qt::AlignLeft | Qt::AlignBottom, top = Qt::AlignHCenter | Qt::AlignTop;
    // Whatever the selection, a font that is not available shows only its status.
    frame.SetGlyphIndexAndCharMapping({36, 0x41});
    EXPECT_EQ(frame.Captions(), (std::vector<TZoomCaption>{{"No font selected.", top}}));
    frame.OnSelectedFontReady(nullptr, -1, fsFailed, "");
    EXPECT_EQ(frame.Captions(), (std::vector<TZoomCaption>{{"Font not available.", top}}));
    frame.OnSelectedFontReady(nullptr, -1, fsAvailable, "DejaVu Sans");
    const struct {
        TGlyphIndexAndCharMapping Selection;
        std::vector<TZoomCaption> Captions;
    } cases[] = {
        {{-1, -1}, {{"No character selected.", top}}},
        {{36, 0x41}, {{"0x41", topLeft}, {"A", topRight}, {"Latin capital letter A", bottomLeft}}},
        {{-1, 0x20AC}, {{"0x20AC", topLeft}, {"Euro sign", bottomLeft}}},
        {{-1, 0xE9},
         {{"0xE9", topLeft}, {"\xC3\xA9", topRight}, {"Latin small letter e with acute", bottomLeft}}},
        // No 8-bit caption for a control.
        {{-1, 0x9F}, {{"0x9F", topLeft}, {"<control> [application program command]", bottomLeft}}},
        // A glyph without a character shows its index.
        {{300, -1}, {{"0x012C", topLeft}}},
        {{7, -1}, {{"0x07", topLeft}}},
    };
    for (const auto& c : cases) {
        frame.SetGlyphIndexAndCharMapping(c.Selection);
        EXPECT_EQ(frame.Captions(), c.Captions) << c.Selection.GlyphIndex << " " << c.Selection.CharMapping;
    }
    // A symbol font shows its private-use codes less 0xF000.
    service::TFontSummary summary;
    auto info = std::make_unique<service::TFontInformation>();
    info->fSymbol = 'Y';
    info->fFullFontName = "Symbolic";
    summary.SetFontInfo(std::move(info));
    frame.OnSelectedFontReady(&summary, 3, fsAvailable, "Symbolic");
    // 0xF041 less 0xF000 is 0x41, so both the code and the character caption are those of a plain
    // A. Only these two captions are compared, and the size is asserted first because they are
    // read by index.
    frame.SetGlyphIndexAndCharMapping({4, 0xF041});
    const std::vector<TZoomCaption> symbol = frame.Captions();
    ASSERT_GE(symbol.size(), 2u);
    EXPECT_EQ(symbol[0], (TZoomCaption{"0x41", topLeft}));
    EXPECT_EQ(symbol[1], (TZoomCaption{"A", topRight}));
}

// Counts exact matches of the colour with alpha masked out, so the blended pixels on a smooth edge
// are not counted. The bottom and right of a QRect belong to it, hence the <=, and the area has to
// lie within the image.
int CountPixels(const QImage& aImage, const QRect& aArea, QRgb aColor) {
    int count = 0;
    for (int y = aArea.top(); y <= aArea.bottom(); ++y)
        for (int x = aArea.left(); x <= aArea.right(); ++x)
            if ((aImage.pixel(x, y) & 0xFFFFFF) == (aColor & 0xFFFFFF)) ++count;
    return count;
}

TEST_F(ZoomPanel, PaintingDrawsTheCharacterInTheSelectedFontOnTheBackground) {
    if (platform::AddFontResourceEx(kDejaVu, platform::FR_PRIVATE) == 0) GTEST_SKIP() << "no DejaVu Sans";
    // The lookup is flushed after the font is added and again after it is removed, so neither this
    // test nor a later one works with faces found before the change.
    FlushFontFaceLookup();
    TZoomFrame frame(nullptr, nullptr);
    Show(frame);
    // A TColor has red in its lowest byte, the reverse of QRgb: 0x00FFFF is red plus green,
    // 0xFF0000 is blue.
    frame.SetZoomBGColor(0x00FFFF); // yellow
    frame.SetZoomFGColor(0xFF0000); // blue
    frame.OnSelectedFontReady(nullptr, -1, fsAvailable, "DejaVu Sans");
    frame.SetGlyphIndexAndCharMapping({-1, 0x41});
    const QImage character = frame.pbCharacterPreview->grab().toImage();
    const QRect box = frame.pbCharacterPreview->rect();
    // Leaves out a quarter of the width on each side and 20 pixels at the top and bottom, where
    // the captions are. The captions differ between a character and a glyph index, so only this
    // part of the two pictures can be compared.
    const QRect middle = box.adjusted(box.width() / 4, 20, -box.width() / 4, -20);
    // A pixel at the left edge, halfway down, lies clear of both the letter and the captions and
    // shows the bare background.
    EXPECT_EQ(character.pixel(1, box.height() / 2) & 0xFFFFFF, qRgb(255, 255, 0) & 0xFFFFFF);
    const int ink = CountPixels(character, middle, qRgb(0, 0, 255));
    EXPECT_GT(ink, 1000) << "the A is drawn large in the foreground colour";
    // The same glyph asked for by its index draws the same picture in the middle.
    QRawFont raw(QString(kDejaVu), 10);
    const QList<quint32> glyphs = raw.glyphIndexesForString("A");
    ASSERT_EQ(glyphs.size(), 1);
    frame.SetGlyphIndexAndCharMapping({int32_t(glyphs[0]), -1});
    const QImage glyph = frame.pbCharacterPreview->grab().toImage();
    EXPECT_EQ(character.copy(middle), glyph.copy(middle));
    // The captions are black on the light background: some black pixels at the top left.
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            if (qGray(glyph.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10);
    // Nothing selected: no character, only the caption.
    frame.SetGlyphIndexAndCharMapping({-1, -1});
    EXPECT_EQ(CountPixels(frame.pbCharacterPreview->grab().toImage(), middle, qRgb(0, 0, 255)), 0);
    platform::RemoveFontResourceEx(kDejaVu, platform::FR_PRIVATE);
    FlushFontFaceLookup();
}

// The background was never set, so it follows the palette's Base: red 2C, green 33, blue 3B read
// as 0x3B332C with red lowest. The foreground was chosen by hand and has to survive the change.
TEST_F(ZoomPanel, AThemeChangeMovesColoursLeftAtTheirDefault) {
    TZoomFrame frame(nullptr, nullptr);
    Show(frame);
    const QPalette original = QApplication::palette();
    frame.SetZoomFGColor(0x123456);
    const TColor background = frame.ZoomBGColor();
    EXPECT_TRUE(frame.btnZoomBackgroundColor->DefaultChecked());
    QPalette dark = original;
    dark.setColor(QPalette::Base, QColor(0x2C, 0x33, 0x3B));
    dark.setColor(QPalette::Text, QColor(0xE6, 0xE9, 0xED));
    QApplication::setPalette(dark);
    frame.StyleChanged();
    EXPECT_NE(frame.ZoomBGColor(), background);
    EXPECT_EQ(frame.ZoomBGColor(), 0x3B332Cu);
    EXPECT_EQ(frame.ZoomFGColor(), 0x123456u);
    EXPECT_FALSE(frame.btnZoomForegroundColor->DefaultChecked());
    // The palette belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setPalette(original);
}

// The settings against the real service: what is read, and what the panel writes back.
class ZoomPanelSettings : public app::testing::TClientServiceTest {
protected:
    static void SetUpTestSuite() { PreparePanels(); }
};

TEST_F(ZoomPanelSettings, StoredSizesColoursAndCaptionChoicesAreReadAndChangesWritten) {
    TLettrixSettings& settings = fClient->Settings();
    // The values are written before the frame exists, so that it finds them when it reads its
    // settings.
    settings.WriteBool("appearance", "valuesinhex", false);
    settings.WriteBool("zoompanel", "showasciichar", false);
    settings.WriteInteger("zoompanel", "zoomsize1", 60);
    settings.WriteFloat("zoompanel", "zoomsize3", 150.0);
    settings.WriteInteger("zoompanel", "bgcolor", 0x000000);
    TZoomFrame frame(&settings, &fClient->SelectedFontHandler());
    ShowPanel(frame);
    // 60 at an area of 150, on a panel whose smaller side is 300: 120 at 300.
    EXPECT_EQ(frame.ZoomSize(), 120);
    EXPECT_DOUBLE_EQ(frame.CurrentArea(), 300);
    EXPECT_EQ(frame.ZoomBGColor(), 0u);
    frame.OnSelectedFontReady(nullptr, -1, fsAvailable, "DejaVu Sans");
    frame.SetGlyphIndexAndCharMapping({-1, 0x20AC});
    const std::vector<TZoomCaption> captions = frame.Captions();
    ASSERT_FALSE(captions.empty());
    // With valuesinhex off the code is shown in decimal: 0x20AC is 8364.
    EXPECT_EQ(captions[0].Text, "8364");
    frame.SetGlyphIndexAndCharMapping({-1, 0x41});
    for (const TZoomCaption& caption : frame.Captions())
        EXPECT_NE(caption.Text, "A");
    frame.SetZoomSize(250);
    frame.SetZoomFGColor(0x00FF00);
    // Setting the size stores it together with the area it belongs to, 250 at 300, so the ratio
    // can be rebuilt on a panel of another size. The defaults passed to these reads differ from
    // the expected values, so a missing entry cannot pass for a stored one.
    EXPECT_EQ(settings.ReadInteger("zoompanel", "zoomsize1", 0), 250);
    EXPECT_DOUBLE_EQ(settings.ReadFloat("zoompanel", "zoomsize3", 0), 300);
    EXPECT_EQ(settings.ReadInteger("zoompanel", "fgcolor", 0), 0x00FF00);
    EXPECT_EQ(settings.ReadInteger("zoompanel", "bgcolor", -1), 0);
}

} // namespace
} // namespace app
