/*
 * Runs the export of fonts to web pages, from a three-step wizard to the progress dialog of the
 * generator. THTMLExportChoices carries the settings between storage, the form and the generator's
 * options: Load and Initialize fill the form, Choices reads it back, Save stores it and Options
 * converts it. ShowHTMLExportWizard drives that order and saves only after the wizard is accepted,
 * so a cancelled run changes no setting. Numbers stay as typed text until they are saved or turned
 * into options. Template and output folders are checked on the last step, before the dialog may
 * close.
 */
#include "app/export/htmlexportform.h"

#include "app/client/fontgrabber.h"
#include "app/client/settings.h"
#include "app/ui/colorbutton.h"
#include "app/ui/colorhelpers.h"
#include "app/ui/dialogscreenshots.h"
#include "app/ui/screenshotmacro.h"
#include "app/ui/progress.h"
#include "app/ui/weblinks.h"
#include "app/ui/welcome.h"
#include "foundation/module.h"
#include "foundation/shellfolders.h"
#include "foundation/threadex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace app {

namespace fs = std::filesystem;

namespace {

// The section shared by every read and write of the adapter below; changing it would leave
// previously saved choices unread.
const char* const kSection = "export.html";

// The whole trimmed text must be one decimal int32, otherwise the default is taken. " 25 " gives
// 25 and "-5" gives -5, while "", "12px", "+5" and "99999999999" (out of range) give aDefault. No
// lower or upper limit is applied here.
int32_t NumberOr(const std::string& aText, int32_t aDefault) {
    const std::string text = foundation::Trim(aText);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : aDefault;
}

// An empty folder stays empty rather than becoming "/", the root. "/a" and "/a/" both give "/a/",
// which lets callers compare folders and append file names directly.
std::string WithSeparator(const std::string& aFolder) {
    return aFolder.empty() || aFolder.back() == '/' ? aFolder : aFolder + "/";
}

// The error_code overload makes an unreadable or malformed path count as no folder instead of
// throwing.
bool IsFolder(const std::string& aPath) {
    std::error_code ec;
    return !aPath.empty() && fs::is_directory(aPath, ec);
}

} // namespace

// These members forward to the program's settings with kSection filled in, so that
// THTMLExportChoices needs only the IHTMLExportSettings interface.
bool TLettrixHTMLExportSettings::ReadBool(const std::string& aName, bool aDefault) {
    return fSettings.ReadBool(kSection, aName, aDefault);
}
int32_t TLettrixHTMLExportSettings::ReadInteger(const std::string& aName, int32_t aDefault) {
    return fSettings.ReadInteger(kSection, aName, aDefault);
}
// Takes no default: the callers in Load read false as "nothing stored" and then choose their own
// value, which may be costly to work out.
bool TLettrixHTMLExportSettings::ReadString(const std::string& aName, std::string& aValue) {
    return fSettings.ReadStringEx(kSection, aName, aValue);
}
void TLettrixHTMLExportSettings::WriteBool(const std::string& aName, bool aValue) {
    fSettings.WriteBool(kSection, aName, aValue);
}
void TLettrixHTMLExportSettings::WriteInteger(const std::string& aName, int32_t aValue) {
    fSettings.WriteInteger(kSection, aName, aValue);
}
void TLettrixHTMLExportSettings::WriteString(const std::string& aName, const std::string& aValue) {
    fSettings.WriteString(kSection, aName, aValue);
}

std::string DefaultTemplateFolder() {
    // Found as the manual is: beside the program in the build tree, under share/ when installed.
    const std::string folder = foundation::ProgramFolder();
    // The names are joined without a separator, so this relies on ProgramFolder ending in one. The
    // first candidate that is a directory wins, and its ".." parts are resolved for display and
    // comparison.
    for (const std::string& candidate : {folder + "template", folder + "../share/lettrix/template"}) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
    }
    // With neither folder present the installed path is returned all the same;
    // ValidateHTMLExportFolders then reports the missing template by its full name.
    return folder + "../share/lettrix/template";
}

std::string UserDocumentsFolder() {
    // The desktop's own name for the folder, in the user's language; without the tool, the
    // platform's documents folder.
    QProcess tool;
    tool.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DOCUMENTS")});
    // Blocks the caller for up to three seconds. A tool that is not installed, hangs, crashes or
    // returns a non-zero code leads to the fallback at the end.
    if (tool.waitForFinished(3000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0) {
        const std::string folder =
            QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed().toStdString();
        // The output is accepted only as an absolute path, because an empty or relative one would
        // place the export below the current directory.
        if (!folder.empty() && fs::path(folder).is_absolute()) return folder;
    }
    return foundation::DocumentsFolder();
}

// For documents in /home/user/Documents this gives /home/user/Documents/Lettrix/Web Export. The
// folder is only named here, not created.
std::string DefaultOutputFolder() {
    return (fs::path(UserDocumentsFolder()) / "Lettrix" / "Web Export").string();
}

// Reads the stored choices, with a default for each one that is missing. The keys must match those
// in Save, and the number defaults must match the getters below, so that a missing setting and an
// unreadable entry give the same value.
THTMLExportChoices THTMLExportChoices::Load(IHTMLExportSettings& aSettings) {
    THTMLExportChoices c;
    c.MaxNoFontsText = std::to_string(aSettings.ReadInteger("max.fonts.per.page", 50));
    std::string folder;
    aSettings.ReadString("template.folder", folder);
    c.FolderInput = folder;
    // A stored custom template counts only while its folder exists. If it has been removed, the
    // default template is switched on even when false was stored, but FolderInput keeps the old
    // path for the user to see.
    c.UseDefaultTemplate = IsFolder(folder) ? aSettings.ReadBool("defaulttemplate", true) : true;
    // DefaultOutputFolder is called only when nothing is stored, since it may start an external
    // tool and wait for it.
    if (!aSettings.ReadString("output.folder", c.FolderOutput)) c.FolderOutput = DefaultOutputFolder();
    c.OverwriteFiles = aSettings.ReadBool("overwritefiles", true);
    c.OpenMainPage = aSettings.ReadBool("openmainpage", true);
    c.WidthText = std::to_string(aSettings.ReadInteger("preview.image.width", 740));
    c.HeightText = std::to_string(aSettings.ReadInteger("preview.image.height", 80));
    if (!aSettings.ReadString("preview.image.text", c.PreviewImageText)) c.PreviewImageText = "{Font_Name}";
    c.FontSizeText = std::to_string(aSettings.ReadInteger("preview.font.size", 36));
    c.LeftMarginText = std::to_string(aSettings.ReadInteger("preview.image.margin.left", 12));
    c.PreviewImageTransparent = aSettings.ReadBool("preview.image.transparent", true);
    c.PreviewImageForeground = uint32_t(aSettings.ReadInteger("preview.fgcolor", 0));
    // Colours are unsigned but the settings hold signed integers, so the bits are cast on the way
    // in and out: 0xFF000005 is stored as -16777211 and comes back unchanged.
    c.PreviewImageBackground = uint32_t(aSettings.ReadInteger("preview.bgcolor", int32_t(0xFF000005)));
    return c;
}

// Numbers are written through the getters, so a width typed as "wide" is stored as 740 and the bad
// text does not return next time.
void THTMLExportChoices::Save(IHTMLExportSettings& aSettings) const {
    aSettings.WriteInteger("max.fonts.per.page", MaxNoFonts());
    aSettings.WriteBool("defaulttemplate", UseDefaultTemplate);
    // The custom folder is stored even while the default template is in use, so clearing the check
    // box later brings the path back.
    aSettings.WriteString("template.folder", FolderInput);
    aSettings.WriteString("output.folder", FolderOutput);
    aSettings.WriteBool("overwritefiles", OverwriteFiles);
    aSettings.WriteBool("openmainpage", OpenMainPage);
    aSettings.WriteInteger("preview.image.width", PreviewImageDimensionWidth());
    aSettings.WriteInteger("preview.image.height", PreviewImageDimensionHeight());
    aSettings.WriteString("preview.image.text", PreviewImageText);
    aSettings.WriteInteger("preview.font.size", PreviewImageFontSize());
    aSettings.WriteInteger("preview.image.margin.left", PreviewImageLeftMargin());
    aSettings.WriteBool("preview.image.transparent", PreviewImageTransparent);
    aSettings.WriteInteger("preview.fgcolor", int32_t(PreviewImageForeground));
    aSettings.WriteInteger("preview.bgcolor", int32_t(PreviewImageBackground));
}

// The getters parse on each call and keep nothing, so they follow the text fields whenever those
// change. Text that is not a number silently becomes the default.
int32_t THTMLExportChoices::MaxNoFonts() const { return NumberOr(MaxNoFontsText, 50); }
int32_t THTMLExportChoices::PreviewImageDimensionWidth() const { return NumberOr(WidthText, 740); }
int32_t THTMLExportChoices::PreviewImageDimensionHeight() const { return NumberOr(HeightText, 80); }
int32_t THTMLExportChoices::PreviewImageFontSize() const { return NumberOr(FontSizeText, 36); }
int32_t THTMLExportChoices::PreviewImageLeftMargin() const { return NumberOr(LeftMarginText, 12); }

// The caller supplies the default folder; it replaces FolderInput for the run without overwriting
// it.
std::string THTMLExportChoices::FolderInputUsed(const std::string& aDefaultTemplate) const {
    return UseDefaultTemplate ? aDefaultTemplate : FolderInput;
}

// Makes the generator's plain values from the choices: texts become numbers, the template folder
// in force is picked and both colours pass through ColorToRGBValue. Neither folder is checked
// here; the wizard has done that before accepting.
THTMLExportOptions THTMLExportChoices::Options(const std::string& aDefaultTemplate) const {
    THTMLExportOptions o;
    o.FolderInput = FolderInputUsed(aDefaultTemplate);
    o.FolderOutput = FolderOutput;
    o.MaxFontsPerPage = MaxNoFonts();
    o.OverwriteFiles = OverwriteFiles;
    o.OpenMainPage = OpenMainPage;
    o.PreviewImageDimensionWidth = PreviewImageDimensionWidth();
    o.PreviewImageDimensionHeight = PreviewImageDimensionHeight();
    o.PreviewImageText = PreviewImageText;
    o.PreviewImageFontSize = PreviewImageFontSize();
    o.PreviewImageLeftMargin = PreviewImageLeftMargin();
    o.PreviewImageTransparent = PreviewImageTransparent;
    o.PreviewImageForeground = ColorToRGBValue(PreviewImageForeground);
    o.PreviewImageBackground = ColorToRGBValue(PreviewImageBackground);
    return o;
}

// Returns the first problem as text for the user, or an empty string if there is none. The output
// folder need not exist.
std::string ValidateHTMLExportFolders(const std::string& aTemplateFolder, const std::string& aOutputFolder) {
    const std::string input = WithSeparator(aTemplateFolder);
    // Both sides get a trailing separator first, so "/web" and "/web/" are caught as the same
    // folder. Output written into the template folder would mix with the templates themselves.
    if (foundation::SameText(input, WithSeparator(aOutputFolder)))
        return foundation::SafeFormat("Template folder and Output folder point to the same folder %s.", {input});
    // The three templates are looked for in this order and the search stops at the first that is
    // absent, so the user sees one missing file at a time.
    for (const char* name : {"mainpage.htf", "fontpage.htf", "fontitem.htf"}) {
        std::error_code ec;
        if (!fs::is_regular_file(input + name, ec))
            return foundation::SafeFormat("Template %s not found.", {input + name});
    }
    return {};
}

// ---- the wizard

namespace {

// Made without a parent; the layout it is added to gives it one, and with that an owner. The same
// holds for the other controls built here.
QLabel* WrappedLabel(const char* aText) {
    auto* label = new QLabel(aText);
    label->setWordWrap(true);
    return label;
}

// Only the width is limited, to 80 pixels. The box accepts any text, and NumberOr sorts out what
// is not a number.
QLineEdit* NumberEdit(const char* aName) {
    auto* edit = new QLineEdit;
    edit->setObjectName(aName);
    edit->setMaximumWidth(80);
    return edit;
}

// A step's page: a bold heading over its text and its controls.
QWidget* StepPage(const char* aHeading, const char* aSubtitle, QVBoxLayout*& aBody) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QString("<b>%1</b>").arg(aHeading));
    layout->addWidget(heading);
    layout->addWidget(WrappedLabel(aSubtitle));
    // Hands the page's layout back so that the caller can add controls below the subtitle; the
    // page owns it.
    aBody = layout;
    return page;
}

} // namespace

// Builds the three pages and connects the buttons but loads no values: Initialize must run before
// the form is shown. The default template folder is looked up once here and stays fixed for the
// form's life.
TExportHTMLForm::TExportHTMLForm(IHTMLExportSettings& aSettings, QWidget* aOwner)
    : QDialog(aOwner), fSettings(aSettings), fDefaultTemplate(DefaultTemplateFolder()) {
    setObjectName("ExportHTMLForm");
    setWindowTitle("Generate Web-based Collection of Fonts Wizard");
    auto* layout = new QVBoxLayout(this);
    fSteps = new QStackedWidget;
    layout->addWidget(fSteps);

    // Step 1: the range.
    QVBoxLayout* body = nullptr;
    // body is pointed at a new page's layout by each StepPage call, so controls must be added to a
    // page before the next page is made.
    QWidget* range = StepPage("Font Range", "This wizard will guide you through the font export process.", body);
    body->addWidget(WrappedLabel("Click Next to continue with the font export, or click Cancel to exit this Wizard."));
    body->addSpacing(8);
    body->addWidget(WrappedLabel("Select which fonts you want to export from the selected view."));
    auto* rangeGroup = new QGroupBox(" Range ");
    auto* rangeLayout = new QVBoxLayout(rangeGroup);
    rbAllFonts = new QRadioButton("&All Fonts");
    rbAllFonts->setObjectName("rbAllFonts");
    rbSelectedFonts = new QRadioButton("&Selected Fonts");
    rbSelectedFonts->setObjectName("rbSelectedFonts");
    // All fonts is the starting choice. Initialize leaves both range buttons alone, which lets a
    // caller set them before calling it.
    rbAllFonts->setChecked(true);
    rangeLayout->addWidget(rbAllFonts);
    rangeLayout->addWidget(rbSelectedFonts);
    body->addWidget(rangeGroup);
    body->addStretch();
    fSteps->addWidget(range);

    // Step 2: the web pages.
    QWidget* pages = StepPage("Web Pages", "Click Next to continue with the font export.", body);
    auto* pageGroup = new QGroupBox(" Web Page Generation ");
    auto* grid = new QGridLayout(pageGroup);
    auto* outputLabel = new QLabel("S&elect the output folder:");
    edFolderOutput = new QLineEdit;
    edFolderOutput->setObjectName("edFolderOutput");
    outputLabel->setBuddy(edFolderOutput);
    auto* browseOutput = new QPushButton("Br&owse...");
    browseOutput->setObjectName("btnBrowseOutput");
    grid->addWidget(outputLabel, 0, 0, 1, 2);
    grid->addWidget(edFolderOutput, 1, 0);
    grid->addWidget(browseOutput, 1, 1);
    auto* maxLabel = new QLabel("&Max. number of fonts per page:");
    cbMaxNoFonts = new QComboBox;
    cbMaxNoFonts->setObjectName("cbMaxNoFonts");
    // Being editable, the box shows a stored number that is not in the list, such as 35;
    // setCurrentText on a fixed list would ignore it.
    cbMaxNoFonts->setEditable(true);
    cbMaxNoFonts->addItems({"10", "20", "50", "100", "500", "1000"});
    maxLabel->setBuddy(cbMaxNoFonts);
    auto* maxRow = new QHBoxLayout;
    maxRow->addWidget(maxLabel);
    maxRow->addWidget(cbMaxNoFonts);
    maxRow->addStretch();
    // maxRow has had no parent until now; adding it to the grid passes its label and box to
    // pageGroup.
    grid->addLayout(maxRow, 2, 0, 1, 2);
    cbOverwriteFiles = new QCheckBox("O&verwrite existing files (.html .gif .png .css .ico)");
    cbOverwriteFiles->setObjectName("cbOverwriteFiles");
    grid->addWidget(cbOverwriteFiles, 3, 0, 1, 2);
    cbUseDefaultTemplate = new QCheckBox("&Use default template");
    cbUseDefaultTemplate->setObjectName("cbUseDefaultTemplate");
    grid->addWidget(cbUseDefaultTemplate, 4, 0, 1, 2);
    auto* inputLabel = new QLabel("S&elect custom template folder:");
    edFolderInput = new QLineEdit;
    edFolderInput->setObjectName("edFolderInput");
    inputLabel->setBuddy(edFolderInput);
    btnBrowseInput = new QPushButton("B&rowse...");
    btnBrowseInput->setObjectName("btnBrowseInput");
    grid->addWidget(inputLabel, 5, 0, 1, 2);
    grid->addWidget(edFolderInput, 6, 0);
    grid->addWidget(btnBrowseInput, 6, 1);
    body->addWidget(pageGroup);
    body->addStretch();
    fSteps->addWidget(pages);

    // Step 3: the pictures.
    QWidget* pictures = StepPage("Preview Pictures",
                                 "Click Finish to start the font export; this might take several minutes. Click Back "
                                 "if you want to review or change any settings.",
                                 body);
    auto* pictureGroup = new QGroupBox(" Font Preview Image Generation ");
    auto* pg = new QGridLayout(pictureGroup);
    // Puts a caption in aColumn and its control in the next one. Rows 1 and 2 hold two such pairs,
    // in columns 0-1 and 2-3. The buddy makes the caption's shortcut key move the focus to the
    // control.
    auto addRow = [pg](int aRow, int aColumn, const char* aCaption, QWidget* aControl) {
        auto* label = new QLabel(aCaption);
        label->setBuddy(aControl);
        pg->addWidget(label, aRow, aColumn);
        pg->addWidget(aControl, aRow, aColumn + 1);
    };
    edPreviewImageText = new QLineEdit;
    edPreviewImageText->setObjectName("edPreviewImageText");
    auto* textLabel = new QLabel("&Text:");
    textLabel->setBuddy(edPreviewImageText);
    pg->addWidget(textLabel, 0, 0);
    pg->addWidget(edPreviewImageText, 0, 1, 1, 3);
    edPreviewImageDimensionWidth = NumberEdit("edPreviewImageDimensionWidth");
    edPreviewImageDimensionHeight = NumberEdit("edPreviewImageDimensionHeight");
    edPreviewImageFontSize = NumberEdit("edPreviewImageFontSize");
    edPreviewImageLeftMargin = NumberEdit("edPreviewImageLeftMargin");
    btnColorF = new TSpTBXColorButton;
    btnColorF->setObjectName("btnColorF");
    btnColorB = new TSpTBXColorButton;
    btnColorB->setObjectName("btnColorB");
    addRow(1, 0, "&Width:", edPreviewImageDimensionWidth);
    addRow(1, 2, "F&oreground:", btnColorF);
    addRow(2, 0, "&Height:", edPreviewImageDimensionHeight);
    addRow(2, 2, "B&ackground:", btnColorB);
    addRow(3, 0, "&Font size:", edPreviewImageFontSize);
    addRow(4, 0, "&Left margin:", edPreviewImageLeftMargin);
    cbPreviewImageTransparent = new QCheckBox("T&ransparent background");
    cbPreviewImageTransparent->setObjectName("cbPreviewImageTransparent");
    pg->addWidget(cbPreviewImageTransparent, 3, 2, 1, 2);
    // Column 4 holds nothing and takes the spare width, so captions and number boxes stay close
    // together when the dialog is widened.
    pg->setColumnStretch(4, 1);
    body->addWidget(pictureGroup);
    cbOpenMainPage = new QCheckBox("Wh&en finished display in default web browser");
    cbOpenMainPage->setObjectName("cbOpenMainPage");
    body->addWidget(cbOpenMainPage);
    body->addStretch();
    fSteps->addWidget(pictures);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton("&Help");
    help->setObjectName("btnHelp");
    btnBack = new QPushButton("< &Back");
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton("&Next >");
    btnNext->setObjectName("btnNext");
    // Enter presses this button, so it moves on from step to step and finishes on the last.
    btnNext->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("btnCancel");
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(520, 400);

    // Inform and SelectFolder are replaceable function members: a caller may set others after
    // construction to run the form without message boxes or folder dialogs. Next and Browse test
    // them before use, so they may also be empty.
    Inform = [this](const std::string& aText) {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(aText));
    };
    SelectFolder = [](std::string& aFolder) { return foundation::SelectFolder(aFolder, "Select a folder"); };
    connect(btnNext, &QPushButton::clicked, this, [this] { Next(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { Back(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] { OpenUserManual(this); });
    connect(browseOutput, &QPushButton::clicked, this, [this] { Browse(edFolderOutput); });
    connect(btnBrowseInput, &QPushButton::clicked, this, [this] { Browse(edFolderInput); });
    // Both check boxes decide which other controls can be used, so a click on either recomputes
    // all of them.
    connect(cbUseDefaultTemplate, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(cbPreviewImageTransparent, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
}

// Fills the controls from the stored choices and returns to the first step. Calling it again
// discards what was typed since.
void TExportHTMLForm::Initialize() {
    const THTMLExportChoices c = THTMLExportChoices::Load(fSettings);
    cbMaxNoFonts->setCurrentText(QString::fromStdString(c.MaxNoFontsText));
    cbUseDefaultTemplate->setChecked(c.UseDefaultTemplate);
    edFolderInput->setText(QString::fromStdString(c.FolderInput));
    edFolderOutput->setText(QString::fromStdString(c.FolderOutput));
    cbOverwriteFiles->setChecked(c.OverwriteFiles);
    cbOpenMainPage->setChecked(c.OpenMainPage);
    edPreviewImageDimensionWidth->setText(QString::fromStdString(c.WidthText));
    edPreviewImageDimensionHeight->setText(QString::fromStdString(c.HeightText));
    edPreviewImageText->setText(QString::fromStdString(c.PreviewImageText));
    edPreviewImageFontSize->setText(QString::fromStdString(c.FontSizeText));
    edPreviewImageLeftMargin->setText(QString::fromStdString(c.LeftMarginText));
    cbPreviewImageTransparent->setChecked(c.PreviewImageTransparent);
    // The buttons get the converted colours, so what Choices later reads and Finalize stores is
    // the converted value, not the one loaded.
    btnColorF->SetColorActive(ColorToRGBValue(c.PreviewImageForeground));
    btnColorB->SetColorActive(ColorToRGBValue(c.PreviewImageBackground));
    ShowStep(0);
    // Needed even though the check boxes are connected: toggled is sent only when a state changes,
    // so a box loaded with the state it already had would leave the controls as they were.
    UpdateEnabled();
}

// The reverse of Initialize: a snapshot of the controls, with texts untouched and nothing checked.
// Disabled boxes are read too. A new choice must be added here as well as in Initialize, Load and
// Save, or it is lost on the way.
THTMLExportChoices TExportHTMLForm::Choices() const {
    THTMLExportChoices c;
    c.MaxNoFontsText = cbMaxNoFonts->currentText().toStdString();
    c.UseDefaultTemplate = cbUseDefaultTemplate->isChecked();
    c.FolderInput = edFolderInput->text().toStdString();
    c.FolderOutput = edFolderOutput->text().toStdString();
    c.OverwriteFiles = cbOverwriteFiles->isChecked();
    c.OpenMainPage = cbOpenMainPage->isChecked();
    c.WidthText = edPreviewImageDimensionWidth->text().toStdString();
    c.HeightText = edPreviewImageDimensionHeight->text().toStdString();
    c.PreviewImageText = edPreviewImageText->text().toStdString();
    c.FontSizeText = edPreviewImageFontSize->text().toStdString();
    c.LeftMarginText = edPreviewImageLeftMargin->text().toStdString();
    c.PreviewImageTransparent = cbPreviewImageTransparent->isChecked();
    c.PreviewImageForeground = btnColorF->ColorActive();
    c.PreviewImageBackground = btnColorB->ColorActive();
    return c;
}

bool TExportHTMLForm::IncludeAllFonts() const { return rbAllFonts->isChecked(); }

// Stores all the choices but not the font range, which starts afresh with each form. Call it once
// the wizard has been accepted.
void TExportHTMLForm::Finalize() { Choices().Save(fSettings); }

int TExportHTMLForm::Step() const { return fSteps->currentIndex(); }

// aStep counts from 0 and 2 is the last page. Back is hidden on the first page, and Next turns
// into Finish on the last and back again on return.
void TExportHTMLForm::ShowStep(int aStep) {
    fSteps->setCurrentIndex(aStep);
    btnBack->setVisible(aStep > 0);
    btnNext->setText(aStep == 2 ? "&Finish" : "&Next >");
    btnNext->setEnabled(true);
}

void TExportHTMLForm::Next() {
    const int step = Step();
    if (step < 2) {
        ShowStep(step + 1);
        return;
    }
    // Folders are checked only on Finish. A problem is shown and the dialog stays open on the last
    // step, with every entry kept, so the user can go back and correct it.
    const std::string problem = ValidateHTMLExportFolders(FolderInputUsed(), edFolderOutput->text().toStdString());
    if (!problem.empty()) {
        if (Inform) Inform(problem);
        return;
    }
    accept();
}

// Moves without checking or undoing anything; on the first step it does nothing.
void TExportHTMLForm::Back() {
    if (Step() > 0) ShowStep(Step() - 1);
}

// Disabling a control keeps its content, so a custom folder or background colour reappears when
// the check box is switched back.
void TExportHTMLForm::UpdateEnabled() {
    const bool custom = !cbUseDefaultTemplate->isChecked();
    edFolderInput->setEnabled(custom);
    btnBrowseInput->setEnabled(custom);
    btnColorB->setEnabled(!cbPreviewImageTransparent->isChecked());
}

void TExportHTMLForm::Browse(QLineEdit* aEdit) {
    std::string folder = aEdit->text().toStdString();
    // folder is both the starting point and the result. If the user cancels, the box keeps its
    // text.
    if (!SelectFolder || !SelectFolder(folder)) return;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing separators have been removed by now, except that the root stays "/": "/web/" is
    // shown as "/web".
    aEdit->setText(QString::fromStdString(folder));
}

// aIndex counts from 1 while the steps count from 0, so 1, 2 and 3 show steps 0, 1 and 2. Any
// other index throws.
void TExportHTMLForm::PrepareScreenshot(int aIndex) {
    switch (aIndex) {
    case 1:
        ShowStep(0);
        btnNext->setFocus();
        break;
    case 2:
        ShowStep(1);
        // Clearing the box also enables the custom folder controls through its toggled signal. The
        // two paths set next are sample text for the picture.
        cbUseDefaultTemplate->setChecked(false);
        edFolderInput->setText("/home/user/Templates/Catalogue");
        edFolderOutput->setText("/home/user/Font Export");
        break;
    case 3: ShowStep(2); break;
    default: throw foundation::Exception(foundation::SafeFormat("Unknown screenshot index %d", {aIndex}));
    }
}

void ShootHTMLExportForms(TScreenshotMacro& aMacro, TLettrixSettings& aSettings, QWidget* aParent) {
    TLettrixHTMLExportSettings settings(aSettings);
    TExportHTMLForm form(settings, aParent);
    form.Initialize();
    // show is used rather than exec because exec would block, and the loop below must change the
    // form between pictures.
    form.show();
    const char* names[] = {"Lettrix_018_GenWeb_1", "Lettrix_019_GenWeb_2",
                           "Lettrix_020_GenWeb_3"};
    for (int index = 1; index <= 3; ++index) {
        // The step is set first and pending events are handled next, so that the page is drawn
        // before its picture is taken. The choices are never saved here, so the sample paths do
        // not reach the settings.
        form.PrepareScreenshot(index);
        SettleEvents();
        aMacro.TakeScreenshot(&form, names[index - 1]);
    }
    form.hide();
}

// ---- the command

void ShowHTMLExportWizard(const THTMLExportRun& aRun, int32_t aSelected,
                          const std::function<void(bool aAll, TBasicFontList& aFonts)>& aFonts) {
    // Without settings or a grabber the command ends silently, before any window appears.
    if (!aRun.Settings || !aRun.Grabber) return;
    TLettrixHTMLExportSettings settings(*aRun.Settings);
    TExportHTMLForm form(settings, aRun.Owner);
    form.rbSelectedFonts->setEnabled(aSelected > 0);
    // Selected fonts is preselected only for two or more: with aSelected 0 the button is disabled,
    // with 1 it can be chosen but All stays checked, and with 5 it is checked.
    if (aSelected > 1) form.rbSelectedFonts->setChecked(true);
    form.Initialize();
    // Execute, when given, stands in for the modal dialog and returns whether to go on; the form
    // is already filled at that point.
    const bool ok = aRun.Execute ? aRun.Execute(form) : form.exec() == QDialog::Accepted;
    if (!ok) return;
    // Saved before the fonts are fetched, so the choices are kept even if the list turns out to be
    // empty.
    form.Finalize();
    TBasicFontList fonts;
    // The caller's function fills the list according to the range chosen in the form.
    aFonts(form.IncludeAllFonts(), fonts);
    if (fonts.empty()) {
        const std::string text = "No fonts available. Please select one or more fonts and try again.";
        if (aRun.ShowError)
            aRun.ShowError(text);
        else
            QMessageBox::critical(aRun.Owner, "Error", QString::fromStdString(text));
        return;
    }
    TGrabberExportSource source(*aRun.Grabber, false);
    // The tag names and the desktop's opener belong to the main thread; the generator asks for them
    // from its own.
    TIdsToStrings tags;
    // Without a resolver tags stays an empty function and is passed on as such.
    if (aRun.IdsToStrings)
        tags = [resolve = aRun.IdsToStrings](std::string& aTags, foundation::TCardinalList& aIds) {
            bool dirty = false;
            // The inner call works on references to this frame and dirty is returned right after
            // it, so this relies on Synchronize coming back only when the call has run.
            foundation::TThreadEx::Synchronize([&] { dirty = resolve(aTags, aIds); });
            return dirty;
        };
    THTMLGenerator generator(fonts, form.Options(), source, tags);
    // open is a copy of the caller's function, so the generator does not depend on aRun for it. If
    // it is empty, the desktop's opener is used.
    generator.OpenMainPage = [open = aRun.OpenMainPage](const std::string& aPath) {
        foundation::TThreadEx::Synchronize([&] {
            if (open)
                open(aPath);
            else
                OpenDocument(aPath);
        });
    };
    // Declared last and so destroyed first: the dialog refers to the generator, which was built
    // from the fonts, the source and the tags above. exec keeps the main thread handling events
    // until the dialog closes.
    TProgressDialog dialog(aRun.Owner, aRun.Progress, &generator);
    dialog.setWindowTitle("Export Progress");
    dialog.exec();
}

} // namespace app
