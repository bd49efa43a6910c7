/*
 * Implements the options dialog and the model behind it. Load copies the settings into plain
 * values and two editable lists, and the form shows them on six pages. Check boxes, combo boxes
 * and spin boxes are read back only when OK or Apply is pressed, while edits to the preview and
 * sample lists go into the model at once. Either way the settings are written only by Save, so
 * Cancel drops whatever was not applied. The flag fFilling marks the times when code, not the
 * user, fills the list controls and edit boxes.
 */
#include "app/ui/optionsdialog.h"

#include "app/client/settings.h"
#include "app/ui/formhelpers.h"
#include "app/ui/welcome.h"
#include "foundation/readerwriter.h"
#include "foundation/updateguard.h"
#include "platform/codepage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringConverter>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace app {

// Each row gives the caption, the settings key and the value used when the key is absent. The
// position in the table ties a row to its entry in the value vector and to its line in the check
// list. Settings are stored by key, so rows can be reordered, but a changed key makes the saved
// choice fall back to the default.
const std::vector<TOptionCheck>& FontListChecks() {
    static const std::vector<TOptionCheck> rows = {
        {"Use row striping", "display.rowstriping", false},
        {"Show horizontal grid lines", "display.horzgridlines", true},
        {"Show vertical grid lines", "display.vertgridlines", true},
        {"Always show font type icon", "display.forcetypeicon", false},
        {"Append \"fonts\" and \"families\" text to categories", "display.fullsubcountcategory", true},
        {"Append \"fonts\" text to font family count", "display.fullsubcountfamily", false},
        {"Show preview with missing characters in red", "display.missinginred", false},
    };
    return rows;
}

// Keys are relative to the "warnings" section, which Load and Save pass in; the table itself
// doesn't name it.
const std::vector<TOptionCheck>& WarningChecks() {
    static const std::vector<TOptionCheck> rows = {
        {"Warn when installing more than 100 fonts", "installmanyfonts", true},
        {"Warn when loading more than 100 fonts", "loadmanyfonts", true},
        {"Warn when uninstalling more than 100 fonts", "uninstallmanyfonts", true},
        {"Warn when copying a character from an inactive font", "characteriscopiedfromunactivefont", true},
        {"Warn when deleting a view", "deleteuserview", true},
        {"Warn when installing a font by clicking the ball in the state column", "installball", true},
        {"Warn when uninstalling a font by clicking the ball in the state column", "uninstallbal", true},
        {"Warn when changing a font rating by clicking a star", "changerating", true},
        {"Warn when modifying tags on more than 100 fonts at once", "tagmanyfonts", true},
        {"Warn when modifying note on more than 100 fonts at once", "notemanyfonts", true},
    };
    return rows;
}

const std::vector<TOptionCheck>& NotificationChecks() {
    static const std::vector<TOptionCheck> rows = {
        {"Notify me of new registry issues", "registryissues", true},
        {"Notify me when Pellmor is not available", "proxynotavailable", true},
    };
    return rows;
}

// Breaks the text after every 76 characters, with no line break at the end. 57 bytes give 76
// characters and one line; 60 bytes give 80 characters, so a line of 76, CR LF and a line of 4. No
// bytes give an empty string, which LoadList takes as "data2 not present".
std::string EncodeBase64Lines(const std::vector<uint8_t>& aBytes) {
    const QByteArray encoded =
        QByteArray(reinterpret_cast<const char*>(aBytes.data()), qsizetype(aBytes.size())).toBase64();
    std::string text;
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        if (at > 0) text += "\r\n";
        text.append(encoded.constData() + at, size_t(std::min<qsizetype>(76, encoded.size() - at)));
    }
    return text;
}

// By default fromBase64 skips characters outside the alphabet, so the CR LF pairs from
// EncodeBase64Lines need no removal first.
std::vector<uint8_t> DecodeBase64(const std::string& aText) {
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(aText));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

namespace {

// Returns exactly one value per table row, in table order, which ShowChecks and WriteChecks depend
// on.
std::vector<bool> ReadChecks(TLettrixSettings& aSettings, const char* aSection, const std::vector<TOptionCheck>& aRows) {
    std::vector<bool> values;
    for (const TOptionCheck& row : aRows)
        values.push_back(aSettings.ReadBool(aSection, row.Key, row.Default));
    return values;
}

// Stops at the shorter of the two, so a value vector with too few entries leaves the remaining
// keys as they were.
void WriteChecks(TLettrixSettings& aSettings, const char* aSection, const std::vector<TOptionCheck>& aRows,
                 const std::vector<bool>& aValues) {
    for (size_t i = 0; i < aRows.size() && i < aValues.size(); ++i)
        aSettings.WriteBool(aSection, aRows[i].Key, aValues[i]);
}

// "data2" when it holds anything, else the legacy "data" as 8-bit text of the system code page.
template <typename TList>
void LoadList(TLettrixSettings& aSettings, const char* aSection, TList& aList) {
    const std::string data2 = aSettings.ReadString(aSection, "data2", "");
    if (!data2.empty()) {
        aList.DeSerialize2(DecodeBase64(data2));
        return;
    }
    const std::string legacy = aSettings.ReadString(aSection, "data", "");
    // Turns the UTF-8 setting back into single bytes of code page 1252, so an e with acute accent
    // goes from the two bytes C3 A9 to the one byte E9. Text that can't be converted is passed on
    // unchanged. When neither key holds anything, DeSerialize gets an empty string.
    aList.DeSerialize(platform::Utf8ToCodePage(legacy, 1252).value_or(legacy));
}

// Blanks the legacy key and writes the new one, so a list saved here isn't kept in two formats
// that could differ.
template <typename TList>
void SaveList(TLettrixSettings& aSettings, const char* aSection, const TList& aList) {
    aSettings.WriteString(aSection, "data", "");
    aSettings.WriteString(aSection, "data2", EncodeBase64Lines(aList.Serialize2()));
}

} // namespace

// Gives callers outside this file the same "data2" before "data" rule without needing a
// TOptionsModel; the section name picks the list.
void LoadSampleList(TLettrixSettings& aSettings, const char* aSection, TSampleList& aList) {
    LoadList(aSettings, aSection, aList);
}

// Replaces everything in the model, edits not yet saved included. The last argument of each read
// is the value used for a setting that was never written. Section, key and type must match the
// write in Save.
void TOptionsModel::Load() {
    TLettrixSettings& s = fSettings;
    TOptionsValues& v = Values;
    // The integer options hold combo box positions: 0 here is "System default", the first entry
    // that BuildAppearance adds.
    v.PreviewQuality = s.ReadInteger("appearance", "previewquality", 0);
    v.ValuesInHex = s.ReadBool("appearance", "valuesinhex", true);
    v.ShowWelcome = s.ReadBool("startup", "showwelcome", true);
    v.MinimizeToTray = s.ReadBool("appearance", "minimizetotray", false);
    // The default 2 is the position of "Normal (default)" in the complexity combo box.
    v.Complexity = s.ReadInteger("fontcache", "complexity", 2);
    v.FontList = ReadChecks(s, "fontlist", FontListChecks());
    v.Warnings = ReadChecks(s, "warnings", WarningChecks());
    v.Notifications = ReadChecks(s, "notifications", NotificationChecks());
    v.GridCodePoint = s.ReadBool("charactergrid", "showcharcodepoint", true);
    v.GridAsciiChar = s.ReadBool("charactergrid", "showasciichar", true);
    v.ZoomPopupMode = s.ReadInteger("charactergrid", "zoompopupmode", 0);
    v.CopyIncludeRtf = s.ReadBool("charactergrid", "copycharincludertf", true);
    v.ImageWidth = s.ReadInteger("charactergrid", "copycharimagedimensionwidth", 400);
    v.ImageHeight = s.ReadInteger("charactergrid", "copycharimagedimensionheight", 300);
    v.InsertAsPlain = s.ReadBool("charactergrid", "insertcharasplain", false);
    v.ZoomCodePoint = s.ReadBool("zoompanel", "showcharcodepoint", true);
    v.ZoomAsciiChar = s.ReadBool("zoompanel", "showasciichar", true);
    v.ZoomCharName = s.ReadBool("zoompanel", "showcharname", true);
    LoadList(s, "previews", Previews);
    LoadList(s, "samples", Samples);
}

// Writes the whole model, changed or not. The form must call ReadControls first, or the values
// from the last Load or save are written again.
void TOptionsModel::Save() {
    TLettrixSettings& s = fSettings;
    const TOptionsValues& v = Values;
    {
        // One guard spans all the writes, and the inner block ends it right after the last one. A
        // new option's write belongs inside this block.
        foundation::TUpdateGuard update(s);
        s.WriteInteger("appearance", "previewquality", v.PreviewQuality);
        s.WriteBool("appearance", "valuesinhex", v.ValuesInHex);
        s.WriteInteger("fontcache", "complexity", v.Complexity);
        s.WriteBool("startup", "showwelcome", v.ShowWelcome);
        s.WriteBool("appearance", "minimizetotray", v.MinimizeToTray);
        WriteChecks(s, "fontlist", FontListChecks(), v.FontList);
        SaveList(s, "previews", Previews);
        SaveList(s, "samples", Samples);
        s.WriteBool("charactergrid", "showcharcodepoint", v.GridCodePoint);
        s.WriteBool("charactergrid", "showasciichar", v.GridAsciiChar);
        s.WriteInteger("charactergrid", "zoompopupmode", v.ZoomPopupMode);
        s.WriteBool("charactergrid", "copycharincludertf", v.CopyIncludeRtf);
        s.WriteInteger("charactergrid", "copycharimagedimensionwidth", v.ImageWidth);
        s.WriteInteger("charactergrid", "copycharimagedimensionheight", v.ImageHeight);
        s.WriteBool("charactergrid", "insertcharasplain", v.InsertAsPlain);
        s.WriteBool("zoompanel", "showcharcodepoint", v.ZoomCodePoint);
        s.WriteBool("zoompanel", "showasciichar", v.ZoomAsciiChar);
        s.WriteBool("zoompanel", "showcharname", v.ZoomCharName);
        WriteChecks(s, "warnings", WarningChecks(), v.Warnings);
        WriteChecks(s, "notifications", NotificationChecks(), v.Notifications);
    }
}

namespace {

// A custom text in use (no current item) is captured as the new item's text.
template <typename TItem, typename TList> int AddItem(TList& aList, const char* aDefault) {
    // With item 1 current, the new item gets the default as title and as text. With index -1 and a
    // custom text in use, the title is still the default but the text is the custom one.
    const std::string text = aList.ItemIndex() < 0 ? aList.CurrentText() : aDefault;
    aList.Add(std::make_unique<TItem>(aDefault, text));
    // The new item's row, for the form to select. The current item of the list isn't changed here.
    return aList.Count() - 1;
}

// The last item stays. Deleting the current item keeps its text in use, with no current item.
template <typename TList> int DeleteItem(TList& aList, int aRow) {
    // A refused delete returns the row as it came, -1 included, so the caller can select the
    // result without checking whether anything was removed.
    if (aList.Count() <= 1 || aRow < 0 || aRow >= aList.Count()) return aRow;
    const int current = aList.ItemIndex();
    // Copied before the delete, because the item they may come from is gone afterwards.
    const std::string keptTitle = aList.CurrentTitle(), keptText = aList.CurrentText();
    aList.Delete(aRow);
    if (current == aRow) {
        // The index is cleared first and the kept strings are set after it, so they have the last
        // word on what is in use.
        aList.SetItemIndex(-1);
        aList.SetCurrentTitle(keptTitle);
        aList.SetCurrentText(keptText);
    } else if (current > aRow) {
        // Items after the deleted row move up by one: with item 2 current, deleting row 0 makes it
        // item 1.
        aList.SetItemIndex(current - 1);
    }
    // Selects the item that moved into the gap, or the new last one: deleting row 2 of three
    // leaves two items and returns 1.
    return aRow < aList.Count() ? aRow : aRow - 1;
}

} // namespace

int TOptionsModel::AddPreview() {
    return AddItem<TPreviewObject>(Previews, "New preview");
}

int TOptionsModel::DeletePreview(int aRow) {
    return DeleteItem(Previews, aRow);
}

int TOptionsModel::AddSample() {
    return AddItem<TTextSample>(Samples, "New text sample");
}

int TOptionsModel::DeleteSample(int aRow) {
    return DeleteItem(Samples, aRow);
}

// Called on each edit of the text box. Row -1, which the list reports when nothing is selected, is
// ignored.
void TOptionsModel::SetPreviewText(int aRow, const std::string& aText) {
    if (aRow < 0 || aRow >= Previews.Count()) return;
    Previews[aRow].SetText(aText);
    // The text in use is a separate copy, so it has to follow when the current item is edited. It
    // is read back from the item, so both hold the same text; edits to other items leave it alone.
    if (aRow == Previews.ItemIndex()) Previews.SetCurrentText(Previews[aRow].Text());
}

// The same rule as for previews, with items reached through TextSample.
void TOptionsModel::SetSampleText(int aRow, const std::string& aText) {
    if (aRow < 0 || aRow >= Samples.Count()) return;
    Samples.TextSample(aRow).SetText(aText);
    if (aRow == Samples.ItemIndex()) Samples.SetCurrentText(Samples.TextSample(aRow).Text());
}

// ---- the form ----

namespace {

// Adds one line per table row, in table order. No check state is set here, and Qt draws the box
// only once an item has one, so ShowChecks has to run before the page is of use.
QListWidget* CheckList(const std::vector<TOptionCheck>& aRows, const char* aName) {
    auto* list = new QListWidget;
    list->setObjectName(aName);
    for (const TOptionCheck& row : aRows) {
        auto* item = new QListWidgetItem(QString::fromUtf8(row.Caption), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    return list;
}

// Pairs line i with value i and stops at the shorter of the two.
void ShowChecks(QListWidget* aList, const std::vector<bool>& aValues) {
    for (int i = 0; i < aList->count() && size_t(i) < aValues.size(); ++i)
        aList->item(i)->setCheckState(aValues[size_t(i)] ? Qt::Checked : Qt::Unchecked);
}

// The counterpart of ShowChecks: one value per line, in the same order, so the result fits the
// table the list was made from.
std::vector<bool> ReadCheckList(QListWidget* aList) {
    std::vector<bool> values;
    for (int i = 0; i < aList->count(); ++i)
        values.push_back(aList->item(i)->checkState() == Qt::Checked);
    return values;
}

// The button has no parent yet; the layout it is added to hands it to the page.
QPushButton* Button(const char* aCaption, const char* aName) {
    auto* button = new QPushButton(aCaption);
    button->setObjectName(aName);
    return button;
}

} // namespace

// Builds all pages first and loads last, because LoadSettings fills controls on every page and
// updates the Delete buttons of two of them.
TOptionsForm::TOptionsForm(TLettrixSettings& aSettings, QWidget* aParent) : QDialog(aParent), fModel(aSettings) {
    setObjectName("OptionsForm");
    setWindowTitle("Options");
    auto* layout = new QVBoxLayout(this);
    fPages = new QTabWidget;
    fPages->setObjectName("pcOptions");
    // The order of these calls fixes the page numbers. ShowTab casts its enum value to such a
    // number, so moving a page means changing the enum as well.
    fPages->addTab(BuildAppearance(), "Appearance");
    fPages->addTab(BuildFontLists(), "Font Lists");
    fPages->addTab(BuildPreviews(), "Preview Texts");
    fPages->addTab(BuildSamples(), "Text Samples");
    fPages->addTab(BuildCharacters(), "Characters");
    fPages->addTab(BuildWarnings(), "Warnings and Notifications");
    // Every page's tab stays in sight: the dialog is at least as wide as the six tabs.
    fPages->tabBar()->setUsesScrollButtons(false);
    fPages->tabBar()->setElideMode(Qt::ElideNone);
    layout->addWidget(fPages);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    help->setObjectName("btnHelp");
    QPushButton* apply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    apply->setObjectName("btnApply");
    layout->addWidget(buttons);
    // Saves before the dialog closes. Apply makes the same save but stays open, so a later Cancel
    // doesn't undo what was applied.
    connect(ok, &QPushButton::clicked, this, [this] {
        SaveSettings();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] { SaveSettings(); });
    connect(help, &QPushButton::clicked, this, [this] { OpenUserManual(this); });
    fPages->setCurrentIndex(0);
    UpdateFormThemeType(this);
    resize(640, 480);
    LoadSettings();
}

// Blocks until the dialog is closed. The result code is not passed on; by then OK or Apply has
// already written the settings.
void TOptionsForm::ShowModalEx(TLettrixSettings& aSettings, TOptionsFormTab aTab, QWidget* aParent) {
    TOptionsForm form(aSettings, aParent);
    form.ShowTab(aTab);
    form.exec();
}

void TOptionsForm::ShowTab(TOptionsFormTab aTab) {
    fPages->setCurrentIndex(int(aTab));
}

QWidget* TOptionsForm::BuildAppearance() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    fQuality = new QComboBox;
    fQuality->setObjectName("cbPreviewQuality");
    // The position of an entry is the value stored as "previewquality", so new entries go at the
    // end if saved choices are to keep their meaning.
    fQuality->addItems({"System default", "Non-antialiased", "ClearType", "Antialiased"});
    form->addRow("&Preview quality", fQuality);
    fFormat = new QComboBox;
    fFormat->setObjectName("cbValueFormat");
    // ShowValues selects these by position, but ReadControls compares the text with "Hexadecimal".
    // Rewording the first entry therefore means changing the comparison too.
    fFormat->addItems({"Hexadecimal", "Decimal"});
    form->addRow("&Show in", fFormat);
    fShowWelcome = new QCheckBox("&On start show Welcome dialog");
    fShowWelcome->setObjectName("cbShowWelcome");
    form->addRow(fShowWelcome);
    fTray = new QCheckBox("&Minimize to System Tray");
    fTray->setObjectName("cbMinimizeToTray");
    form->addRow(fTray);
    // Kept and saved, never shown.
    auto* complexity = new QGroupBox(" Font Complexity ");
    complexity->setObjectName("gbComplexity");
    auto* inner = new QFormLayout(complexity);
    // ReadControls takes the complexity from this box even though its group is hidden, so the
    // stored value passes through it unchanged on every save.
    fComplexity = new QComboBox;
    fComplexity->setObjectName("cbComplexity");
    fComplexity->addItems({"All", "Basic and complex", "Normal (default)", "Only basic"});
    inner->addRow("Show fonts", fComplexity);
    form->addRow(complexity);
    complexity->hide();
    return page;
}

QWidget* TOptionsForm::BuildFontLists() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 8, 8, 8);
    fFontListChecks = CheckList(FontListChecks(), "clbFontLists");
    layout->addWidget(fFontListChecks);
    return page;
}

// Builds the list with its title and text editors and connects them to the model. The handlers
// work on the list's current row, which is the same index in fModel.Previews; FillPreviewList
// keeps the two in step.
QWidget* TOptionsForm::BuildPreviews() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Text Sample"));
    fPreviewList = new QListWidget;
    fPreviewList->setObjectName("vtPreviewText");
    left->addWidget(fPreviewList);
    auto* buttons = new QHBoxLayout;
    QPushButton* add = Button("&Add", "btnPreviewAdd");
    fPreviewDelete = Button("&Delete", "btnPreviewDelete");
    QPushButton* reset = Button("&Reset", "btnPreviewReset");
    buttons->addWidget(add);
    buttons->addWidget(fPreviewDelete);
    buttons->addWidget(reset);
    left->addLayout(buttons);
    layout->addLayout(left, 1);
    auto* right = new QFormLayout;
    fPreviewTitle = new QLineEdit;
    fPreviewTitle->setObjectName("edPreviewTitle");
    fPreviewTitle->setMaxLength(100);
    fPreviewText = new QPlainTextEdit;
    fPreviewText->setObjectName("edPreviewText");
    right->addRow("Title:", fPreviewTitle);
    right->addRow("Text:", fPreviewText);
    layout->addLayout(right, 2);

    connect(fPreviewList, &QListWidget::currentRowChanged, this, [this](int aRow) { ShowPreviewRow(aRow); });
    // The title goes into the model and into the list line together, which saves refilling the
    // list at each key press. The row check matters, since -1 would index the model out of range.
    connect(fPreviewTitle, &QLineEdit::textEdited, this, [this](const QString& aText) {
        const int row = fPreviewList->currentRow();
        if (fFilling || row < 0) return;
        fModel.Previews[row].SetTitle(aText.toStdString());
        fPreviewList->item(row)->setText(aText);
    });
    // Unlike textEdited, textChanged also fires when code sets the text. Without the fFilling
    // test, showing a row would write its text straight back to the model as if the user had typed
    // it.
    connect(fPreviewText, &QPlainTextEdit::textChanged, this, [this] {
        if (!fFilling) fModel.SetPreviewText(fPreviewList->currentRow(), fPreviewText->toPlainText().toStdString());
    });
    // The model returns the row it appended, and the refill selects it, so its title and text
    // appear in the editors at once.
    connect(add, &QPushButton::clicked, this, [this] {
        FillPreviewList(fModel.AddPreview());
        fPreviewList->setFocus();
    });
    // The row returned is the neighbour to select, or the old row if the delete was refused.
    connect(fPreviewDelete, &QPushButton::clicked, this,
            [this] { FillPreviewList(fModel.DeletePreview(fPreviewList->currentRow())); });
    connect(reset, &QPushButton::clicked, this, [this] {
        if (QMessageBox::question(this, "Confirm", "Are you sure you restore the default Preview Texts?",
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        // Resets only the model. The stored list stays as it is until OK or Apply, so Cancel still
        // brings the old texts back.
        fModel.Previews.RestoreDefaults();
        FillPreviewList(0);
    });
    return page;
}

// Works like the previews page, on fModel.Samples, and adds loading and saving the sample text as
// a file.
QWidget* TOptionsForm::BuildSamples() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Text Sample"));
    fSampleList = new QListWidget;
    fSampleList->setObjectName("vtTextSamples");
    left->addWidget(fSampleList);
    auto* buttons = new QHBoxLayout;
    QPushButton* add = Button("&Add", "btnSampleAdd");
    fSampleDelete = Button("&Delete", "btnSampleDelete");
    QPushButton* reset = Button("&Reset", "btnSampleReset");
    buttons->addWidget(add);
    buttons->addWidget(fSampleDelete);
    buttons->addWidget(reset);
    left->addLayout(buttons);
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    auto* titleRow = new QFormLayout;
    fSampleTitle = new QLineEdit;
    fSampleTitle->setObjectName("edSampleTitle");
    fSampleTitle->setMaxLength(100);
    titleRow->addRow("Title:", fSampleTitle);
    right->addLayout(titleRow);
    fSampleText = new QPlainTextEdit;
    fSampleText->setObjectName("mSampleText");
    right->addWidget(fSampleText);
    auto* fileButtons = new QHBoxLayout;
    QPushButton* load = Button("&Load...", "btnSampleLoad");
    QPushButton* save = Button("&Save...", "btnSampleSave");
    fileButtons->addStretch();
    fileButtons->addWidget(load);
    fileButtons->addWidget(save);
    right->addLayout(fileButtons);
    layout->addLayout(right, 2);

    connect(fSampleList, &QListWidget::currentRowChanged, this, [this](int aRow) { ShowSampleRow(aRow); });
    connect(fSampleTitle, &QLineEdit::textEdited, this, [this](const QString& aText) {
        const int row = fSampleList->currentRow();
        if (fFilling || row < 0) return;
        fModel.Samples.TextSample(row).SetTitle(aText.toStdString());
        fSampleList->item(row)->setText(aText);
    });
    // A file put into the box by Load arrives here too and reaches the model like typed text.
    connect(fSampleText, &QPlainTextEdit::textChanged, this, [this] {
        if (!fFilling) fModel.SetSampleText(fSampleList->currentRow(), fSampleText->toPlainText().toStdString());
    });
    connect(add, &QPushButton::clicked, this, [this] {
        FillSampleList(fModel.AddSample());
        fSampleList->setFocus();
    });
    connect(fSampleDelete, &QPushButton::clicked, this,
            [this] { FillSampleList(fModel.DeleteSample(fSampleList->currentRow())); });
    connect(reset, &QPushButton::clicked, this, [this] {
        if (QMessageBox::question(this, "Confirm", "Are you sure you restore the default Texts Samples?",
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        fModel.Samples.RestoreDefaults();
        FillSampleList(0);
    });
    connect(load, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, "Load", QString::fromStdString(fSampleFolder),
                                                          "Text Files (*.txt);;All Files (*.*)");
        if (name.isEmpty()) return;
        QFile file(name);
        // A file that can't be opened leaves the sample text and the remembered folder as they
        // were.
        if (!file.open(QIODevice::ReadOnly)) {
            QMessageBox::critical(this, "Error", "The file could not be read.");
            return;
        }
        QTextStream in(&file);
        // QTextStream recognises a Unicode byte order mark and otherwise reads UTF-8, so files
        // written by Save below are read back correctly. fFilling is false here, so textChanged
        // stores the text in the selected sample.
        fSampleText->setPlainText(in.readAll());
        // Both file dialogs start in this folder. It is set only after a file was opened, so a
        // cancelled dialog doesn't change it.
        fSampleFolder = QFileInfo(name).absolutePath().toStdString();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString name = QFileDialog::getSaveFileName(this, "Save", QString::fromStdString(fSampleFolder),
                                                          "Text Files (*.txt);;All Files (*.*)");
        if (name.isEmpty()) return;
        QFile file(name);
        // Truncate empties an existing file on opening, so a shorter text leaves no remains of the
        // old one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QMessageBox::critical(this, "Error", "The file could not be written.");
            return;
        }
        QTextStream out(&file);
        // Writes little-endian UTF-16 with a byte order mark: a text of just "A" becomes the bytes
        // FF FE 41 00. The file isn't opened in text mode, so line ends are written as plain LF.
        out.setEncoding(QStringConverter::Utf16LE);
        out.setGenerateByteOrderMark(true);
        out << fSampleText->toPlainText();
        fSampleFolder = QFileInfo(name).absolutePath().toStdString();
    });
    return page;
}

QWidget* TOptionsForm::BuildCharacters() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* grid = new QGroupBox(" Character Grid ");
    auto* gridLayout = new QFormLayout(grid);
    fGridCodePoint = new QCheckBox("&Show character code point");
    fGridCodePoint->setObjectName("cbGridCodePoint");
    fGridAscii = new QCheckBox("Sh&ow ASCII character");
    fGridAscii->setObjectName("cbGridAscii");
    fZoomPopup = new QComboBox;
    fZoomPopup->setObjectName("cbZoomPopup");
    // The position is the value stored as "zoompopupmode", with 0 for "Always" as the default.
    fZoomPopup->addItems({"Always", "Never", "When zoom panel is hidden"});
    gridLayout->addRow(fGridCodePoint);
    gridLayout->addRow(fGridAscii);
    gridLayout->addRow("Show zoom popup:", fZoomPopup);
    layout->addWidget(grid);

    auto* row = new QHBoxLayout;
    auto* copy = new QGroupBox(" Copy to Clipboard ");
    auto* copyLayout = new QVBoxLayout(copy);
    // Radio buttons exclude one another within the same parent. The group box makes this pair
    // independent of the insert pair further down.
    fCopyRtf = new QRadioButton("&Formatted text (RTF)");
    fCopyRtf->setObjectName("rbCopyRtf");
    fCopyPlain = new QRadioButton("&Unformatted text (Plain)");
    fCopyPlain->setObjectName("rbCopyPlain");
    copyLayout->addWidget(fCopyRtf);
    copyLayout->addWidget(fCopyPlain);
    row->addWidget(copy);
    auto* image = new QGroupBox(" Copy as Image to Clipboard ");
    auto* imageLayout = new QFormLayout(image);
    fImageWidth = new QSpinBox;
    fImageWidth->setObjectName("seImageWidth");
    // The spin box clamps what it is given: a stored width of 20000 shows as 10000 and is written
    // back as 10000 at the next save.
    fImageWidth->setRange(0, 10000);
    fImageHeight = new QSpinBox;
    fImageHeight->setObjectName("seImageHeight");
    fImageHeight->setRange(0, 10000);
    imageLayout->addRow("Image &width:", fImageWidth);
    imageLayout->addRow("Image &height:", fImageHeight);
    row->addWidget(image);
    layout->addLayout(row);

    auto* row2 = new QHBoxLayout;
    auto* insert = new QGroupBox(" Insert to Background Application ");
    auto* insertLayout = new QVBoxLayout(insert);
    // In its own group box, so choosing a format for inserting leaves the one for copying alone.
    fInsertRtf = new QRadioButton("&Formatted text (RTF)");
    fInsertRtf->setObjectName("rbInsertRtf");
    fInsertPlain = new QRadioButton("&Unformatted text (Plain)");
    fInsertPlain->setObjectName("rbInsertPlain");
    insertLayout->addWidget(fInsertRtf);
    insertLayout->addWidget(fInsertPlain);
    row2->addWidget(insert);
    auto* zoom = new QGroupBox(" Zoom ");
    auto* zoomLayout = new QVBoxLayout(zoom);
    fZoomCodePoint = new QCheckBox("Show ch&aracter code point");
    fZoomCodePoint->setObjectName("cbZoomCodePoint");
    fZoomAscii = new QCheckBox("Show ASCII cha&racter");
    fZoomAscii->setObjectName("cbZoomAscii");
    fZoomName = new QCheckBox("Show charac&ter name");
    fZoomName->setObjectName("cbZoomName");
    zoomLayout->addWidget(fZoomCodePoint);
    zoomLayout->addWidget(fZoomAscii);
    zoomLayout->addWidget(fZoomName);
    row2->addWidget(zoom);
    layout->addLayout(row2);
    layout->addStretch();
    return page;
}

QWidget* TOptionsForm::BuildWarnings() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* warnings = new QGroupBox(" Warnings ");
    auto* w = new QVBoxLayout(warnings);
    w->setContentsMargins(8, 20, 8, 8);
    fWarnings = CheckList(WarningChecks(), "clbWarnings");
    w->addWidget(fWarnings);
    // The stretch factors 3 and 1 give the longer warnings list most of the height.
    layout->addWidget(warnings, 3);
    auto* notifications = new QGroupBox(" Notifications ");
    auto* n = new QVBoxLayout(notifications);
    n->setContentsMargins(8, 20, 8, 8);
    fNotifications = CheckList(NotificationChecks(), "clbNotifications");
    n->addWidget(fNotifications);
    layout->addWidget(notifications, 1);
    return page;
}

// The model is loaded first, since all the later steps read from it. An empty list gets row -1,
// which blanks its editors.
void TOptionsForm::LoadSettings() {
    fModel.Load();
    ShowValues();
    FillPreviewList(fModel.Previews.Count() > 0 ? 0 : -1);
    FillSampleList(fModel.Samples.Count() > 0 ? 0 : -1);
    UpdateUI();
}

// Copies the model's values into the controls; ReadControls is the way back, so a new option needs
// a line in both. For a radio pair it is enough to check one button, as Qt clears the other.
void TOptionsForm::ShowValues() {
    const TOptionsValues& v = fModel.Values;
    fQuality->setCurrentIndex(v.PreviewQuality);
    fFormat->setCurrentIndex(v.ValuesInHex ? 0 : 1);
    fShowWelcome->setChecked(v.ShowWelcome);
    fTray->setChecked(v.MinimizeToTray);
    fComplexity->setCurrentIndex(v.Complexity);
    ShowChecks(fFontListChecks, v.FontList);
    ShowChecks(fWarnings, v.Warnings);
    ShowChecks(fNotifications, v.Notifications);
    fGridCodePoint->setChecked(v.GridCodePoint);
    fGridAscii->setChecked(v.GridAsciiChar);
    fZoomPopup->setCurrentIndex(v.ZoomPopupMode);
    (v.CopyIncludeRtf ? fCopyRtf : fCopyPlain)->setChecked(true);
    fImageWidth->setValue(v.ImageWidth);
    fImageHeight->setValue(v.ImageHeight);
    (v.InsertAsPlain ? fInsertPlain : fInsertRtf)->setChecked(true);
    fZoomCodePoint->setChecked(v.ZoomCodePoint);
    fZoomAscii->setChecked(v.ZoomAsciiChar);
    fZoomName->setChecked(v.ZoomCharName);
}

// Collects the controls whose changes aren't tracked while the user works. The previews and
// samples are missing here because their handlers have already updated the model.
void TOptionsForm::ReadControls() {
    TOptionsValues& v = fModel.Values;
    v.PreviewQuality = fQuality->currentIndex();
    v.ValuesInHex = fFormat->currentText() == "Hexadecimal";
    v.Complexity = fComplexity->currentIndex();
    v.ShowWelcome = fShowWelcome->isChecked();
    v.MinimizeToTray = fTray->isChecked();
    v.FontList = ReadCheckList(fFontListChecks);
    v.Warnings = ReadCheckList(fWarnings);
    v.Notifications = ReadCheckList(fNotifications);
    v.GridCodePoint = fGridCodePoint->isChecked();
    v.GridAsciiChar = fGridAscii->isChecked();
    v.ZoomPopupMode = fZoomPopup->currentIndex();
    v.CopyIncludeRtf = fCopyRtf->isChecked();
    v.ImageWidth = fImageWidth->value();
    v.ImageHeight = fImageHeight->value();
    // The two flags run opposite ways: this one is true for plain text, CopyIncludeRtf above is
    // true for formatted text. Each is read from the button that matches its own sense.
    v.InsertAsPlain = fInsertPlain->isChecked();
    v.ZoomCodePoint = fZoomCodePoint->isChecked();
    v.ZoomAsciiChar = fZoomAscii->isChecked();
    v.ZoomCharName = fZoomName->isChecked();
}

// The order matters: Save writes only what is in the model, so the controls have to be read into
// it first.
void TOptionsForm::SaveSettings() {
    ReadControls();
    fModel.Save();
}

// Has to follow each change in the number of items; the two Fill methods call it for that reason.
void TOptionsForm::UpdateUI() {
    fPreviewDelete->setEnabled(fModel.CanDeletePreview());
    fSampleDelete->setEnabled(fModel.CanDeleteSample());
}

// Rebuilds the list from the model and selects a row, after loading, adding, deleting or
// resetting. A selection of -1 leaves nothing selected.
void TOptionsForm::FillPreviewList(int aSelect) {
    // Clearing and adding can change the current row and so call ShowPreviewRow while the list is
    // half filled; the flag makes it return at once.
    fFilling = true;
    fPreviewList->clear();
    for (int i = 0; i < fModel.Previews.Count(); ++i)
        fPreviewList->addItem(QString::fromStdString(fModel.Previews[i].Title()));
    fFilling = false;
    fPreviewList->setCurrentRow(aSelect);
    // Needed besides setCurrentRow, which sends no signal when the row number stays the same. With
    // -1 on an empty list, for example, only this call blanks the editors.
    ShowPreviewRow(aSelect);
    UpdateUI();
}

// The same steps for the samples, and with the same fFilling flag, so while either list is being
// filled the handlers of both are off.
void TOptionsForm::FillSampleList(int aSelect) {
    fFilling = true;
    fSampleList->clear();
    for (int i = 0; i < fModel.Samples.Count(); ++i)
        fSampleList->addItem(QString::fromStdString(fModel.Samples.TextSample(i).Title()));
    fFilling = false;
    fSampleList->setCurrentRow(aSelect);
    ShowSampleRow(aSelect);
    UpdateUI();
}

void TOptionsForm::ShowPreviewRow(int aRow) {
    // Returning here means the flag was false on entry, so setting it to false at the end restores
    // it correctly.
    if (fFilling) return;
    fFilling = true;
    // Row -1 or one past the end shows empty editors instead of reading outside the list.
    const bool valid = aRow >= 0 && aRow < fModel.Previews.Count();
    fPreviewTitle->setText(valid ? QString::fromStdString(fModel.Previews[aRow].Title()) : QString());
    fPreviewText->setPlainText(valid ? QString::fromStdString(fModel.Previews[aRow].Text()) : QString());
    fFilling = false;
}

void TOptionsForm::ShowSampleRow(int aRow) {
    if (fFilling) return;
    // Keeps the setPlainText call below from reaching SetSampleText through textChanged.
    fFilling = true;
    const bool valid = aRow >= 0 && aRow < fModel.Samples.Count();
    fSampleTitle->setText(valid ? QString::fromStdString(fModel.Samples.TextSample(aRow).Title()) : QString());
    fSampleText->setPlainText(valid ? QString::fromStdString(fModel.Samples.TextSample(aRow).Text()) : QString());
    fFilling = false;
}

} // namespace app
