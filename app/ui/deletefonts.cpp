/*
 * Asks how the selected fonts are to be deleted, and lets the user pick one file of a font that
 * has several. The delete dialog depends on a fixed order: the constructor builds three radio
 * buttons with starting texts, Initialize derives an fChoice from the group data, and
 * GetSelectedOP and Finalize then work from that choice. RunDeleteDialog walks through the whole
 * sequence. The location dialog is filled by FillList and leaves its result in fSelectedPath when
 * it is accepted.
 */
#include "app/ui/deletefonts.h"

#include "app/ui/shared.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {

namespace {
// Starting captions, indexed by option number 0 to 2. Initialize replaces entries 1 and 2 with
// texts that fit the list, while entry 0 stays as written here.
const char* const kOptionTexts[3] = {
    "Delete the selected font(s) from all known file system locations and from your Lettrix library",
    "Delete the selected font(s) from the file system folder",
    "Remove the selected font(s) from the virtual group"};
const char* const kOptionNotes[3] = {
    "The font(s) will no longer be available.",
    "The font(s) will remain available within your Lettrix library.",
    "The font(s) will not be deleted from your file system, and will also remain available within your "
    "Lettrix library."};
} // namespace

TRemoveFontsForm::TRemoveFontsForm(ISharedSettings* aSettings, QWidget* aOwner)
    : QDialog(aOwner), fSettings(aSettings) {
    setObjectName("RemoveFontsForm");
    setWindowTitle("Delete Fonts");
    auto* layout = new QVBoxLayout(this);
    gbOptions = new QGroupBox(this);
    auto* options = new QVBoxLayout(gbOptions);
    // The radio buttons share gbOptions as parent, which makes them exclusive in Qt: checking one
    // unchecks the others.
    for (int i = 0; i < 3; ++i) {
        rbOptions[i] = new QRadioButton(kOptionTexts[i], gbOptions);
        lblOptions[i] = new QLabel(kOptionNotes[i], gbOptions);
        lblOptions[i]->setWordWrap(true);
        lblOptions[i]->setContentsMargins(24, 0, 0, 8);
        options->addWidget(rbOptions[i]);
        options->addWidget(lblOptions[i]);
    }
    rbOptions[0]->setChecked(true);
    layout->addWidget(gbOptions);
    auto* note = new QLabel(
        "Deleting from the file system folder is offered for keep-in-sync folders, removing from the group "
        "for virtual groups. When deleting an active font fails, uninstall it first and try again.",
        this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QDialogButtonBox::Ok);
    btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());
}

// Has to run before the dialog is shown, since the captions, the enabled options and the settings
// name all come from fChoice.
void TRemoveFontsForm::Initialize(const TGroupViewData& aGroupData) {
    fGroupData = aGroupData;
    fChoice = RemoveFontsChoice(aGroupData);
    gbOptions->setTitle(QString::fromStdString(fChoice.Caption));
    rbOptions[1]->setText(QString::fromStdString(fChoice.SecondOption));
    rbOptions[2]->setText(QString::fromStdString(fChoice.ThirdOption));
    // Option 0 is enabled for every list, so a usable choice remains when both others are greyed.
    const bool enabled[3] = {true, fChoice.SecondEnabled, fChoice.ThirdEnabled};
    for (int i = 0; i < 3; ++i) {
        rbOptions[i]->setEnabled(enabled[i]);
        lblOptions[i]->setEnabled(enabled[i]);
    }
    // One number is kept per SettingName, so different kinds of list can remember different
    // answers.
    const int stored = fSettings
                           ? fSettings->ReadInteger("removefonts", fChoice.SettingName, fChoice.DefaultChoice)
                           : fChoice.DefaultChoice;
    // The stored number was saved for an earlier selection and may name an option that is disabled
    // now, so it goes through OfferedChoice before it is used as an index.
    rbOptions[OfferedChoice(fChoice, stored)]->setChecked(true);
    // The wrapped texts take their height at the dialog's width.
    layout()->activate();
    // heightForWidth is negative when the layout's height does not depend on its width; the size
    // hint is used then.
    resize(width(), heightForWidth(width()) > 0 ? heightForWidth(width()) : sizeHint().height());
}

// The result is the index into rbOptions, and also the number that Finalize stores. Option 0 is
// the fallback when neither of the others is checked.
int TRemoveFontsForm::CheckedOption() const {
    if (rbOptions[2]->isChecked()) return 2;
    if (rbOptions[1]->isChecked()) return 1;
    return 0;
}

service::TFontOperation TRemoveFontsForm::GetSelectedOP() const {
    return RemoveFontsOperation(CheckedOption(), fGroupData.Recursive);
}

// Nothing is written for the rfsCustom style or without settings.
void TRemoveFontsForm::Finalize() {
    if (fChoice.Style == rfsCustom || !fSettings) return;
    fSettings->WriteInteger("removefonts", fChoice.SettingName, CheckedOption());
}

void TRemoveFontsForm::PrepareScreenshot() {
    btnOK->setFocus();
}

int RunDeleteDialog(ISharedSettings* aSettings, QWidget* aOwner, const TGroupViewData& aGroupData) {
    TRemoveFontsForm form(aSettings, aOwner);
    form.Initialize(aGroupData);
    const bool ok = form.exec() == QDialog::Accepted;
    // Runs before the answer is looked at, so a cancelled dialog stores its checked option too.
    form.Finalize();
    return ok ? int(form.GetSelectedOP()) : -1;
}

TFontFileLocationForm::TFontFileLocationForm(QWidget* aOwner) : QDialog(aOwner) {
    setObjectName("FontFileLocationForm");
    setWindowTitle("Open Font File Location");
    // With CustomizeWindowHint the window gets just the title bar named here, without the usual
    // close button; Open, a double click or Cancel ends the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("This font consists of several files. Select the file to show:", this));
    lbFiles = new QListWidget(this);
    lbFiles->setObjectName("lbFiles");
    layout->addWidget(lbFiles, 1);
    auto* buttons = new QDialogButtonBox(this);
    btnOpen = buttons->addButton("Open", QDialogButtonBox::AcceptRole);
    btnOpen->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(btnOpen, &QPushButton::clicked, this, &TFontFileLocationForm::OpenSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, &TFontFileLocationForm::OpenSelected);
    layout->addWidget(buttons);
    resize(460, 220);
}

// Replaces the earlier list, so it can be called again for another font.
void TFontFileLocationForm::FillList(const std::vector<std::string>& aResourcePaths) {
    lbFiles->clear();
    for (const std::string& file : FirstResourceFiles(aResourcePaths))
        lbFiles->addItem(QString::fromStdString(file));
    // Preselecting the first file lets Enter, which presses the default Open button, work at once.
    if (lbFiles->count() > 0) lbFiles->setCurrentRow(0);
}

// Serves both the Open button and a double click. Without a current item the dialog stays open and
// fSelectedPath is unchanged.
void TFontFileLocationForm::OpenSelected() {
    QListWidgetItem* item = lbFiles->currentItem();
    if (!item) return;
    fSelectedPath = item->text().toStdString();
    accept();
}

} // namespace app
