// The sample panel as a widget on the offscreen platform: it draws the selected font, follows the
// size box and Ctrl with the wheel, marks edited samples, prints and copies.
#include "app/preview/panels/sampleframe.h"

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

class SampleFrame : public ::testing::Test {
protected:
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
        if (!QFile::exists(kSerif)) return {};
        const int id = QFontDatabase::addApplicationFont(kSerif);
        if (id < 0) return {};
        return QFontDatabase::applicationFontFamilies(id).value(0).toStdString();
    }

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
        const QImage image = fFrame->mmoSample->viewport()->grab().toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) ++inked;
        return inked;
    }

    void Wheel(bool aUp) {
        QWidget* target = fFrame->mmoSample->viewport();
        const QPointF at(10, 10);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, aUp ? 120 : -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    std::unique_ptr<service::TFontSummary> fSummary;
    std::unique_ptr<TSampleFrame> fFrame;
};

} // namespace

TEST_F(SampleFrame, DrawsTheSampleInTheSelectedFontAndSaysWhyWhenItCannot) {
    const std::string family = LoadSerif();
    ASSERT_FALSE(family.empty()) << "needs " << kSerif;
    EXPECT_FALSE(fFrame->mmoSample->isVisible()) << "no font selected yet";
    EXPECT_EQ(fFrame->lblSampleInfo->text(), "No font selected.");

    Select(family, fsAvailable);
    ASSERT_TRUE(fFrame->mmoSample->isVisible());
    EXPECT_FALSE(fFrame->lblSampleInfo->isVisible());
    EXPECT_EQ(QFontInfo(fFrame->mmoSample->font()).family().toStdString(), family);
    EXPECT_FALSE(fFrame->MemoText().empty()) << "the current sample is in the memo";
    QApplication::processEvents();
    EXPECT_GT(InkedPixels(), 200) << "the sample text is drawn";

    Select("", fsFailed);
    EXPECT_FALSE(fFrame->mmoSample->isVisible());
    EXPECT_TRUE(fFrame->lblSampleInfo->isVisible());
    EXPECT_EQ(fFrame->lblSampleInfo->text(), "Font not available.");

    // The OpenType mode cannot shape yet: its toggle is off and says why.
    EXPECT_FALSE(fFrame->btnOpenTypeToggle->isEnabled());
    EXPECT_TRUE(fFrame->btnOpenTypeToggle->toolTip().contains("not available"));
    EXPECT_EQ(fFrame->CardPanel1->currentWidget(), fFrame->CardMemo);
    EXPECT_TRUE(fFrame->cmbSampleText->isVisible());
    EXPECT_FALSE(fFrame->edPreviewText->isVisible());
}

TEST_F(SampleFrame, SizeBoxAndCtrlWheelChangeTheMemoFontWithinItsRange) {
    Select(LoadSerif(), fsAvailable);
    QLineEdit* box = fFrame->cmbPreviewSize->lineEdit();
    box->selectAll();
    QTest::keyClicks(box, "3x");
    EXPECT_EQ(box->text(), "3") << "only digits pass the box";
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(fFrame->SampleTextSize(), 6);
    EXPECT_EQ(box->text(), "6");

    box->selectAll();
    QTest::keyClicks(box, "500");
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(fFrame->SampleTextSize(), 128);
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
    fFrame->cmbSampleText->setCurrentIndex(1);
    const TSampleList& samples = fFrame->Controller().Samples();
    EXPECT_EQ(fFrame->MemoText(), samples.TextSample(1).Text());
    EXPECT_EQ(samples.ItemIndex(), 1);

    fFrame->AddToSample("\xE2\x82\xAC");
    EXPECT_EQ(samples.ItemIndex(), -1);
    EXPECT_EQ(fFrame->cmbSampleText->currentIndex(), -1);
    EXPECT_EQ(samples.CurrentTitle(), samples.TextSample(1).Title() + " *");
    EXPECT_EQ(fFrame->MemoText(), samples.TextSample(1).Text() + "\xE2\x82\xAC") << "appended at the end";

    fFrame->mmoSample->setPlainText("A brand new sample text\nwith two lines");
    const int before = samples.Count();
    fFrame->acAddToTextSamplesExecute();
    ASSERT_EQ(samples.Count(), before + 1);
    EXPECT_EQ(fFrame->cmbSampleText->count(), before + 1);
    EXPECT_EQ(fFrame->cmbSampleText->currentText(), "A brand new sample t");
    EXPECT_EQ(samples.TextSample(before).Text(), "A brand new sample text\r\nwith two lines");
}

TEST_F(SampleFrame, AlignmentReadingOrderAndColoursReachTheMemo) {
    Select(LoadSerif(), fsAvailable);
    fFrame->acAlignmentCenter->trigger();
    EXPECT_EQ(fFrame->SampleAlignment(), 2);
    EXPECT_TRUE(fFrame->mmoSample->document()->defaultTextOption().alignment() & Qt::AlignHCenter);
    fFrame->acRightToLeftReadingOrder->trigger();
    EXPECT_EQ(fFrame->mmoSample->document()->defaultTextOption().textDirection(), Qt::RightToLeft);

    fFrame->SetSampleFGColor(0x00FFFFFF);
    fFrame->SetSampleBGColor(0x00000000);
    EXPECT_EQ(fFrame->mmoSample->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(fFrame->mmoSample->palette().color(QPalette::Text), QColor(255, 255, 255));
    fFrame->acSwapColors->trigger();
    EXPECT_EQ(fFrame->SampleFGColor(), 0x00000000u);
    EXPECT_EQ(fFrame->SampleBGColor(), 0x00FFFFFFu);
    EXPECT_EQ(fFrame->lblSampleInfo->palette().color(QPalette::WindowText), QColor(0, 0, 0))
        << "the label stays readable on the background";
}

TEST_F(SampleFrame, PrintsTheMemoUnderItsJobTitleAndCopiesOnlyWhenTheFontCheckAgrees) {
    Select(LoadSerif(), fsAvailable);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("sample.pdf");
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
    EXPECT_TRUE(bytes.contains(title) || bytes.contains(title.toHex().toUpper()) || bytes.contains("Lettrix - Samples"));


    QApplication::clipboard()->setText("before");
    fFrame->mmoSample->selectAll();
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
    EXPECT_TRUE(rtf.contains("\\fs" + QByteArray::number(2 * fFrame->SampleTextSize()))) << rtf.toStdString();
}
