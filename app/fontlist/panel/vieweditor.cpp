/*
 * Builds the view editor's window, turns its fields into a definition text and back, and hands
 * that text to the target. Field changes end in FieldChanged, which marks the form dirty and, with
 * automatic update on, has an unnamed definition shown at once. Setting a box from code fires the
 * same signals as a user's choice, so loading and clearing hold fUpdating meanwhile. Saving goes
 * through StoreView, which puts the name into the text and asks for a reload of the custom views.
 * The source of a stored view arrives later, through SourceReady, which also ends the wait state.
 */
#include "app/fontlist/panel/vieweditor.h"

#include "app/ui/resources.h"
#include "app/fontlist/panel/saveview.h"
#include "service/db/virtualset.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolBar>

namespace app {

namespace {

// Item order matters: Fields and SetFields exchange plain indexes, so item 0 has to be the empty
// choice and the others must follow the numbers in TViewFields.
QComboBox* Combo(QWidget* aParent, const std::vector<std::string>& aItems) {
    auto* combo = new QComboBox(aParent);
    for (const std::string& item : aItems) combo->addItem(QString::fromStdString(item));
    return combo;
}

// The positions match TYesNo: index 1 is ynYes, index 2 is ynNo.
QComboBox* YesNo(QWidget* aParent) { return Combo(aParent, {"", "Yes", "No"}); }

// The number travels as item data, but Fields reads the index: WeightLeft 3 means the fourth item,
// not a weight of 3.
QComboBox* ValueCombo(QWidget* aParent, const std::vector<std::pair<std::string, int>>& aItems) {
    auto* combo = new QComboBox(aParent);
    for (const auto& [name, number] : aItems) combo->addItem(QString::fromStdString(name), number);
    return combo;
}

// Without a resource module, or when the name gives a negative index, the action gets a null icon
// and keeps its caption.
QIcon NamedIcon(const char* aName) {
    if (!ResourceModule) return {};
    const int index = ResourceModule->ImageIndex(aName);
    return index < 0 ? QIcon() : ResourceModule->ilIcons16.Icon(index);
}

} // namespace

// Widgets come first, then the connections, then the first enabling of the range rows. Defaults
// set while building therefore reach no handler. aTarget may be null; the form then sends no
// definition.
TViewEditorForm::TViewEditorForm(TLettrixViewGenerator& aViewGen, IViewTarget* aTarget, QWidget* aOwner)
    : QDialog(aOwner), fViewGenerator(aViewGen), fTarget(aTarget) {
    setWindowTitle("View Editor");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(16, 16));
    acNewView = toolbar->addAction(NamedIcon("New-View"), "New View");
    acNewView->setToolTip("Create a new view");
    toolbar->addSeparator();
    acSaveView = toolbar->addAction(NamedIcon("Save-View"), "Save View");
    acSaveView->setToolTip("Save view");
    acSaveViewAs = toolbar->addAction(NamedIcon("Save-View-As"), "Save As");
    acSaveViewAs->setToolTip("Save view as");
    acSaveView->setEnabled(false);
    acSaveViewAs->setEnabled(false);
    layout->addWidget(toolbar);

    auto* box = new QGroupBox(" Match all of the following ", this);
    auto* grid = new QGridLayout(box);
    int row = 0;
    // Combos size to a short text, not to their longest item (feature names are long).
    auto fit = [](QComboBox* aCombo, int aChars) {
        aCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        aCombo->setMinimumContentsLength(aChars);
        return aCombo;
    };
    // Uses the next grid row and moves the counter on. A span of 4 stretches the field over
    // columns 1 to 4, the full width of a range row.
    auto addRow = [&](const char* aLabel, QWidget* aField, int aSpan = 1) {
        grid->addWidget(new QLabel(aLabel, box), row, 0);
        grid->addWidget(aField, row++, 1, 1, aSpan);
    };
    // The boxes and the label are references to the member pointers, so the call itself fills the
    // members. Left starts on the first item and right on the last, so switching to BETWEEN begins
    // with the whole scale.
    auto addRange = [&](const char* aLabel, QComboBox*& aOp, QComboBox*& aLeft, QLabel*& aAnd, QComboBox*& aRight,
                        const std::vector<std::pair<std::string, int>>& aItems) {
        grid->addWidget(new QLabel(aLabel, box), row, 0);
        aOp = fit(Combo(box, ViewRangeOpItems()), 10);
        aLeft = fit(ValueCombo(box, aItems), 14);
        aAnd = new QLabel("and", box);
        aAnd->setAlignment(Qt::AlignCenter);
        aRight = fit(ValueCombo(box, aItems), 14);
        aRight->setCurrentIndex(aRight->count() - 1);
        grid->addWidget(aOp, row, 1);
        grid->addWidget(aLeft, row, 2);
        grid->addWidget(aAnd, row, 3);
        grid->addWidget(aRight, row++, 4);
    };
    addRow("Installed", cmbInstalled = fit(YesNo(box), 10));
    addRow("Loaded", cmbLoaded = fit(YesNo(box), 10));
    addRow("Regular", cmbRegular = fit(YesNo(box), 10));
    addRow("Italic", cmbItalic = fit(YesNo(box), 10));
    addRow("Classification", cmbClassification = fit(Combo(box, ViewClassificationItems()), 10));
    addRange("Weight", cmbWeight, cmbWeightLeft, lblWeightAnd, cmbWeightRight, ViewWeightItems());
    addRange("Width", cmbWidth, cmbWidthLeft, lblWidthAnd, cmbWidthRight, ViewWidthItems());
    addRow("Resource", cmbResAvail = fit(Combo(box, {"", "Available", "Not available"}), 10));
    grid->addWidget(new QLabel("Features", box), row, 0);
    // In the columns of the range rows' three boxes, so that the rows line up.
    const std::pair<QComboBox**, int> features[] = {{&cmbFeature1, 1}, {&cmbFeature2, 2}, {&cmbFeature3, 4}};
    for (const auto& [feature, column] : features) {
        auto* combo = fit(new QComboBox(box), 10);
        // The tag number is the item data that Fields reads back, so a feature's place in the
        // sorted list does not get into the definition.
        for (const auto& [name, tag] : ViewFeatureItems()) combo->addItem(QString::fromStdString(name), tag);
        combo->setMaxVisibleItems(24);
        *feature = combo;
        grid->addWidget(combo, row, column);
    }
    // The feature boxes were placed without addRow, so the row is advanced by hand; otherwise Note
    // would land in the same row.
    ++row;
    addRow("Note", edNote = new QLineEdit(box), 4);
    addRow("Tags", mmoTags = new QPlainTextEdit(box), 4);
    mmoTags->setFixedHeight(52);
    addRow("Monospaced", cmbMono = fit(YesNo(box), 10));
    addRow("Symbol", cmbSymbol = fit(YesNo(box), 10));
    addRow("Color", cmbColor = fit(YesNo(box), 10));
    addRow("Variation", cmbVariation = fit(YesNo(box), 10));
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(4, 1);
    layout->addWidget(box);

    pbLoading = new QProgressBar(this);
    // Equal limits of 0 make Qt show a busy bar instead of a percentage.
    pbLoading->setRange(0, 0);
    pbLoading->setTextVisible(false);
    pbLoading->setMaximumHeight(8);
    pbLoading->hide();
    layout->addWidget(pbLoading);
    auto* buttons = new QHBoxLayout;
    cbAutoUpdate = new QCheckBox("Automatic update", this);
    // Checked before the toggled handler is connected, so that building the form compiles nothing.
    cbAutoUpdate->setChecked(true);
    buttons->addWidget(cbAutoUpdate);
    buttons->addStretch();
    btnShowResults = new QPushButton("Show Results", this);
    btnShowResults->setEnabled(false);
    btnClose = new QPushButton("Close", this);
    buttons->addWidget(btnShowResults);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    // No other field depends on these twelve boxes, so they report straight to FieldChanged; the
    // range boxes adjust their partners first.
    for (QComboBox* c : {cmbInstalled, cmbLoaded, cmbRegular, cmbItalic, cmbResAvail, cmbFeature1, cmbFeature2,
                         cmbFeature3, cmbMono, cmbSymbol, cmbColor, cmbVariation})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
    connect(edNote, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
    connect(mmoTags, &QPlainTextEdit::textChanged, this, [this] { FieldChanged(); });
    connect(cmbClassification, &QComboBox::currentIndexChanged, this,
            [this] { RangeLeftChanged(cmbWeight, cmbWeightLeft, cmbWeightRight); });
    connect(cmbWeight, &QComboBox::currentIndexChanged, this,
            [this] { RangeOpChanged(cmbWeight, cmbWeightLeft, lblWeightAnd, cmbWeightRight); });
    connect(cmbWidth, &QComboBox::currentIndexChanged, this,
            [this] { RangeOpChanged(cmbWidth, cmbWidthLeft, lblWidthAnd, cmbWidthRight); });
    connect(cmbWeightLeft, &QComboBox::currentIndexChanged, this,
            [this] { RangeLeftChanged(cmbWeight, cmbWeightLeft, cmbWeightRight); });
    connect(cmbWidthLeft, &QComboBox::currentIndexChanged, this,
            [this] { RangeLeftChanged(cmbWidth, cmbWidthLeft, cmbWidthRight); });
    connect(cmbWeightRight, &QComboBox::currentIndexChanged, this,
            [this] { RangeRightChanged(cmbWeightLeft, cmbWeightRight); });
    connect(cmbWidthRight, &QComboBox::currentIndexChanged, this,
            [this] { RangeRightChanged(cmbWidthLeft, cmbWidthRight); });
    connect(btnShowResults, &QPushButton::clicked, this, [this] { btnShowResultsClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    // Changes made while the box was off were marked dirty but not sent, so switching it on
    // compiles at once.
    connect(cbAutoUpdate, &QCheckBox::toggled, this, [this](bool aOn) {
        btnShowResults->setEnabled(!aOn);
        if (aOn) btnShowResultsClick();
    });
    connect(acNewView, &QAction::triggered, this, [this] { acNewViewExecute(); });
    connect(acSaveView, &QAction::triggered, this, [this] { acSaveViewExecute(); });
    connect(acSaveViewAs, &QAction::triggered, this, [this] { acSaveViewAsExecute(); });

    // These hooks get real dialogs here and can be replaced once the constructor has returned.
    AskSave = [this] {
        return int(QMessageBox::question(this, "View Editor", "Do you want to save your current view?",
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel));
    };
    Inform = [this](const std::string& aText) { QMessageBox::information(this, "View Editor", QString::fromStdString(aText)); };
    RunSaveDialog = [](TSaveViewForm& aDialog, bool aSaveAs) { return aSaveAs ? aDialog.ExecuteAs() : aDialog.Execute(); };

    // The operators are still empty, so this disables the value boxes. RangeOpChanged ends in
    // FieldChanged; without the bracket a new form would start out dirty and send a compile.
    BeginUpdate();
    UpdateRangeStates();
    EndUpdate();
    // Taken last, when all rows are in the layout and the size hint covers them.
    setFixedSize(sizeHint());
}

// The callback carries this form's address, so a reply delivered after destruction would call into
// a dead object.
TViewEditorForm::~TViewEditorForm() { fViewGenerator.AbortRequests(SourceCallBack()); }

// Reads the boxes as they stand, disabled ones too: with the operator IS, the index of the right
// box is still returned.
TViewFields TViewEditorForm::Fields() const {
    TViewFields f;
    f.Installed = cmbInstalled->currentIndex();
    f.Loaded = cmbLoaded->currentIndex();
    f.Regular = cmbRegular->currentIndex();
    f.Italic = cmbItalic->currentIndex();
    f.Classification = cmbClassification->currentIndex();
    f.WeightOp = cmbWeight->currentIndex();
    f.WeightLeft = cmbWeightLeft->currentIndex();
    f.WeightRight = cmbWeightRight->currentIndex();
    f.WidthOp = cmbWidth->currentIndex();
    f.WidthLeft = cmbWidthLeft->currentIndex();
    f.WidthRight = cmbWidthRight->currentIndex();
    f.ResAvail = cmbResAvail->currentIndex();
    const QComboBox* features[] = {cmbFeature1, cmbFeature2, cmbFeature3};
    // A box with no current item gives an invalid QVariant, which toUInt turns into 0, the number
    // for no choice.
    for (size_t i = 0; i < 3; ++i) f.Features[i] = features[i]->currentData().toUInt();
    f.Note = edNote->text().toStdString();
    f.Tags = mmoTags->toPlainText().toStdString();
    f.Mono = cmbMono->currentIndex();
    f.Symbol = cmbSymbol->currentIndex();
    f.Color = cmbColor->currentIndex();
    f.Variation = cmbVariation->currentIndex();
    return f;
}

// Sets no guard itself: the setters fire the change handlers, so a caller that wants neither a
// dirty mark nor a compile sets fUpdating first, as FromIni does. Left goes before right: from
// BETWEEN 1 and 3 to 5 and 7, left 5 first drags right to 5, then right 7 is set without moving
// left.
void TViewEditorForm::SetFields(const TViewFields& f) {
    cmbInstalled->setCurrentIndex(f.Installed);
    cmbLoaded->setCurrentIndex(f.Loaded);
    cmbRegular->setCurrentIndex(f.Regular);
    cmbItalic->setCurrentIndex(f.Italic);
    cmbClassification->setCurrentIndex(f.Classification);
    cmbWeight->setCurrentIndex(f.WeightOp);
    cmbWeightLeft->setCurrentIndex(f.WeightLeft);
    cmbWeightRight->setCurrentIndex(f.WeightRight);
    cmbWidth->setCurrentIndex(f.WidthOp);
    cmbWidthLeft->setCurrentIndex(f.WidthLeft);
    cmbWidthRight->setCurrentIndex(f.WidthRight);
    cmbResAvail->setCurrentIndex(f.ResAvail);
    QComboBox* features[] = {cmbFeature1, cmbFeature2, cmbFeature3};
    // findData returns -1 for a tag the list lacks; max makes that item 0, so such a feature shows
    // as no choice.
    for (size_t i = 0; i < 3; ++i) features[i]->setCurrentIndex(std::max(0, features[i]->findData(f.Features[i])));
    edNote->setText(QString::fromStdString(f.Note));
    mmoTags->setPlainText(QString::fromStdString(f.Tags));
    cmbMono->setCurrentIndex(f.Mono);
    cmbSymbol->setCurrentIndex(f.Symbol);
    cmbColor->setCurrentIndex(f.Color);
    cmbVariation->setCurrentIndex(f.Variation);
    // An unchanged index emits no signal, so the enabling is redone here whatever the operators
    // were before.
    UpdateRangeStates();
}

// Starts from the current fields because the parser may leave some of them unset. The name found
// becomes the one acSaveViewExecute stores under. fUpdating is a flag, not a counter: resetting it
// here also ends a bracket the caller has opened. The font list is not told about the loaded
// fields.
void TViewEditorForm::FromIni(const std::string& aIniData) {
    TViewFields fields = Fields();
    fEditingView = ViewFieldsFromIni(aIniData, fields);
    fUpdating = true;
    SetFields(fields);
    fIsDirty = false;
    fUpdating = false;
    acActionsUpdate();
}

// With aAddIdent the text carries the name under which the view is kept; without it the definition
// is only for showing. An empty fEditingView leaves the section out in both cases.
std::string TViewEditorForm::ToIniString(bool aAddIdent) const {
    return ViewFieldsToIni(Fields(), aAddIdent ? fEditingView : std::string());
}

// During an update a change is dropped, not queued, so code that sets the flag must refresh the
// font list itself if that is wanted, as ClearForm does.
void TViewEditorForm::FieldChanged() {
    if (fUpdating) return;
    fIsDirty = true;
    acActionsUpdate();
    if (cbAutoUpdate->isChecked()) btnShowResultsClick();
}

// With IS (index 1) the left box alone is enabled; with BETWEEN the "and" label and the right box
// join it; with the empty operator all three are off.
void TViewEditorForm::RangeOpChanged(QComboBox* aOp, QComboBox* aLeft, QLabel* aAnd, QComboBox* aRight) {
    aLeft->setEnabled(aOp->currentIndex() > 0);
    aAnd->setEnabled(aOp->currentIndex() == roBetween);
    aRight->setEnabled(aOp->currentIndex() == roBetween);
    FieldChanged();
}

void TViewEditorForm::UpdateRangeStates() {
    RangeOpChanged(cmbWeight, cmbWeightLeft, lblWeightAnd, cmbWeightRight);
    RangeOpChanged(cmbWidth, cmbWidthLeft, lblWidthAnd, cmbWidthRight);
}

// Keeps a BETWEEN range in order by dragging the right end along: with 2 to 5, choosing 7 on the
// left gives 7 to 7. Moving the right box fires RangeRightChanged, which finds equal indexes and
// moves nothing, so the two handlers do not chase each other.
void TViewEditorForm::RangeLeftChanged(QComboBox* aOp, QComboBox* aLeft, QComboBox* aRight) {
    if (aOp->currentIndex() == roBetween && aRight->currentIndex() < aLeft->currentIndex())
        aRight->setCurrentIndex(aLeft->currentIndex());
    FieldChanged();
}

// The mirror case: with 4 to 8, choosing 1 on the right gives 1 to 1. Index -1, a box without a
// choice, must not be copied to the left.
void TViewEditorForm::RangeRightChanged(QComboBox* aLeft, QComboBox* aRight) {
    if (aRight->currentIndex() >= 0 && aRight->currentIndex() < aLeft->currentIndex())
        aLeft->setCurrentIndex(aRight->currentIndex());
    FieldChanged();
}

// Sends the definition without a name, so there is no custom view to reload and the last argument
// is false.
void TViewEditorForm::btnShowResultsClick() {
    if (fTarget) fTarget->SetCompileView("New View", ToIniString(false), "", false);
}

// Has to be called after fIsDirty is written; the actions do not follow the flag by themselves.
void TViewEditorForm::acActionsUpdate() {
    acSaveView->setEnabled(fIsDirty);
    acSaveViewAs->setEnabled(fIsDirty);
}

// The name is set first because ToIniString(true) writes fEditingView into the text. It is reduced
// to one line, so "My" and "View" on two lines become "My, View", and the same string is passed as
// the view's name.
void TViewEditorForm::StoreView(const std::string& aName) {
    fEditingView = ViewDefinitionValue(aName);
    if (fTarget) fTarget->SetCompileView(fEditingView, ToIniString(true), "", true);
    fIsDirty = false;
    acActionsUpdate();
}

// A view that has a name is stored under it without a question. Otherwise the dialog supplies one,
// and refusing the dialog leaves the form dirty.
void TViewEditorForm::acSaveViewExecute() {
    if (!fEditingView.empty()) {
        StoreView(fEditingView);
        return;
    }
    TSaveViewForm dialog(fViewGenerator, this);
    if (RunSaveDialog(dialog, false)) StoreView(dialog.ViewName());
}

// Asks even when the view already has a name. StoreView then takes over the new name, so later
// plain saves go there.
void TViewEditorForm::acSaveViewAsExecute() {
    TSaveViewForm dialog(fViewGenerator, this);
    if (RunSaveDialog(dialog, true)) StoreView(dialog.ViewName());
}

// Without unsaved changes nothing happens. A Cancel leaves both the fields and the dirty mark
// alone.
void TViewEditorForm::acNewViewExecute() {
    if (!fIsDirty) return;
    const int answer = AskSave();
    if (answer == QMessageBox::Yes)
        acSaveViewExecute();
    else if (answer == QMessageBox::No)
        ClearForm();
}

// The bracket keeps the single resets from compiling one by one; a single compile at the end shows
// the result, whether or not automatic update is on.
void TViewEditorForm::ClearForm() {
    BeginUpdate();
    for (QComboBox* c : {cmbRegular, cmbItalic, cmbMono, cmbSymbol, cmbWeight, cmbWidth}) c->setCurrentIndex(0);
    cmbWeightLeft->setCurrentIndex(0);
    cmbWidthLeft->setCurrentIndex(0);
    cmbWeightRight->setCurrentIndex(cmbWeightRight->count() - 1);
    cmbWidthRight->setCurrentIndex(cmbWidthRight->count() - 1);
    UpdateRangeStates();
    mmoTags->clear();
    EndUpdate();
    fIsDirty = false;
    acActionsUpdate();
    btnShowResultsClick();
}

// The caller leaving the wait state must have opened an update bracket, because UpdateRangeStates
// ends in FieldChanged and would mark the form dirty.
void TViewEditorForm::SetWaitState(bool aWait) {
    pbLoading->setVisible(aWait);
    for (QWidget* w : std::initializer_list<QWidget*>{cmbRegular, cmbItalic, cmbWeight, cmbWeightLeft, cmbWeightRight,
                                                      cmbWidth, cmbWidthLeft, cmbWidthRight, cmbMono, cmbSymbol, mmoTags})
        w->setEnabled(!aWait);
    // The loop has just enabled the value boxes regardless of their operators; this disables again
    // those whose operator does not use them.
    if (!aWait) {
        UpdateRangeStates();
    }
}

// Expects the definition text in the first field of the first row. A null set and a set without
// rows both end in the message.
void TViewEditorForm::SourceReady(TLettrixViewGeneratorReadyParms& aParms, bool&) {
    service::TVirtualResultSet* set = aParms.StaticSet();
    service::TDBRow* row = nullptr;
    if (set) set->Rewind();
    if (set && set->FetchRow(row)) {
        // Opened before SetWaitState for the sake of the range boxes; FromIni then needs the
        // fields enabled by their operators again, which SetFields sees to.
        BeginUpdate();
        SetWaitState(false);
        FromIni(row->GetFieldByIndex(0)->GetAsWideString());
        EndUpdate();
    } else {
        Inform("View data not available");
    }
}

// Shows a filled-in field without a dirty mark or a compile. The button is enabled first because a
// disabled widget does not take the focus.
void TViewEditorForm::PrepareScreenshot() {
    BeginUpdate();
    cmbRegular->setCurrentIndex(ynYes);
    EndUpdate();
    btnShowResults->setEnabled(true);
    btnShowResults->setFocus();
}

// Returns whether the window may close. Cancel alone keeps it open; No closes it and drops the
// changes.
bool TViewEditorForm::FormCloseQuery() {
    if (!fIsDirty) return true;
    const int answer = AskSave();
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Yes) acSaveViewExecute();
    return true;
}

// Qt also calls this for the Escape key, so that way out asks the same question as the Close
// button.
void TViewEditorForm::reject() {
    if (FormCloseQuery()) QDialog::reject();
}

void TViewEditorForm::closeEvent(QCloseEvent* aEvent) {
    // The window's close button goes the way of Close, which asks about unsaved changes.
    aEvent->ignore();
    // The event stays ignored, so when the user cancels, the window remains open; otherwise
    // QDialog::reject hides it.
    reject();
}

} // namespace app
