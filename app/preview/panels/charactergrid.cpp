/*
 * Shows a font's characters or glyphs in a grid and runs the commands around it: search, copying
 * as text or image, adding to a sample and a zoom popup. The controller decides what a command
 * does to the grid's model, asks and reports through the dialogs interface that the frame
 * implements, and hands results out through callbacks. The frame builds the widgets, passes user
 * input to the controller or straight to the model, and answers the model's callbacks by bringing
 * boxes, actions and stored settings in line. Inside the frame the list view comes first, because
 * the controller needs its model, and the actions come before the toolbars that hold them.
 */
#include "app/preview/panels/charactergrid.h"

#include "app/client/settings.h"
#include "app/fontlist/fontlibrary.h"
#include "app/preview/panels/rtf.h"
#include "app/ui/resources.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/hexutils.h"
#include "foundation/strings.h"
#include "platform/input.h"
#include "service/payloads/fontsummary.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace app {

using fontengine::TGlyphIndexAndCharMapping;

namespace {

// Works in double, so a * b cannot overflow an int, and rounds to the nearest whole number with
// halves away from zero: 180, 96 and 120 give 144. A zero divisor gives -1.
int MulDiv(int a, int b, int c) {
    return c == 0 ? -1 : int(std::lround(double(a) * b / c));
}

// Takes spaces, tabs and line ends off both sides; text made of nothing else comes back empty.
// Once a first character is found, the search for the last one cannot fail.
std::string Trim(const std::string& aText) {
    const size_t first = aText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return aText.substr(first, aText.find_last_not_of(" \t\r\n") - first + 1);
}

// The first character of UTF-8 text as a code point (a surrogate pair as one); -1 for none.
int64_t FirstCodePoint(const std::string& aText, std::string& aCharacter) {
    const std::u16string text = foundation::Utf8ToUtf16(aText);
    // aCharacter is left as it was when there is no text, so callers test the result before they
    // use it.
    if (text.empty()) return -1;
    char16_t high = text[0];
    // Two units count as one character only when a low surrogate follows a high one. Any other
    // first unit stands for itself and is returned as its own value.
    if (high >= 0xD800 && high <= 0xDBFF && text.size() > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
        aCharacter = foundation::Utf16ToUtf8(text.substr(0, 2));
        // Each half carries ten bits above 0x10000. D83D DE00 gives 0x3D shifted to 0xF400, plus
        // 0x200, plus 0x10000, which is 0x1F600.
        return 0x10000 + ((int64_t(high) - 0xD800) << 10) + (int64_t(text[1]) - 0xDC00);
    }
    aCharacter = foundation::Utf16ToUtf8(text.substr(0, 1));
    return high;
}

const char* const kCopyModeQuestion =
    "The grid must be in character mode in order to copy a character to the clipboard. Do you want to switch "
    "from glyph to character mode?";
const char* const kSampleModeQuestion =
    "The grid must be in character mode in order to add a character to the sample. Do you want to switch from "
    "glyph to character mode?";

} // namespace

// Serves both the search button's text and the start of the "not found" message, so the two use
// the same word for a kind.
const char* SearchKindCaption(TCharacterSearchKind aKind) {
    switch (aKind) {
    case skCharacter: return "Character";
    case skName: return "Name";
    default: return "Codepoint";
    }
}

// A number is decimal unless a prefix makes it hexadecimal: 41 is 41, while $41, 0x41 and x41 are
// all 65, and a bare 4F is refused. Case and surrounding blanks do not matter. aCodePoint is
// written only on success.
bool ParseCodepointSearch(const std::string& aText, int64_t& aCodePoint) {
    std::string text = Trim(aText);
    for (char& c : text)
        c = char(std::tolower(uint8_t(c)));
    int base = 10;
    if (text.rfind("$", 0) == 0) text.erase(0, 1), base = 16;
    else if (text.rfind("0x", 0) == 0) text.erase(0, 2), base = 16;
    else if (text.rfind("x", 0) == 0) text.erase(0, 1), base = 16;
    // Catches empty input as well as a prefix with no digits after it, which would otherwise pass
    // as zero.
    if (text.empty()) return false;
    int64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return false;
        value = value * base + digit;
        // Tested after every digit, so the value entering the next multiplication fits in 32 bits
        // and the 64-bit product cannot overflow, however long the input is.
        if (value > std::numeric_limits<int32_t>::max()) return false;
    }
    aCodePoint = value;
    return true;
}

TCopyImageGeometry CopyImageGeometry(int aWidth, int aHeight) {
    // One unusable side replaces both, so the default keeps its 4 to 3 shape: 0 x 900 becomes 400
    // x 300, not 400 x 900.
    if (aWidth < 1 || aHeight < 1) aWidth = 400, aHeight = 300;
    TCopyImageGeometry g;
    g.Width = std::min(aWidth, 10000);
    g.Height = std::min(aHeight, 10000);
    // The tighter side sets the type size, so the character suits narrow and flat images alike.
    // For 400 x 300 the terms are 10000 and 9000, and 9000 / 65 gives 138. The caps above keep
    // both products far inside an int.
    g.PointSize = std::min(g.Width * 25, g.Height * 30) / 65;
    return g;
}

// In hybrid mode the popup stands in for the zoom panel and is armed only while that panel is
// hidden. A mode that is neither always nor hybrid never arms it.
bool ZoomPopupArmed(TZoomPopupMode aMode, bool aZoomPanelVisible) {
    return aMode == zpmAlways || (aMode == zpmHybrid && !aZoomPanelVisible);
}

// Controller ---------------------------------------------------------------------------------------

TCharacterGridController::TCharacterGridController(TCharacterListModel& aModel, ICharacterGridDialogs& aDialogs,
                                                   TLettrixSettings* aSettings)
    : fModel(aModel), fDialogs(aDialogs), fSettings(aSettings) {}

// Keeps what the copy command needs later: the family goes into the text request and the loaded
// flag into the confirmation. The model gets its font separately, from the frame's
// SelectedFontReady.
void TCharacterGridController::SetFont(const std::string& aFamily, bool aLoaded) {
    fFamily = aFamily;
    fLoaded = aLoaded;
}

void TCharacterGridController::SetGlyphMode(bool aGlyphMode) {
    // LoadGridSettings reads the mode from this same key, so the stored value is brought up to
    // date before the model changes.
    if (fSettings) fSettings->WriteBool("charactergrid", "glyphtoggle", aGlyphMode);
    fModel.SetViewMode(aGlyphMode ? vmGlyphs : vmCharacters);
    // Comes after the model has switched, because the frame's handler reads the new mode back from
    // the model.
    if (OnViewModeChanged) OnViewModeChanged();
}

// A search result is a code point, so glyph mode is left before selecting. This happens without
// the question that copying and adding to the sample ask.
void TCharacterGridController::SelectFound(int64_t aCodePoint) {
    if (GlyphMode()) SetGlyphMode(false);
    fModel.SelectCodePointOrNearby(aCodePoint);
}

// Handles the codepoint and character kinds; the frame sends searches by name to SearchByName.
// Every failure ends in a message and leaves mode and selection alone, since SelectFound is
// reached only with a code point in hand.
void TCharacterGridController::Find(TCharacterSearchKind aKind, const std::string& aText) {
    std::string text = Trim(aText);
    int64_t cp = -1;
    if (aKind == skCodepoint) {
        // A number that parses is not checked against the font: the model is asked for that code
        // point or one nearby.
        if (!ParseCodepointSearch(text, cp)) {
            fDialogs.Information("\"" + text + "\" is not a valid codepoint.");
            return;
        }
    } else {
        std::string character;
        const int64_t first = FirstCodePoint(text, character);
        // Only the first character counts, and the message quotes just that one: searching for
        // "Abc" looks for A and, if the font lacks it, reports "A" as not found.
        if (first >= 0) text = character;
        if (first >= 0 && fModel.ContainsCodepoint(first)) cp = first;
    }
    if (cp < 0) {
        fDialogs.Information(std::string(SearchKindCaption(aKind)) + " \"" + text + "\" not found.");
        return;
    }
    SelectFound(cp);
}

// Searches in up to two passes that differ in the last argument of FindByName. The second one runs
// before the user is asked, so the offer to continue appears only when there is a match to go to.
void TCharacterGridController::SearchByName(const std::string& aText, bool aBackward) {
    const std::string text = Trim(aText);
    int64_t cp = fModel.FindByName(text, aBackward, true);
    if (cp < 0) {
        cp = fModel.FindByName(text, aBackward, false);
        if (cp < 0) {
            fDialogs.Information("\"" + text + "\" not found.");
            return;
        }
        // Declining leaves the selection where it was, although the match is already known.
        if (!fDialogs.AskYesNo("\"" + text + "\" not found. Continue search from " +
                               (aBackward ? "last" : "first") + " character?"))
            return;
    }
    SelectFound(cp);
}

// True only if the grid was in character mode already. When the user agrees to switch, the answer
// is still false, so the calling command stops there and has to be given again on a character the
// user can now see.
bool TCharacterGridController::InCharacterMode(const char* aQuestion) {
    if (!GlyphMode()) return true;
    if (fDialogs.AskYesNo(aQuestion)) SetGlyphMode(false);
    return false;
}

// The checks run from mode to confirmation to text, so the user is not asked about an uninstalled
// font while the grid still shows glyphs. An empty selection text ends the command without a
// message.
void TCharacterGridController::CopyCharacter() {
    if (!InCharacterMode(kCopyModeQuestion)) return;
    if (!fDialogs.CheckInstalledOrLoaded("Confirm copy text to clipboard", fLoaded)) return;
    const std::string text = fModel.SelectedCharacter();
    if (text.empty()) return;
    // The model supplies style and symbol flag at the moment of copying, while the family is the
    // one last given to SetFont. The frame's handler unpacks the request for the clipboard.
    if (OnCopyText) OnCopyText({text, CopyCharIncludeRTF, fFamily, fModel.FontStyle(), fModel.IsSymbol(), 12});
}

// Draws the selected cell into an image of the configured size. A null image tells the caller that
// the error has already been shown.
QImage TCharacterGridController::CharacterImage() {
    const TCopyImageGeometry g = CopyImageGeometry(CopyCharImageDimensionWidth, CopyCharImageDimensionHeight);
    QImage image(g.Width, g.Height, QImage::Format_RGB32);
    // Qt gives a null image when it cannot get the memory. At the upper limit of 10000 x 10000
    // with four bytes a pixel, that is 400 million bytes in one block.
    if (image.isNull()) {
        fDialogs.Error(foundation::Format(
            "Copy failed! Your system has not enough resources to copy the character as image (dimension %d x %d). "
            "Change the width and/ or height of the image (through Tools -> Options -> Characters) and try again.",
            {g.Width, g.Height}));
        return {};
    }
    image.setDotsPerMeterX(3780); // 96 pixels per inch
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    // The font is made for 96 pixels per inch to agree with the resolution stored in the image, so
    // the point size worked out from the pixel dimensions holds on any screen.
    std::unique_ptr<TFontHandle> font = CreateFontByPointSize(fModel.FullNameLoad(), g.PointSize, 0, false, 4, 96);
    QPainter painter(&image);
    painter.setPen(QApplication::palette().color(QPalette::WindowText));
    DrawCellGlyph(painter, QRect(0, 0, g.Width - 1, g.Height - 1), font.get(), fModel.GetGlyphIndexAndCharMapping(),
                  GlyphMode());
    return image;
}

// Needs no character mode, unlike CopyCharacter: a picture can be made of a bare glyph too, and
// the drawing call is told which of the two it gets.
void TCharacterGridController::CopyCharacterAsImage() {
    if (!fModel.Selected().Valid()) return;
    const QImage image = CharacterImage();
    if (!image.isNull() && OnCopyImage) OnCopyImage(image);
}

// Asks for character mode as copying does but skips the installed-or-loaded confirmation, since
// the text goes to the sample and not to the clipboard.
void TCharacterGridController::AddToSample() {
    if (!InCharacterMode(kSampleModeQuestion)) return;
    const std::string text = fModel.SelectedCharacter();
    if (!text.empty() && OnAddToSample) OnAddToSample(text);
}

// TComboBoxAdv -------------------------------------------------------------------------------------

void TComboBoxAdv::SetDroppedWidth(int aWidth) {
    // Takes effect the next time the list opens, because showPopup reads the value then.
    fDroppedWidth = aWidth;
}

void TComboBoxAdv::showPopup() {
    if (fDroppedWidth > 0) {
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The list gets room for its scroll bar on top of the wanted width and is never narrower
        // than the box. With 320 and a scroll bar of 17 the minimum is 337, unless the box itself
        // is wider.
        view()->setMinimumWidth(std::max(width(), fDroppedWidth + scrollBar));
    }
    QComboBox::showPopup();
}

void TComboBoxAdv::focusInEvent(QFocusEvent* aEvent) {
    QComboBox::focusInEvent(aEvent);
    // The selection is cleared only after the current event is done, so a selection made while the
    // focus arrives is undone as well. With the edit as context the call is dropped if the edit
    // dies first. A box that is not editable has no line edit and skips this.
    if (QLineEdit* edit = lineEdit())
        QTimer::singleShot(0, edit, [edit] { edit->setSelection(0, 0); });
}

// Frame ------------------------------------------------------------------------------------------

TCharacterGridFrame::TCharacterGridFrame(TLettrixSettings* aSettings, QWidget* aParent)
    : QWidget(aParent), fSettings(aSettings) {
    setObjectName("CharacterGridFrame");
    fCharacterListView = new TCharacterListView(this);
    // The frame hands itself over as the dialogs interface, so the controller can be driven
    // without widgets. It also needs the model, hence the list view on the line before.
    fController = std::make_unique<TCharacterGridController>(fCharacterListView->Model(), *this, aSettings);
    CreateActions();
    CreateControls();
    // Fills in the reason when sending to other programs is impossible. Later code tests this text
    // alone: empty means the command is available.
    platform::CanSendInputToOtherWindows(fBackgroundUnavailable);

    TCharacterListModel& model = fCharacterListView->Model();
    model.OnMappingsChanged = [this] {
        RebuildBlockList();
        UpdateBlockActions();
    };
    // Also reached when the size changes in the grid itself, so the size box and the stored
    // setting follow whatever the source of the change.
    model.OnCharacterSizeChanged = [this] {
        const int size = fCharacterListView->Model().GlyphCharacterSize();
        if (fSettings) fSettings->WriteInteger("charactergrid", "charsize", size);
        cmbPreviewSize->setEditText(QString::number(size));
    };
    model.OnSizeFactorChanged = [this] {
        if (fSettings) fSettings->WriteFloat("charactergrid", "sizefactor", fCharacterListView->Model().SizeFactor());
    };
    model.OnFallbackCharacterCodePointChanged = [this] {
        if (fSettings)
            fSettings->WriteInteger("charactergrid", "fallback",
                                    int32_t(fCharacterListView->Model().FallbackCharacterCodePoint()));
    };
    model.OnGroupChanged = [this] {
        const int group = fCharacterListView->Model().ActiveGroupIndex();
        // In glyph mode the box holds one count item and no blocks, so it must not follow the
        // group. An index of -1 passes the test and clears the choice. Setting the index in code
        // does not raise the activated signal, so nothing returns to the model.
        if (fCharacterListView->Model().ViewMode() == vmCharacters && group != cmbUnicodeBlocks->currentIndex() &&
            group < cmbUnicodeBlocks->count())
            cmbUnicodeBlocks->setCurrentIndex(group);
        UpdateBlockActions();
    };
    connect(fCharacterListView, &TCharacterListView::selectionChanged, this, [this] { SelectionChangedHandler(); });
    connect(fCharacterListView, &TCharacterListView::mousePressed, this, [this](QMouseEvent* aEvent) {
        // Other buttons are left out, so opening the context menu with the right button does not
        // bring up the popup.
        if (aEvent->button() == Qt::LeftButton) ShowZoomPopupOnMouseDown();
    });
    connect(fCharacterListView, &TCharacterListView::mouseReleased, this, [this] { HideZoomPopup(); });
    connect(fCharacterListView, &TCharacterListView::focusLost, this, [this] {
        // Showing the popup may take the focus for a moment; that is not the user leaving the grid.
        if (fShowingZoomPopup || QApplication::activeWindow() == twCharacterPreview) return;
        HideZoomPopup();
    });
    fController->OnViewModeChanged = [this] { ViewModeChanged(); };
    // OnAddToSample is looked up when the command runs, so the owner may set it after the frame is
    // built.
    fController->OnAddToSample = [this](const std::string& aText) {
        if (OnAddToSample) OnAddToSample(aText);
    };
    fController->OnCopyImage = [](const QImage& aImage) { QApplication::clipboard()->setImage(aImage); };
    fController->OnCopyText = [](const TCopyTextRequest& aRequest) {
        CopyTextToClipboard(aRequest.Text, aRequest.IncludeRtf, aRequest.FontName, aRequest.FontStyle, aRequest.Symbol,
                            aRequest.FontSize);
    };

    // The same loader serves the first fill and every later notification, which is why it must be
    // fit to run at any time. The frame's callbacks and controller are in place before it runs.
    if (fSettings) fSettingsNotifier = fSettings->RegisterNotifier([this] { LoadGridSettings(); });
    LoadGridSettings();
    ViewModeChanged();
    UpdateActionStates();
}

TCharacterGridFrame::~TCharacterGridFrame() {
    // The notifier's lambda holds this frame, so it has to leave the settings, which can outlive
    // the frame.
    if (fSettings && fSettingsNotifier) fSettings->UnRegisterNotifier(fSettingsNotifier);
    // The grid loses its focus while the frame goes; nothing may answer that any more.
    disconnect(fCharacterListView, nullptr, this, nullptr);
    // The popup has no parent, so Qt does not delete it with the frame. The cleared pointer lets
    // HideZoomPopup see that the window is gone.
    delete twCharacterPreview;
    twCharacterPreview = nullptr;
}

void TCharacterGridFrame::CreateActions() {
    // The frame is the parent of every action made here and deletes them. A null hint leaves Qt's
    // own tooltip, taken from the caption.
    auto make = [this](const char* aName, const char* aCaption, const char* aHint) {
        auto* action = new QAction(QString::fromUtf8(aCaption), this);
        action->setObjectName(aName);
        if (aHint) {
            action->setToolTip(QString::fromUtf8(aHint));
            action->setStatusTip(QString::fromUtf8(aHint));
        }
        return action;
    };
    // Puts both sizes into one icon so that Qt can choose by the size of the toolbar. With no
    // resource module or an unknown name the icon is empty, and the callers below test for that to
    // find a substitute.
    auto icon = [](const char* aName) {
        if (!ResourceModule) return QIcon();
        const int index = ResourceModule->ImageIndex(aName);
        if (index < 0) return QIcon();
        QIcon result;
        result.addPixmap(ResourceModule->ilIcons16.Pixmap(index));
        result.addPixmap(ResourceModule->ilIcons24.Pixmap(index));
        return result;
    };
    acGlyphToggle = make("acGlyphToggle", "Toggle between character and glyph mode",
                         "Toggle between character and glyph mode");
    acGlyphToggle->setCheckable(true);
    acGlyphToggle->setIcon(icon("Logo-Unicode-2"));
    if (acGlyphToggle->icon().isNull()) acGlyphToggle->setIconText("U+");
    acPreviousBlock = make("acPreviousBlock", "Previous Block", "Previous block");
    acPreviousBlock->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    acNextBlock = make("acNextBlock", "Next Block", "Next block");
    acNextBlock->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    acGoToCodepoint = make("acGoToCodepoint", "&Go to Codepoint...", "Select a specific character");
    acGoToCodepoint->setCheckable(true);
    acGoToCodepoint->setIcon(icon("Find"));
    if (acGoToCodepoint->icon().isNull()) acGoToCodepoint->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    acCopyToClipboard = make("acCopyToClipboard", "&Copy to Clipboard", "Copy the selected character to the clipboard");
    acCopyAsImageToClipboard = make("acCopyAsImageToClipboard", "Copy as &Image to Clipboard",
                                    "Copy the selected character as an image to the clipboard");
    acCopyAsImageToClipboard->setShortcut(QKeySequence("Ctrl+M"));
    acCopyAsImageToClipboard->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acAddToSample = make("acAddToSample", "&Add to Sample", "Add the selected character to the sample text");
    acAddToBackgroundApplication = make("acAddToBackgroundApplication", "Add to &Background Application",
                                        "Add the selected character to another application");
    acEditSettings = make("acEditSettings", "Edit &Settings...", nullptr);
    acSearchFind = make("acSearchFind", "Find", nullptr);
    acSearchNext = make("acSearchNext", "Next", "Next (F3)");
    acSearchPrevious = make("acSearchPrevious", "Previous", "Previous (Shift+F3)");
    // The search starts by codepoint, where one Find is enough. SetSearchKind shows these two in
    // its place when the search is by name.
    acSearchNext->setVisible(false);
    acSearchPrevious->setVisible(false);
    // A shortcut of this context works within the widgets that hold the action. Adding it to the
    // frame makes Ctrl+M work from the toolbars too, not just from the grid.
    addAction(acCopyAsImageToClipboard);

    // Clicking checks or unchecks the toggle; checked shows characters.
    connect(acGlyphToggle, &QAction::triggered, this, [this](bool aChecked) { fController->SetGlyphMode(!aChecked); });
    // No range check is made here: UpdateBlockActions disables this action on the first block and
    // the next one on the last.
    connect(acPreviousBlock, &QAction::triggered, this, [this] {
        fCharacterListView->Model().SetActiveGroupIndex(fCharacterListView->Model().ActiveGroupIndex() - 1);
    });
    connect(acNextBlock, &QAction::triggered, this, [this] {
        fCharacterListView->Model().SetActiveGroupIndex(fCharacterListView->Model().ActiveGroupIndex() + 1);
    });
    // Listens to toggled and not to triggered, so the search bar follows the check mark even when
    // code changes it.
    connect(acGoToCodepoint, &QAction::toggled, this, [this](bool aChecked) {
        tbCharacterSearch->setVisible(aChecked);
        if (aChecked) edSearch->setFocus();
    });
    connect(acCopyToClipboard, &QAction::triggered, this, [this] { fController->CopyCharacter(); });
    connect(acCopyAsImageToClipboard, &QAction::triggered, this, [this] { fController->CopyCharacterAsImage(); });
    connect(acAddToSample, &QAction::triggered, this, [this] { fController->AddToSample(); });
    connect(acAddToBackgroundApplication, &QAction::triggered, this, [this] { AddToBackgroundApplication(); });
    connect(acEditSettings, &QAction::triggered, this, [this] {
        if (OnEditSettings) OnEditSettings();
    });
    // Find and Next run the same forward search. They are separate actions because only one of
    // them is visible for a given kind.
    connect(acSearchFind, &QAction::triggered, this, [this] { RunSearch(false); });
    connect(acSearchNext, &QAction::triggered, this, [this] { RunSearch(false); });
    connect(acSearchPrevious, &QAction::triggered, this, [this] { RunSearch(true); });
    // F3 and Shift+F3 search by name whatever kind is chosen, while the search bar shows.
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, nullptr, nullptr,
                                   Qt::WidgetWithChildrenShortcut);
    // Goes past RunSearch, so a search by shortcut neither depends on the chosen kind nor adds its
    // text to the list of earlier searches.
    auto byName = [this](bool aBackward) {
        if (!tbCharacterSearch->isVisible() || !isVisible()) return;
        fController->SearchByName(edSearch->currentText().toStdString(), aBackward);
    };
    connect(next, &QShortcut::activated, this, [byName] { byName(false); });
    connect(previous, &QShortcut::activated, this, [byName] { byName(true); });
}

// The layout stacks its parts in the order they are added: main toolbar, search bar, notification
// bar, dividing line, grid. The grid alone is given a stretch factor and takes the remaining
// height. The zoom popup is a window of its own outside this layout.
void TCharacterGridFrame::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbCharacterGridPanel = new QToolBar(this);
    tbCharacterGridPanel->setObjectName("tbCharacterGridPanel");
    tbCharacterGridPanel->setIconSize(QSize(16, 16));
    tbCharacterGridPanel->addAction(acGlyphToggle);
    cmbUnicodeBlocks = new TComboBoxAdv(tbCharacterGridPanel);
    cmbUnicodeBlocks->setObjectName("cmbUnicodeBlocks");
    cmbUnicodeBlocks->setToolTip("Unicode blocks");
    cmbUnicodeBlocks->setMaxVisibleItems(20);
    cmbUnicodeBlocks->SetDroppedWidth(320);
    cmbUnicodeBlocks->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cmbUnicodeBlocks->setMinimumContentsLength(5);
    // Sizes the box by the minimum length set above and not by its longest item, so long block
    // names do not force the panel wide. The wider dropped list makes up for it.
    cmbUnicodeBlocks->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tbCharacterGridPanel->addWidget(cmbUnicodeBlocks);
    tbCharacterGridPanel->addAction(acPreviousBlock);
    tbCharacterGridPanel->addAction(acNextBlock);
    tbCharacterGridPanel->addAction(acGoToCodepoint);
    cmbPreviewSize = new QComboBox(tbCharacterGridPanel);
    cmbPreviewSize->setObjectName("cmbPreviewSize");
    cmbPreviewSize->setToolTip("Change font size");
    cmbPreviewSize->setEditable(true);
    // Enter in this box is handled by eventFilter, and a typed size is not meant to join the fixed
    // list.
    cmbPreviewSize->setInsertPolicy(QComboBox::NoInsert);
    cmbPreviewSize->setMaxVisibleItems(20);
    for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 128})
        cmbPreviewSize->addItem(QString::number(size));
    cmbPreviewSize->setEditText("14");
    cmbPreviewSize->setMinimumContentsLength(3);
    // The filter sees keys before the edit does, which is how letters are kept out and Enter is
    // caught.
    cmbPreviewSize->lineEdit()->installEventFilter(this);
    tbCharacterGridPanel->addWidget(cmbPreviewSize);
    connect(cmbUnicodeBlocks, &QComboBox::activated, this, [this](int aIndex) {
        // A choice means a block only in character mode and only when the list is not being
        // refilled. The focus goes back to the grid in either case, so the keyboard works there
        // again.
        if (!fRebuildingBlocks && fCharacterListView->Model().ViewMode() == vmCharacters)
            fCharacterListView->Model().SetActiveGroupIndex(aIndex);
        fCharacterListView->setFocus();
    });
    connect(cmbPreviewSize, &QComboBox::activated, this, [this](int) { ApplyPreviewSize(); });
    layout->addWidget(tbCharacterGridPanel);

    tbCharacterSearch = new QToolBar(this);
    tbCharacterSearch->setObjectName("tbCharacterSearch");
    tbCharacterSearch->addWidget(new QLabel(" Search By: ", tbCharacterSearch));
    auto* menu = new QMenu(this);
    // An action group is exclusive by default, so checking one kind unchecks the others.
    auto* kinds = new QActionGroup(this);
    miSearchCodepoint = menu->addAction("Codepoint");
    miSearchCharacter = menu->addAction("Character");
    miSearchName = menu->addAction("Name");
    for (QAction* item : {miSearchCodepoint, miSearchCharacter, miSearchName}) {
        item->setCheckable(true);
        kinds->addAction(item);
    }
    miSearchCodepoint->setChecked(true);
    connect(miSearchCodepoint, &QAction::triggered, this, [this] { SetSearchKind(skCodepoint); });
    connect(miSearchCharacter, &QAction::triggered, this, [this] { SetSearchKind(skCharacter); });
    connect(miSearchName, &QAction::triggered, this, [this] { SetSearchKind(skName); });
    fSearchBy = new QToolButton(tbCharacterSearch);
    fSearchBy->setObjectName("miSearchBy");
    fSearchBy->setText("Codepoint");
    fSearchBy->setMenu(menu);
    fSearchBy->setPopupMode(QToolButton::InstantPopup);
    fSearchBy->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbCharacterSearch->addWidget(fSearchBy);
    edSearch = new QComboBox(tbCharacterSearch);
    edSearch->setObjectName("edSearch");
    edSearch->setEditable(true);
    // Qt adds nothing by itself; RunSearch puts searched texts into the list and keeps out
    // repeats.
    edSearch->setInsertPolicy(QComboBox::NoInsert);
    edSearch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edSearch->setMinimumContentsLength(8);
    edSearch->lineEdit()->installEventFilter(this);
    tbCharacterSearch->addWidget(edSearch);
    tbCharacterSearch->addAction(acSearchFind);
    tbCharacterSearch->addAction(acSearchPrevious);
    tbCharacterSearch->addAction(acSearchNext);
    tbCharacterSearch->setVisible(false);
    layout->addWidget(tbCharacterSearch);

    pnlNotificationBar = new QFrame(this);
    pnlNotificationBar->setObjectName("pnlNotificationBar");
    // Without this the frame would not paint its background, and the tooltip colour set in the
    // palette would not show.
    pnlNotificationBar->setAutoFillBackground(true);
    QPalette tip = pnlNotificationBar->palette();
    tip.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    tip.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    pnlNotificationBar->setPalette(tip);
    auto* bar = new QHBoxLayout(pnlNotificationBar);
    bar->setContentsMargins(6, 4, 8, 4);
    auto* image = new QLabel(pnlNotificationBar);
    image->setObjectName("Image1");
    if (ResourceModule) image->setPixmap(ResourceModule->ilIcons16.Pixmap(119));
    bar->addWidget(image);
    lblNotification = new QLabel("The selected font is too complex.", pnlNotificationBar);
    lblNotification->setObjectName("lblNotification");
    QFont bold = lblNotification->font();
    bold.setBold(true);
    lblNotification->setFont(bold);
    bar->addWidget(lblNotification, 1);
    btnShowAnyway = new QPushButton("Show anyway", pnlNotificationBar);
    btnShowAnyway->setObjectName("btnShowAnyway");
    bar->addWidget(btnShowAnyway);
    pnlNotificationBar->hide();
    // The bar goes first, then the model is told to show the font regardless. The actions are
    // refreshed last because they depend on the font status and selection that result.
    connect(btnShowAnyway, &QPushButton::clicked, this, [this] {
        pnlNotificationBar->hide();
        fCharacterListView->Model().ForceShowFont();
        UpdateBlockActions();
        UpdateActionStates();
    });
    layout->addWidget(pnlNotificationBar);

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(1);
    layout->addWidget(bevel);

    fCharacterListView->setObjectName("CharacterListView");
    layout->addWidget(fCharacterListView, 1);
    // The context menu is built from the grid's own actions, so the order of the list below is the
    // order of the menu.
    fCharacterListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Makes a new action on each call: a widget holds an action once, and adding the same
    // separator again would move it.
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    fCharacterListView->addActions({acGoToCodepoint, separator(), acCopyToClipboard, acCopyAsImageToClipboard,
                                    separator(), acAddToSample, acAddToBackgroundApplication, separator(),
                                    acEditSettings});

    // The zoom popup: a small window of its own, on top, without a frame.
    twCharacterPreview = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                  Qt::WindowDoesNotAcceptFocus);
    twCharacterPreview->setObjectName("twCharacterPreview");
    // Together with the window flag above, this keeps the popup from taking activation when it
    // appears, since the mouse button is still held over the grid.
    twCharacterPreview->setAttribute(Qt::WA_ShowWithoutActivating);
    twCharacterPreview->resize(360, 420);
    auto* previewLayout = new QVBoxLayout(twCharacterPreview);
    // This margin is the popup's frame. ShowZoomPopup subtracts it on both sides, so a 360 x 420
    // window gets an image of 358 x 418.
    previewLayout->setContentsMargins(1, 1, 1, 1);
    imCharacterPreview = new QLabel(twCharacterPreview);
    imCharacterPreview->setObjectName("imCharacterPreview");
    previewLayout->addWidget(imCharacterPreview);
    twCharacterPreview->hide();
}

// Returning true swallows a key before the edit sees it; false lets it through. Everything that is
// not a key press goes to the base class untouched.
bool TCharacterGridFrame::eventFilter(QObject* aObject, QEvent* aEvent) {
    if (aEvent->type() != QEvent::KeyPress) return QWidget::eventFilter(aObject, aEvent);
    auto* key = static_cast<QKeyEvent*>(aEvent);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (aObject == cmbPreviewSize->lineEdit()) {
        if (enter) {
            ApplyPreviewSize();
            return true;
        }
        const QString text = key->text();
        const bool digit = text.size() == 1 && text[0].isDigit();
        // The size box takes digits, Backspace and the two Tab keys. All other keys are swallowed,
        // including letters, arrows and Ctrl+V, whose key text is no digit.
        const bool allowed = digit || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab ||
                             key->key() == Qt::Key_Backtab;
        return !allowed;
    }
    if (aObject == edSearch->lineEdit() && enter) {
        RunSearch(false);
        return true;
    }
    return QWidget::eventFilter(aObject, aEvent);
}

// Anything but Yes, such as closing the box, counts as No.
bool TCharacterGridFrame::AskYesNo(const std::string& aQuestion) {
    return QMessageBox::question(this, "Lettrix", QString::fromStdString(aQuestion)) == QMessageBox::Yes;
}

void TCharacterGridFrame::Information(const std::string& aMessage) {
    QMessageBox::information(this, "Lettrix", QString::fromStdString(aMessage));
}

void TCharacterGridFrame::Error(const std::string& aMessage) {
    QMessageBox::critical(this, "Lettrix", QString::fromStdString(aMessage));
}

bool TCharacterGridFrame::CheckInstalledOrLoaded(const std::string& aCaption, bool aInstalledOrLoaded) {
    // With no handler set, the action goes ahead without a confirmation.
    return OnCheckInstalledOrLoaded ? OnCheckInstalledOrLoaded(aCaption, aInstalledOrLoaded) : true;
}

// Brings a newly chosen font into the frame. The controller, dock title and notification bar are
// set first, then the model; the actions come last because they read status and selection back
// from the model.
void TCharacterGridFrame::SelectedFontReady(service::TFontSummary* aSummary, int32_t,
                                            TFontUsageStatus aStatus, const std::string& aFullNameLoad) {
    fFullNameLoad = aFullNameLoad;
    const service::TFontInformation* info = aSummary ? aSummary->FontInfo() : nullptr;
    // A missing summary or missing information leaves family, full name and loaded flag at their
    // previous values, and the controller is given those again.
    if (info) {
        fCurrentFontFamily = info->fFamily;
        fCurrentFontFullFontName = info->fFullFontName;
        fCurrentFontStatusLoaded = aSummary->FontStatus.Loaded;
    }
    fController->SetFont(fCurrentFontFamily, fCurrentFontStatusLoaded);
    // The dock says how many characters the font has.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            if (aStatus == fsNoFontSelected || aStatus == fsUnknownFont || !info)
                dock->setWindowTitle("Characters");
            else
                dock->setWindowTitle(QString("Characters (%1)").arg(info->fCharCount));
            break;
        }
    // Only these three statuses touch the bar; with any other it stays as it was.
    if (aStatus == fsAvailable) {
        pnlNotificationBar->hide();
    } else if (aStatus == fsFailed) {
        lblNotification->setText("Font not available.");
        // A font that failed cannot be forced into view, so the button is hidden here. The
        // too-complex case brings it back, because the same bar serves both.
        btnShowAnyway->hide();
        pnlNotificationBar->show();
    } else if (aStatus == fsTooComplex) {
        lblNotification->setText("Font too complex.");
        btnShowAnyway->show();
        pnlNotificationBar->show();
    }
    fCharacterListView->Model().SetSummary(aSummary, aStatus, aFullNameLoad);
    UpdateBlockActions();
    UpdateActionStates();
}

// Copies the stored options into the model, the controller and the frame. Without a settings
// object every value is its default, so the frame also works alone.
void TCharacterGridFrame::LoadGridSettings() {
    TCharacterListModel& model = fCharacterListView->Model();
    auto readBool = [this](const char* aSection, const char* aKey, bool aDefault) {
        return fSettings ? fSettings->ReadBool(aSection, aKey, aDefault) : aDefault;
    };
    auto readInt = [this](const char* aSection, const char* aKey, int32_t aDefault) {
        return fSettings ? fSettings->ReadInteger(aSection, aKey, aDefault) : aDefault;
    };
    model.SetPreviewQuality(int(QualityValueToFontQuality(readInt("appearance", "previewquality", 0))));
    model.OptionsShowValuesInHexNot = readBool("appearance", "valuesinhex", true);
    model.ShowCharacterCodePoint = readBool("charactergrid", "showcharcodepoint", true);
    model.ShowASCIICharacter = readBool("charactergrid", "showasciichar", true);
    const int size = readInt("charactergrid", "charsize", kDefaultGlyphSize);
    const double factor = fSettings ? fSettings->ReadFloat("charactergrid", "sizefactor", 1.0) : 1.0;
    model.InitCellSize(size, factor);
    const bool glyphs = readBool("charactergrid", "glyphtoggle", false);
    // Set on the model directly, because the controller's SetGlyphMode would write the value just
    // read back into the settings.
    model.SetViewMode(glyphs ? vmGlyphs : vmCharacters);
    model.SetFallbackCharacterCodePoint(readInt("charactergrid", "fallback", 0));
    fController->CopyCharIncludeRTF = readBool("charactergrid", "copycharincludertf", true);
    fController->CopyCharImageDimensionWidth = readInt("charactergrid", "copycharimagedimensionwidth", 400);
    fController->CopyCharImageDimensionHeight = readInt("charactergrid", "copycharimagedimensionheight", 300);
    fController->InsertCharAsPlain = readBool("charactergrid", "insertcharasplain", false);
    const int mode = readInt("charactergrid", "zoompopupmode", 0);
    // A stored number outside the known modes falls back to always, so the cast cannot produce a
    // mode that does not exist.
    fZoomPopupMode = mode >= zpmAlways && mode <= zpmHybrid ? TZoomPopupMode(mode) : zpmAlways;
    // Shows the size the model holds after InitCellSize, not the number read from the settings.
    cmbPreviewSize->setEditText(QString::number(model.GlyphCharacterSize()));
    ViewModeChanged();
    // Options such as ShowASCIICharacter are plain fields that raise no callback, so the repaint
    // has to be requested here.
    fCharacterListView->viewport()->update();
}

void TCharacterGridFrame::ResetFontSize() { fCharacterListView->Model().ResetFontSize(); }

// The toolbars carry palettes of their own, so the new button colour is set on each by hand; the
// grid refreshes its colours itself.
void TCharacterGridFrame::StyleChanged() {
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (QToolBar* bar : {tbCharacterGridPanel, tbCharacterSearch}) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, face);
        bar->setPalette(p);
    }
    fCharacterListView->SetColors();
}

void TCharacterGridFrame::ViewModeChanged() {
    // Checked stands for characters, the reverse of the stored glyph flag. Setting it in code
    // raises no triggered signal, so the controller is not called again.
    acGlyphToggle->setChecked(fCharacterListView->Model().ViewMode() == vmCharacters);
    RebuildBlockList();
    UpdateBlockActions();
}

// Fills the box for the current mode: one item for each block with characters, or a single
// disabled item such as "250 glyphs" that only informs. A font that is not available leaves it
// empty.
void TCharacterGridFrame::RebuildBlockList() {
    const TCharacterListModel& model = fCharacterListView->Model();
    // While this is set, the box's activated handler passes nothing to the model.
    fRebuildingBlocks = true;
    cmbUnicodeBlocks->clear();
    if (model.ViewMode() == vmCharacters) {
        // One item a block, so that item and group indexes agree.
        if (model.FontStatus() == fsAvailable && model.UnicodeBlockCount() > 0)
            for (const TCharacterGroup& group : model.Groups())
                cmbUnicodeBlocks->addItem(QString::fromStdString(group.Caption));
        cmbUnicodeBlocks->setEnabled(cmbUnicodeBlocks->count() > 0);
        // With no active group yet the index is -1, and the first block is shown instead.
        if (cmbUnicodeBlocks->count() > 0) cmbUnicodeBlocks->setCurrentIndex(std::max(model.ActiveGroupIndex(), 0));
    } else {
        if (model.NumberOfGlyphs() > 0 && model.FontStatus() == fsAvailable)
            cmbUnicodeBlocks->addItem(QString("%1 glyphs").arg(model.NumberOfGlyphs()));
        cmbUnicodeBlocks->setEnabled(false);
    }
    fRebuildingBlocks = false;
}

// Previous needs a block before the active one, Next a block after it: of five groups, index 0
// disables Previous and index 4 disables Next. With no active group, at -1, Previous is off and
// Next leads to the first.
void TCharacterGridFrame::UpdateBlockActions() {
    const TCharacterListModel& model = fCharacterListView->Model();
    const bool available = model.FontStatus() == fsAvailable;
    const int last = model.ActiveGroupIndex();
    acGlyphToggle->setEnabled(available);
    acPreviousBlock->setEnabled(available && last > 0);
    acNextBlock->setEnabled(available && last < int(model.Groups().size()) - 1);
    // A size being typed is left alone; the box is brought in line only while the user is
    // elsewhere.
    if (!cmbPreviewSize->lineEdit()->hasFocus())
        cmbPreviewSize->setEditText(QString::number(model.GlyphCharacterSize()));
}

// Most commands here need a selected cell. The sample handler is read afresh on each call, so one
// set after construction counts from the next selection or font change.
void TCharacterGridFrame::UpdateActionStates() {
    const bool selected = fCharacterListView->Model().Selected().Valid();
    acCopyToClipboard->setEnabled(selected);
    acCopyAsImageToClipboard->setEnabled(selected);
    // Without a sample panel to take it, the command would do nothing.
    acAddToSample->setEnabled(selected && bool(OnAddToSample));
    // Typing into another program has no way on this system; the hint says why.
    acAddToBackgroundApplication->setEnabled(selected && fBackgroundUnavailable.empty());
    if (!fBackgroundUnavailable.empty()) {
        acAddToBackgroundApplication->setToolTip(QString::fromStdString(fBackgroundUnavailable));
        acAddToBackgroundApplication->setStatusTip(QString::fromStdString(fBackgroundUnavailable));
    }
    // Depends on the font alone, since going to a codepoint is a way to get a selection in the
    // first place.
    acGoToCodepoint->setEnabled(fCharacterListView->Model().FontStatus() == fsAvailable);
}

void TCharacterGridFrame::ApplyPreviewSize() {
    TCharacterListModel& model = fCharacterListView->Model();
    const QString text = cmbPreviewSize->currentText().trimmed();
    // The conversion also fails on digits beyond the 64-bit range, which then count as the largest
    // size. An empty box fails too but keeps the current size.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    int size = model.GlyphCharacterSize();
    // Only digits reach the box; a number too large for the grid is its largest size.
    if (ok) size = int(std::clamp<qlonglong>(value, 0, kMaxGlyphSize + 1));
    else if (!text.isEmpty()) size = kMaxGlyphSize;
    // The model has the last word on the size, so the box is rewritten with what it kept and not
    // with what was typed.
    model.SetGlyphCharacterSize(size);
    cmbPreviewSize->setEditText(QString::number(model.GlyphCharacterSize()));
}

// A search by name can have several matches, so it gets Next and Previous in place of Find. The
// other kinds lead to a single place.
void TCharacterGridFrame::SetSearchKind(TCharacterSearchKind aKind) {
    fSearchKind = aKind;
    fSearchBy->setText(SearchKindCaption(aKind));
    const bool byName = aKind == skName;
    acSearchFind->setVisible(!byName);
    acSearchNext->setVisible(byName);
    acSearchPrevious->setVisible(byName);
}

void TCharacterGridFrame::RunSearch(bool aBackward) {
    const std::string text = edSearch->currentText().toStdString();
    // New texts go to the top of the list; one that is already there keeps its position. The text
    // is stored before the search, so it is kept even if nothing is found.
    if (!text.empty() && edSearch->findText(edSearch->currentText()) < 0) edSearch->insertItem(0, edSearch->currentText());
    // The direction matters for names alone, because Find has a single target.
    if (fSearchKind == skName) fController->SearchByName(text, aBackward);
    else fController->Find(fSearchKind, text);
}

void TCharacterGridFrame::SelectionChangedHandler() {
    if (OnSelectedGlyphChanged) OnSelectedGlyphChanged(fCharacterListView->Model().GetGlyphIndexAndCharMapping());
    // Redraws the popup for the new cell and moves it there, so it follows a selection that
    // changes while the mouse button is down.
    if (twCharacterPreview->isVisible()) ShowZoomPopup();
    UpdateActionStates();
}

void TCharacterGridFrame::ShowZoomPopupOnMouseDown() {
    // With no callback to ask, the panel counts as hidden, so hybrid mode shows the popup.
    const bool zoomVisible = IsZoomPanelVisible ? IsZoomPanelVisible() : false;
    fShowZoomPopup = ZoomPopupArmed(fZoomPopupMode, zoomVisible);
    // Waits until the mouse press has been fully handled. If the button is released before the
    // timer fires, HideZoomPopup has cleared the flag and ShowZoomPopup returns at once.
    if (fShowZoomPopup && fCharacterListView->Model().Selected().Valid())
        QTimer::singleShot(0, this, [this] { ShowZoomPopup(); });
}

void TCharacterGridFrame::HideZoomPopup() {
    // Cleared before the window is tested, so a popup still waiting on the timer is cancelled too.
    fShowZoomPopup = false;
    if (!twCharacterPreview) return;
    twCharacterPreview->hide();
    imCharacterPreview->clear();
}

// Draws the selected cell into an image, places the window over the cell and then shows it. It
// runs on the first press and again for each selection change while the popup is open, so it works
// everything out anew.
void TCharacterGridFrame::ShowZoomPopup() {
    const TCharacterListModel& model = fCharacterListView->Model();
    if (!fShowZoomPopup || !model.Selected().Valid()) return;
    // The image fills the window inside its one-pixel frame, laid out or not yet.
    const QSize size = twCharacterPreview->size() - QSize(2, 2);
    QImage image(size, QImage::Format_RGB32);
    const QPalette palette = QApplication::palette();
    image.fill(palette.color(QPalette::Base));
    QPainter painter(&image);
    const int ppi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // Keeps the glyph the same size in pixels at any resolution. Half of a 360-pixel window is
    // 180, which gives 180 points at 96 pixels per inch and 90 points at 192.
    const int points = MulDiv(twCharacterPreview->width() / 2, 96, ppi);
    std::unique_ptr<TFontHandle> glyphFont =
        model.FontStatus() == fsAvailable
            ? CreateFontByPointSize(model.FullNameLoad(), points, model.FontWeight(), model.FontItalic(),
                                    model.PreviewQuality(), ppi)
            : CreateFontByPointSize(font().family().toStdString(), points, 0, false, model.PreviewQuality(), ppi);
    const QRect rect(QPoint(0, 0), size);
    painter.setPen(palette.color(QPalette::Text));
    const TGlyphIndexAndCharMapping cell = model.GetGlyphIndexAndCharMapping();
    if (model.FontStatus() == fsAvailable) {
        DrawCellGlyph(painter, rect, glyphFont.get(), cell, model.ViewMode() == vmGlyphs);
        auto read = [this](const char* aSection, const char* aKey) {
            return fSettings ? fSettings->ReadBool(aSection, aKey, true) : true;
        };
        const bool hex = read("appearance", "valuesinhex");
        // The painter goes back to the frame's own font, so the captions stay readable whatever
        // font is being previewed.
        painter.setFont(this->font());
        const QRect inset = rect.adjusted(2, 1, -2, -1);
        auto caption = [&](const std::string& aText, Qt::Alignment aAlign) {
            painter.drawText(inset, int(aAlign) | Qt::TextSingleLine, QString::fromStdString(aText));
        };
        // A cell with a character shows its code, printable form and name, each with its own
        // setting. A cell with only a glyph shows its index, and one with neither gets no caption.
        if (cell.CharMapping >= 0) {
            if (read("zoompanel", "showcharcodepoint"))
                caption(fontengine::CharacterCodeText(cell.CharMapping, model.IsSymbol(), hex), Qt::AlignLeft | Qt::AlignTop);
            if (read("zoompanel", "showasciichar"))
                caption(fontengine::PrintableLatin1Text(cell.CharMapping, model.IsSymbol()), Qt::AlignRight | Qt::AlignTop);
            if (read("zoompanel", "showcharname") && fontengine::UnicodeNames)
                caption(fontengine::UnicodeNames->GetCharacterDescription(int32_t(cell.CharMapping), model.IsSymbol()),
                        Qt::AlignLeft | Qt::AlignBottom);
        } else if (cell.GlyphIndex >= 0) {
            caption(foundation::FormatHexOrDecimal(cell.GlyphIndex, hex), Qt::AlignLeft | Qt::AlignTop);
        }
    } else if (model.FontStatus() == fsNoFontSelected || model.FontStatus() == fsFailed) {
        painter.setFont(this->font());
        painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, FontUsageStatusText(model.FontStatus()));
    }
    painter.end();
    imCharacterPreview->setPixmap(QPixmap::fromImage(image));
    // Centred on the selected cell, kept inside the screen under the mouse.
    const QRect cellRect = fCharacterListView->CellRect(model.Selected());
    const QPoint centre = fCharacterListView->viewport()->mapToGlobal(cellRect.center());
    QRect target(centre - QPoint(twCharacterPreview->width() / 2, twCharacterPreview->height() / 2),
                 twCharacterPreview->size());
    // The pointer may be on no screen at all, and then the popup stays centred on the cell without
    // being moved.
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
        const QRect area = screen->availableGeometry();
        // Right and bottom are corrected before left and top, so a popup larger than the screen
        // keeps its top left corner visible. On a screen ending at 1919, a popup from 1700 to 2059
        // moves to 1560.
        if (target.right() > area.right()) target.moveRight(area.right());
        if (target.bottom() > area.bottom()) target.moveBottom(area.bottom());
        if (target.left() < area.left()) target.moveLeft(area.left());
        if (target.top() < area.top()) target.moveTop(area.top());
    }
    twCharacterPreview->move(target.topLeft());
    // The focus handler checks this flag. Without it, a focus change caused by showing the window
    // would hide the popup at once.
    fShowingZoomPopup = true;
    twCharacterPreview->show();
    // Activation and focus return to the grid while the flag is still up, so keys go on reaching
    // it.
    window()->activateWindow();
    fCharacterListView->setFocus();
    fShowingZoomPopup = false;
}

void TCharacterGridFrame::AddToBackgroundApplication() {
    // The action is disabled in this case; a call that gets here all the same explains itself and
    // sends nothing.
    if (!fBackgroundUnavailable.empty()) {
        Information(fBackgroundUnavailable);
        return;
    }
    if (!CheckInstalledOrLoaded("Confirm add character to background application", fCurrentFontStatusLoaded)) return;
    const int64_t cp = fCharacterListView->Model().SelectedCharacterCodePoint();
    // Zero and negative values are not sent, which covers a cell without a character.
    if (cp > 0) platform::SendCharacterToBackgroundWindow(uint32_t(cp));
    // Brings this window back to the front, so the user can go on picking characters.
    window()->activateWindow();
}

} // namespace app
