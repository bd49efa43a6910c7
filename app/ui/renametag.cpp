/*
 * Asks for a new name and accepts it only if it is unchanged apart from letter case or passes the
 * caller's check. The caller fills the dialog through Initialize(), may set the check, and reads
 * NewName() afterwards.
 */
#include "app/ui/renametag.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

TRenameTagForm::TRenameTagForm(QWidget* aOwner) : QDialog(aOwner) {
    setWindowTitle("Rename Tag");
    auto* layout = new QVBoxLayout(this);
    fBox = new QGroupBox(" New Tag Name ", this);
    auto* boxLayout = new QVBoxLayout(fBox);
    edTag = new QLineEdit(fBox);
    edTag->setMinimumWidth(280);
    boxLayout->addWidget(edTag);
    layout->addWidget(fBox);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Connected to the button's click and not to an accept of the dialog, so that OkClick() can
    // keep it open.
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

void TRenameTagForm::Initialize(const std::string& aName, const std::string& aWord) {
    fInitialTag = aName;
    edTag->setText(QString::fromStdString(aName));
    edTag->selectAll();
    setWindowTitle(QString::fromStdString("Rename " + aWord));
    fBox->setTitle(QString::fromStdString("New " + aWord + " Name"));
}

std::string TRenameTagForm::NewName() const { return edTag->text().trimmed().toStdString(); }

void TRenameTagForm::OkClick() {
    const QString name = edTag->text().trimmed();
    // "Serif" changed to " serif " counts as unchanged and skips the check. With no check set any
    // name passes, even an empty one.
    if (name.compare(QString::fromStdString(fInitialTag).trimmed(), Qt::CaseInsensitive) == 0 ||
        !fIsValidNameCheck || fIsValidNameCheck(name.toStdString()))
        accept();
}

} // namespace app
