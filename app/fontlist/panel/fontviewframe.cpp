/*
 * Builds the font list panel: a toolbar, a tree of fonts and a loading label, tied to a controller
 * that is given the tree and decides what it shows. User commands are QActions kept in a map by
 * name; their handlers change the tree, store the new value in the settings and bring the toolbar
 * back in line with the tree. Work on fonts collects ids or fonts from the tree and passes them to
 * callbacks of the context or to the group hooks; a callback that is empty is skipped. The flag
 * fLoadingSettings keeps values being loaded from being written straight back. Construction order
 * matters, since the controller needs the tree and the popup and selection code look up actions
 * that the toolbar code creates.
 */
#include "app/fontlist/panel/fontviewframe.h"

#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/panel/fontcacheadapter.h"

#include "app/client/changenotifier.h"
#include "app/client/conversions.h"
#include "app/client/fontoperator.h"
#include "app/client/log.h"
#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/print/printcommands.h"
#include "app/client/taglist.h"
#include "app/ui/clipboard.h"
#include "app/ui/resourceexporter.h"

#include "foundation/garbagecollector.h"
#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/fonts.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace app {

// The shared module's verbs and the program's icon list (their headers clash with the tree's
// image list name).
std::string FontOperationVerb(TFontOperation aOperation);
QIcon OrganisingIcon(int aIndex);

namespace {

QString Q(const std::string& aText) { return QString::fromStdString(aText); }

// Works byte by byte, so a multi-byte UTF-8 letter is not folded as one character. The lambda
// takes unsigned char because std::tolower is undefined for negative values, which a plain char
// above 127 may be.
std::string Lower(std::string aText) {
    std::transform(aText.begin(), aText.end(), aText.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return aText;
}

// Suggestions for the drop-down; the combo is editable, so sizes between these can be typed as
// well.
const char* const kPreviewSizes[] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28",
                                     "36", "48", "72"};

// The preview size combo takes digits, Backspace, Tab and Enter from the keyboard; Enter applies.
class TPreviewSizeFilter : public QObject {
public:
    // The combo is the QObject parent, so it deletes the filter and the creator keeps no pointer
    // to it.
    TPreviewSizeFilter(QComboBox* aCombo, std::function<void()> aApply) : QObject(aCombo), fApply(std::move(aApply)) {}
    // Returning true swallows the key, false lets the line edit have it. Cursor keys and Delete
    // pass too. Modifiers are not looked at, so Ctrl+V is swallowed as the letter V; text pasted
    // with the mouse raises no key press and is dealt with in ApplyPreviewSize.
    bool eventFilter(QObject*, QEvent* aEvent) override {
        if (aEvent->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(aEvent);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter ends here. Passed on, the editable combo would handle it as well and, with
            // Qt's default insert policy, append the typed size to its list.
            fApply();
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Delete:
            return false;
        default:
            return !(key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9);
        }
    }

private:
    std::function<void()> fApply;
};

} // namespace

// ---- free helpers

std::string UniqueExportFileName(const std::string& aFolder, const std::string& aFullFontName, TFontType aFontType,
                                 const std::function<bool(const std::string&)>& aExists) {
    // ExportTargetNames tests filesystem paths while callers of this function supply a test on
    // strings, so the lambda converts between them. Of the returned names the first is used.
    return ExportTargetNames(aFolder, aFullFontName, aFontType,
                             [&aExists](const std::filesystem::path& aPath) { return aExists(aPath.string()); })
        .First.string();
}

// The text before the last slash: "/usr/share/fonts/a.ttf" gives "/usr/share/fonts". A bare name
// such as "a.ttf", or an empty path, has no parent and gives "/", so the result is not empty.
std::string ContainingFolder(const std::string& aPath) {
    const std::filesystem::path path(aPath);
    std::string folder = path.parent_path().string();
    if (folder.empty()) folder = "/";
    return folder;
}

// Encodes three bytes as four characters, then breaks the text into lines of 76. The single byte
// 0x4D becomes n = 0x4D0000, whose top two groups of six bits are 19 and 16, giving "TQ==". Empty
// input gives an empty string.
std::string Base64Lines(const std::vector<uint8_t>& aBytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string plain;
    // The exact length before line breaks: a started group of three counts as a full one, so 4
    // bytes need (4 + 2) / 3 * 4 = 8 characters.
    plain.reserve((aBytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < aBytes.size(); i += 3) {
        // Bytes past the end count as zero here; the padding below tells the decoder that they
        // were not data.
        const uint32_t n = uint32_t(aBytes[i]) << 16 | (i + 1 < aBytes.size() ? uint32_t(aBytes[i + 1]) << 8 : 0) |
                           (i + 2 < aBytes.size() ? uint32_t(aBytes[i + 2]) : 0);
        plain += kAlphabet[(n >> 18) & 63];
        plain += kAlphabet[(n >> 12) & 63];
        plain += i + 1 < aBytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        plain += i + 2 < aBytes.size() ? kAlphabet[n & 63] : '=';
    }
    std::string lines;
    for (size_t i = 0; i < plain.size(); i += 76) {
        // The break goes between lines and not after the last one: 57 bytes make 76 characters and
        // no break, 58 bytes make 80 characters and so a second line of 4.
        if (i) lines += "\r\n";
        lines += plain.substr(i, 76);
    }
    return lines;
}

// The reverse of Base64Lines. Characters outside the alphabet are skipped instead of failing, so
// line breaks and padding need no special care, and damaged text still yields some bytes. For
// "TQ==" the values 19 and 16 give 1232 in 12 bits; shifted right by 4 that is 77, or 0x4D, and
// the 4 bits left over are dropped.
std::vector<uint8_t> Base64Decode(const std::string& aText) {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : aText) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        else continue; // line breaks and padding
        // Old bits run off the top of the unsigned buffer, which is harmless: fewer than 8 are
        // pending between rounds, and the cast below keeps just the 8 that are wanted.
        buffer = buffer << 6 | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(uint8_t(buffer >> bits));
        }
    }
    return bytes;
}

// ---- construction

void UseClientFontCache(TFontViewContext& aContext, TLettrixFontCache& aCache) {
    // The cache is held by pointer and by reference, so it has to outlive the context and the
    // frames made from copies of it. A set ClientFontCache is also what makes the frame's
    // constructor create its cache adapter.
    aContext.ClientFontCache = &aCache;
    aContext.FlushFontCache = [&aCache](const foundation::TCardinalList& aIds) { aCache.Flush(aIds); };
    aContext.FlushAllFonts = [&aCache] { aCache.Flush(); };
}

bool TFontViewFrame::VisiblePreviewsSettled() {
    return fTreeWidget->VisiblePreviewsSettled();
}

// The steps depend on each other: the tree comes before the controller that takes a reference to
// it, the actions before the popup that looks them up, and the handlers before LoadSettings, whose
// setters may fire them. SelectionChanged uses actions by name, so it must not run before
// BuildToolbar has created them.
TFontViewFrame::TFontViewFrame(TFontViewContext aContext, QWidget* aParent)
    : QWidget(aParent), fContext(std::move(aContext)) {
    setObjectName("FontViewFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fToolbar = new QToolBar(this);
    fToolbar->setObjectName("tbFontView");
    fToolbar->setIconSize(QSize(16, 16));
    layout->addWidget(fToolbar);
    fTreeWidget = new TFontTreeWidget(this);
    fTreeWidget->setObjectName("FontTree");
    TFontViewControllerHooks hooks;
    // The hooks are the controller's way back to the widgets. They capture this frame, so the
    // destructor drops the controller while the widgets still exist.
    hooks.LoaderActionChanged = [this](TLoaderAction aAction) { ShowLoaderAction(aAction); };
    hooks.CaptionChanged = [this](const std::string& aCaption) {
        // OnCaption is looked at when the hook fires, so the owner can set it after construction.
        if (OnCaption) OnCaption(aCaption);
    };
    hooks.SelectionChanged = [this] { SelectionChanged(); };
    hooks.FollowSelection = [this](const std::function<void()>& aChange) { FollowSelection(aChange); };
    hooks.Repaint = [this] { fTreeWidget->viewport()->update(); };
    fLibraryRefreshTimer = new QTimer(this);
    // Starting a running QTimer restarts it. Several LibraryRefreshLater calls in a row therefore
    // end in one refresh, after the delay of the last call.
    fLibraryRefreshTimer->setSingleShot(true);
    connect(fLibraryRefreshTimer, &QTimer::timeout, this, [this] { fController->LibraryRefreshTimer(); });
    hooks.LibraryRefreshLater = [this](int aDelayMs) { fLibraryRefreshTimer->start(aDelayMs); };
    fController =
        std::make_unique<TFontViewController>(fContext.Views, fTreeWidget->Tree(), std::move(hooks));
    fTreeWidget->SetFontCache(fContext.FontCache);
    if (fContext.ClientFontCache)
        fCacheAdapter = std::make_unique<TFontTreeCacheAdapter>(*fContext.ClientFontCache, *fTreeWidget);
    layout->addWidget(fTreeWidget, 1);

    // The loading indicator sits over the tree, centred.
    auto* loader = new QLabel("Loading...", this);
    // The label is in no layout, so it can lie on top of the tree; CenterLoader has to place it by
    // hand.
    fLoaderPanel = loader;
    fLoaderPanel->setObjectName("Panel1");
    loader->setAlignment(Qt::AlignCenter);
    fLoaderPanel->setFixedSize(140, 44);
    fLoaderPanel->setStyleSheet("QLabel { background: palette(highlight); color: palette(highlighted-text);"
                                " border: 1px solid silver; border-radius: 4px; font-weight: bold; }");
    fLoaderPanel->hide();
    fLoaderTimer = new QTimer(this);
    fLoaderTimer->setObjectName("tmrLoader");
    connect(fLoaderTimer, &QTimer::timeout, this, [this] {
        // This timer repeats by default, so it is stopped to fire once per wait. The stop comes
        // first because LoaderTimer may lead to ShowLoaderAction, which can start the timer for
        // the next state; stopping afterwards would cancel that.
        fLoaderTimer->stop();
        fController->LoaderTimer();
    });

    // The defaults are in place before LoadSettings runs, so a frame without settings still has
    // preview texts to offer.
    fPreviews.RestoreDefaults();
    // BuildToolbar creates the actions that BuildPopup fetches by name, so these two calls cannot
    // change places.
    BuildToolbar();
    BuildPopup();
    // Nothing is selected yet.
    ListAction("acExportToFileSystem")->setEnabled(false);
    ListAction("acOpenInExplorer")->setEnabled(false);

    TVirtualFontTreeView& tree = Treeview();
    tree.OnFontCountChange = [this](uint32_t aCount) { fController->FontCountChanged(aCount); };
    // A replaced view's sets (a large view's tens of MB) are freed on the collector's thread, not
    // on the click that shows the next view.
    tree.OnDiscardSets = [](std::unique_ptr<TFontDataSet> aData, std::unique_ptr<TFontInfoSet> aInfo) {
        foundation::TGarbageCollector::Collect(std::move(aData));
        foundation::TGarbageCollector::Collect(std::move(aInfo));
    };
    // The tree widget already follows the zoom with its row heights; the panel adds to that.
    tree.OnZoomChange = [this, rowHeights = tree.OnZoomChange] {
        // The widget's own handler was copied into the capture before this lambda replaced it.
        // Without this call the row heights would stop following the zoom.
        if (rowHeights) rowHeights();
        if (fContext.Settings && !fLoadingSettings)
            fContext.Settings->WriteInteger("fontlist", "preview.size", Treeview().PreviewSize());
        UpdateToolbarState();
    };
    tree.OnSortColumnChange = [this](uint32_t aColumn, TSortDirection aDirection) {
        // The same guard as for the zoom: LoadSettings calls SetSortColumn, and a write during
        // loading would store values while others are still unread. Both numbers are read back
        // there under the same keys.
        if (!fContext.Settings || fLoadingSettings) return;
        fContext.Settings->WriteInteger("fontlist", "columns.sortindex", int32_t(aColumn));
        fContext.Settings->WriteInteger("fontlist", "columns.sortdirection", int32_t(aDirection));
    };
    tree.OnSizeFactorChanged = [this] {
        if (fContext.Settings && !fLoadingSettings)
            fContext.Settings->WriteFloat("fontlist", "preview.factor", Treeview().SizeFactor());
    };
    tree.OnFontRateChange = [this](uint32_t aFontId, int32_t aRating, bool& aAbort) {
        FontRateChange(aFontId, aRating, aAbort);
    };
    tree.OnFontStateToggle = [this](uint32_t aFontId, bool aToggle) { FontStateToggle(aFontId, aToggle); };
    fTreeWidget->OnSelectionChange = [this] { SelectionChanged(); };
    fTreeWidget->OnFileDrop = [this](const std::vector<std::string>& aFiles) { FileDrop(aFiles); };
    // Restoring or resetting the header in LoadSettings raises these signals too. The guard keeps
    // a half-restored layout from overwriting the stored one.
    connect(fTreeWidget->header(), &QHeaderView::sectionResized, this, [this] {
        if (!fLoadingSettings) StoreColumnLayout();
    });
    connect(fTreeWidget->header(), &QHeaderView::sectionMoved, this, [this] {
        if (!fLoadingSettings) StoreColumnLayout();
    });
    fTreeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fTreeWidget, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
        // The menu is filled anew at each opening, because its entries and their states depend on
        // the selection of that moment.
        PopupAboutToShow();
        fPopup->exec(fTreeWidget->viewport()->mapToGlobal(aAt));
    });

    if (fContext.ChangeNotifier) {
        // The listeners call the controller, so the values returned by Add are kept for the
        // destructor, which has to unregister them before the controller goes.
        fUserDataListener = fContext.ChangeNotifier->UserDataChanged().Add(
            [this](const std::string& aBytes) { fController->UserDataChanged(aBytes); });
        fLibraryListener =
            fContext.ChangeNotifier->LibraryChanged().Add([this] { fController->LibraryChanged(); });
        fActiveListener = fContext.ChangeNotifier->ActiveChanged().Add([this] { ActiveChanged(); });
    }
    // A change of settings runs the same loading code as the first start, so LoadSettings has to
    // be able to run repeatedly on a live frame.
    if (fContext.Settings) fSettingsListener = fContext.Settings->RegisterNotifier([this] { LoadSettings(); });
    LoadSettings();
    fController->SetPanelCaption(fController->Caption());
    UpdateToolbarState();
}

// Taken down in order of dependency. The abort comes first, since a pending copy request may hold
// a callback bound to the controller; then the listeners that call the controller; then the
// controller itself. The child widgets live until the QWidget base destructor, so the header can
// still be saved in between.
TFontViewFrame::~TFontViewFrame() {
    if (fGroupHooks.Abort) fGroupHooks.Abort();
    if (fContext.ChangeNotifier) {
        fContext.ChangeNotifier->UserDataChanged().Remove(fUserDataListener);
        fContext.ChangeNotifier->LibraryChanged().Remove(fLibraryListener);
        fContext.ChangeNotifier->ActiveChanged().Remove(fActiveListener);
    }
    fController.reset();
    StoreColumnLayout();
    if (fContext.Settings) fContext.Settings->UnRegisterNotifier(fSettingsListener);
    // The tree outlives this destructor's body and its teardown may still report changes. These
    // two handlers would then reach the destroyed controller or a half-destroyed frame.
    Treeview().OnFontCountChange = nullptr;
    fTreeWidget->OnSelectionChange = nullptr;
}

// Creates an action owned by the frame and registers it under its name, which is how the rest of
// the class finds it. A second action with the same name would take over the map entry. An empty
// hint leaves Qt's default tool tip, which comes from the caption.
QAction* TFontViewFrame::AddAction(const std::string& aName, const std::string& aCaption, const std::string& aHint,
                                   std::function<void()> aHandler) {
    auto* action = new QAction(Q(aCaption), this);
    action->setObjectName(Q(aName));
    if (!aHint.empty()) {
        action->setToolTip(Q(aHint));
        action->setStatusTip(Q(aHint));
    }
    if (aHandler) connect(action, &QAction::triggered, this, [aHandler] { aHandler(); });
    // Read by the check that every command reaches code.
    action->setProperty("hasHandler", bool(aHandler));
    fActions[aName] = action;
    return action;
}

TVirtualFontTreeView& TFontViewFrame::Treeview() { return fTreeWidget->Tree(); }

uint32_t TFontViewFrame::FontCount() const { return fTreeWidget->Tree().FontCount(); }

// Gives nullptr for an unknown name. The callers in this class use the result without a test, so
// the names they pass must match those given to AddAction in BuildToolbar.
QAction* TFontViewFrame::ListAction(const std::string& aName) const {
    auto it = fActions.find(aName);
    return it == fActions.end() ? nullptr : it->second;
}

// First creates the actions, including those that appear just in the popup or in menus outside the
// frame, and then lays a part of them out on the toolbar. Ratings go in steps of 20, one step per
// star: 60 is three stars.
void TFontViewFrame::BuildToolbar() {
    const std::pair<const char*, uint32_t> ratings[] = {{"acRatingNone", 0}, {"acRateVeryBad", 20}, {"acRateBad", 40},
                                                        {"acRateAverage", 60}, {"acRateGood", 80},
                                                        {"acRateVeryGood", 100}};
    const char* ratingCaptions[] = {"&No Rating", "&Very Bad", "&Bad", "&Average", "&Good", "V&ery Good"};
    auto* ratingGroup = new QActionGroup(this);
    for (size_t i = 0; i < std::size(ratings); ++i) {
        // Copied so that the handler holds the number itself; the table is a local and is gone
        // when the action is triggered.
        const uint32_t rating = ratings[i].second;
        QAction* action = AddAction(ratings[i].first, ratingCaptions[i], "", [this, rating] { RateSelectedFonts(rating); });
        action->setCheckable(true);
        // PopupAboutToShow compares this number with the rating of the selected fonts to find the
        // item to mark.
        action->setData(int(rating));
        ratingGroup->addAction(action);
    }
    AddAction("acFamilyExpand", "Expand all &Families", "Expand all family nodes", [this] { Treeview().ExpandFamilies(); });
    AddAction("acFamilyCollapse", "Collapse all &Families", "Collapse all family nodes",
              [this] { Treeview().CollapseFamilies(); });
    AddAction("acFamilyToggleGrouping", "Toggle Family Grouping", "Toggle family grouping",
              [this] { ToggleFamilyGrouping(); })
        ->setCheckable(true);
    AddAction("acFamilyToggleSort", "Toggle Family Sorting", "Toggle family group sorting", [this] {
        // The flag is the frame's own record of the direction: the tree is set from it and
        // UpdateImages picks the arrow from it. Unlike the grouping, it is not written to the
        // settings.
        fFamilySortDescending = !fFamilySortDescending;
        Treeview().SetFamilyGroupingDirection(fFamilySortDescending ? TSortDirection::sdDescending
                                                                    : TSortDirection::sdAscending);
        UpdateImages();
    });
    // The caches are flushed and the selected font reloaded before the controller refreshes, so
    // that the rebuilt list does not draw from old data.
    QAction* refresh = AddAction("acRefresh", "&Refresh", "Refresh current view", [this] {
        if (fContext.FlushAllFonts) fContext.FlushAllFonts();
        if (fContext.SelectedFont) fContext.SelectedFont->ForceReload();
        if (Treeview().OnInvalidateFull) Treeview().OnInvalidateFull();
        fController->Refresh();
    });
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    // With this context F5 works while the focus is in the frame or one of its children. It takes
    // effect for widgets that own the action in their list, hence the addAction on the frame
    // below.
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    AddAction("acPreviewToggle", "Toggle Previews", "Toggle font preview", [this] { ToggleFontPreview(); })
        ->setCheckable(true);
    AddAction("acCatToggleSort", "Toggle Categorization Sorting", "Toggle categorization sorting", [this] {
        fCategorySortDescending = !fCategorySortDescending;
        Treeview().SetCategorySortDirection(fCategorySortDescending ? TSortDirection::sdDescending
                                                                    : TSortDirection::sdAscending);
        UpdateImages();
    });
    // The last value is the category number passed to SetCategory; UpdateToolbarState compares the
    // same constants with the tree's category.
    const std::tuple<const char*, const char*, const char*, int> categories[] = {
        {"acCatRating", "Rating", "Categorize by rating", ckRating},
        {"acCatEmbedding", "Embedding", "Categorize by embedding", ckEmbedding},
        {"acCatFontType", "Font Type", "Categorize by font type", ckType},
        {"acCatFoundry", "Foundry", "Categorize by foundry", ckFoundry},
        {"acCatNone", "No Categorization", "Categorization", ckNone},
        {"acCatWidthClass", "Width Class", "Categorize by width class", ckWidth},
        {"acCatWeightClass", "Weight Class", "Categorize by weight class", ckWeight}};
    for (const auto& [name, caption, hint, tag] : categories) {
        // A plain copy for the handler to capture; C++17 does not let a lambda capture a
        // structured binding.
        const int category = tag;
        QAction* action = AddAction(name, caption, hint, [this, category] { SetCategory(category); });
        action->setData(category);
        // Rating and no categorization carry no check mark of their own, which matches the table
        // in UpdateToolbarState; the toolbar button shows whether a category is on.
        action->setCheckable(category != ckRating && category != ckNone);
    }
    AddAction("acCatExpand", "Expand all &Categories", "Expand all category nodes",
              [this] { Treeview().ExpandCategories(); });
    AddAction("acCatCollapse", "Collapse all &Categories", "Collapse all category nodes",
              [this] { Treeview().CollapseCategories(); });
    AddAction("acHideUnavailable", "Hide Unavailable", "", [this] {
        Treeview().SetHideUnavailable(!Treeview().HideUnavailable());
        ListAction("acHideUnavailable")->setChecked(Treeview().HideUnavailable());
    })->setVisible(false);
    AddAction("acExportToFileSystem", "&Export...", "Export selected font(s) to file system",
              [this] { ExportToFileSystem(); });
    AddAction("acEditPreviewText", "Edit Preview &Text...", "Edit the preview text", [this] {
        if (fContext.EditPreviewText) fContext.EditPreviewText();
    });
    // Has no handler and stays hidden, but it must exist, because the toolbar and UpdateImages
    // fetch it by name.
    AddAction("acFloatingPreview", "Show As Floating Preview", "", nullptr)->setVisible(false);
    AddAction("acOpenInExplorer", "Open Containing &Folder", "Open the containing folder in the file manager",
              [this] { OpenContainingFolder(); });
    AddAction("acSelectDuplicates", "&Select Duplicates", "", [this] { SelectDuplicates(); });

    // The toolbar, in the form's order.
    QAction* toggle = ListAction("acPreviewToggle");
    fToolbar->addAction(toggle);
    fPreviewText = new QComboBox(fToolbar);
    fPreviewText->setObjectName("cmbPreviewText");
    fPreviewText->setToolTip("Enter custom preview text");
    fPreviewText->setEditable(true);
    // Without the completer a typed text stays as typed. Otherwise Qt could extend it to the title
    // of a listed preview while the user enters a text of their own.
    fPreviewText->setCompleter(nullptr);
    fPreviewText->setMaxVisibleItems(20);
    fPreviewText->setMinimumWidth(150);
    fPreviewText->setMinimumContentsLength(14);
    // Ties the width to a fixed number of characters, so a long preview title does not widen the
    // toolbar.
    fPreviewText->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fToolbar->addWidget(fPreviewText);
    // Picking an entry passes its index, typing passes -1 with the text. Both signals come from
    // the user alone, not from setCurrentIndex or setEditText, so filling the combo in
    // LoadPreviews does not save the previews again.
    connect(fPreviewText, &QComboBox::activated, this,
            [this](int aIndex) { PreviewTextChanged(aIndex, fPreviewText->itemText(aIndex).toStdString()); });
    connect(fPreviewText->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& aText) { PreviewTextChanged(-1, aText.toStdString()); });
    fPreviewSize = new QComboBox(fToolbar);
    fPreviewSize->setObjectName("cmbPreviewSize");
    fPreviewSize->setToolTip("Change custom preview text size");
    fPreviewSize->setEditable(true);
    for (const char* size : kPreviewSizes) fPreviewSize->addItem(size);
    fPreviewSize->setCurrentText("14");
    fPreviewSize->setMinimumWidth(64);
    // The filter sits on the line edit because that is the widget that gets the keys in an
    // editable combo.
    fPreviewSize->lineEdit()->installEventFilter(
        new TPreviewSizeFilter(fPreviewSize, [this] { ApplyPreviewSize(fPreviewSize->currentText().toStdString()); }));
    connect(fPreviewSize, &QComboBox::activated, this,
            [this](int aIndex) { ApplyPreviewSize(fPreviewSize->itemText(aIndex).toStdString()); });
    fToolbar->addWidget(fPreviewSize);
    fToolbar->addSeparator();

    fCategories = new QToolButton(fToolbar);
    fCategories->setObjectName("tbiCategories");
    // A click on the button itself runs this action and so ends the categorization, while its
    // arrow opens the menu with the categories.
    fCategories->setDefaultAction(ListAction("acCatNone"));
    fCategories->setText("Categories");
    fCategories->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fCategories->setPopupMode(QToolButton::MenuButtonPopup);
    auto* catMenu = new QMenu(fCategories);
    for (const char* name : {"acCatEmbedding", "acCatFontType", "acCatFoundry", "acCatRating", "acCatWeightClass",
                             "acCatWidthClass"})
        catMenu->addAction(ListAction(name));
    catMenu->addSeparator();
    catMenu->addAction(ListAction("acCatNone"));
    fCategories->setMenu(catMenu);
    fToolbar->addWidget(fCategories);
    QAction* catSort = ListAction("acCatToggleSort");
    fToolbar->addAction(catSort);
    fToolbar->addSeparator();
    QAction* grouping = ListAction("acFamilyToggleGrouping");
    fToolbar->addAction(grouping);
    QAction* famSort = ListAction("acFamilyToggleSort");
    fToolbar->addAction(famSort);
    fToolbar->addSeparator();
    fToolbar->addAction(ListAction("acHideUnavailable"));
    fToolbar->addAction(ListAction("acFloatingPreview"));
    UpdateImages();
}

namespace {

// Pictures of the program's icon list for the list's actions.
constexpr int kImageRefresh = 15, kImageHide = 12, kImageFamilies = 145, kImageExport = 10, kImageEdit = 40,
              kImageFolderOpen = 121, kImagePin = 58, kImageCategories = 60, kImageSortAscending = 43,
              kImageSortDescending = 44;

} // namespace

// Sets the icons from the current state, so it can be called again at will. The handlers of both
// sort toggles do so after flipping their flag.
void TFontViewFrame::UpdateImages() {
    const std::pair<const char*, int> images[] = {
        {"acRefresh", kImageRefresh},          {"acPreviewToggle", kImageHide},
        {"acHideUnavailable", kImageHide},     {"acFamilyToggleGrouping", kImageFamilies},
        {"acExportToFileSystem", kImageExport}, {"acEditPreviewText", kImageEdit},
        {"acOpenInExplorer", kImageFolderOpen}, {"acFloatingPreview", kImagePin},
        {"acCatNone", kImageCategories}};
    for (const auto& [name, image] : images) ListAction(name)->setIcon(OrganisingIcon(image));
    // The sort toggles show the direction they sort in now.
    ListAction("acCatToggleSort")
        ->setIcon(OrganisingIcon(fCategorySortDescending ? kImageSortDescending : kImageSortAscending));
    ListAction("acFamilyToggleSort")
        ->setIcon(OrganisingIcon(fFamilySortDescending ? kImageSortDescending : kImageSortAscending));
}

// Makes just the menu and its rating submenu, which are kept for the frame's life. The other
// entries are added by PopupAboutToShow at each opening.
void TFontViewFrame::BuildPopup() {
    fPopup = new QMenu(this);
    fPopup->setObjectName("pmListPopup");
    fRateMenu = new QMenu("Rate Fo&nt(s)", fPopup);
    fRateMenu->setObjectName("miRate");
    fRateMenu->addAction(ListAction("acRatingNone"));
    fRateMenu->addSeparator();
    for (const char* name : {"acRateVeryBad", "acRateBad", "acRateAverage", "acRateGood", "acRateVeryGood"})
        fRateMenu->addAction(ListAction(name));
}

// The pointers are kept without ownership, so the actions must live as long as the popup can be
// opened. A new set shows from the next opening on.
void TFontViewFrame::SetPopupActions(const std::vector<QAction*>& aTop, const std::vector<QAction*>& aEdit) {
    fPopupTop = aTop;
    fPopupEdit = aEdit;
}

void TFontViewFrame::PopupAboutToShow() {
    // Clearing deletes only actions that belong to the menu itself. The list's actions have the
    // frame as parent and are merely taken out, so they can be added again below.
    fPopup->clear();
    for (QAction* action : fPopupTop) fPopup->addAction(action);
    if (!fPopupTop.empty()) fPopup->addSeparator();
    for (QAction* action : fPopupEdit) fPopup->addAction(action);
    if (!fPopupEdit.empty()) fPopup->addSeparator();
    fPopup->addAction(ListAction("acSelectDuplicates"));
    fPopup->addSeparator();
    QMenu* expand = fPopup->addMenu("E&xpand");
    expand->addAction(ListAction("acCatExpand"));
    expand->addAction(ListAction("acFamilyExpand"));
    QMenu* collapse = fPopup->addMenu("C&ollapse");
    collapse->addAction(ListAction("acCatCollapse"));
    collapse->addAction(ListAction("acFamilyCollapse"));
    fPopup->addSeparator();
    fPopup->addMenu(fRateMenu);
    fPopup->addAction(ListAction("acExportToFileSystem"));
    fPopup->addAction(ListAction("acOpenInExplorer"));
    fPopup->addSeparator();
    fPopup->addAction(ListAction("acEditPreviewText"));
    fPopup->addSeparator();
    fPopup->addAction(ListAction("acRefresh"));

    // The state of the list's actions and the rating items.
    int32_t selected = 0, valid = 0;
    bool wholeFamily = false;
    Treeview().GetSelectedFontCount(selected, valid, wholeFamily);
    for (const char* name : {"acRatingNone", "acRateVeryBad", "acRateBad", "acRateAverage", "acRateGood",
                             "acRateVeryGood"}) {
        // Marks from the last opening are removed first; the end of this function sets the one
        // that fits the present selection.
        ListAction(name)->setEnabled(valid > 0);
        ListAction(name)->setChecked(false);
    }
    ListAction("acExportToFileSystem")->setEnabled(selected > 0);
    ListAction("acOpenInExplorer")->setEnabled(valid > 0);
    int rating = -2; // none seen yet; -1 once they differ
    bool anyFont = false;
    Treeview().WalkDisplayOrder([&](int32_t aNode) {
        // Only the selected rows are made.
        if (!Treeview().IsSelected(aNode) || Treeview().KindOf(aNode) != TNodeKind::nkFont) return;
        const TTreeNode node = Treeview().Node(aNode);
        if (!node.Info) return;
        anyFont = true;
        // Ratings 40 and 40 leave 40, and a following 60 turns it into -1. From then on no real
        // rating equals -1, so a further font cannot bring a common value back.
        rating = rating == -2 || rating == node.Info->Rating ? node.Info->Rating : -1;
    });
    fRateMenu->setEnabled(anyFont);
    // Mixed ratings (-1) and no font at all (-2) mark nothing. The isValid test skips the
    // separator, whose missing data would convert to 0 and pass for the "no rating" item.
    if (rating >= 0)
        for (QAction* action : fRateMenu->actions())
            if (action->data().isValid() && action->data().toInt() == rating) action->setChecked(true);
}

// ---- views

// ---- loading indicator and captions

// The controller's indicator states, shown: 400 ms before it appears, 100 ms before it goes.
void TFontViewFrame::ShowLoaderAction(TLoaderAction aAction) {
    // Both waits share one timer, and starting it again replaces the wait in progress. When it
    // fires, the controller's LoaderTimer is called and decides on the next state. Work that ends
    // within the first 400 ms can thus pass without the label being shown.
    switch (aAction) {
    case laLoaderPreShow:
        fLoaderTimer->start(400);
        break;
    case laLoaderShowing:
        CenterLoader();
        fLoaderPanel->show();
        fLoaderPanel->raise();
        break;
    case laLoaderPreHide:
        fLoaderTimer->start(100);
        break;
    case laLoaderHidden:
        fLoaderPanel->hide();
        break;
    }
}

// Asks for the label's own hidden flag. isVisible would also be false while the frame itself is
// not on screen.
bool TFontViewFrame::LoaderVisible() const { return !fLoaderPanel->isHidden(); }

// For a frame of 940 by 644 the label of 140 by 44 goes to (400, 300). It is called on showing as
// well as on resizing, as no layout moves the label.
void TFontViewFrame::CenterLoader() {
    fLoaderPanel->move((width() - fLoaderPanel->width()) / 2, (height() - fLoaderPanel->height()) / 2);
}

void TFontViewFrame::resizeEvent(QResizeEvent* aEvent) {
    QWidget::resizeEvent(aEvent);
    CenterLoader();
}


// ---- selection and notifications

void TFontViewFrame::SelectionChanged() {
    // Reports the selection in two parts: first the counts, to the actions and the followers, then
    // the one font that stands for the selection.
    const TVirtualFontTreeView& tree = Treeview();
    int32_t selected = 0, valid = 0;
    bool wholeFamily = false;
    tree.GetSelectedFontCount(selected, valid, wholeFamily);
    // The main window's menu and toolbar show these too, so they follow the selection.
    ListAction("acExportToFileSystem")->setEnabled(selected > 0);
    ListAction("acOpenInExplorer")->setEnabled(valid > 0);
    if (OnSelectionCount) OnSelectionCount(selected, valid, wholeFamily);
    if (!fContext.SelectedFont) return;
    fContext.SelectedFont->SetSelectedCount(selected, valid, wholeFamily);
    // The focused row stands for the selection if it is still a valid row and selected. After a
    // rebuild or a Ctrl+click it may not be; then the first selected row in display order is
    // taken.
    int32_t node = tree.FocusedNode();
    if (node < 0 || size_t(node) >= tree.NodeCount() || !tree.IsSelected(node)) {
        node = -1;
        tree.WalkDisplayOrder([&](int32_t aNode) {
            if (node < 0 && tree.IsSelected(aNode)) node = aNode;
        });
    }
    // The value -2 goes out when there is no font to show: nothing selected, a category row, a row
    // without info or an unavailable font.
    int32_t fontId = -2;
    if (node >= 0) {
        const TTreeNode& n = tree.Node(node);
        if (n.Kind != TNodeKind::nkCategory && n.Info && n.Info->Available) fontId = n.Info->FontId;
        // A font row with id -1 is handed over as an info object built from the row, and the
        // function ends there, since SetFontId would replace what was just set.
        if (n.Kind == TNodeKind::nkFont && n.Info && n.Info->FontId == -1) {
            fContext.SelectedFont->SetFont(std::make_unique<TBasicFontInfo>(n));
            return;
        }
    }
    fContext.SelectedFont->SetFontId(fontId);
}

// A selected font that leaves the list (deleted, no longer available, moved out of the group)
// leaves the selection: the selection's followers hear of it as of a click.
void TFontViewFrame::FollowSelection(const std::function<void()>& aChange) {
    // Runs the change between two readings of the selected ids and reports only if they differ.
    // Changes that leave the selection alone therefore do not make the followers reload their
    // font.
    foundation::TCardinalList before, after;
    Treeview().GetSelectedFontIds(&before, 0, true);
    aChange();
    Treeview().GetSelectedFontIds(&after, 0, true);
    if (after != before) SelectionChanged();
}

void TFontViewFrame::ActiveChanged() {
    // Other views do not depend on the active state for their content here, so they are left as
    // they are.
    if (fController->ViewStyle() == cvsActive) fController->Refresh();
}

void TFontViewFrame::FileDrop(const std::vector<std::string>& aFiles) {
    // An empty folder tells the receiver that the files have no group folder as target. It is
    // cleared on failure too, since SelectedGroupPath may have written to it before returning
    // false.
    std::string folder;
    if (fController->ViewStyle() != cvsGroup || !fGroupHooks.SelectedGroupPath ||
        !fGroupHooks.SelectedGroupPath(folder))
        folder.clear();
    if (fContext.ProcessDroppedFiles) fContext.ProcessDroppedFiles(aFiles, folder);
}

void TFontViewFrame::GetTagStatus(TTagList& aTagList) {
    // Counts for each tag how many selected fonts carry it and turns that into a three-state mark.
    // With 3 fonts selected, a tag on none gets 0, a tag on two gets 1 and a tag on three gets 2.
    TVirtualFontTreeView& tree = Treeview();
    std::map<uint32_t, int32_t> counts; // tag id: selected fonts that carry it
    int32_t fonts = 0;
    tree.WalkDisplayOrder([&](int32_t aNode) {
        if (!tree.IsSelected(aNode) || tree.KindOf(aNode) != TNodeKind::nkFont) return;
        const TTreeNode node = tree.Node(aNode);
        if (!node.Info) return;
        ++fonts;
        // The row's tags have to be resolved before TagIds is read; InvalidateTags clears the flag
        // that marks them as present.
        ResolveTags(*node.Info, tree.CellContext().IdsToStrings);
        // A tag listed twice on a row counts once for it.
        foundation::TCardinalList seen;
        for (uint32_t tag : node.Info->TagIds)
            seen.AddUnique(tag);
        for (uint32_t tag : seen)
            ++counts[tag];
    });
    for (int i = 0; i < aTagList.Count(); ++i) {
        TTagListEntry* entry = aTagList.GetItem(i);
        const auto it = counts.find(uint32_t(entry->TagId));
        const int32_t count = it == counts.end() ? 0 : it->second;
        // Zero is tested first, so with no font selected the tags end up as not set instead of
        // matching count == fonts.
        entry->State = count == 0 ? TTagState(0) : count == fonts ? TTagState(2) : TTagState(1);
    }
}

void TFontViewFrame::InvalidateTags() {
    // Marks the tags of the selected fonts as not loaded and repaints. Rows outside the selection
    // keep what they have.
    TVirtualFontTreeView& tree = Treeview();
    tree.WalkDisplayOrder([&](int32_t aNode) {
        if (!tree.IsSelected(aNode) || tree.KindOf(aNode) != TNodeKind::nkFont) return;
        const TTreeNode node = tree.Node(aNode);
        if (node.Info) node.Info->HasTags = false;
    });
    fTreeWidget->viewport()->update();
}

std::string TFontViewFrame::GetNoteStatus() const {
    // The first comment that is not empty, in display order, stands for the whole selection. The
    // walk itself goes on to the end; once a note is found, the remaining rows return at once.
    std::string note;
    const TVirtualFontTreeView& tree = fTreeWidget->Tree();
    tree.WalkDisplayOrder([&](int32_t aNode) {
        if (!note.empty() || !tree.IsSelected(aNode) || tree.KindOf(aNode) != TNodeKind::nkFont) return;
        const TTreeNode node = tree.Node(aNode);
        if (node.Info) note = node.Info->Comment;
    });
    return note;
}

// ---- operations on the selection

bool TFontViewFrame::Confirm(const std::string& aSwitch, const std::string& aCaption, const std::string& aQuestion) {
    // A frame without a ConfirmAction counts as confirmed, so operations run without asking. The
    // switch name, such as "changerating", goes along to identify the question.
    return !fContext.ConfirmAction || fContext.ConfirmAction(aSwitch, aCaption, aQuestion);
}

void TFontViewFrame::Warn(const std::string& aText) {
    if (fContext.ShowWarning) fContext.ShowWarning(aText);
}

void TFontViewFrame::PerformSelectedFontsOperation(TFontOperation aFontOperation) {
    foundation::TCardinalList ids;
    Treeview().GetSelectedFontIds(&ids, 0, true);
    PerformSelectedFontsOperationEx(aFontOperation, ids);
}

// The common path for operations on fonts: verify, ask about Type 1 fonts, drop cached data, send.
// A refusal at one of the first two steps ends it with nothing changed. The ids are passed in,
// because a click on a state icon acts on a font that may not be selected.
void TFontViewFrame::PerformSelectedFontsOperationEx(TFontOperation aFontOperation,
                                                     const foundation::TCardinalList& aFontIds) {
    if (aFontIds.size() == 0) return;
    // Replaced before the checks, so the verification and the Type 1 question below see the
    // operation that is really sent.
    if (aFontOperation == service::foInstall) aFontOperation = service::foInstallSmart;
    if (fContext.VerifyFontOperation && !fContext.VerifyFontOperation(aFontIds.size(), aFontOperation)) return;
    using namespace service;
    // The fonts of the batch, which a state icon's toggle makes one font that need not be selected.
    const auto batchFonts = [&] {
        TBasicFontList all, fonts;
        Treeview().GetSortedFontList(&all, true, false, false, ctFontFamilyName);
        const std::set<uint32_t> ids(aFontIds.begin(), aFontIds.end());
        // The list covers more than the selection and is filtered by id. The test for a positive
        // id comes before the cast, which would turn -1 into 4294967295.
        for (auto& font : all)
            if (font->FontId() > 0 && ids.count(uint32_t(font->FontId()))) fonts.push_back(std::move(font));
        return fonts;
    };
    if (aFontOperation == foInstallSmart || aFontOperation == foLoad || aFontOperation == foLoadTemp) {
        const TBasicFontList fonts = batchFonts();
        const auto type1 = std::count_if(fonts.begin(), fonts.end(),
                                         [](const auto& aFont) { return aFont->FontType() == ftPostScript; });
        if (type1 > 0) {
            const std::string verb = FontOperationVerb(aFontOperation);
            // The caption counts the whole batch, the question just its Type 1 fonts: for 12 fonts
            // of which 3 are Type 1, the title says 12 and the text 3.
            const std::string caption = "Confirm " + verb + " " + std::to_string(aFontIds.size()) + " fonts";
            const std::string question =
                "You are about to " + verb + " " + std::to_string(type1) +
                " Type 1 fonts. This font format is considered legacy, so if possible we recommend to use an "
                "alternative OpenType font. Do you still want to continue?";
            if (!Confirm("activatelegacy", caption, question)) return;
        }
    }
    // Cached data of the fonts about to go is flushed before the request is sent. The cache is
    // addressed by collection id and not by font id, hence the list of fonts is needed. The flush
    // stays in effect even if the request is refused afterwards.
    if (aFontOperation == foUninstall || aFontOperation == foDeleteFromFS || aFontOperation == foDeleteFromAll ||
        aFontOperation == foDeleteSelRes || aFontOperation == foDeleteSelResRec) {
        const TBasicFontList fonts = batchFonts();
        foundation::TCardinalList collections;
        for (const auto& font : fonts) collections.push_back(uint32_t(font->CollectionId()));
        if (fContext.FlushFontCache) fContext.FlushFontCache(collections);
    }
    // The two deletions from a group need to know which group; for the other operations the list
    // stays empty.
    std::vector<uint32_t> groups;
    if (aFontOperation == foDeleteSelRes || aFontOperation == foDeleteSelResRec)
        groups.push_back(fController->GroupData().GroupId);
    if (!fContext.SendOperation) return;
    try {
        // A negative result is a refusal, an exception a failed request. Both are logged and
        // shown, and neither leaves this function, so a click handler does not need to catch them.
        if (fContext.SendOperation(aFontOperation, aFontIds, groups) >= 0) return;
        Log("FontViewFrame", "A font operation batch was refused");
        if (fContext.ShowError)
            fContext.ShowError("The fonts could not be handed to the font service. Please try again.");
    } catch (const std::exception& e) {
        // The batch was ended unsent; the service received nothing, and the user is told so.
        Log("FontViewFrame", std::string("A font operation batch failed: ") + e.what());
        if (fContext.ShowError)
            fContext.ShowError(std::string("The fonts could not be handed to the font service: ") + e.what());
    }
}

void TFontViewFrame::FontRateChange(uint32_t aFontId, int32_t aRating, bool& aAbort) {
    // Ratings are turned into stars by dividing by 20, so 80 asks about 4 stars. Zero has its own
    // question, since it takes the rating away.
    const std::string question = aRating == 0 ? "Are you sure you want to remove the rating of this font?"
                                              : "Are you sure you want to give this font a " +
                                                    std::to_string(aRating / 20) + " star rating?";
    if (!Confirm("changerating", "Confirm change font rating", question)) {
        aAbort = true;
        return;
    }
    // Set in both branches, because aAbort belongs to the caller and may hold an old value. True
    // tells the tree to drop the change.
    aAbort = false;
    if (fContext.RateFonts) fContext.RateFonts(foundation::TCardinalList{aFontId}, uint32_t(aRating));
}

void TFontViewFrame::FontStateToggle(uint32_t aFontId, bool aToggle) {
    // Both directions go through the batch function with a single id, so its checks apply here as
    // well: installing a Type 1 font can bring up a second question.
    if (aToggle) {
        if (Confirm("installball", "Confirm install font", "Are you sure you want to install this font?"))
            PerformSelectedFontsOperationEx(service::foInstall, foundation::TCardinalList{aFontId});
    } else if (Confirm("uninstallbal", "Confirm uninstall font", "Are you sure you want to uninstall this font?")) {
        PerformSelectedFontsOperationEx(service::foUninstall, foundation::TCardinalList{aFontId});
    }
}

void TFontViewFrame::RateSelectedFonts(uint32_t aRating) {
    // Unlike a click on the stars in the tree, the menu asks for no confirmation. With nothing
    // selected no request is made.
    foundation::TCardinalList ids;
    Treeview().GetSelectedFontIds(&ids, 0, false);
    if (ids.size() > 0 && fContext.RateFonts) fContext.RateFonts(ids, aRating);
}

QWidget* TFontViewFrame::TreeWidgetControl() const { return fTreeWidget; }

void TFontViewFrame::GetSupportedActions(TCtrlActions& aActions) const {
    int32_t selected = 0, valid = 0;
    bool wholeFamily = false;
    fTreeWidget->Tree().GetSelectedFontCount(selected, valid, wholeFamily);
    if (valid > 0) {
        // Cutting takes fonts out of a group, so it needs a real group (id not 0) that is not
        // networked. Pasting further down has the same condition and also needs fonts on the
        // clipboard.
        if (fController->GroupData().GroupId != 0 && !fController->GroupData().Networked)
            aActions.Include(caCut);
        aActions.Include(caCopy);
        aActions.Include(caDelete);
        aActions.Include(caIgnore);
    }
    aActions.Include(caSelectAll);
    aActions.Include(caInvertSel);
    if (fController->GroupData().GroupId != 0 && !fController->GroupData().Networked &&
        LX4ClipBoard().HasGroupFonts())
        aActions.Include(caPaste);
}

void TFontViewFrame::DoSupportedAction(TCtrlAction aAction, bool& aHandled) {
    // Set beforehand for the handled cases; the default branch takes it back so that the caller
    // can look for another handler.
    aHandled = true;
    switch (aAction) {
    case caCut:
    case caCopy: {
        foundation::TCardinalList ids;
        Treeview().GetSelectedFontIds(&ids, 0, false);
        // Cutting removes nothing yet. The group id is stored with the fonts and comes back in
        // PasteGroupFonts as the source from which they are moved.
        if (aAction == caCut)
            LX4ClipBoard().CutGroupFonts(ids, fController->GroupData().GroupId);
        else
            LX4ClipBoard().CopyGroupFonts(ids);
        break;
    }
    case caPaste:
        PasteGroupFonts();
        break;
    case caDelete:
        ProcessDelete();
        break;
    case caIgnore:
        ProcessIgnore();
        break;
    case caSelectAll:
        fTreeWidget->selectAll();
        break;
    case caInvertSel: {
        QItemSelectionModel* model = fTreeWidget->selectionModel();
        // A std::function, because the lambda has to call itself for the child rows. It toggles a
        // row and descends only if that row is expanded, so fonts inside a collapsed family or
        // category are not changed unseen.
        std::function<void(const QModelIndex&)> flip = [&](const QModelIndex& aParent) {
            for (int row = 0; row < fTreeWidget->model()->rowCount(aParent); ++row) {
                const QModelIndex index = fTreeWidget->model()->index(row, 0, aParent);
                model->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
                if (fTreeWidget->isExpanded(index)) flip(index);
            }
        };
        flip(QModelIndex());
        break;
    }
    default:
        aHandled = false;
        break;
    }
}

void TFontViewFrame::PasteGroupFonts() {
    foundation::TCardinalList ids;
    int32_t action = 0;
    uint32_t source = 0;
    LX4ClipBoard().PasteGetGroupFonts(ids, action, source);
    // A networked group takes no paste. GetSupportedActions does not offer it there, but the
    // command may arrive by another way.
    if (fController->GroupData().Networked) return;
    if (action == gfaCopy) {
        // A group that is kept in sync gets the fonts by a copy operation of the font service;
        // other groups just gain them as members.
        if (fController->GroupData().KeepInSync) {
            if (fGroupHooks.CopyIntoFolder) fGroupHooks.CopyIntoFolder(ids, fController->GroupData().GroupId);
        } else if (fGroupHooks.AddToGroup) {
            fGroupHooks.AddToGroup(fController->GroupData().GroupId, ids);
        }
    } else if (action == gfaCut) {
        if (fGroupHooks.MoveToGroup)
            fGroupHooks.MoveToGroup(source, fController->GroupData().GroupId,
                                    fController->GroupData().Recursive, ids);
    }
    fController->Refresh();
}

namespace {

// A request the client cannot send (no service connection) is logged; the user's list stays as it was.
void Guarded(const char* aWhat, const std::function<void()>& aSend) {
    // Catches what derives from std::exception, so the hooks below can be called from event
    // handlers without a try block of their own.
    try {
        aSend();
    } catch (const std::exception& e) {
        Log("FontViewFrame", std::string(aWhat) + " failed: " + e.what());
    }
}

} // namespace

// The hooks hold references to the group manager and the operator and a pointer to the frame's
// controller, so these must outlive them. The frame's destructor still calls Abort, which means
// the operator has to exist at that time.
TFontGroupHooks GroupHooksOf(TFontViewFrame& aFrame, TLettrixGroupManager& aGroups, TLettrixFontOperator& aOperator,
                             TGroupManagerReadyCallBack aGroupsReady) {
    TFontGroupHooks hooks;
    hooks.AddToGroup = [&aGroups, aGroupsReady](uint32_t aGroup, const foundation::TCardinalList& aIds) {
        // The request works on its own copy, since aIds is const and belongs to the caller. Of the
        // three group requests this one passes on aGroupsReady; moving and removing pass an empty
        // callback.
        foundation::TCardinalList ids = aIds;
        Guarded("AddToGroup", [&] { aGroups.AddToGroup(aGroup, ids, aGroupsReady); });
    };
    hooks.MoveToGroup = [&aGroups](uint32_t aSource, uint32_t aDest, bool aRecursive,
                                   const foundation::TCardinalList& aIds) {
        foundation::TCardinalList ids = aIds;
        Guarded("MoveToGroup",
                [&] { aGroups.MoveToGroup(aSource, aDest, aRecursive, ids, TGroupManagerReadyCallBack()); });
    };
    hooks.DelFromGroup = [&aGroups](uint32_t aGroup, bool aRecursive, const foundation::TCardinalList& aIds) {
        foundation::TCardinalList ids = aIds;
        Guarded("DelFromGroup", [&] { aGroups.DelFromGroup(aGroup, aRecursive, ids, TGroupManagerReadyCallBack()); });
    };
    // One callback value serves both the copy request and Abort, so that the operator is asked to
    // drop exactly the request that would call this controller.
    const TFontOperatorReady refresh =
        TFontOperatorReady::Of<&TFontViewController::Refresh>(&aFrame.Controller());
    hooks.CopyIntoFolder = [&aOperator, refresh](const foundation::TCardinalList& aIds, uint32_t aGroup) {
        Guarded("Copying fonts", [&] {
            // Opens a batch that must be closed by one of the two End calls below; for that reason
            // the inner try blocks keep an error from leaving early.
            aOperator.BeginUpdate(service::foCopyFonts);
            // The batch goes out even when ids were refused: the service answers it.
            try {
                aOperator.AddFontIds(aIds);
                aOperator.AddFontGroupId(0);
                aOperator.AddFontGroupId(aGroup);
            } catch (const std::exception&) {
            }
            try {
                aOperator.EndUpdateCallback(refresh);
            } catch (const std::exception&) {
                // Closes the batch that could not be sent, then passes the error on to Guarded,
                // which logs it.
                aOperator.EndUpdateAbort();
                throw;
            }
        });
    };
    hooks.Abort = [&aOperator, refresh] { aOperator.AbortRequest(refresh); };
    return hooks;
}

void TFontViewFrame::ProcessDelete() {
    // The dialog's answer is itself an operation number. Without a dialog nothing is deleted.
    if (!fContext.DeleteDialog) return;
    const int choice = fContext.DeleteDialog(fController->GroupData());
    // These answers are cast straight to TFontOperation, so the numbers 5 to 10 must go on
    // matching the enum. Removal from a group goes through the group hook instead, and an answer
    // outside both ranges, such as a cancel, does nothing.
    if (choice >= 5 && choice <= 10) {
        PerformSelectedFontsOperation(TFontOperation(choice));
    } else if (choice == service::foRemoveFromGroup || choice == service::foRemoveFromGroupRec) {
        foundation::TCardinalList ids;
        Treeview().GetSelectedFontIds(&ids, 0, false);
        if (fGroupHooks.DelFromGroup)
            fGroupHooks.DelFromGroup(fController->GroupData().GroupId,
                                     choice == service::foRemoveFromGroupRec, ids);
    }
}

void TFontViewFrame::ExportToFileSystem() {
    // The folder of the last export is the starting point; SelectFolder replaces it with the
    // choice and returns false on cancel.
    std::string folder = fContext.Settings ? fContext.Settings->ReadString("exportresources", "folder", "") : "";
    if (!fContext.SelectFolder || !fContext.SelectFolder(folder)) return;
    // Checked before the folder is stored, so an unusable one is not offered again next time.
    if (!std::filesystem::is_directory(folder)) {
        if (fContext.ShowError) fContext.ShowError("The selected folder is not valid. Please try again.");
        return;
    }
    if (fContext.Settings) fContext.Settings->WriteString("exportresources", "folder", folder);
    // Exported in two passes: fonts the first list delivers go to ExportResources in one call,
    // then those without a service id are written here one by one.
    TBasicFontList known;
    Treeview().GetSortedFontList(&known, false, false, true, ctFontFamilyName);
    if (!known.empty() && fContext.ExportResources) fContext.ExportResources(known, folder);
    TBasicFontList all;
    Treeview().GetSortedFontList(&all, false, true, true, ctFontFamilyName);
    for (const auto& font : all) {
        if (font->FontId() >= 1) continue;
        std::ostringstream bytes;
        // The font is first collected in memory. If that fails no file has been opened yet, so no
        // empty one is left behind.
        if (!font->SaveFontToStream(bytes)) continue;
        // The name is looked for on disk at this moment. The file of the previous round is closed
        // by then, so two fonts of the same name get different files.
        const std::string name = UniqueExportFileName(folder, font->FullFontName(), font->FontType(),
                                                      [](const std::string& aPath) { return std::filesystem::exists(aPath); });
        std::ofstream out(name, std::ios::binary);
        out << bytes.str();
    }
}

// ---- printing

TPrintCommandContext TFontViewFrame::PrintCommandContext() {
    // Built afresh for each print command. The count of selected rows is a snapshot, while
    // GetFonts reads the tree when it is called, so the frame must still exist then.
    TPrintCommandContext context;
    context.Owner = this;
    context.FontGrabber = fContext.FontGrabber;
    context.Settings = fContext.Settings;
    context.GetFonts = [this](TBasicFontList& aList, bool aAll, bool aSort) {
        Treeview().GetSortedFontList(&aList, aAll, false, aSort, ctFontFamilyName);
    };
    int32_t valid = 0;
    bool wholeFamily = false;
    Treeview().GetSelectedFontCount(context.SelectedNodes, valid, wholeFamily);
    context.ShowError = fContext.ShowError;
    context.AskPrintOptions = AskPrintOptions;
    return context;
}

void TFontViewFrame::ShowPrint() { ShowPrintDialog(PrintCommandContext(), true); }

void TFontViewFrame::ShowPrintPreview() { ShowPrintDialog(PrintCommandContext(), false); }

void TFontViewFrame::StartPrinting(TPrintPreview* aPrintPreview, TPreviewFonts* aPreviewFonts, int32_t aPrintPageStart,
                                   int32_t aPrintPageEnd, int32_t aCopies, bool aCollate) {
    // The qualified name is needed: inside the class a plain StartPrinting finds this method and
    // not the free function.
    app::StartPrinting(PrintCommandContext(), aPrintPreview, aPreviewFonts, aPrintPageStart, aPrintPageEnd, aCopies,
                       aCollate);
}

void TFontViewFrame::ShowHTMLExport() {
    if (!fContext.HTMLExport) return;
    int32_t selected = 0, valid = 0;
    bool wholeFamily = false;
    Treeview().GetSelectedFontCount(selected, valid, wholeFamily);
    // The exporter gets the number of selected rows at once and a function to fetch the fonts
    // later, when the user has chosen between the selection and the whole list.
    fContext.HTMLExport(selected, [this](bool aAll, TBasicFontList& aFonts) {
        Treeview().GetSortedFontList(&aFonts, aAll, false, true, ctFontFamilyName);
    });
}

void TFontViewFrame::OpenContainingFolder() {
    std::vector<std::string> paths;
    if (!fContext.SelectedFontPaths || !fContext.SelectedFontPaths(paths)) {
        Warn("Cannot locate folder information right now. Please try again.");
        return;
    }
    std::vector<std::string> unique;
    // Duplicates are dropped in a way that keeps the order of first appearance, which is the order
    // the user sees in ChooseLocation.
    for (const std::string& path : paths)
        if (std::find(unique.begin(), unique.end(), path) == unique.end()) unique.push_back(path);
    std::string path;
    if (unique.empty()) {
        Warn("The font has no known file locations. If you wish to inspect the font file, right click the font to "
             "export it.");
        return;
    }
    if (unique.size() == 1) {
        // An entry may carry more text after a '|', which is not part of the path: "/a/b.ttf|x"
        // gives "/a/b.ttf". Without a '|' find returns npos and substr keeps the whole entry.
        path = unique[0].substr(0, unique[0].find('|'));
    } else {
        if (fContext.ChooseLocation) path = fContext.ChooseLocation(unique);
        path = path.substr(0, path.find('|'));
        // An empty path means that nothing was chosen, so it ends without a warning.
        if (path.empty()) return;
    }
    // The desktop's opener shows a folder in the file manager; the path goes as one argument,
    // never through a shell.
    std::string folder = ContainingFolder(path);
    std::string fonts = platform::InstalledFontsFolder();
    while (fonts.size() > 1 && fonts.back() == '/') fonts.pop_back();
    // Trailing slashes are gone by now, as ContainingFolder gives none except for the root. If the
    // folders differ just in case, the platform's own spelling is opened.
    if (Lower(folder) == Lower(fonts)) folder = fonts;
    if (fContext.Launch && !fContext.Launch(folder))
        Warn("The folder " + folder + " could not be shown: no file manager is installed to open it.");
}

// ---- settings and toolbar

void TFontViewFrame::LoadSettings() {
    TLettrixSettings* settings = fContext.Settings;
    TVirtualFontTreeView& tree = Treeview();
    // Raised before the first setter and lowered after the last one. In between, the handlers for
    // zoom, sorting, size factor and header still run but write nothing.
    fLoadingSettings = true;
    if (settings) {
        // A one-time request to return to the default columns. It is switched off after use;
        // otherwise each start would discard the user's layout.
        if (settings->ReadBool("fontlist", "ReInitializeColumns", false)) {
            for (int c = 0; c < kColumnCount; ++c) {
                fTreeWidget->header()->resizeSection(c, ColumnDef(c).Width);
                fTreeWidget->header()->setSectionHidden(c, !ColumnDef(c).Visible);
                // Going from left to right, column c is moved from where it is now to place c.
                // Places before c are already final and are not disturbed by later moves.
                fTreeWidget->header()->moveSection(fTreeWidget->header()->visualIndex(c), c);
            }
            settings->WriteBool("fontlist", "ReInitializeColumns", false);
        } else {
            const std::string layout = settings->ReadString("fontlist", "columns", "");
            if (!layout.empty()) fTreeWidget->header()->restoreState(QByteArray::fromBase64(layout.c_str()));
        }
        // A stored direction other than 0 counts as 1, so an odd value cannot become an invalid
        // enum.
        tree.SetSortColumn(settings->ReadInteger("fontlist", "columns.sortindex", 1),
                           TSortDirection(settings->ReadInteger("fontlist", "columns.sortdirection", 0) ? 1 : 0));
        // Keeps a stored value within the known categories: 9 becomes 5, and -7 becomes -1.
        tree.SetCategory(std::clamp(settings->ReadInteger("fontlist", "category", -1), -1, 5));
        tree.SetFamilyGrouping(settings->ReadBool("fontlist", "grouping", false));
        tree.SetPreviewQuality(int32_t(settings->ReadQualityValue("appearance", "previewquality", TFontQuality(0))));
        tree.RowStriping = settings->ReadBool("fontlist", "display.rowstriping", false);
        tree.HorzGridLines = settings->ReadBool("fontlist", "display.horzgridlines", true);
        tree.VertGridLines = settings->ReadBool("fontlist", "display.vertgridlines", true);
        tree.ForceShowTypeIcon = settings->ReadBool("fontlist", "display.forcetypeicon", false);
        // For this setting and the next two the tree's present value is the default, so a missing
        // key changes nothing.
        tree.FullSubCountCat = settings->ReadBool("fontlist", "display.fullsubcountcategory", tree.FullSubCountCat);
        tree.FullSubCountFamily = settings->ReadBool("fontlist", "display.fullsubcountfamily", tree.FullSubCountFamily);
        tree.SetMissingInRed(settings->ReadBool("fontlist", "display.missinginred", tree.MissingInRed));
        LoadPreviews();
        tree.SetPreviewSize(settings->ReadInteger("fontlist", "preview.size", tree.PreviewSize()));
        tree.SetSizeFactor(settings->ReadFloat("fontlist", "preview.factor", 1));
        tree.PreviewVisible = settings->ReadBool("fontlist", "preview.visible", true);
    } else {
        LoadPreviews();
    }
    // Comes after the header was restored, because the stored layout has its own idea of hidden
    // columns; for the preview column the setting preview.visible decides.
    fTreeWidget->setColumnHidden(ctPreview, !tree.PreviewVisible);
    fTreeWidget->UpdateRowHeights();
    fTreeWidget->viewport()->update();
    fLoadingSettings = false;
    UpdateToolbarState();
}

void TFontViewFrame::StoreColumnLayout() {
    // Stores widths, order and hidden columns as one Base64 text, which LoadSettings hands to
    // restoreState.
    if (fContext.Settings)
        fContext.Settings->WriteString("fontlist", "columns", fTreeWidget->header()->saveState().toBase64().toStdString());
}

void TFontViewFrame::LoadPreviews() {
    // The key data2 wins when it has content; otherwise the text under data is read. SavePreviews
    // writes data2 alone, so after the first save data is no longer consulted.
    const std::string data2 = fContext.Settings ? fContext.Settings->ReadString("previews", "data2", "") : "";
    if (!data2.empty())
        fPreviews.DeSerialize2(Base64Decode(data2));
    else if (fContext.Settings)
        fPreviews.DeSerialize(fContext.Settings->ReadString("previews", "data", ""));
    fPreviewText->clear();
    for (int i = 0; i < fPreviews.Count(); ++i) fPreviewText->addItem(Q(fPreviews[i].Title()));
    // The entries have to be there before the index is set. Index -1 stands for a text typed by
    // the user; it clears the edit field, so that text is put in afterwards.
    fPreviewText->setCurrentIndex(fPreviews.ItemIndex());
    if (fPreviews.ItemIndex() == -1) fPreviewText->setEditText(Q(fPreviews.CurrentText()));
    Treeview().SetPreviewCustomText(fPreviews.CurrentText());
}

void TFontViewFrame::SavePreviews() {
    if (fContext.Settings) fContext.Settings->WriteString("previews", "data2", Base64Lines(fPreviews.Serialize2()));
}

void TFontViewFrame::PreviewTextChanged(int aIndex, const std::string& aText) {
    // The index comes first, as it decides where the current text is taken from; with -1 the typed
    // text is then supplied. Typing gets here on each keystroke, so the previews are saved as the
    // user types.
    fPreviews.SetItemIndex(aIndex);
    if (aIndex == -1) fPreviews.SetCurrentText(aText);
    Treeview().SetPreviewCustomText(fPreviews.CurrentText());
    if (Treeview().OnInvalidateFull) Treeview().OnInvalidateFull();
    SavePreviews();
}

void TFontViewFrame::ApplyPreviewSize(const std::string& aText) {
    // Starts from the present size, so empty text changes nothing. std::stoi reads leading digits,
    // which makes "18pt" 18; text without digits and numbers too large for int throw and also keep
    // the size.
    int32_t size = Treeview().PreviewSize();
    if (!aText.empty()) {
        try {
            size = std::stoi(aText);
        } catch (const std::exception&) {
            // pasted text that is no number keeps the size
        }
    }
    Treeview().SetPreviewSize(size);
    fTreeWidget->UpdateRowHeights();
    // Stores what the tree reports after the change rather than the typed number, so a size the
    // tree adjusted is saved in its adjusted form.
    if (fContext.Settings) fContext.Settings->WriteInteger("fontlist", "preview.size", Treeview().PreviewSize());
    UpdateToolbarState();
}

void TFontViewFrame::UpdateToolbarState() {
    // Derives the look of the toolbar from the tree alone, so it can be called after a change of
    // whatever kind. Setting check marks and text here raises neither triggered nor activated, so
    // no command runs as a result.
    const TVirtualFontTreeView& tree = Treeview();
    // The sense is reversed: the button is down while the previews are hidden.
    ListAction("acPreviewToggle")->setChecked(!tree.PreviewVisible);
    fPreviewSize->setEnabled(tree.PreviewVisible);
    // While the user is typing in the field its text is left alone, or the digits would be
    // replaced under the cursor.
    if (!fPreviewSize->lineEdit()->hasFocus()) fPreviewSize->setCurrentText(QString::number(tree.PreviewSize()));
    ListAction("acFamilyToggleGrouping")->setChecked(tree.FamilyGrouping());
    for (const char* name : {"acFamilyExpand", "acFamilyCollapse", "acFamilyToggleSort"})
        ListAction(name)->setEnabled(tree.FamilyGrouping());
    for (const char* name : {"acCatToggleSort", "acCatCollapse", "acCatExpand"})
        ListAction(name)->setEnabled(tree.Categorization());
    fCategories->setCheckable(true);
    // Shows that some categorization is on. This also covers the rating category, whose menu item
    // cannot be checked.
    fCategories->setChecked(tree.Category() != ckNone);
    const std::pair<const char*, int> checks[] = {{"acCatFontType", ckType}, {"acCatWidthClass", ckWidth},
                                                 {"acCatEmbedding", ckEmbedding}, {"acCatWeightClass", ckWeight},
                                                 {"acCatFoundry", ckFoundry}};
    for (const auto& [name, category] : checks) ListAction(name)->setChecked(tree.Category() == category);
}

void TFontViewFrame::SetCategory(int aCategory) {
    // The tree changes first and the setting is written last; LoadSettings limits the stored
    // number when it is read again.
    Treeview().SetCategory(aCategory);
    UpdateToolbarState();
    if (fContext.Settings) fContext.Settings->WriteInteger("fontlist", "category", aCategory);
}

void TFontViewFrame::ToggleFamilyGrouping() {
    Treeview().SetFamilyGrouping(!Treeview().FamilyGrouping());
    UpdateToolbarState();
    if (fContext.Settings) fContext.Settings->WriteBool("fontlist", "grouping", Treeview().FamilyGrouping());
}

void TFontViewFrame::ToggleFontPreview() {
    // PreviewVisible is a plain field, so the tree does not react to it by itself. Column, row
    // heights, setting and toolbar have to be brought up to date here.
    Treeview().PreviewVisible = !Treeview().PreviewVisible;
    fTreeWidget->setColumnHidden(ctPreview, !Treeview().PreviewVisible);
    fTreeWidget->UpdateRowHeights();
    if (fContext.Settings) fContext.Settings->WriteBool("fontlist", "preview.visible", Treeview().PreviewVisible);
    UpdateToolbarState();
}

void TFontViewFrame::ResetFontSize() { Treeview().ResetFontSize(); }

void TFontViewFrame::SelectDuplicates() { Treeview().SelectDuplicates(); }

void TFontViewFrame::SortByPopup(QMenu* aMenu) {
    // Rebuilt on each call, so the mark is on the column that is sorted by now. The items belong
    // to the menu and are deleted by clear, and their titles come from the model, so they match
    // the list's header.
    aMenu->clear();
    for (int c = 0; c < kColumnCount; ++c) {
        QAction* item = aMenu->addAction(fTreeWidget->model()->headerData(c, Qt::Horizontal).toString());
        item->setCheckable(true);
        item->setData(c);
        item->setChecked(Treeview().SortColumn() == c);
        connect(item, &QAction::triggered, this, [this, c] { SortByClick(c); });
    }
}

void TFontViewFrame::SortByClick(int aColumn) {
    // A choice from the menu sorts in ascending order, even for the column that is already sorted
    // by. SetSortColumn sets the order and SortByColumn then applies it to the rows.
    Treeview().SetSortColumn(aColumn, TSortDirection::sdAscending);
    Treeview().SortByColumn();
}

} // namespace app
