// The sample panel as a widget on the offscreen platform: it draws the selected font, follows the
// size box and Ctrl with the wheel, marks edited samples, prints and copies.
#include "app/client/fontcacheitem.h"
#include "app/preview/panels/sampleframe.h"
#include "app/preview/testing/faceink.h"

#include "app/preview/panels/variationaxis.h"
#include "app/preview/panels/vqcpaintbox.h"
#include "foundation/exceptionhandler.h"
#include "foundation/garbagecollector.h"
#include "loadwait.h"
#include "paneltestapp.h"
#include "service/payloads/fontsummary.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QMimeData>
#include <QPrinter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace app;

namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Gives each test its own visible frame with the default samples. Helpers select a font with or
// without file bytes, send wheel events and measure what is drawn. A selection without bytes shows
// the memo; one with bytes starts a load in OpenType mode, which the test waits for with
// WaitForLoad.
class SampleFrame : public ::testing::Test {
protected:
    // The application object has to exist before the first widget is created. The frame is shown
    // at the end, because Qt reports children of a hidden window as not visible, and many checks
    // ask for visibility.
    void SetUp() override {
        app::testing::EnsurePanelApplication();
        fFrame = std::make_unique<TSampleFrame>(nullptr, nullptr, nullptr);
        fFrame->resize(640, 300);
        fFrame->Controller().Samples().RestoreDefaults();
        fFrame->Loaded();
        fFrame->show();
    }

    // The font cache loads a catalogue font into the session under its load name.
    std::string LoadSerif() {
        // A missing file and a font that Qt refuses both end as an empty name, and value(0) gives
        // the same for an empty family list. Tests that need the font can assert on the result.
        if (!QFile::exists(kSerif)) return {};
        const int id = QFontDatabase::addApplicationFont(kSerif);
        if (id < 0) return {};
        return QFontDatabase::applicationFontFamilies(id).value(0).toStdString();
    }

    // Selects a catalogue font by its load name. The summary carries no file bytes, so OpenType
    // mode has nothing to read and the memo shows the font.
    void Select(const std::string& aLoadName, TFontUsageStatus aStatus) {
        fSummary = std::make_unique<service::TFontSummary>();
        auto info = std::make_unique<service::TFontInformation>();
        info->fFullFontName = "DejaVu Serif";
        info->fFamily = "DejaVu Serif";
        info->fWeight = 400;
        info->fFontType = service::ftOpenTypeTT;
        fSummary->SetFontInfo(std::move(info));
        fSummary->FontStatus.Loaded = true;
        fFrame->OnSelectedFontReady(fSummary.get(), 5, aStatus, aLoadName);
    }

    // Pixels of the memo that are neither the background nor near it.
    int InkedPixels() {
        // Grabbing the viewport paints it afresh into an image, without the frame and scroll bars
        // of the text edit.
        const QImage image = fFrame->mmoSample->viewport()->grab().toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) ++inked;
        return inked;
    }

    // Sends one notch, 120 units in Qt, with Ctrl held. The event goes straight to the viewport,
    // where a text edit receives its wheel events, and it has been handled when the method
    // returns.
    void Wheel(bool aUp) {
        QWidget* target = fFrame->mmoSample->viewport();
        const QPointF at(10, 10);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, aUp ? 120 : -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // A catalogue font whose summary carries its file.
    void SelectBytes(const std::string& aBytes, const std::string& aSubFamily = "") {
        fSummary = std::make_unique<service::TFontSummary>();
        auto info = std::make_unique<service::TFontInformation>();
        info->fFullFontName = info->fFamily = "Preview Font";
        info->fSubFamilyPref = aSubFamily;
        info->fWeight = 400;
        info->fFontType = service::ftOpenTypeTT;
        fSummary->SetFontInfo(std::move(info));
        fSummary->ResBlob1.assign(aBytes.begin(), aBytes.end());
        fFrame->OnSelectedFontReady(fSummary.get(), 7, fsAvailable, "TMP7R1");
    }

    // True means that the load has ended, not that it worked: a refused font also leaves
    // lfsFontLoading. Tests check the status afterwards.
    bool WaitForLoad() {
        return app::testing::PumpUntil(
            [this] { return fFrame->Controller().LoadedFontStatus() != lfsFontLoading; });
    }

    static std::string ReadBytes(const char* aPath) {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Pixels of the preview near the foreground colour (black on white by default), and their
    // bounding box.
    static int Ink(const QImage& aImage, QRect* aBox = nullptr) {
        int inked = 0;
        QRect box;
        for (int y = 0; y < aImage.height(); ++y)
            for (int x = 0; x < aImage.width(); ++x)
                if (qGray(aImage.pixel(x, y)) < 128) {
                    ++inked;
                    box |= QRect(x, y, 1, 1);
                }
        if (aBox) *aBox = box;
        return inked;
    }

    // Returns the feature list in its display order, either whole or reduced to the checked
    // entries.
    std::vector<QString> FeatureTexts(bool aCheckedOnly) const {
        std::vector<QString> texts;
        for (int i = 0; i < fFrame->clbFeatures->count(); ++i)
            if (!aCheckedOnly || fFrame->clbFeatures->item(i)->checkState() == Qt::Checked)
                texts.push_back(fFrame->clbFeatures->item(i)->text());
        return texts;
    }

    // The frame is handed a plain pointer to this summary. Members are destroyed in reverse order,
    // so declaring the summary first keeps it alive until the frame is gone.
    std::unique_ptr<service::TFontSummary> fSummary;
    std::unique_ptr<TSampleFrame> fFrame;
};

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

TEST_F(SampleFrame, DrawsTheSampleInTheSelectedFontAndSaysWhyWhenItCannot) {
    const std::string family = LoadSerif();
    ASSERT_FALSE(family.empty()) << "needs " << kSerif;
    EXPECT_FALSE(fFrame->mmoSample->isVisible()) << "no font selected yet";
    EXPECT_EQ(fFrame->lblSampleInfo->text(), "No font selected.");

    Select(family, fsAvailable);
    ASSERT_TRUE(fFrame->mmoSample->isVisible());
    EXPECT_FALSE(fFrame->lblSampleInfo->isVisible());
    // QFontInfo names the font that is really used after matching. The font's own family() would
    // just repeat the request and hide a fallback.
    EXPECT_EQ(QFontInfo(fFrame->mmoSample->font()).family().toStdString(), family);
    EXPECT_FALSE(fFrame->MemoText().empty()) << "the current sample is in the memo";
    QApplication::processEvents();
    EXPECT_GT(InkedPixels(), 200) << "the sample text is drawn";

    // The frame showed a font a moment ago, so this also checks that the memo is hidden again and
    // the label comes back.
    Select("", fsFailed);
    EXPECT_FALSE(fFrame->mmoSample->isVisible());
    EXPECT_TRUE(fFrame->lblSampleInfo->isVisible());
    EXPECT_EQ(fFrame->lblSampleInfo->text(), "Font not available.");

    // A font that offers no bytes cannot be shown in OpenType mode: the memo shows it.
    EXPECT_FALSE(fFrame->btnOpenTypeToggle->isEnabled());
    EXPECT_EQ(fFrame->CardPanel1->currentWidget(), fFrame->CardMemo);
    // Each mode has its own input: the list of samples belongs to the memo, the preview text to
    // OpenType mode. Just one of the two may show.
    EXPECT_TRUE(fFrame->cmbSampleText->isVisible());
    EXPECT_FALSE(fFrame->edPreviewText->isVisible());
}

TEST_F(SampleFrame, SizeBoxAndCtrlWheelChangeTheMemoFontWithinItsRange) {
    Select(LoadSerif(), fsAvailable);
    QLineEdit* box = fFrame->cmbPreviewSize->lineEdit();
    box->selectAll();
    // The keys go through the widget like real typing, so the filter is tested where it is
    // installed and not only as a function.
    QTest::keyClicks(box, "3x");
    EXPECT_EQ(box->text(), "3") << "only digits pass the box";
    // The size is taken over on Return, not while typing; otherwise the first digit of "14" would
    // already change it. The 3 is raised to 6, and the box is rewritten to show the size in use.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(fFrame->SampleTextSize(), 6);
    EXPECT_EQ(box->text(), "6");

    box->selectAll();
    QTest::keyClicks(box, "500");
    // Qt reports the Enter key of the number pad as a different key from Return, so both are
    // tried.
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(fFrame->SampleTextSize(), 128);
    // The pixel size at 128 is kept to show that one step down really changes the memo's font and
    // not just the number.
    const int big = fFrame->mmoSample->font().pixelSize();
    Wheel(true);
    EXPECT_EQ(fFrame->SampleTextSize(), 128);
    Wheel(false);
    EXPECT_EQ(fFrame->SampleTextSize(), 127);
    EXPECT_LT(fFrame->mmoSample->font().pixelSize(), big);
    fFrame->ResetFontSize();
    EXPECT_EQ(fFrame->SampleTextSize(), 14);
    EXPECT_EQ(box->text(), "14");
}

TEST_F(SampleFrame, EditingTheMemoDeselectsTheSampleAndAddingMakesANewOne) {
    Select(LoadSerif(), fsAvailable);
    // Setting the index from code has to reach the controller through the box's signal, just as a
    // choice by the user does.
    fFrame->cmbSampleText->setCurrentIndex(1);
    // A reference to the live list, so the checks below see each change without fetching it again.
    const TSampleList& samples = fFrame->Controller().Samples();
    EXPECT_EQ(fFrame->MemoText(), samples.TextSample(1).Text());
    EXPECT_EQ(samples.ItemIndex(), 1);

    // Adds one character that takes three bytes in UTF-8. Inserting text this way counts as an
    // edit, so the sample loses its selection just as it does when the user types.
    fFrame->AddToSample("\xE2\x82\xAC");
    EXPECT_EQ(samples.ItemIndex(), -1);
    EXPECT_EQ(fFrame->cmbSampleText->currentIndex(), -1);
    EXPECT_EQ(samples.CurrentTitle(), samples.TextSample(1).Title() + " *");
    EXPECT_EQ(fFrame->MemoText(), samples.TextSample(1).Text() + "\xE2\x82\xAC") << "appended at the end";

    // Replacing the whole text is an edit as well. No sample is selected at this point, so the
    // text alone changes until it is added as a sample.
    fFrame->mmoSample->setPlainText("A brand new sample text\nwith two lines");
    const int before = samples.Count();
    fFrame->acAddToTextSamplesExecute();
    ASSERT_EQ(samples.Count(), before + 1);
    EXPECT_EQ(fFrame->cmbSampleText->count(), before + 1);
    EXPECT_EQ(fFrame->cmbSampleText->currentText(), "A brand new sample t");
    // The memo separates lines with a line feed, while the samples are stored with a carriage
    // return and a line feed. The title above is the first 20 characters of the text.
    EXPECT_EQ(samples.TextSample(before).Text(), "A brand new sample text\r\nwith two lines");
}

TEST_F(SampleFrame, AlignmentReadingOrderAndColoursReachTheMemo) {
    Select(LoadSerif(), fsAvailable);
    fFrame->acAlignmentCenter->trigger();
    // The frame gives the alignment as a number; the value for centred text is checked together
    // with what the document really uses.
    EXPECT_EQ(fFrame->SampleAlignment(), 2);
    EXPECT_TRUE(fFrame->mmoSample->document()->defaultTextOption().alignment() & Qt::AlignHCenter);
    fFrame->acRightToLeftReadingOrder->trigger();
    EXPECT_EQ(fFrame->mmoSample->document()->defaultTextOption().textDirection(), Qt::RightToLeft);

    // White and black read the same in either order of the colour channels, so these checks say
    // nothing about that order.
    fFrame->SetSampleFGColor(0x00FFFFFF);
    fFrame->SetSampleBGColor(0x00000000);
    EXPECT_EQ(fFrame->mmoSample->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(fFrame->mmoSample->palette().color(QPalette::Text), QColor(255, 255, 255));
    fFrame->acSwapColors->trigger();
    EXPECT_EQ(fFrame->SampleFGColor(), 0x00000000u);
    EXPECT_EQ(fFrame->SampleBGColor(), 0x00FFFFFFu);
    // The label has to take the new foreground colour too, or a message would be unreadable on a
    // background of the same colour.
    EXPECT_EQ(fFrame->lblSampleInfo->palette().color(QPalette::WindowText), QColor(0, 0, 0))
        << "the label stays readable on the background";
}

TEST_F(SampleFrame, PrintsTheMemoUnderItsJobTitleAndCopiesOnlyWhenTheFontCheckAgrees) {
    Select(LoadSerif(), fsAvailable);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("sample.pdf");
    // Stands in for the print dialog. It directs the printer into a PDF file in the temporary
    // folder, and true means that the user accepted.
    fFrame->OnPrintDialog = [&](QPrinter& aPrinter) {
        aPrinter.setOutputFormat(QPrinter::PdfFormat);
        aPrinter.setOutputFileName(pdf);
        return true;
    };
    fFrame->acPrintExecute();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_GT(printed.size(), 1000);
    const QByteArray bytes = printed.readAll();
    EXPECT_TRUE(bytes.contains("DejaVu")) << "the memo's font is embedded";
    // The job title is the document's title, written as UTF-16.
    QByteArray title("\xFE\xFF");
    for (QChar c : QStringLiteral("Lettrix - Samples")) title.append('\0').append(char(c.unicode()));
    // A PDF writer may store the title as raw UTF-16, as hexadecimal digits or as plain text. Any
    // of the three is accepted, so the check does not depend on the form chosen.
    EXPECT_TRUE(bytes.contains(title) || bytes.contains(title.toHex().toUpper()) || bytes.contains("Lettrix - Samples"));


    // A known text is put on the clipboard first; if it is still there afterwards, the refused
    // copy wrote nothing.
    QApplication::clipboard()->setText("before");
    fFrame->mmoSample->selectAll();
    // The callback reads this variable by reference, so changing it later changes the answer
    // without installing a new callback.
    bool allowed = false;
    bool asked = false;
    fFrame->OnCheckFontForCopy = [&](bool aLoaded) {
        asked = aLoaded;
        return allowed;
    };
    fFrame->CopySelection();
    EXPECT_TRUE(asked) << "the check hears that the font is loaded";
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "a refused copy leaves the clipboard alone";
    allowed = true;
    fFrame->CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), fFrame->MemoText());
    const QByteArray rtf = QApplication::clipboard()->mimeData()->data("text/rtf");
    EXPECT_TRUE(rtf.contains("DejaVu Serif;")) << "the rich text names the font's family";
    // Rich text gives font sizes in half points, hence the factor of 2: a size of 14 is written as
    // \\fs28.
    EXPECT_TRUE(rtf.contains("\\fs" + QByteArray::number(2 * fFrame->SampleTextSize()))) << rtf.toStdString();
}

// ---- OpenType mode ----

TEST_F(SampleFrame, TheOpenTypeModeShowsItsLoadStatesCentredOnTheBackground) {
    ASSERT_EQ(fFrame->CardPanel1->currentWidget(), fFrame->CardOpenType) << "OpenType mode is the default";
    EXPECT_TRUE(fFrame->btnOpenTypeToggle->isEnabled()) << "no font selected";
    // Compares the label's text, then paints the preview and takes the bounding box of the ink.
    // Its centre may be 3 pixels off sideways and 6 in height; the height gets more room because
    // ascenders and descenders make the ink uneven within its line. The text is read before the
    // lambda paints, so each state is painted once beforehand.
    auto centredStatus = [&](const char* aText) {
        SCOPED_TRACE(aText);
        EXPECT_EQ(fFrame->lblSampleInfo->text().toStdString(), aText);
        QRect box;
        const QImage image = fFrame->PaintPreviewImage();
        ASSERT_GT(Ink(image, &box), 20) << "the text is drawn";
        EXPECT_LE(std::abs(box.center().x() - image.width() / 2), 3);
        EXPECT_LE(std::abs(box.center().y() - image.height() / 2), 6);
    };
    fFrame->PaintPreviewImage();
    centredStatus("No font selected.");

    // The question has to be in place before the selection, because selecting a font with bytes
    // starts the load right away.
    fFrame->IsSafeMode = [] { return true; };
    SelectBytes(ReadBytes(kSans));
    fFrame->PaintPreviewImage();
    centredStatus("Lettrix is in safe mode and will not load fonts.");
    EXPECT_EQ(fFrame->Controller().FontLoader(), nullptr);

    fFrame->IsSafeMode = nullptr;
    SelectBytes(ReadBytes(kSans));
    fFrame->PaintPreviewImage();
    // Nothing is pumped between the selection and this check, so the load cannot have been
    // reported as finished yet.
    centredStatus("Loading font.");

    // A refused font is told in the panel, not written as an error report that the next start
    // would ask to send.
    const int reports = foundation::TExceptionHandler::ReportCount();
    SelectBytes(std::string(5000, '\x7F'));
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(foundation::TExceptionHandler::ReportCount(), reports);
    fFrame->PaintPreviewImage();
    // The numbers in the message come from the file: two bytes of 0x7F read as one number are 127
    // * 256 + 127 = 32639.
    centredStatus(
        "Failed to load the font: the file is damaged (The font contains an unknown sfnt version (version "
        "number 32639.32639)).");
    // A refused font has no scripts, features or axes to offer, so the controls for them stay
    // empty or hidden.
    EXPECT_EQ(fFrame->cbOTLFScripts->count(), 0);
    EXPECT_EQ(fFrame->clbFeatures->count(), 0);
    EXPECT_FALSE(fFrame->pnlVariations->isVisible());
}

// A font the engine refuses says what is wrong with its file, never that the program failed.
TEST_F(SampleFrame, AFontTheEngineRefusesShowsWhatIsDamagedInItsFile) {
    std::string sans = ReadBytes(kSans);
    ASSERT_GT(sans.size(), 1000u);
    // Reads a big-endian number of two bytes, and u32 joins two of them. The casts keep bytes
    // above 127 from being extended with their sign.
    const auto u16 = [&](size_t aAt) { return size_t(uint8_t(sans[aAt])) << 8 | uint8_t(sans[aAt + 1]); };
    const auto u32 = [&](size_t aAt) { return u16(aAt) << 16 | u16(aAt + 2); };
    // Walks through the table directory: the count at byte 4, then records of 16 bytes from byte
    // 12 on, with the table's offset 8 bytes into each. 0 stands for not found.
    size_t gsub = 0;
    for (size_t i = 0, n = u16(4); i < n; ++i)
        if (sans.compare(12 + 16 * i, 4, "GSUB") == 0) gsub = u32(12 + 16 * i + 8);
    ASSERT_NE(gsub, 0u) << "DejaVu Sans has a GSUB table";
    // The first feature's first lookup index names a lookup the font does not have.
    const size_t features = gsub + u16(gsub + 6);
    // The feature list starts with a count of two bytes, followed by records of a four-byte tag
    // and a two-byte offset. The first offset is therefore at 2 + 4 = 6, and it counts from the
    // start of the list.
    const size_t feature = features + u16(features + 2 + 4);
    // The lookup count follows two bytes of parameters. It must not be 0, or the bytes changed
    // next would belong to something else.
    ASSERT_GT(u16(feature + 2), 0u);
    // Together the two bytes make the index 65520, far beyond the lookups in the font. The rest of
    // the file is unchanged, so the failure has this one cause.
    sans[feature + 4] = '\xFF';
    sans[feature + 5] = '\xF0';
    SelectBytes(sans);
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(fFrame->Controller().LoadedFontStatus(), lfsFontInvalid);
    fFrame->PaintPreviewImage();
    const std::string shown = fFrame->lblSampleInfo->text().toStdString();
    EXPECT_EQ(shown, "Failed to load the font: the file is damaged (Feature is referencing a lookuptable "
                     "that is out of bounds).");
    EXPECT_EQ(shown.find("Internal error"), std::string::npos);

    // The engine's message is turned into one about the file. Two known internal messages get
    // wording of their own. Any other text goes into the brackets as it is, but without its full
    // stop, because the sentence ends after the bracket.
    const struct {
        const char* Failure;
        const char* Shown;
    } texts[] = {
        {"", "Failed to load the font."},
        {"Internal error: Glyph class \"\" is empty?",
         "Failed to load the font: the file is damaged (its layout tables use a glyph class that holds no "
         "glyph)."},
        {"Internal error: Should never happen!",
         "Failed to load the font: the file is damaged (its tables contradict each other)."},
        {"Table data ends early: 9 records of 2 bytes at offset 60.",
         "Failed to load the font: the file is damaged (Table data ends early: 9 records of 2 bytes at "
         "offset 60)."},
    };
    for (const auto& t : texts)
        EXPECT_EQ(TSampleController::DamagedFontText(t.Failure), t.Shown) << t.Failure;
}

TEST_F(SampleFrame, ASelectedFontIsLoadedShapedAndDrawnWithItsScriptsAndFeatures) {
    const std::string sans = ReadBytes(kSans);
    ASSERT_FALSE(sans.empty()) << "needs " << kSans;
    SelectBytes(sans);
    ASSERT_TRUE(WaitForLoad());
    ASSERT_EQ(fFrame->Controller().LoadedFontStatus(), lfsFontLoaded);
    EXPECT_FALSE(fFrame->lblSampleInfo->isVisible());
    EXPECT_EQ(fFrame->cbOTLFScripts->itemText(0), "Auto");
    EXPECT_EQ(fFrame->cbOTLFLanguages->count(), 1);
    EXPECT_EQ(fFrame->cbOTLFLanguages->currentText(), "Auto");
    ASSERT_GE(fFrame->clbFeatures->count(), 1);
    EXPECT_EQ(fFrame->clbFeatures->item(0)->text(), "_shaper");
    EXPECT_FALSE(fFrame->pnlVariations->isVisible()) << "not a variable font";

    fFrame->edPreviewText->setEditText("Sphinx of black quartz");
    QRect box;
    const int ink = Ink(fFrame->PaintPreviewImage(), &box);
    EXPECT_GT(ink, 300) << "the glyphs are drawn in the foreground colour";
    EXPECT_GE(box.left(), 4) << "the left margin";
    EXPECT_FALSE(fFrame->sbPreview->isEnabled()) << "one line fits";

    // A long text: only its first 5000 code units are laid out, and the bar scrolls the rest.
    fFrame->edPreviewText->setEditText(QString(6000, QChar('m')));
    fFrame->PaintPreviewImage();
    // The line count for 6000 characters is kept and compared with that for 5000. Equal counts
    // show that the excess was never laid out.
    const int lines6000 = fFrame->PreviewLines();
    fFrame->edPreviewText->setEditText(QString(5000, QChar('m')));
    fFrame->PaintPreviewImage();
    EXPECT_GT(fFrame->PreviewLines(), 3);
    EXPECT_EQ(lines6000, fFrame->PreviewLines());
    EXPECT_TRUE(fFrame->sbPreview->isEnabled());
    // Kept as the picture before scrolling, to prove that the wheel moves the content and not just
    // the bar's value.
    const QImage top = fFrame->PaintPreviewImage();
    // One wheel step scrolls a third of the image height; with Ctrl it changes the size instead.
    const QPointF at(10, 10);
    QWheelEvent step(at, fFrame->pbPreview->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(fFrame->pbPreview, &step);
    EXPECT_EQ(fFrame->sbPreview->value(), fFrame->pnlImage->height() / 3);
    EXPECT_NE(fFrame->PaintPreviewImage(), top) << "scrolled";
    // The size is read just before the event, so the check is for exactly one step up, whatever
    // size was set.
    const int size = fFrame->SampleTextSize();
    QWheelEvent ctrl(at, fFrame->pbPreview->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(fFrame->pbPreview, &ctrl);
    EXPECT_EQ(fFrame->SampleTextSize(), size + 1);

    // The presets check their tags; a click in the list makes the preset "Custom".
    fFrame->cbFeatures->setCurrentIndex(fFrame->cbFeatures->findText("Kerning"));
    // QComboBox emits activated only when a user chooses, so after setting the index from code the
    // test calls the handler itself.
    fFrame->cbFeaturesChange();
    // Only tags that the font has are listed, so the loop allows the two kerning tags without
    // demanding either.
    for (const QString& tag : FeatureTexts(true))
        EXPECT_TRUE(tag == "_shaper" || tag == "kern" || tag == "palt") << tag.toStdString();
    if (fFrame->clbFeatures->count() > 1) {
        // Unchecking from code raises the same change signal as a click. The list must pass it on
        // to the controller and rename the preset.
        fFrame->clbFeatures->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(fFrame->cbFeatures->currentText(), "Custom");
        EXPECT_FALSE(fFrame->Controller().OpenTypeDesignerLayoutMode);
    }
    // A high alternate number must not make the text vanish; the preview still has to draw glyphs.
    fFrame->seAlternates->setValue(512);
    EXPECT_GT(Ink(fFrame->PaintPreviewImage()), 100);

    // Memo mode and back keeps the loaded font.
    fFrame->acToggleSampleMode->trigger();
    EXPECT_EQ(fFrame->CardPanel1->currentWidget(), fFrame->CardMemo);
    EXPECT_FALSE(fFrame->lblSampleInfo->isVisible()) << "no load state over the memo";
    fFrame->acToggleSampleMode->trigger();
    EXPECT_EQ(fFrame->CardPanel1->currentWidget(), fFrame->CardOpenType);
    EXPECT_EQ(fFrame->Controller().LoadedFontStatus(), lfsFontLoaded);
}

TEST_F(SampleFrame, ANewerSelectionWinsOverAFontStillLoading) {
    const std::string sans = ReadBytes(kSans);
    // The second selection follows at once, with nothing pumped in between, so the first load is
    // still open when it is replaced.
    SelectBytes(sans);
    SelectBytes(ReadBytes(PANEL_VAR_FONT));
    ASSERT_TRUE(WaitForLoad());
    // The abandoned loader ends on the garbage collector's thread; give its report every chance.
    app::testing::PumpUntil([] { return foundation::TGarbageCollector::Instance().Queued() == 0; });
    // Work queued for the main thread gets its turn here, before the checks. A late report that
    // was wrongly accepted would show in them.
    foundation::TMainThread::CheckSynchronize();
    EXPECT_EQ(fFrame->Controller().LoadedFontStatus(), lfsFontLoaded);
    // The instance count identifies the font: the variable test font has two named instances.
    EXPECT_EQ(fFrame->cbNamedInstances->count(), 2) << "the variable font, not DejaVu Sans";
}

TEST_F(SampleFrame, MovingTheAxesToANamedInstanceSelectsIt) {
    SelectBytes(ReadBytes(PANEL_VAR_FONT), "Bold");
    ASSERT_TRUE(WaitForLoad());
    ASSERT_EQ(fFrame->Controller().LoadedFontStatus(), lfsFontLoaded);
    EXPECT_TRUE(fFrame->pnlVariations->isVisible());
    ASSERT_EQ(fFrame->cbNamedInstances->count(), 2);
    EXPECT_EQ(fFrame->cbNamedInstances->currentText(), "Bold") << "the selected subfamily";
    ASSERT_GE(fFrame->fVariationBox->RowCount(), 1);
    // The test holds on to this spin box while the instance changes, so it depends on the rows
    // being updated in place and not rebuilt.
    QDoubleSpinBox* weight = fFrame->fVariationBox->Row(0)->Edit();
    // Read while Bold is selected, this is Bold's own position on the axis. The steps below leave
    // it and come back to it.
    const double bold = weight->value();

    fFrame->cbNamedInstances->setCurrentIndex(0);
    fFrame->cbNamedInstancesChange();
    EXPECT_NE(weight->value(), bold) << "the sliders follow the instance";

    // Assumes that no named instance lies 37 units below Bold. Any position between instances has
    // to show as custom.
    weight->setValue(bold - 37);
    EXPECT_EQ(fFrame->cbNamedInstances->currentText(), "<custom>");
    // Returning to the exact value has to find the name again, so the match works from the sliders
    // to the box as well as the other way round.
    weight->setValue(bold);
    EXPECT_EQ(fFrame->cbNamedInstances->currentText(), "Bold");
    EXPECT_GT(Ink(fFrame->PaintPreviewImage()), 0);
}

TEST_F(SampleFrame, AFontTheOpenTypeModeCannotReadShowsTheMemoUntilOneItCanIsSelected) {
    SelectBytes(""); // a variable CFF font or a collection: the summary offers no bytes
    EXPECT_FALSE(fFrame->btnOpenTypeToggle->isEnabled());
    EXPECT_EQ(fFrame->CardPanel1->currentWidget(), fFrame->CardMemo);
    // The memo shows because of the font, not because the user chose it. Since the mode is kept,
    // the next readable font brings the OpenType card back without a click.
    EXPECT_TRUE(fFrame->Controller().OTLFMode) << "the chosen mode stays";

    SelectBytes(ReadBytes(kSans));
    EXPECT_TRUE(fFrame->btnOpenTypeToggle->isEnabled());
    EXPECT_EQ(fFrame->CardPanel1->currentWidget(), fFrame->CardOpenType);
    // The selection itself starts the load; no paint or toggle is needed first.
    EXPECT_EQ(fFrame->Controller().LoadedFontStatus(), lfsFontLoading);
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(fFrame->Controller().LoadedFontStatus(), lfsFontLoaded);
}

namespace {

// A face loaded as the font cache loads it, from the whole file the vault holds.
struct TCachedFace {
    TFontCacheItem Item;
    bool Loaded = false;
    // Loads one face from the whole file. The bytes are those of the complete collection or
    // variable font, and the full name says which face is wanted. If the file cannot be opened or
    // the load fails, Loaded stays false and the test stops there.
    TCachedFace(const char* aPath, const std::string& aFullName, uint32_t aId) {
        QFile file(aPath);
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = file.readAll();
        Item.CollectionId = aId;
        Item.FullFontNameOrg = aFullName;
        Item.FontType = service::ftOpenTypeCFF;
        Item.Preview = std::make_unique<service::TFontPreview>();
        Item.Preview->ResBlob.assign(bytes.begin(), bytes.end());
        Loaded = Item.Load();
    }
};

} // namespace

// The plain sample shows a collection's member and a variable font's named instance in their own
// faces, compared with FreeType's rendering of each from the file.
TEST_F(SampleFrame, ThePlainSampleShowsACollectionMemberAndANamedInstanceInTheirOwnFaces) {
    const char* cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const char* inter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
    for (const char* path : {cjk, inter})
        ASSERT_TRUE(QFile::exists(path)) << path << " is missing";
    // Wanted is the face that must have been drawn. Others are near relatives from the same file,
    // or another family, that a wrong choice or a fallback would show instead. Within the
    // collection the faces differ in the third field, within the variable font in the fourth.
    struct TCase {
        const char* Path;
        std::string Name;
        app::testing::TFaceRef Wanted;
        std::vector<app::testing::TFaceRef> Others;
        std::u32string Text;
    } cases[] = {
        {cjk,
         "Noto Sans CJK TC",
         {"TC", cjk, 3, -1},
         {{"JP", cjk, 0, -1}, {"SC", cjk, 2, -1}, {"HK", cjk, 4, -1}},
         U"次化骨直"},
        {inter,
         "Inter Bold",
         {"Bold", inter, 0, 6},
         {{"Regular, the default instance", inter, 0, 3},
          {"Light", inter, 0, 2},
          {"Black", inter, 0, 8},
          {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 0, -1}},
         U"HamRiv"},
    };
    // Raised before each use, so the two faces are cached under the different ids 951 and 952.
    uint32_t id = 950;
    // Large enough that hinting does not move a weight towards its neighbour's.
    fFrame->Controller().SetSampleTextSize(36);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCachedFace face(c.Path, c.Name, ++id);
        ASSERT_TRUE(face.Loaded);
        // The name to select by is read after loading, because the cache item provides it then; it
        // need not equal the font's full name.
        Select(face.Item.FullFontNameLoad, fsAvailable);
        ASSERT_TRUE(fFrame->mmoSample->isVisible());
        fFrame->mmoSample->setPlainText(QString::fromStdU32String(c.Text));
        QApplication::processEvents();
        // The bottom right pixel of this image serves as the background colour below, so the text
        // must be short enough to leave that corner empty.
        const QImage image = fFrame->mmoSample->viewport()->grab().toImage();
        // The reference faces are rendered at this same pixel size. A font sized in points would
        // report -1 here, which the next line catches.
        const int pixels = fFrame->mmoSample->font().pixelSize();
        ASSERT_GT(pixels, 4);
        EXPECT_EQ(app::testing::CheckDrawnFace(
                      app::testing::InkOf(image, image.pixel(image.width() - 1, image.height() - 1)),
                      c.Wanted, c.Others, c.Text, pixels),
                  "");
    }
}
