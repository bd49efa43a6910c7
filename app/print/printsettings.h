// The Print Options dialog: layout, range, pages per print job, sample texts and size, margins,
// headers and footers. What it decides lives in TPrintSettingsModel, which tests drive without a
// display; the form only shows the model.
#pragma once

#include "app/print/printoptions.h"

#include <QDialog>
#include <QImage>

#include <memory>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace app {

class TLettrixSettings;

class TPrintSettingsModel {
public:
    // The form's controls as values.
    TPrintOptions Layout = poFontInformation;
    bool IncludeAllFonts = true;
    bool SelectedFontsEnabled = true;
    std::string MaxPagesText = "2";
    std::string FontSizeText = "18";
    TPrintOptionsMargins Margins;
    TPrintOptionsHeadersAndFooters HeadersAndFooters;
    TPrintOptionsTexts Texts;

    // Reads "maxpages", "layout" and the print records (through LoadPrintOptions).
    void Initialize(TLettrixSettings& aSettings);
    // Copies the values into the records and writes the whole section back.
    void Finalize(TLettrixSettings& aSettings);
    // With no font selected the selection cannot be printed; with two or more it is the choice.
    void SetSelectedCount(int aCount);

    // The records' values into the controls' values, and back.
    void FromRecords(int aMaxPages, int aLayout);
    void ToRecords() const;
    int MaxPages() const;
    int FontSize() const;

    // Text that is not a whole number gives aDefault.
    static int IntegerOrDefault(const std::string& aText, int aDefault);
    static const char* Description(TPrintOptions aLayout);
};

// A small drawing of a layout's page for the dialog.
QImage PrintLayoutPicture(TPrintOptions aLayout, const QSize& aSize);

class TPrintSettingsForm : public QDialog {
public:
    // Without settings Initialize and Finalize keep to the print records.
    explicit TPrintSettingsForm(TLettrixSettings* aSettings, QWidget* aParent = nullptr);
    ~TPrintSettingsForm() override;

    void Initialize();
    void Finalize();
    TPrintOptions PrintOptions() const;
    bool IncludeAllFonts() const;
    // The caller's range rules (see TPrintSettingsModel::SetSelectedCount).
    void SetSelectedCount(int aCount);
    // "Print" to print at once, "Preview..." to preview first.
    void SetOkCaption(const QString& aCaption);
    void PrepareScreenshot();
    TPrintSettingsModel& Model() { return fModel; }

    QTabWidget* Tabs() const { return fTabs; }

private:
    void Build();
    void ShowModel();
    void ReadControls();
    void LayoutClicked();
    void ShowPrinterName();
    void Setup();

    TLettrixSettings* fSettings;
    TPrintSettingsModel fModel;
    std::unique_ptr<QPrinter> fPrinter;
    QLabel* fPrinterName = nullptr;
    QTabWidget* fTabs = nullptr;
    QRadioButton* fLayoutButtons[4] = {};
    QLabel* fDescription = nullptr;
    QLabel* fPicture = nullptr;
    QRadioButton* fAllFonts = nullptr;
    QRadioButton* fSelectedFonts = nullptr;
    QComboBox* fMaxPages = nullptr;
    QComboBox* fLine1 = nullptr;
    QComboBox* fLine2 = nullptr;
    QPlainTextEdit* fParagraph = nullptr;
    QComboBox* fFontSize = nullptr;
    QDoubleSpinBox* fMargins[4] = {}; // top, bottom, left, right
    QComboBox* fHeaderLeft = nullptr;
    QComboBox* fHeaderRight = nullptr;
    QCheckBox* fHeaderLine = nullptr;
    QComboBox* fFooterLeft = nullptr;
    QComboBox* fFooterRight = nullptr;
    QCheckBox* fFooterLine = nullptr;
    QPushButton* fOk = nullptr;
};

} // namespace app
