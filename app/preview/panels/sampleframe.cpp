/*
 * Shows the selected font in one of two views: an editable memo, or a painted preview with
 * OpenType layout features. The controller holds the text, colours, size, alignment and mode;
 * widgets are filled from it, and their handlers write the user's changes back and save them. A
 * newly selected font arrives in OnSelectedFontReady, which restyles the memo and starts a load;
 * FontLoaded then fills the instance, script, language and feature controls, and PaintPreview has
 * the controller render the line. The flags fFilling and fUpdatingUI mark changes made by code, so
 * that handlers skip them. Loaded has to run after construction before the OpenType view draws
 * text, and Stop cuts the ties to settings and font selection.
 */
#include "app/preview/panels/sampleframe.h"

#include "app/preview/panels/fontloader.h"
#include "app/preview/panels/scrollbar.h"
#include "app/preview/panels/variationaxis.h"
#include "app/preview/panels/vqcpaintbox.h"
#include "fontengine/model/fontcontainer.h"

#include "app/client/selectedfont.h"
#include "app/fontlist/fontlibrary.h"
#include "app/ui/actioncontrols.h"
#include "app/ui/colorbutton.h"
#include "app/ui/optionsdialog.h"
#include "app/ui/resources.h"
#include "app/ui/shared.h"
#include "app/ui/thememanager.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <set>

namespace app {

namespace {

constexpr const char* kToggleHint = "Toggle between memo and OpenType layout features mode";
constexpr const char* kPreviewDblClickText =
    "You can not type inside this area as you are in OpenType layout features mode. Instead type within the "
    "text sample combo box, as available in the caption bar of this panel, or switch back to Memo mode.";
constexpr int kMemoMargin = 4;

QString Q(const std::string& aText) {
    return QString::fromStdString(aText);
}

// Line breaks as the samples keep them (CR LF) and as the memo keeps them (LF).
std::string ToSampleText(const QString& aMemoText) {
    QString text = aMemoText;
    // The text of a selection separates its paragraphs with U+2029 instead of a line feed, so it
    // is turned into one first. A selection of two lines "a" and "b" thus goes through "a\nb" to
    // "a\r\nb". In the other order the separator would end as a bare line feed.
    text.replace(QChar(0x2029), QChar('\n'));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toStdString();
}

QString ToMemoText(const std::string& aSampleText) {
    QString text = Q(aSampleText);
    // The pair goes first, then any lone CR that is left. "a\r\nb\rc" becomes "a\nb\nc"; with the
    // two steps swapped, the pair would turn into two line feeds and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

// The swap button's two arrows, up and down, drawn in the text colour: as a character (U+21C5)
// they are missing from most desktop fonts, and the toolkit's search for a font that has them
// walks every installed font, for a minute with 50,000 of them, while the window is built.
QIcon SwapColorsIcon(const QColor& aColor) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(aColor, 1.5));
    p.setBrush(aColor);
    p.drawLine(QPointF(5, 3.5), QPointF(5, 13.5));
    p.drawPolygon(QPolygonF({QPointF(1.5, 6), QPointF(5, 1.5), QPointF(8.5, 6)}));
    p.drawLine(QPointF(11, 2.5), QPointF(11, 12.5));
    p.drawPolygon(QPolygonF({QPointF(7.5, 10), QPointF(11, 14.5), QPointF(14.5, 10)}));
    return QIcon(pixmap);
}

// Gives a null icon when there is no resource module or the name has no image in it. BuildControls
// relies on that: the OpenType toggle becomes icon-only just when its icon is not null, and
// otherwise keeps its default button style.
QIcon ProgramIcon(const char* aName) {
    if (!ResourceModule) return {};
    const int index = ResourceModule->ImageIndex(aName);
    return index < 0 ? QIcon() : ResourceModule->ilIcons16.Icon(index);
}

// The toolkit draws the memo with a font it knows by family; a face found only as a file (a font
// that the catalogue does not know, outside the desktop's fonts) is made known to it once. Whether
// it knows the family is read off its list of families: asking what it would draw a name it does
// not know with (a face's full name, say) walks the stand-ins of every installed font, for minutes
// with 50,000 of them, on the main thread.
void ResolveFace(QFont& aFont, const TFontHandle& aHandle, const std::string& aFaceName) {
    // Each early return leaves aFont as it came in, so the caller can go on using it whatever
    // happens here.
    if (ToolkitHasFamily(aFont.family())) return;
    const QString family = aHandle.Raw.familyName();
    if (family.isEmpty()) return;
    if (!ToolkitListsFamily(family)) {
        static std::set<std::string> added;
        const std::string path = FindFontFile(aFaceName);
        // The set lasts for the whole run and takes the path before the file is added, so a file
        // is tried at most once, even if adding it fails. A file that was added successfully is
        // normally found by the family test above the next time, and does not get here.
        if (path.empty() || !added.insert(path).second) return;
        if (QFontDatabase::addApplicationFont(Q(path)) < 0) return;
    }
    aFont.setFamily(family);
    // The family alone may cover several faces; the style name picks the one that the handle
    // holds.
    aFont.setStyleName(aHandle.Raw.styleName());
}

} // namespace

// Settings, font selection and shared module may each be null, and the panel then works without
// that part. Settings are only watched here; their first reading waits for Loaded.
TSampleFrame::TSampleFrame(TLettrixSettings* aSettings, TLettrixSelectedFontHandler* aSelectedFont,
                           TSharedModule* aShared, QWidget* aOwner)
    : QWidget(aOwner), fController(aSettings), fSelectedFont(aSelectedFont), fShared(aShared) {
    setObjectName("SampleFrame");
    fController.SetOpenTypePreviewAvailable(true);
    fController.OnFontLoadedChanged = [this] { FontLoaded(); };
    // Actions come before controls, because BuildControls puts them on buttons and in the menu,
    // and its closing calls check and enable them.
    BuildActions();
    BuildControls();
    fController.SetFontStatus(fsNoFontSelected);
    ShowInfoText(FontUsageStatusText(fsNoFontSelected));
    if (aSettings) fSettingsNotifier = aSettings->RegisterNotifier([this] { LoadSettings(); });
    if (fSelectedFont) {
        fSelectedFont->RegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TSampleFrame::OnSelectedFontReady>(this));
        // Remembers the registration, so that Stop takes it back once and does not touch
        // fSelectedFont when nothing was registered.
        fFollowing = true;
    }
    if (fShared) {
        // Answers whether a copy may go ahead. Where there is no shared module this is not set
        // here, and CopySelection asks nothing while it is empty.
        OnCheckFontForCopy = [this](bool aInstalledOrLoaded) {
            return fShared->CheckThisOrSimilarFontIsInstalledOrLoaded(this, "Confirm copy text to clipboard",
                                                                      aInstalledOrLoaded);
        };
        // The memo is the key for this registration, so it has to exist by now; the destructor
        // gives the same pointer to take the registration back.
        fShared->ActionControls().RegisterControl(
            mmoSample, [this](QWidget*, TCtrlActions& aActions) { GetSupportedActions(aActions); },
            [this](QWidget*, TCtrlAction aAction, bool& aHandled) { DoSupportedAction(aAction, aHandled); });
    }
}

TSampleFrame::~TSampleFrame() {
    // Saves the settings while they are still attached.
    Stop();
    // The controller is a member and is destroyed after this body has run. Clearing the callback
    // keeps anything it does on its way out from reaching FontLoaded and the widgets.
    fController.OnFontLoadedChanged = nullptr;
    // The memo is a child widget, deleted by the QWidget destructor later, so its pointer still
    // holds here.
    if (fShared) fShared->ActionControls().UnRegisterControl(mmoSample);
}

// Can be called ahead of the destructor, which calls it again: the first half runs only while the
// controller has settings, the second only while fFollowing is set. Saving has to come before
// detaching, and the notifier goes before the settings pointer is given up.
void TSampleFrame::Stop() {
    if (TLettrixSettings* settings = fController.Settings()) {
        SaveSettings();
        if (fSettingsNotifier) settings->UnRegisterNotifier(fSettingsNotifier);
        fSettingsNotifier = 0;
        fController.DetachSettings();
    }
    if (fFollowing) {
        fFollowing = false;
        fSelectedFont->UnRegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TSampleFrame::OnSelectedFontReady>(this));
    }
}

void TSampleFrame::BuildActions() {
    // The actions are children of the panel, which deletes them. A null hint leaves Qt's default
    // tip, made from the caption, and a null icon name leaves the action without an icon.
    auto make = [this](const char* aName, const char* aCaption, const char* aHint, const char* aIcon = nullptr) {
        auto* action = new QAction(QString::fromUtf8(aCaption), this);
        action->setObjectName(aName);
        if (aHint) {
            action->setToolTip(aHint);
            action->setStatusTip(aHint);
        }
        if (aIcon) action->setIcon(ProgramIcon(aIcon));
        return action;
    };
    acAlignmentLeft = make("acAlignmentLeft", "&Left", nullptr, "Align-Left");
    acAlignmentCenter = make("acAlignmentCenter", "&Center", nullptr, "Align-Center");
    acAlignmentRight = make("acAlignmentRight", "&Right", nullptr, "Align-Right");
    // An action group is exclusive by default: checking one alignment unchecks the other two.
    // SetSampleAlignment depends on this, as it only ever checks one.
    auto* alignment = new QActionGroup(this);
    for (QAction* action : {acAlignmentLeft, acAlignmentCenter, acAlignmentRight}) {
        action->setCheckable(true);
        alignment->addAction(action);
    }
    acAddToTextSamples = make("acAddToTextSamples", "Add to Text &Samples", "Add to text samples", "Item_16x16.scale-100");
    acEditTextSamples = make("acEditTextSamples", "&Edit Text Samples...", "Edit Text Samples", "Text-Editor");
    acPrint = make("acPrint", "Pri&nt...", "Print", "Print_16x16.scale-100");
    acRightToLeftReadingOrder =
        make("acRightToLeftReadingOrder", "&Right to Left Reading Order", nullptr, "Text-Direction");
    acRightToLeftReadingOrder->setCheckable(true);
    acToggleSampleMode = make("acToggleSampleMode", "OpenType", kToggleHint, "Font-Load");
    acToggleSampleMode->setCheckable(true);
    acSwapColors = make("acSwapColors", "Swap Colors", "Switch foreground and background colors");
    acSwapColors->setIcon(SwapColorsIcon(palette().color(QPalette::ButtonText)));

    // The handlers listen to triggered, which a user's click raises but setChecked does not.
    // LoadSettings and UpdateModeControls can therefore set the check marks without starting a
    // save. The numbers are the stored alignment values, 0 left, 1 right and 2 centre, which is
    // not the order of the actions in the group.
    connect(acAlignmentLeft, &QAction::triggered, this, [this] {
        SetSampleAlignment(0);
        SaveSettings();
    });
    connect(acAlignmentRight, &QAction::triggered, this, [this] {
        SetSampleAlignment(1);
        SaveSettings();
    });
    connect(acAlignmentCenter, &QAction::triggered, this, [this] {
        SetSampleAlignment(2);
        SaveSettings();
    });
    connect(acRightToLeftReadingOrder, &QAction::triggered, this, [this] {
        ApplyReadingOrder();
        SaveSettings();
    });
    connect(acToggleSampleMode, &QAction::triggered, this, [this] {
        // Qt has already flipped the check mark when triggered arrives, so isChecked gives the new
        // mode. ApplyReadingOrder then reaches UpdateModeControls through StartFontLoad, and that
        // is where the cards and boxes are switched.
        fController.OTLFMode = acToggleSampleMode->isChecked();
        ApplyReadingOrder();
        SaveSettings();
        UpdatePreview();
    });
    connect(acSwapColors, &QAction::triggered, this, [this] {
        // Kept aside because the next line overwrites it. With black on white, the text button
        // takes white and the background button then takes the saved black.
        const TColor foreground = btnColorForeground->ColorActive();
        btnColorForeground->SetColorActive(btnColorBackground->ColorActive());
        btnColorBackground->SetColorActive(foreground);
        SaveSettings();
    });
    connect(acAddToTextSamples, &QAction::triggered, this, [this] { acAddToTextSamplesExecute(); });
    connect(acEditTextSamples, &QAction::triggered, this, [this] {
        if (TLettrixSettings* settings = fController.Settings())
            TOptionsForm::ShowModalEx(*settings, ofTextSample, window());
    });
    connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(); });
}

void TSampleFrame::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pnlPreviewTop = new QWidget(this);
    pnlPreviewTop->setObjectName("pnlPreviewTop");
    auto* rows = new QVBoxLayout(pnlPreviewTop);
    rows->setContentsMargins(2, 2, 2, 0);
    rows->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(3);
    fSecondRow = new QHBoxLayout;
    fSecondRow->setSpacing(3);
    fThirdRow = new QHBoxLayout;
    fThirdRow->setSpacing(3);
    rows->addLayout(top);
    rows->addLayout(fSecondRow);
    rows->addLayout(fThirdRow);
    fTopRow = top;
    btnOpenTypeToggle = new QToolButton(pnlPreviewTop);
    btnOpenTypeToggle->setObjectName("btnOpenTypeToggle");
    btnOpenTypeToggle->setDefaultAction(acToggleSampleMode);
    btnOpenTypeToggle->setAutoRaise(true);
    if (!acToggleSampleMode->icon().isNull()) btnOpenTypeToggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnSwapColors = new QToolButton(pnlPreviewTop);
    btnSwapColors->setObjectName("btnSwapColors");
    btnSwapColors->setDefaultAction(acSwapColors);
    btnSwapColors->setAutoRaise(true);
    btnSwapColors->setToolButtonStyle(Qt::ToolButtonIconOnly);

    cmbSampleText = new QComboBox(pnlPreviewTop);
    cmbSampleText->setObjectName("cmbSampleText");
    cmbSampleText->setToolTip("Select a predefined sample text");
    cmbSampleText->setMaxVisibleItems(20);
    // With this policy the box asks for room for a set number of characters and ignores its
    // entries, so a long sample title cannot widen the panel.
    cmbSampleText->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbSampleText->setMinimumContentsLength(8);
    edPreviewText = new QComboBox(pnlPreviewTop);
    edPreviewText->setObjectName("edPreviewText");
    edPreviewText->setEditable(true);
    // Without this, Qt would complete typed text from the list and change what the user is
    // previewing.
    edPreviewText->setCompleter(nullptr);
    edPreviewText->setMaxVisibleItems(15);
    // Set before editTextChanged is connected further down, so this prompt does not reach the
    // controller as preview text.
    edPreviewText->setEditText("<enter preview text here>");
    edPreviewText->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    edPreviewText->setMinimumContentsLength(8);
    cbOTLFScripts = new QComboBox(pnlPreviewTop);
    cbOTLFScripts->setObjectName("cbOTLFScripts");
    cbOTLFScripts->setToolTip("Select script");
    cbOTLFLanguages = new QComboBox(pnlPreviewTop);
    cbOTLFLanguages->setObjectName("cbOTLFLanguages");
    cbOTLFLanguages->setToolTip("Select language");
    cbFeatures = new QComboBox(pnlPreviewTop);
    cbFeatures->setObjectName("cbFeatures");
    cbFeatures->setToolTip("Define which OpenType layout features need to be active in preview");
    // These captions double as keys: cbFeaturesChange hands the chosen one to the controller as
    // the preset's name, and clbFeaturesClickCheck looks up "Custom" by its text. Changing a
    // caption here means changing it there too.
    cbFeatures->addItems({"Custom", "Default", "Kerning", "None", "All Known"});
    seAlternates = new QSpinBox(pnlPreviewTop);
    seAlternates->setObjectName("seAlternates");
    seAlternates->setRange(1, 512);
    seAlternates->setValue(1);
    seAlternates->setToolTip("This value is used to select alternates");

    cmbPreviewSize = new QComboBox(pnlPreviewTop);
    cmbPreviewSize->setObjectName("cmbPreviewSize");
    cmbPreviewSize->setEditable(true);
    cmbPreviewSize->setCompleter(nullptr);
    // A typed size such as 13 is used but not added to the list. Qt then raises no activated
    // signal for Enter on an unlisted size, so eventFilter handles that key itself.
    cmbPreviewSize->setInsertPolicy(QComboBox::NoInsert);
    cmbPreviewSize->setToolTip("Text size");
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 128})
        cmbPreviewSize->addItem(QString::number(size));
    cmbPreviewSize->setEditText("14");
    cmbPreviewSize->setMinimumContentsLength(3);
    cmbPreviewSize->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbPreviewSize->lineEdit()->installEventFilter(this);
    // A narrow dock squeezes the sample titles, never the size.
    cmbPreviewSize->setMinimumWidth(cmbPreviewSize->sizeHint().width());
    cmbSampleText->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Pangrams")) + 40);
    edPreviewText->setMinimumWidth(cmbSampleText->minimumWidth());

    btnColorForeground = new TSpTBXColorButton(pnlPreviewTop);
    btnColorForeground->setObjectName("btnColorForeground");
    btnColorForeground->setToolTip("Text color");
    btnColorBackground = new TSpTBXColorButton(pnlPreviewTop);
    btnColorBackground->setObjectName("btnColorBackground");
    btnColorBackground->setToolTip("Background color");
    btnColorForeground->SetColorDefault(ColorToRGBValue(clSystemColor | 8));
    btnColorBackground->SetColorDefault(ColorToRGBValue(TSampleController::kDefaultBackground));
    btnColorForeground->SetColorActive(TSampleController::kDefaultForeground);
    btnColorBackground->SetColorActive(ColorToRGBValue(TSampleController::kDefaultBackground));

    top->addWidget(btnOpenTypeToggle);
    top->addWidget(btnSwapColors);
    top->addWidget(cmbSampleText, 1);
    top->addWidget(edPreviewText, 1);
    top->addWidget(cbOTLFScripts);
    top->addWidget(cbOTLFLanguages);
    top->addWidget(cbFeatures);
    top->addWidget(seAlternates);
    top->addWidget(cmbPreviewSize);
    top->addWidget(btnColorForeground);
    top->addWidget(btnColorBackground);
    // ArrangeTopRow inserts before the last item of the lower rows and so counts on this stretch
    // being there, and last.
    fSecondRow->addStretch(1);
    fThirdRow->addStretch(1);
    layout->addWidget(pnlPreviewTop);

    CardPanel1 = new QStackedWidget(this);
    CardPanel1->setObjectName("CardPanel1");
    CardMemo = new QWidget(CardPanel1);
    CardMemo->setObjectName("CardMemo");
    auto* memoLayout = new QVBoxLayout(CardMemo);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    pnlSample = new QWidget(CardMemo);
    pnlSample->setObjectName("pnlSample");
    pnlSample->setAutoFillBackground(true);
    auto* sampleLayout = new QVBoxLayout(pnlSample);
    sampleLayout->setContentsMargins(0, 0, 0, 0);
    lblSampleInfo = new QLabel("No font selected.", pnlSample);
    lblSampleInfo->setObjectName("lblSampleInfo");
    lblSampleInfo->setAlignment(Qt::AlignCenter);
    lblSampleInfo->setWordWrap(true);
    mmoSample = new QTextEdit(pnlSample);
    mmoSample->setObjectName("mmoSample");
    // Pasted text loses its formatting, in keeping with samples being stored as plain strings and
    // the font being set for the whole memo.
    mmoSample->setAcceptRichText(false);
    mmoSample->setFrameShape(QFrame::NoFrame);
    mmoSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoSample->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both filters are needed: key presses go to the text edit itself, wheel events to its
    // viewport.
    mmoSample->installEventFilter(this);
    mmoSample->viewport()->installEventFilter(this);
    // The panel's own colours, not the theme's: the memo is the sample's page.
    mmoSample->setAutoFillBackground(true);
    sampleLayout->addWidget(lblSampleInfo, 1);
    sampleLayout->addWidget(mmoSample, 1);
    memoLayout->addWidget(pnlSample);
    CardOpenType = new QWidget(CardPanel1);
    CardOpenType->setObjectName("CardOpenType");
    BuildOpenTypeCard();
    CardPanel1->addWidget(CardMemo);
    CardPanel1->addWidget(CardOpenType);
    layout->addWidget(CardPanel1, 1);

    pmSample = new QMenu(this);
    pmSample->setObjectName("pmSample");
    pmSample->addAction(acAddToTextSamples);
    pmSample->addSeparator();
    // Gives null without a shared module; the helper below leaves out a null action, so the menu
    // simply has fewer entries.
    auto shared = [this](const char* aName) { return fShared ? fShared->Action(aName) : nullptr; };
    auto addShared = [this, &shared](std::initializer_list<const char*> aNames) {
        for (const char* name : aNames)
            if (QAction* action = shared(name)) pmSample->addAction(action);
    };
    addShared({"acCut", "acCopy", "acPaste"});
    pmSample->addSeparator();
    QMenu* align = pmSample->addMenu("Align&ment");
    align->addActions({acAlignmentLeft, acAlignmentRight, acAlignmentCenter});
    pmSample->addSeparator();
    pmSample->addAction(acPrint);
    pmSample->addSeparator();
    addShared({"acDelete"});
    pmSample->addSeparator();
    addShared({"acSelectAll"});
    pmSample->addSeparator();
    pmSample->addAction(acRightToLeftReadingOrder);
    pmSample->addSeparator();
    pmSample->addAction(acEditTextSamples);
    connect(mmoSample, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
        // Refreshed just before the menu opens, so that cut, copy, paste and delete can follow the
        // present selection and clipboard.
        if (fShared) fShared->RefreshControlActions();
        pmSample->popup(mmoSample->mapToGlobal(aAt));
    });

    // This signal also fires when code fills the box or moves its index, hence the flag. The
    // memo's textChanged and the preview text's editTextChanged need the same guard.
    connect(cmbSampleText, &QComboBox::currentIndexChanged, this, [this](int aIndex) {
        if (!fFilling) cmbSampleTextChange(aIndex);
    });
    connect(mmoSample, &QTextEdit::textChanged, this, [this] {
        if (!fFilling) mmoSampleChange();
    });
    // Only a choice by the user raises activated, so SetSampleTextSize can write the edit text
    // without coming back here.
    connect(cmbPreviewSize, &QComboBox::activated, this, [this] { cmbPreviewSizeSelect(); });
    // Changes made by code pass through here too unless fFilling is set. AddToSample relies on
    // that: it only sets the edit text, and this handler carries it to the controller.
    connect(edPreviewText, &QComboBox::editTextChanged, this, [this](const QString& aText) {
        if (fFilling) return;
        fController.PreviewText = aText.toStdString();
        UpdatePreview();
    });
    btnColorForeground->OnChange = [this] {
        // The controller takes the colour first, because ApplyColors and the painting read it from
        // there and not from the button.
        fController.Foreground = btnColorForeground->ColorActive();
        ApplyColors();
        UpdatePreview();
        SaveSettings();
    };
    btnColorBackground->OnChange = [this] {
        fController.Background = btnColorBackground->ColorActive();
        ApplyColors();
        UpdatePreview();
        SaveSettings();
    };
    if (fShared)
        for (TSpTBXColorButton* button : {btnColorForeground, btnColorBackground})
            button->OnMoreColors = [this](uint32_t& aColor) { return fShared->ColorDialogExecute(aColor); };
    // The closing calls bring the memo, colours, cards and boxes into line with the controller's
    // starting values, before any settings have been read. They need all the widgets above, the
    // OpenType card included.
    SetSampleAlignment(0);
    ApplyColors();
    UpdateModeControls();
}

void TSampleFrame::Loaded() {
    // Set first, since UpdateMemoFont at the end applies the memo's margin only when it is set,
    // and PaintPreview draws nothing but the background until then.
    fFrameLoaded = true;
    LoadSettings();
    ApplyReadingOrder();
    UpdateMemoFont();
}

void TSampleFrame::UpdatePreview() {
    // The paint box draws the whole preview in one step; the memo repaints itself.
    if (fController.ShowsOpenTypeMode()) pbPreview->update();
}

void TSampleFrame::AddToSample(const std::string& aText) {
    if (fController.ShowsOpenTypeMode()) {
        edPreviewText->setEditText(edPreviewText->currentText() + Q(aText));
        UpdatePreview();
        return;
    }
    QTextCursor cursor = mmoSample->textCursor();
    // Moving without keeping the anchor also drops a selection, so the text is added at the end
    // and does not replace what the user had selected.
    cursor.movePosition(QTextCursor::End);
    mmoSample->setTextCursor(cursor);
    // Raises textChanged like typing does, so mmoSampleChange tells the controller and the sample
    // box can lose its selection.
    mmoSample->insertPlainText(ToMemoText(aText));
}

void TSampleFrame::StyleChanged() {
    const QPalette palette = QApplication::palette();
    btnColorForeground->SetColorDefault(FromQColor(palette.color(QPalette::WindowText)));
    btnColorBackground->SetColorDefault(FromQColor(palette.color(QPalette::Base)));
    SaveSettings();
}

TColor TSampleFrame::SampleBGColor() const {
    return btnColorBackground->ColorActive();
}

TColor TSampleFrame::SampleFGColor() const {
    return btnColorForeground->ColorActive();
}

void TSampleFrame::SetSampleBGColor(TColor aColor) {
    btnColorBackground->SetColorActive(aColor);
    SaveSettings();
}

void TSampleFrame::SetSampleFGColor(TColor aColor) {
    btnColorForeground->SetColorActive(aColor);
    SaveSettings();
}

// The old font is dropped before the controller hears of the new one, so nothing below can pair
// the new name with the old font's data. The memo can show the new face at once, while scripts and
// features are refilled by FontLoaded when a load reports back.
void TSampleFrame::OnSelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId,
                                       TFontUsageStatus aStatus, const std::string& aLoadName) {
    // A late event during shutdown must not start another load.
    if (QCoreApplication::closingDown()) return;
    fController.DropLoadedFont();
    fController.SelectedFontReady(aSummary, aCollectionId, aStatus, aLoadName,
                                  fSelectedFont ? fSelectedFont->BasicFontInfo() : nullptr);
    UpdateMemoFont();
    FillScripts({}, {});
    // Hidden until FontLoaded has found out whether the new font is variable.
    pnlVariations->hide();
    StartFontLoad();
    UpdatePreview();
}

// ---- Text size ----

void TSampleFrame::SetSampleTextSize(int aSize) {
    fController.SetSampleTextSize(aSize);
    // Shows the size that the controller settled on, which need not be the one asked for.
    cmbPreviewSize->setEditText(QString::number(fController.SampleTextSize()));
    UpdateMemoFont();
    UpdatePreview();
}

void TSampleFrame::cmbPreviewSizeSelect() {
    // The controller judges the typed text, and the next line writes its resulting size back into
    // the box, so the box ends up showing the size in use whatever was typed.
    fController.ApplySizeText(cmbPreviewSize->currentText().trimmed().toStdString());
    SetSampleTextSize(fController.SampleTextSize());
    SaveSettings();
}

// Only Ctrl with a vertical turn changes the size; other turns go on to QWidget. The event filter
// and the paint box call this directly, because the wheel event reaches the memo's viewport or the
// paint box before it reaches the panel.
void TSampleFrame::wheelEvent(QWheelEvent* aEvent) {
    if (!(aEvent->modifiers() & Qt::ControlModifier) || aEvent->angleDelta().y() == 0) {
        QWidget::wheelEvent(aEvent);
        return;
    }
    aEvent->accept();
    fController.WheelSize(aEvent->angleDelta().y() > 0);
    SetSampleTextSize(fController.SampleTextSize());
    SaveSettings();
}

bool TSampleFrame::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // The resize is only observed: it is not swallowed, and goes on to the panel's own handling at
    // the end.
    if (aWatched == pnlFeatures && aEvent->type() == QEvent::Resize) UpdateFeatureColumns();
    if (aWatched == mmoSample->viewport() && aEvent->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(aEvent);
        if (wheel->modifiers() & Qt::ControlModifier) {
            wheelEvent(wheel);
            // True ends the event here, so the memo does not scroll or zoom on top of the size
            // change.
            return true;
        }
    }
    if (aWatched == mmoSample && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(aEvent)->matches(QKeySequence::Copy)) {
        // The memo's own copy would skip the font check and the rich text.
        CopySelection();
        return true;
    }
    if (aWatched == cmbPreviewSize->lineEdit() && aEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            cmbPreviewSizeSelect();
            return true;
        }
        // Arrow keys and other keys without text pass straight through. Backspace does carry a
        // control character as its text, so it is SizeKeyAllowed that has to let it in.
        const QString text = key->text();
        if (!text.isEmpty() && !TSampleController::SizeKeyAllowed(text.at(0).unicode())) return true;
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

void TSampleFrame::resizeEvent(QResizeEvent* aEvent) {
    QWidget::resizeEvent(aEvent);
    ArrangeTopRow();
}

// A narrow dock puts the size and colours, and in OpenType mode the script, language, feature and
// alternate boxes, on a row of their own rather than squeezing the text boxes; narrower still, the
// size and colours take a third row, so that no box is squeezed below its text.
void TSampleFrame::ArrangeTopRow(bool aForce) {
    // The order is both the order on screen and what the next constant counts in: index 4 is the
    // size box, the first that may move to the third row. A box added before it has to raise that
    // constant.
    QWidget* const tail[] = {cbOTLFScripts, cbOTLFLanguages, cbFeatures, seAlternates,
                             cmbPreviewSize, btnColorForeground, btnColorBackground};
    constexpr size_t cFirstOfThirdRow = 4;
    auto widthOf = [](QWidget* aControl) {
        // isHidden tells only whether the box itself was hidden. isVisible would also be false
        // while the window has not been shown yet, and every width would then count as 0. The 3 is
        // the row's spacing.
        return aControl->isHidden() ? 0
                                    : std::max(aControl->minimumSizeHint().width(), aControl->sizeHint().width()) + 3;
    };
    int tailWidth = 0;
    for (QWidget* control : tail)
        tailWidth += widthOf(control);
    // One row needs the text box at its minimum, 4 pixels of margins, ten gaps, the tail and both
    // buttons. With a text box of 100, a tail of 300 and buttons of 24 each that is 482: a panel
    // 482 wide gets one row, one 308 to 481 wide gets two, and a narrower one three.
    int needed = cmbSampleText->minimumWidth() + 4 + 3 * 10 + tailWidth;
    for (QWidget* control : {static_cast<QWidget*>(btnOpenTypeToggle), static_cast<QWidget*>(btnSwapColors)})
        needed += control->sizeHint().width();
    const int rows = width() >= needed ? 1 : width() >= tailWidth + 8 ? 2 : 3;
    // Resizing calls this constantly, so the layouts are left alone while the number of rows stays
    // the same. A forced call rebuilds them regardless.
    if (rows == fTailRows && !aForce) return;
    fTailRows = rows;
    for (QWidget* control : tail) {
        // Removing a widget from a layout that does not hold it does nothing, so there is no need
        // to know which row each box is in.
        fTopRow->removeWidget(control);
        fSecondRow->removeWidget(control);
        fThirdRow->removeWidget(control);
    }
    for (size_t i = 0; i < std::size(tail); ++i) {
        // With two rows the whole tail goes to the second. With three, script, language, features
        // and alternates stay there, and size and colours go to the third.
        QHBoxLayout* target = rows == 1 ? fTopRow : rows == 3 && i >= cFirstOfThirdRow ? fThirdRow : fSecondRow;
        // The lower rows end in a stretch that keeps their boxes at the left.
        target->insertWidget(rows == 1 ? target->count() : target->count() - 1, tail[i]);
    }
}

void TSampleFrame::changeEvent(QEvent* aEvent) {
    QWidget::changeEvent(aEvent);
    if (aEvent->type() == QEvent::FontChange) {
        lblSampleInfo->setFont(font());
        ApplyColors();
    }
}

// ---- Samples and memo ----

void TSampleFrame::FillSampleCombos() {
    // Held over the whole refill, as clearing and adding move the boxes' indexes and edit text,
    // which would otherwise be taken for the user's choices.
    fFilling = true;
    cmbSampleText->clear();
    for (const std::string& title : fController.SampleTitles())
        cmbSampleText->addItem(Q(title));
    const TSampleList& samples = fController.Samples();
    cmbSampleText->setCurrentIndex(samples.ItemIndex() >= 0 ? samples.ItemIndex() : -1);
    SetMemoText(samples.CurrentText());
    // Clearing an editable box empties its text, and adding the first entry puts that entry in its
    // place, so the user's text is saved here and restored after the list is filled.
    const QString preview = edPreviewText->currentText();
    edPreviewText->clear();
    // The box has one line, so a sample "a\r\nb" is listed as "a b".
    for (const std::string& text : fController.SampleTexts())
        edPreviewText->addItem(ToMemoText(text).replace('\n', ' '));
    edPreviewText->setEditText(preview);
    fFilling = false;
}

void TSampleFrame::SetMemoText(const std::string& aText) {
    // Settings notifications come back for the panel's own writes: an unchanged text keeps the
    // caret where the user left it.
    if (MemoText() == aText) return;
    // The earlier value is put back instead of false, because FillSampleCombos calls this in the
    // middle of its own guarded stretch.
    const bool filling = fFilling;
    fFilling = true;
    mmoSample->setPlainText(ToMemoText(aText));
    fFilling = filling;
}

std::string TSampleFrame::MemoText() const {
    return ToSampleText(mmoSample->toPlainText());
}

void TSampleFrame::cmbSampleTextChange(int aIndex) {
    // When the controller declines the index, the memo keeps its text.
    if (!fController.SelectSample(aIndex)) return;
    SetMemoText(fController.Samples().CurrentText());
}

void TSampleFrame::mmoSampleChange() {
    // True means that the text no longer belongs to the chosen sample. The box then shows no
    // selection, under the flag, so that the change to -1 is not handled as picking a sample.
    if (fController.MemoChanged(MemoText())) {
        fFilling = true;
        cmbSampleText->setCurrentIndex(-1);
        fFilling = false;
    }
    UpdatePreview();
}

void TSampleFrame::acAddToTextSamplesExecute() {
    fController.AddToTextSamples(MemoText());
    FillSampleCombos();
}

void TSampleFrame::acPrintExecute() {
    QPrinter printer;
    // A callback, when set, stands in for the system's print dialog; its false, like Cancel, ends
    // the command before a document is built.
    const bool confirmed = OnPrintDialog ? OnPrintDialog(printer) : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
    if (!confirmed) return;
    QTextDocument document;
    QFont font = mmoSample->font();
    // Points, so that the printer's resolution gives the size the memo shows on screen.
    font.setPointSize(fController.SampleTextSize());
    document.setDefaultFont(font);
    // Carries the memo's alignment and text direction over to the printed document, which would
    // otherwise use Qt's defaults.
    QTextOption option = mmoSample->document()->defaultTextOption();
    document.setDefaultTextOption(option);
    document.setPlainText(mmoSample->toPlainText());
    printer.setDocName("Lettrix - Samples");
    document.print(&printer);
}

// ---- Memo edit commands ----

void TSampleFrame::GetSupportedActions(TCtrlActions& aActions) const {
    if (mmoSample->textCursor().hasSelection()) {
        aActions.Include(caCut);
        aActions.Include(caCopy);
        aActions.Include(caDelete);
    }
    aActions.Include(caSelectAll);
    aActions.Include(caInvertSel);
    // The clipboard may return no data at all, so the pointer is tested before it is asked for
    // text.
    if (const QMimeData* data = QApplication::clipboard()->mimeData(); data && data->hasText())
        aActions.Include(caPaste);
}

void TSampleFrame::DoSupportedAction(TCtrlAction aAction, bool& aHandled) {
    // Only copying is taken over here. For the other commands aHandled is left as it was, so the
    // caller can tell that they still need handling.
    if (aAction != caCopy) return;
    CopySelection();
    aHandled = true;
}

void TSampleFrame::CopySelection() {
    if (!mmoSample->textCursor().hasSelection()) return;
    // The check is told whether the font is loaded. A refusal returns before the clipboard is
    // touched, so its contents remain.
    if (OnCheckFontForCopy && !OnCheckFontForCopy(fController.FontStatusLoaded())) return;
    const std::string text = ToSampleText(mmoSample->textCursor().selectedText());
    CopyTextToClipboard(text, true, fController.FontFamily(), fController.FontStyle(), fController.IsSymbol(),
                        fController.SampleTextSize());
}

// ---- Memo font, mode and reading order ----

QFont TSampleFrame::MemoFont() const {
    const int size = fController.SampleTextSize();
    // When the memo cannot show the selected font, it gets the panel's own font at the sample
    // size, without bold or italic.
    if (!fController.MemoShowsFont()) {
        QFont own = font();
        own.setPointSize(size);
        own.setBold(false);
        own.setItalic(false);
        return own;
    }
    const std::string& face = fController.FullNameLoad();
    std::unique_ptr<TFontHandle> handle = CreateFontByPointSize(
        face, size, fController.FontWeight(), fController.FontItalic(), fController.PreviewQuality);
    // A copy of the QFont, which remains valid when the handle is freed on return. ResolveFace
    // reads the raw font, so it is called only for a handle that has one.
    QFont memoFont = handle->Font;
    if (handle->HasRaw()) ResolveFace(memoFont, *handle, face);
    return memoFont;
}

// Shows either the memo or, in its place, a label saying why the font cannot be shown. It has to
// be called again whenever the font, its status or the size changes.
void TSampleFrame::UpdateMemoFont() {
    mmoSample->setFont(MemoFont());
    if (fController.MemoShowsFont()) {
        HideInfoText();
        if (fFrameLoaded) mmoSample->document()->setDocumentMargin(kMemoMargin);
        mmoSample->show();
    } else {
        mmoSample->hide();
        ShowInfoText(FontUsageStatusText(fController.FontStatus()));
    }
}

void TSampleFrame::UpdateModeControls() {
    btnOpenTypeToggle->setEnabled(fController.ModeToggleEnabled());
    acToggleSampleMode->setEnabled(fController.ModeToggleEnabled());
    // A toggle that cannot act does not look pressed; the stored mode stays for when it can.
    acToggleSampleMode->setChecked(fController.OTLFMode && fController.ModeToggleEnabled());
    btnOpenTypeToggle->setToolTip(kToggleHint);
    const bool openType = fController.ShowsOpenTypeMode();
    // The stacked widget shows one card at a time. The boxes below follow the same test, so the
    // controls in the caption row belong to the card that is showing.
    CardPanel1->setCurrentWidget(openType ? CardOpenType : CardMemo);
    for (QWidget* control : {static_cast<QWidget*>(cbOTLFScripts), static_cast<QWidget*>(cbOTLFLanguages),
                             static_cast<QWidget*>(cbFeatures), static_cast<QWidget*>(seAlternates),
                             static_cast<QWidget*>(edPreviewText)})
        control->setVisible(openType);
    cmbSampleText->setVisible(!openType);
    // Forced, because the set of shown boxes has changed, and with it the width needed, even if
    // the number of rows comes out the same.
    ArrangeTopRow(true);
    if (!openType) {
        // The OpenType preview's load state may still be in the label.
        if (fController.MemoShowsFont())
            HideInfoText();
        else
            ShowInfoText(FontUsageStatusText(fController.FontStatus()));
    }
}

// The check mark is the source here, not the controller: code that loads a stored direction must
// set the action first, or this overwrites it. The closing StartFontLoad also updates the mode
// controls, which the mode toggle and LoadSettings depend on.
void TSampleFrame::ApplyReadingOrder() {
    fController.RightToLeft = acRightToLeftReadingOrder->isChecked();
    QTextOption option = mmoSample->document()->defaultTextOption();
    option.setTextDirection(fController.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    mmoSample->document()->setDefaultTextOption(option);
    // The document's option sets the direction of the text; this one mirrors the widget around it,
    // which moves the scroll bar to the other side.
    mmoSample->setLayoutDirection(fController.RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    StartFontLoad();
}

void TSampleFrame::SetSampleAlignment(int aAlignment) {
    // Values outside the range are pulled in, since this indexes the two arrays below: 7 becomes
    // 2, centre. Both arrays must keep the order left, right, centre.
    fController.Alignment = std::clamp(aAlignment, 0, 2);
    static constexpr Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    QTextOption option = mmoSample->document()->defaultTextOption();
    // Qt swaps left and right in right-to-left text unless AlignAbsolute is given, so with it
    // "Left" means the left edge in both reading orders.
    option.setAlignment(kAlign[fController.Alignment] | Qt::AlignAbsolute);
    mmoSample->document()->setDefaultTextOption(option);
    QAction* actions[] = {acAlignmentLeft, acAlignmentRight, acAlignmentCenter};
    actions[fController.Alignment]->setChecked(true);
}

void TSampleFrame::ApplyColors() {
    const QColor foreground = ToQColor(ColorToRGBValue(fController.Foreground));
    const QColor background = ToQColor(ColorToRGBValue(fController.Background));
    QPalette memo = mmoSample->palette();
    memo.setColor(QPalette::Base, background);
    memo.setColor(QPalette::Window, background);
    memo.setColor(QPalette::Text, foreground);
    mmoSample->setPalette(memo);
    mmoSample->viewport()->setPalette(memo);
    QPalette panel = pnlSample->palette();
    panel.setColor(QPalette::Window, background);
    // The label stands on the sample's background, so its text takes black or white to suit that
    // background and not the chosen text colour, which may be close to it.
    panel.setColor(QPalette::WindowText, ToQColor(ThemeManager().GetBlackOrWhite(ColorToRGBValue(fController.Background))));
    pnlSample->setPalette(panel);
    lblSampleInfo->setPalette(panel);
}

void TSampleFrame::ShowInfoText(const QString& aText) {
    lblSampleInfo->setText(aText);
    lblSampleInfo->setVisible(!aText.isEmpty());
}

void TSampleFrame::HideInfoText() {
    lblSampleInfo->clear();
    lblSampleInfo->hide();
}

// ---- Settings ----

void TSampleFrame::LoadSettings() {
    // The controller calls back into this function to bring the widgets up to date with its
    // values. The order counts: check marks are set before ApplyReadingOrder, which reads one of
    // them back into the controller.
    fController.LoadSettings([this] {
        for (TSpTBXColorButton* button : {btnColorForeground, btnColorBackground})
            button->SetLoading(true);
        btnColorForeground->SetColorActive(ColorToRGBValue(fController.Foreground));
        btnColorBackground->SetColorActive(ColorToRGBValue(fController.Background));
        for (TSpTBXColorButton* button : {btnColorForeground, btnColorBackground}) {
            button->SetLoading(false);
            button->update();
        }
        // Read back from the buttons, so that the controller and the buttons hold the same value
        // for each colour.
        fController.Foreground = btnColorForeground->ColorActive();
        fController.Background = btnColorBackground->ColorActive();
        SetSampleTextSize(fController.SampleTextSize());
        SetSampleAlignment(fController.Alignment);
        ApplyColors();
        acRightToLeftReadingOrder->setChecked(fController.RightToLeft);
        FillSampleCombos();
        acToggleSampleMode->setChecked(fController.OTLFMode);
        // FillSampleCombos has cleared the flag by now, so it is set again to keep the stored text
        // from being handled as typed text.
        fFilling = true;
        edPreviewText->setEditText(Q(fController.PreviewText));
        fFilling = false;
        ApplyReadingOrder();
        update();
    });
}

void TSampleFrame::SaveSettings() {
    fController.SaveSettings();
}

} // namespace app

// ---- OpenType mode ----

namespace app {

void TSampleFrame::BuildOpenTypeCard() {
    auto* layout = new QVBoxLayout(CardOpenType);
    layout->setContentsMargins(0, 0, 0, 0);
    SpTBXSplitter1 = new QSplitter(Qt::Vertical, CardOpenType);
    SpTBXSplitter1->setObjectName("SpTBXSplitter1");
    SpTBXSplitter1->setChildrenCollapsible(false);

    pnlFeatures = new QWidget(SpTBXSplitter1);
    pnlFeatures->setObjectName("pnlFeatures");
    auto* featureLayout = new QVBoxLayout(pnlFeatures);
    featureLayout->setContentsMargins(0, 0, 0, 0);
    clbFeatures = new QListWidget(pnlFeatures);
    clbFeatures->setObjectName("clbFeatures");
    // Flow, wrapping and adjusting on resize make the list a grid that fills row by row;
    // UpdateFeatureColumns sets its cell size.
    clbFeatures->setFlow(QListView::LeftToRight);
    clbFeatures->setWrapping(true);
    clbFeatures->setResizeMode(QListView::Adjust);
    clbFeatures->setTextElideMode(Qt::ElideNone);
    clbFeatures->setSelectionMode(QAbstractItemView::NoSelection);
    featureLayout->addWidget(clbFeatures);
    // One row of switches by default; the splitter gives it more.
    clbFeatures->setMinimumHeight(clbFeatures->fontMetrics().height() + 14);
    // The cell width depends on the panel's width, so eventFilter works the columns out again on
    // each resize of this panel.
    pnlFeatures->installEventFilter(this);

    auto* lower = new QWidget(SpTBXSplitter1);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    pnlVariations = new QWidget(lower);
    pnlVariations->setObjectName("pnlVariations");
    auto* variationLayout = new QVBoxLayout(pnlVariations);
    variationLayout->setContentsMargins(2, 0, 2, 0);
    pnlNamedInstances = new QWidget(pnlVariations);
    pnlNamedInstances->setObjectName("pnlNamedInstances");
    pnlNamedInstances->setAutoFillBackground(true);
    auto* instanceLayout = new QVBoxLayout(pnlNamedInstances);
    instanceLayout->setContentsMargins(0, 0, 0, 0);
    cbNamedInstances = new QComboBox(pnlNamedInstances);
    cbNamedInstances->setObjectName("cbNamedInstances");
    cbNamedInstances->setMaxVisibleItems(24);
    cbNamedInstances->setEditable(true); // shows "<custom>" for a location without an instance
    cbNamedInstances->setInsertPolicy(QComboBox::NoInsert);
    // The box is editable only so that it can show a text outside its list; read-only keeps the
    // user from typing into it.
    cbNamedInstances->lineEdit()->setReadOnly(true);
    cbNamedInstances->setMinimumContentsLength(14);
    instanceLayout->addWidget(cbNamedInstances);
    pnlLocation = new QWidget(pnlVariations);
    pnlLocation->setObjectName("pnlLocation");
    auto* locationLayout = new QVBoxLayout(pnlLocation);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    fVariationBox = new TVariationBox(pnlLocation);
    locationLayout->addWidget(fVariationBox);
    variationLayout->addWidget(pnlNamedInstances);
    variationLayout->addWidget(pnlLocation, 1);
    // Wide enough for the instance box and for an axis caption with its slider.
    pnlVariations->setFixedWidth(std::max(cbNamedInstances->sizeHint().width() + 2 * 2, fVariationBox->Scaled(240)));
    pnlVariations->hide();

    pnlImage = new QWidget(lower);
    pnlImage->setObjectName("pnlImage");
    auto* imageLayout = new QHBoxLayout(pnlImage);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(0);
    pbPreview = new TVqcPaintBox(pnlImage);
    pbPreview->setObjectName("pbPreview");
    pbPreview->setMinimumSize(40, 30);
    sbPreview = new QScrollBar(Qt::Vertical, pnlImage);
    sbPreview->setObjectName("sbPreview");
    SetScrollParams(*sbPreview, 0, 1, 1, 1, 1);
    imageLayout->addWidget(pbPreview, 1);
    imageLayout->addWidget(sbPreview);
    lowerLayout->addWidget(pnlVariations);
    lowerLayout->addWidget(pnlImage, 1);
    SpTBXSplitter1->addWidget(pnlFeatures);
    SpTBXSplitter1->addWidget(lower);
    SpTBXSplitter1->setStretchFactor(0, 0);
    SpTBXSplitter1->setStretchFactor(1, 1);
    SpTBXSplitter1->setSizes({fontMetrics().height() * 2 + 16, 400});
    layout->addWidget(SpTBXSplitter1);

    fVariationBox->OnCoordinatesChanged = [this](void*, const fontengine::TVarCoordinates& aCoordinates) {
        OnCoordinatesChanged(aCoordinates);
    };
    pbPreview->OnPaint = [this](TVqcPaintBox*, QPainter& aCanvas) { PaintPreview(aCanvas); };
    pbPreview->OnDblClick = [this](TVqcPaintBox*) {
        if (OnShowMessage)
            OnShowMessage(kPreviewDblClickText);
        else
            QMessageBox::information(this, windowTitle(), kPreviewDblClickText);
    };
    pbPreview->OnMouseWheel = [this](TVqcPaintBox*, QWheelEvent* aEvent) {
        if (aEvent->angleDelta().y() == 0) return false;
        // Ctrl with the wheel is the frame's: it changes the size.
        if (aEvent->modifiers() & Qt::ControlModifier) {
            wheelEvent(aEvent);
            return true;
        }
        // One wheel event moves a third of the page size that the last drawing reported: with a
        // page of 90 that is 30, less for turning up and more for turning down.
        const int step = fLargeChange / 3;
        sbPreviewScroll(sbPreview->value() + (aEvent->angleDelta().y() > 0 ? -step : step));
        return true;
    };
    connect(sbPreview, &QScrollBar::sliderMoved, this, [this](int aPosition) { sbPreviewScroll(aPosition); });
    // PaintPreview sets the bar's range while it draws, which can change its value. Without the
    // flag each such paint would ask for another one.
    connect(sbPreview, &QScrollBar::valueChanged, this, [this] {
        if (!fUpdatingUI) UpdatePreview();
    });
    connect(cbFeatures, &QComboBox::activated, this, [this] { cbFeaturesChange(); });
    // This signal fires for entries being filled in as well as for clicks, so FillFeatureList sets
    // the flag while it builds the list.
    connect(clbFeatures, &QListWidget::itemChanged, this, [this] {
        if (!fUpdatingUI) clbFeaturesClickCheck();
    });
    connect(cbOTLFScripts, &QComboBox::activated, this, [this] { cbOTLFScriptsChange(); });
    connect(cbOTLFLanguages, &QComboBox::activated, this, [this] { UpdatePreview(); });
    connect(seAlternates, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(cbNamedInstances, &QComboBox::activated, this, [this] { cbNamedInstancesChange(); });
}

void TSampleFrame::sbPreviewScroll(int aPosition) {
    // Clamped to the bar's range first, so a wheel step near either end stops at that end.
    sbPreview->setValue(ClampScrollPosition(*sbPreview, aPosition));
    UpdatePreview();
}

void TSampleFrame::StartFontLoad() {
    UpdateModeControls();
    // The test is optional; without a callback the load runs in the normal way.
    const bool safeMode = IsSafeMode && IsSafeMode();
    fController.StartFontLoad(safeMode);
    // With no font at hand, the instances and axes of the previous one must not stay on show.
    // FontLoaded fills them when a font is there.
    if (!safeMode && !fController.FontContainer()) {
        cbNamedInstances->clear();
        fVariationBox->HideData();
    }
    UpdatePreview();
}

void TSampleFrame::FontLoaded() {
    // Filling the instance box and the axis sliders can call their handlers. Under the flag those
    // return at once and do not treat the starting location as a choice by the user.
    fUpdatingUI = true;
    fontengine::TFontContainer* font = fController.FontContainer();
    cbNamedInstances->clear();
    for (const std::string& name : fController.InstanceNames())
        cbNamedInstances->addItem(Q(name));
    const bool variable = font && font->IsVariable();
    if (font) {
        const int instance = fController.InitialInstance();
        // A font that starts at a named instance gets it selected. Otherwise the font's own layer
        // is used, and the sliders take its coordinates if the font is variable and the layer
        // exists.
        if (instance >= 0) {
            SelectInstance(instance);
        } else {
            fController.UseFontLayer();
            cbNamedInstances->setCurrentIndex(-1);
            if (variable && font->LayerInstance().Layer())
                fVariationBox->SetData(font->LayerInstance().Layer()->GetTuple(), &font->VariationAxes());
            else
                fVariationBox->HideData();
        }
    }
    // Also covers a load without a result: with no font this is false and the panel stays hidden.
    pnlVariations->setVisible(variable);
    FillScripts({}, {});
    fUpdatingUI = false;
    UpdatePreview();
}

void TSampleFrame::FillScripts(const QString& aPreferredScript, const QString& aPreferredLanguage) {
    const bool updating = fUpdatingUI;
    fUpdatingUI = true;
    // Read before the list is cleared, so the choice carries over by name. If the old script was
    // second in its list and is first in the new one, it is still selected; if it is gone, the
    // first entry is.
    const QString preferred = aPreferredScript.isEmpty() ? cbOTLFScripts->currentText() : aPreferredScript;
    QString language = aPreferredLanguage;
    cbOTLFScripts->clear();
    for (const std::string& name : fController.ScriptNames())
        cbOTLFScripts->addItem(Q(name));
    const int index = preferred.isEmpty() ? -1 : cbOTLFScripts->findText(preferred);
    if (index >= 0) {
        cbOTLFScripts->setCurrentIndex(index);
    } else {
        // A language asked for belonged to the script that was not found, so it is dropped.
        // FillLanguages then tries the language now in its box.
        language.clear();
        cbOTLFScripts->setCurrentIndex(cbOTLFScripts->count() ? 0 : -1);
    }
    cbOTLFScripts->setEnabled(cbOTLFScripts->count() > 0);
    FillLanguages(language);
    FillFeatureList();
    fUpdatingUI = updating;
}

void TSampleFrame::FillLanguages(const QString& aPreferredLanguage) {
    const QString preferred = aPreferredLanguage.isEmpty() ? cbOTLFLanguages->currentText() : aPreferredLanguage;
    cbOTLFLanguages->clear();
    if (cbOTLFScripts->count())
        for (const std::string& name :
             fController.LanguageNames(cbOTLFScripts->currentIndex(), cbOTLFScripts->currentText().toStdString()))
            cbOTLFLanguages->addItem(Q(name));
    const int index = preferred.isEmpty() ? -1 : cbOTLFLanguages->findText(preferred);
    // The language is kept by name when the new list has it, else the first entry is taken, or
    // none when the list is empty.
    cbOTLFLanguages->setCurrentIndex(index >= 0 ? index : (cbOTLFLanguages->count() ? 0 : -1));
    cbOTLFLanguages->setEnabled(cbOTLFLanguages->count() > 0);
}

void TSampleFrame::FillFeatureList() {
    const bool updating = fUpdatingUI;
    fUpdatingUI = true;
    clbFeatures->clear();
    if (fController.FontLoaded())
        for (const TSampleController::TFeatureEntry& entry : fController.FeatureEntries()) {
            // Given the list as its parent, the item adds itself at the end, and the list owns it.
            auto* item = new QListWidgetItem(Q(entry.Text), clbFeatures);
            // Leaves out selecting and editing. The text has to stay as filled, because
            // clbFeaturesClickCheck sends it back to the controller to name the feature.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
        }
    UpdateFeatureColumns();
    fUpdatingUI = updating;
}

void TSampleFrame::UpdateFeatureColumns() {
    const int width = clbFeatures->viewport()->width();
    // The width is divided by this number below, so it must be at least 1.
    const int columns = TSampleController::FeatureColumns(width, logicalDpiX());
    const QFontMetrics metrics = clbFeatures->fontMetrics();
    const int rowHeight = metrics.height() + 6;
    // Never narrower than its widest entry with its check box.
    int widest = 40;
    for (int i = 0; i < clbFeatures->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(clbFeatures->item(i)->text()) + metrics.height() + 16);
    // With 600 pixels and 4 columns a cell is 150 wide. If the widest entry needs 180, the cells
    // become 180 and only 3 fit in a row.
    clbFeatures->setGridSize(QSize(std::max(widest, width / columns), rowHeight));
}

void TSampleFrame::cbFeaturesChange() {
    fController.ApplyFeaturePreset(cbFeatures->currentText().toStdString());
    // The check marks are rebuilt from what the preset left in the controller. FillFeatureList
    // guards its changes, so the preset box does not jump to "Custom".
    FillFeatureList();
    UpdatePreview();
}

void TSampleFrame::clbFeaturesClickCheck() {
    std::vector<std::string> checked;
    for (int i = 0; i < clbFeatures->count(); ++i)
        if (clbFeatures->item(i)->checkState() == Qt::Checked) checked.push_back(clbFeatures->item(i)->text().toStdString());
    // The controller gets the full set of checked entries each time, not just the one that was
    // clicked.
    fController.FeaturesChecked(checked);
    // A hand-made set no longer matches a preset. Setting the index from code does not raise
    // activated, so cbFeaturesChange does not run and undo the click.
    cbFeatures->setCurrentIndex(cbFeatures->findText("Custom"));
    UpdatePreview();
}

void TSampleFrame::cbOTLFScriptsChange() {
    // With no preference given, the language now shown is kept if the new script offers it.
    FillLanguages({});
    UpdatePreview();
}

// The index counts in the order of the controller's instance names, from which the box was filled.
// The controller turns it into coordinates, and the sliders are set to match.
void TSampleFrame::SelectInstance(int aIndex) {
    fontengine::TFontContainer* font = fController.FontContainer();
    if (!font) return;
    cbNamedInstances->setCurrentIndex(aIndex);
    const fontengine::TVarCoordinates coordinates = fController.SelectInstance(aIndex);
    fVariationBox->SetData(coordinates, &font->VariationAxes());
}

void TSampleFrame::cbNamedInstancesChange() {
    if (fUpdatingUI || !fController.FontLoaded()) return;
    if (cbNamedInstances->currentIndex() >= 0) SelectInstance(cbNamedInstances->currentIndex());
    UpdatePreview();
}

void TSampleFrame::OnCoordinatesChanged(const fontengine::TVarCoordinates& aCoordinates) {
    if (fUpdatingUI || !fController.FontLoaded()) return;
    // The answer is the index of a named instance at this location, or a negative number when
    // there is none.
    const int instance = fController.CoordinatesChanged(aCoordinates);
    if (instance >= 0) {
        cbNamedInstances->setCurrentIndex(instance);
    } else {
        cbNamedInstances->setCurrentIndex(-1);
        // Comes after the index is set to -1, as that step empties the edit line.
        cbNamedInstances->setEditText(TSampleController::cCustomInstance);
    }
    UpdatePreview();
}

QImage TSampleFrame::PaintPreviewImage() {
    // Grabbing renders the widget through its normal painting, so the image comes from
    // PaintPreview with the size of the paint box.
    return pbPreview->grab().toImage();
}

void TSampleFrame::PaintPreview(QPainter& aCanvas) {
    const QColor background = ToQColor(ColorToRGBValue(fController.Background));
    const QColor foreground = ToQColor(ColorToRGBValue(fController.Foreground));
    const int width = pbPreview->width(), height = pbPreview->height();
    // Filled before the tests, so a paint that stops early still leaves the background colour and
    // no old pixels.
    aCanvas.fillRect(pbPreview->rect(), background);
    if (!fFrameLoaded || !fController.ShowsOpenTypeMode() || width <= 0 || height <= 0) return;
    if (fController.FontLoaded()) {
        HideInfoText();
        TPreviewRequest request;
        request.Text = fController.PreviewLine();
        request.Width = width;
        request.Height = height;
        request.PPI = pbPreview->logicalDpiY();
        request.TextSize = fController.SampleTextSize();
        request.ScriptIndex = cbOTLFScripts->currentIndex();
        request.Script = cbOTLFScripts->currentText().toStdString();
        // An empty string tells the controller that no language is selected.
        request.Language = cbOTLFLanguages->currentIndex() >= 0 ? cbOTLFLanguages->currentText().toStdString() : "";
        request.AlternateSpin = seAlternates->value();
        // The top byte is the alpha, forced to opaque whatever the colour carried: 0x00336699
        // becomes 0xFF336699.
        request.Foreground = foreground.rgba() | 0xFF000000u;
        request.Background = background.rgba() | 0xFF000000u;
        request.ImageHeight = pnlImage->height();
        // Lets the renderer size the scroll bar as part of the drawing. It returns the bar's value
        // after the new range has been applied, so the drawing uses a position that is within the
        // range.
        request.SetScrollParams = [this](int aMax, int aPage, int aSmall, int aLarge) {
            const bool updating = fUpdatingUI;
            fUpdatingUI = true;
            const TScrollParams params = SetScrollParams(*sbPreview, 0, aMax, aPage, aSmall, aLarge);
            fUpdatingUI = updating;
            // Kept for the wheel handler, whose step is a third of it.
            fLargeChange = params.LargeChange;
            return sbPreview->value();
        };
        QImage image;
        fPreviewLines = fController.RenderPreview(image, request);
        aCanvas.drawImage(0, 0, image);
        // A drawing that failed shows its text from the next paint on.
        if (!fController.FontLoaded()) pbPreview->update();
        return;
    }
    fPreviewLines = 0;
    const QString text = Q(fController.LoadStatusText());
    // Without a loaded font its features no longer apply. The test avoids clearing an empty list
    // at each paint.
    if (clbFeatures->count()) {
        const bool updating = fUpdatingUI;
        fUpdatingUI = true;
        clbFeatures->clear();
        fUpdatingUI = updating;
    }
    // The label is on the memo's card, so the status is also drawn directly below for this view.
    // UpdateModeControls replaces the label's text when the memo comes back.
    ShowInfoText(text);
    aCanvas.setPen(foreground);
    aCanvas.setFont(font());
    aCanvas.drawText(pbPreview->rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace app
