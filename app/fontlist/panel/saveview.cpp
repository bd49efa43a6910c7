/*
 * Asks for a view name in a dialog and hands it back through ViewName. The constructor requests
 * the list of views, and ViewListReady later fills the list box and proposes a name. List clicks
 * and typing meet in the name field, whose text decides whether Save is enabled. btnSaveClick
 * checks that text against the list before it accepts the dialog. Execute and ExecuteAs differ in
 * caption and icon alone.
 */
#include "app/fontlist/panel/saveview.h"

#include "app/ui/resources.h"
#include "app/fontlist/panel/viewdefinition.h"
#include "service/db/virtualset.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace app {

TSaveViewForm::TSaveViewForm(TLettrixViewGenerator& aViewGen, QWidget* aOwner) : QDialog(aOwner), fViewGen(aViewGen) {
    auto* layout = new QVBoxLayout(this);
    // The name first, beside its label; the views it may overwrite below it.
    auto* nameRow = new QHBoxLayout;
    auto* lblName = new QLabel("Name:", this);
    lblName->setObjectName("lblName");
    edViewName = new QLineEdit(this);
    edViewName->setObjectName("edViewName");
    lblName->setBuddy(edViewName);
    nameRow->addWidget(lblName);
    nameRow->addWidget(edViewName, 1);
    layout->addLayout(nameRow);
    lbViews = new QListWidget(this);
    lbViews->setObjectName("lbViews");
    layout->addWidget(lbViews);
    pbLoading = new QProgressBar(this);
    // An empty range makes the bar a busy indicator with no percentage; ViewListReady hides it.
    pbLoading->setRange(0, 0);
    pbLoading->setTextVisible(false);
    pbLoading->setMaximumHeight(8);
    layout->addWidget(pbLoading);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave = new QPushButton("Save", this);
    btnSave->setDefault(true);
    btnSave->setEnabled(false);
    btnCancel = new QPushButton("Cancel", this);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(320, 340);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edViewName, &QLineEdit::textChanged, this,
            [this](const QString& aText) { btnSave->setEnabled(!aText.trimmed().isEmpty()); });
    connect(lbViews, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* aItem) { edViewName->setText(aItem->text()); });
    // The text goes in first because btnSaveClick reads the name field, not the list; click() does
    // nothing while the button is disabled.
    connect(lbViews, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* aItem) {
        edViewName->setText(aItem->text());
        btnSave->click();
    });
    // Closing the question without choosing Yes counts as a refusal.
    AskOverwrite = [this](const std::string& aText) {
        return QMessageBox::question(this, "Save View", QString::fromStdString(aText)) == QMessageBox::Yes;
    };
    RunModal = [](QDialog& aDialog) { return aDialog.exec(); };
    UpdateCaption();
    // This comes last because the reply handler uses the widgets and layout built above.
    fViewGen.RequestViewList(ListCallBack(), tglUser);
}

// The callback is bound to this object, so a request still out must not outlive it.
TSaveViewForm::~TSaveViewForm() { fViewGen.AbortRequests(ListCallBack()); }

void TSaveViewForm::UpdateCaption() {
    setWindowTitle(fSaveAs ? "Save View As..." : "Save View");
    if (ResourceModule) {
        // The scale is a percentage of 96 dpi: 96 gives 100, 144 gives 150.
        const int scale = logicalDpiX() * 100 / 96;
        setWindowIcon(ResourceModule->GetScaledIcons(scale, true).Icon(fSaveAs ? 25 : 24));
    }
}

bool TSaveViewForm::Execute() {
    fSaveAs = false;
    UpdateCaption();
    return RunModal(*this) == QDialog::Accepted;
}

bool TSaveViewForm::ExecuteAs() {
    fSaveAs = true;
    UpdateCaption();
    return RunModal(*this) == QDialog::Accepted;
}

void TSaveViewForm::ViewListReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
    aAccepted = true;
    // Both sets are taken over here: the static one lives until the end of the method, the dynamic
    // one is dropped at once because the list needs names alone.
    std::unique_ptr<service::TVirtualResultSet> set = aParms.TakeStaticSet();
    aParms.TakeDynamicSet();
    lbViews->setUpdatesEnabled(false);
    lbViews->clear();
    if (set) {
        set->Rewind();
        service::TDBRow* row = nullptr;
        while (set->FetchRow(row)) {
            const std::string name = row->GetFieldByIndex(1)->GetAsWideString();
            if (ListedViewName(name)) lbViews->addItem(QString::fromStdString(name));
        }
    }
    lbViews->setUpdatesEnabled(true);
    btnSave->setEnabled(true);
    pbLoading->hide();
    // The proposal depends on the number of names listed, so it must follow the filling; without a
    // result set that number is 0.
    edViewName->setText(QString::fromStdString(ProposedViewName(size_t(lbViews->count()))));
    // Typing replaces the proposal.
    edViewName->selectAll();
    edViewName->setFocus();
}

void TSaveViewForm::btnSaveClick() {
    const QString name = edViewName->text();
    // ViewListReady enables Save whatever the text is, and this method can be called directly, so
    // a blank name is turned away here too.
    if (name.trimmed().isEmpty()) return;
    std::vector<std::string> names;
    for (int i = 0; i < lbViews->count(); ++i) names.push_back(lbViews->item(i)->text().toStdString());
    bool exists = false;
    // Case is ignored: "my view" finds a listed "My View" and leads to the question.
    for (const std::string& n : names)
        exists = exists || QString::fromStdString(n).compare(name, Qt::CaseInsensitive) == 0;
    if (exists && !AskOverwrite("The selected view already exists, do you want to overwrite it?")) return;
    // The name is stored before accept() so that ViewName() holds it once Execute returns true; a
    // refused overwrite leaves the dialog open and the old value in place.
    fViewName = name.toStdString();
    accept();
}

} // namespace app
