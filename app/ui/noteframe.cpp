/*
 * Shows and edits the note of the selected fonts, and lists the integrity lines of a font. Text
 * travels in a circle: the host supplies the note, ShowNote puts it in the editor, an edit goes to
 * the tag manager for all selected fonts, and a tag manager change calls ShowNote again. The
 * fUpdating flag breaks that circle.
 */
#include "app/ui/noteframe.h"

#include "app/client/selectedfont.h"
#include "app/client/tagmanager.h"
#include "app/ui/organisinghost.h"
#include "app/ui/tagframe.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace app {

TNoteFrame::TNoteFrame(TLettrixTagManager& aTagManager, IOrganisingHost& aHost, QWidget* aParent)
    : QWidget(aParent), fTagManager(aTagManager), fHost(aHost) {
    setObjectName("NoteFrame1");
    mmoUserNote = new QPlainTextEdit(this);
    mmoUserNote->setObjectName("mmoUserNote");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mmoUserNote);
    connect(mmoUserNote, &QPlainTextEdit::textChanged, this, [this] { NoteEdited(); });
    fTagManager.AddChangeNotifier(TTagManagerChangedEvent::Of<&TNoteFrame::TagManagerChanged>(this));
}

// Removes the same method and object pair that the constructor registered; without this the tag
// manager would call a destroyed frame. The tag manager must therefore outlive it.
TNoteFrame::~TNoteFrame() {
    fTagManager.RemoveChangeNotifier(TTagManagerChangedEvent::Of<&TNoteFrame::TagManagerChanged>(this));
}

void TNoteFrame::Loaded() {
    ShowNote();
    // Stays disabled until SelectedFontReady delivers a summary for a selection that is not empty.
    mmoUserNote->setEnabled(false);
}

void TNoteFrame::ShowNote() {
    const QString note = QString::fromStdString(fHost.GetNoteStatus());
    if (note == mmoUserNote->toPlainText()) return; // keeps the cursor of the one typing
    // setPlainText emits textChanged at once, which calls NoteEdited; the flag keeps a displayed
    // note from being written back as if the user had typed it.
    fUpdating = true;
    mmoUserNote->setPlainText(note);
    fUpdating = false;
}

void TNoteFrame::SelectedFontReady(service::TFontSummary* aSummary, int32_t, TFontUsageStatus, const std::string&) {
    const int selected = fHost.GetSelectedFontCount();
    ShowNote();
    mmoUserNote->setEnabled(aSummary && selected > 0);
}

void TNoteFrame::TagManagerChanged(TLettrixTagManager*) {
    ShowNote();
}

// Runs on each change of the text, not on leaving the field. An empty selection or a declined
// confirmation ends it before anything reaches the tag manager.
void TNoteFrame::NoteEdited() {
    if (fUpdating) return;
    const foundation::TCardinalList fonts = fHost.GetSelectedFontIds();
    if (fonts.empty()) return;
    if (NeedsManyFontsConfirmation(fonts.size()) &&
        !fHost.ConfirmAction("notemanyfonts", "Confirm add note to " + std::to_string(fonts.size()) + " fonts",
                             "You are about to change the Note field on more than 100 fonts. Continue?"))
        return;
    fTagManager.NoteFonts(fonts, CutNote(mmoUserNote->toPlainText().toStdString()));
}

TFontIntegrityFrame::TFontIntegrityFrame(QWidget* aParent) : QWidget(aParent) {
    setObjectName("FontIntegrity");
    vstIntegrity = new QListWidget(this);
    vstIntegrity->setObjectName("vstIntegrity");
    vstIntegrity->setIconSize(QSize(16, 16));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vstIntegrity);
}

void TFontIntegrityFrame::SetSummary(service::TFontSummary* aSummary) {
    fSummary = aSummary;
    if (aSummary) {
        SetIntegrity(aSummary->Integrity);
    } else {
        // The parsed lines and the visible list are cleared together, as SetIntegrity keeps one
        // list item for each entry of fItems.
        fItems.clear();
        vstIntegrity->clear();
    }
}

void TFontIntegrityFrame::SetIntegrity(const std::string& aText) {
    fItems = ParseIntegrity(aText, fEmptyIntegrityText);
    vstIntegrity->setUpdatesEnabled(false);
    vstIntegrity->clear();
    // Each item adds itself to the list given as its parent, which then owns it; clear deletes the
    // items. Updates are off meanwhile, so the list repaints once instead of per line.
    for (const TIntegrityLine& line : fItems)
        new QListWidgetItem(OrganisingIcon(IntegrityImage(line.Kind)), QString::fromStdString(line.Text), vstIntegrity);
    vstIntegrity->setUpdatesEnabled(true);
}

} // namespace app
