/*
 * Provides the welcome and about dialogs and the way to the user manual. The welcome dialog
 * supplies marked-up text through GetContent and answers its links in two ways: DialogCommand
 * opens the manual, while OpenURL passes web and mail addresses to OpenDocument. OpenUserManual
 * finds the local manual, tries to open it, falls back to the online one and shows a message only
 * on failure. The about dialog gathers version, system and memory facts once in its constructor,
 * but paints its credits anew whenever it is shown or resized.
 */
#include "app/ui/welcome.h"

#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/ui/colorhelpers.h"
#include "app/ui/formhelpers.h"
#include "app/ui/thememanager.h"
#include "app/ui/weblinks.h"
#include "foundation/bytes.h"
#include "foundation/memory.h"
#include "foundation/module.h"
#include "foundation/os.h"
#include "foundation/strings.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>

namespace app {

// Looks beside the program first and then in the share folder next to the program's own. The
// result is empty when neither place has the file, which OpenUserManualWith reports as Missing.
std::string UserManualPath() {
    namespace fs = std::filesystem;
    // The names are appended without a separator, so the folder has to end in one.
    const std::string folder = foundation::ProgramFolder();
    for (const std::string& candidate :
         {folder + "lettrixmanual.html", folder + "../share/lettrix/lettrixmanual.html"}) {
        std::error_code ec;
        // The error_code overloads keep an unreadable folder from throwing, so the search simply
        // goes on. Resolving the path removes the "..": /opt/bin/../share/lettrix becomes
        // /opt/share/lettrix when no symbolic links are involved.
        if (fs::is_regular_file(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
    }
    return {};
}

std::string OnlineManualAddress() {
    return WebSiteConfig().WebSite + "/lettrix/manual10/";
}

// The opener is a parameter, so the choice between the outcomes does not depend on the desktop.
TManualOutcome OpenUserManualWith(const std::string& aPath, const std::function<bool(const std::string&)>& aOpener) {
    // Without a local file the online manual is not tried at all; it serves only when the file
    // exists but the opener returns false for it.
    if (aPath.empty() || !std::filesystem::is_regular_file(aPath)) return TManualOutcome::Missing;
    try {
        if (aOpener(aPath)) return TManualOutcome::Opened;
        return aOpener(OnlineManualAddress()) ? TManualOutcome::OpenedOnline : TManualOutcome::Failed;
    } catch (const std::exception&) {
        // An opener that throws counts the same as one that fails for both addresses.
        return TManualOutcome::Failed;
    }
}

std::string ManualOutcomeText(TManualOutcome aOutcome) {
    switch (aOutcome) {
    case TManualOutcome::Missing:
        return "Could not open user manual (file does not exist).";
    case TManualOutcome::Failed:
        return "Could not open user manual (no program to open documents or web pages is installed).";
    default:
        // Opened and OpenedOnline have no text, and OpenUserManual takes the empty text as the
        // sign that there is nothing to report.
        return {};
    }
}

void OpenUserManual(QWidget* aWindow) {
    const std::string text = ManualOutcomeText(OpenUserManualWith(UserManualPath(), &OpenDocument));
    if (!text.empty()) QMessageBox::critical(aWindow, "Error", QString::fromStdString(text));
}

bool IsOpenableLink(const std::string& aAddress) {
    for (const char* scheme : {"https://", "http://", "mailto:"})
        if (aAddress.size() > std::string(scheme).size() &&
            QString::fromStdString(aAddress).startsWith(scheme, Qt::CaseInsensitive))
            return true;
    return false;
}

// The build text is preferred and the number fills in when that is blank: "Linux " with " 6.1 "
// gives "Linux (6.1)", and with an empty text and the number 7 it gives "Linux (Build 7)".
std::string OSVersionText(const std::string& aFullName, const std::string& aBuildInfo, uint32_t aBuild) {
    // The system's own texts may end in blanks: one blank before the bracket.
    const std::string name = foundation::Trim(aFullName), build = foundation::Trim(aBuildInfo);
    if (!build.empty()) return name + " (" + build + ")";
    return name + " (Build " + std::to_string(aBuild) + ")";
}

// Returns true on the key that completes the sequence. 7, 7, 3 succeeds because the second 7
// starts afresh, while 7, 5, 3 does not; after a success both keys are needed again.
bool TCrashSequence::Key(int aKey) {
    // "7" then "3".
    if (fFirst && aKey == Qt::Key_3) {
        fFirst = false;
        return true;
    }
    fFirst = aKey == Qt::Key_7;
    return false;
}

// ---- welcome ----

TWelcomeForm::TWelcomeForm(TLettrixSettings& aSettings, QWidget* aOwner)
    : TAbstractWelcomeDialog(aOwner), fSettings(aSettings) {
    setObjectName("WelcomeForm");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The dialog deletes itself when closed, so it must be created with new, and a pointer to it
    // must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    const std::string product = foundation::ProgramVersionInfo().ProductName;
    setWindowTitle(QString::fromStdString("Welcome to " + product));
    auto* bottom = new QWidget(this);
    auto* row = new QHBoxLayout(bottom);
    cbShowStartup = new QCheckBox(QString::fromStdString("Show this Welcome dialog next time you start " + product));
    cbShowStartup->setObjectName("cbShowStartup");
    // Set before toggled is connected, so showing the stored value does not write it back. Without
    // a stored value the box is ticked.
    cbShowStartup->setChecked(fSettings.ReadBool("startup", "showwelcome", true));
    btnClose = new QPushButton("&Close");
    btnClose->setObjectName("btnClose");
    row->addWidget(cbShowStartup, 1);
    row->addWidget(btnClose);
    // No layout is made in this constructor; the one used here is the base class's, and the row
    // goes below what it already holds.
    layout()->addWidget(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Kept as soon as it is made: the dialog is freed with the main window, after the program
    // has left the service, when the user ends the program with the dialog still open.
    connect(cbShowStartup, &QCheckBox::toggled, this, [this](bool aShow) {
        fSettings.WriteBool("startup", "showwelcome", aShow);
        fSettings.SaveChanges();
    });
    FormCreate();
}

TWelcomeForm::~TWelcomeForm() {
    // The check box still exists here, because child widgets are deleted later, by QWidget's
    // destructor. Nothing is saved at this point; the toggled handler has already saved each
    // change.
    fSettings.WriteBool("startup", "showwelcome", cbShowStartup->isChecked());
}

// The words in the [j=] tags, "help" and "pdf", are the ones DialogCommand knows, so a new word
// needs a branch there. Addresses in the [a=] tags must begin with a scheme that IsOpenableLink
// accepts, or OpenURL will only log them.
std::string TWelcomeForm::GetContent() {
    const TWebSiteConfig& site = WebSiteConfig();
    return "Thank you for using the most advanced and easiest to use font manager on the market today![br][br]"
           "[h2]User Manual and Tutorials[/h2][br]Lettrix comes with a robust [j=help]help system[/j] covering all "
           "aspects of the software. The user manual and several tutorials are available [a=" +
           site.WebSite + "/support]online[/a]. For those who prefer to read a hard copy, there is a "
                          "[j=pdf]printable PDF manual[/j].[br][br]"
                          "[h2]FAQ[/h2][br]View answers to the most frequently asked questions about Lettrix [a=" +
           site.WebSite + "/lettrix/faq.html]here[/a].[br][br]"
                          "[h2]Forum[/h2][br]The [a=" +
           site.Forum + "/]forum[/a] is available to you for support and information about managing and designing "
                        "fonts and has become a place where all users of Lettrix can share their knowledge.[br][br]"
                        "[h2]Email Support[/h2][br]If you have any questions, please don't hesitate to [a=" +
           site.SupportMail + "]email our support team[/a]!";
}

void TWelcomeForm::DialogCommand(const std::string& aCommand) {
    // The manual is the help there is on this system.
    if (aCommand == "pdf" || aCommand == "help") OpenUserManual(this);
}

void TWelcomeForm::OpenURL(const std::string& aURL) {
    if (IsOpenableLink(aURL))
        OpenDocument(aURL);
    else
        Log("Welcome", "Not a web address: " + aURL);
}

// ---- about ----

std::string AboutCredits() {
    return "Lettrix is built with Qt, SQLite, zlib, PCRE2, OpenSSL, libcurl and pugixml.\n"
           "Unicode character data: the Unicode Character Database.\n"
           "Icons: the Adwaita icon theme.\n\n"
           "Thanks to everyone who reported problems and suggested improvements.";
}

TAboutDialog::TAboutDialog(const std::string& aCredits, QWidget* aParent)
    : TAbstractAboutDialog(aCredits, aParent) {
    setObjectName("AboutDialog");
    // CustomizeWindowHint drops the default title bar buttons and only the title is added back, so
    // the dialog is left by its Close button or by Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const foundation::TVersionInfo version = foundation::ProgramVersionInfo();
    setWindowTitle(QString::fromStdString("About " + version.ProductName));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QWidget;
    header->setObjectName("pnlHeader");
    header->setAutoFillBackground(true);
    ThemeManager().SetDialogTheme(this);
    auto* headerLayout = new QVBoxLayout(header);
    lblAppName = new QLabel(QString::fromStdString(version.ProductName));
    lblAppName->setObjectName("lblAppName");
    const auto& v = version.FileVersionEx;
    char text[128];
    // snprintf cuts the text to the buffer, closing zero included.
    std::snprintf(text, sizeof text, "Version %d.%d.%d.%d (%s)", v.Major, v.Minor, v.Release, v.Build, "64-bit");
    lblVersion = new QLabel(text);
    lblVersion->setObjectName("lblVersion");
    lblCopyright = new QLabel(QString::fromStdString(version.LegalCopyright));
    lblCopyright->setObjectName("lblCopyright");
    // A version record without a copyright text leaves no blank line in the header.
    lblCopyright->setVisible(!version.LegalCopyright.empty());
    QFont base = font();
    QFont big = base;
    big.setBold(true);
    big.setPointSizeF(base.pointSizeF() * 1.5);
    lblAppName->setFont(big);
    QFont middle = base;
    // Rounded to whole points: a base size of 9 gives 10.8 and so 11, whereas the program name
    // above keeps its 13.5.
    middle.setPointSizeF(qRound(base.pointSizeF() * 1.2));
    lblVersion->setFont(middle);
    lblCopyright->setFont(middle);
    for (QLabel* label : {lblAppName, lblVersion, lblCopyright}) {
        label->setAlignment(Qt::AlignHCenter);
        headerLayout->addWidget(label);
    }
    layout->addWidget(header);

    foundation::TSysInfoOS os;
    lblWinVersion = new QLabel(QString::fromStdString(OSVersionText(os.GetFullOSName(), os.fBuildInfo, os.fBuildNumber)));
    lblWinVersion->setObjectName("lblWinVersion");
    layout->addWidget(lblWinVersion);
    auto* memoryRow = new QHBoxLayout;
    memoryRow->addWidget(new QLabel("Physical memory:"));
    std::string memory;
    // The memory size is only informative: when it can't be read the value stays blank and the
    // dialog opens all the same.
    try {
        memory = foundation::FormatByteSize(foundation::TSysInfoMemory().fPhysical.Total);
    } catch (const std::exception&) {
    }
    lblMemory = new QLabel(QString::fromStdString(memory));
    lblMemory->setObjectName("lblMemory");
    lblMemory->setAlignment(Qt::AlignRight);
    memoryRow->addWidget(lblMemory);
    layout->addLayout(memoryRow);
    const std::string site = WebSiteConfig().WebSite;
    llblDomainName = new QLabel(QString::fromStdString("<a href=\"" + site + "/\">" + site + "</a>"));
    llblDomainName->setObjectName("llblDomainName");
    llblDomainName->setAlignment(Qt::AlignHCenter);
    // The label does not open links by itself, so a click arrives as linkActivated and goes
    // through OpenDocument like the other addresses.
    llblDomainName->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(llblDomainName, &QLabel::linkActivated, this,
            [site] { OpenDocument(site + "/"); });
    layout->addWidget(llblDomainName);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("pnlCredits");
    imgCredits = new QLabel;
    imgCredits->setObjectName("imgCredits");
    // The scroll area takes ownership and makes the label a child of its viewport, which is why
    // DrawCredits can measure the viewport as the label's parent.
    scroll->setWidget(imgCredits);
    scroll->setMinimumHeight(110);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    sbCrash = new QPushButton("Crash");
    sbCrash->setObjectName("sbCrash");
    sbCrash->setFlat(true);
    // Stays hidden until keyPressEvent sees the whole key sequence.
    sbCrash->hide();
    connect(sbCrash, &QPushButton::clicked, this,
            [] { throw std::runtime_error("We hope you enjoyed clicking this crash button"); });
    btnClose = new QPushButton("Close");
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(sbCrash);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addStretch();
    layout->addLayout(buttons);
    UpdateFormThemeType(this);
    resize(460, 420);
    // Needed once here because the show and resize events arrive only when the dialog is shown.
    DrawCredits();
}

// Lets code that knows only the abstract class run the concrete dialog. The dialog lives on the
// stack, and the call returns once the user has closed it.
void TAbstractAboutDialog::ShowModalEx(const std::string& aCredits, QWidget* aParent) {
    TAboutDialog dialog(aCredits, aParent);
    dialog.exec();
}

// Paints the credits into a picture for imgCredits. The font has to be chosen first, since the
// measured height depends on it, and a new picture replaces the old one on each call.
void TAboutDialog::DrawCredits() {
    QFont creditFont("Arial");
    // Whole points again: a dialog font of 10 gives 8, and one of 9 gives 7.2 and so 7.
    creditFont.setPointSizeF(qRound(font().pointSizeF() * 0.8));
    creditFont.setStyleStrategy(QFont::NoAntialias);
    // As wide as the credits panel shows, so that the centred lines sit in its middle.
    const QWidget* viewport = imgCredits->parentWidget();
    // At least 200 wide, so a viewport not yet laid out still gives a usable picture. The dialog's
    // width less 60 serves only if the label has no parent.
    const int width = std::max(200, viewport ? viewport->width() : this->width() - 60);
    // The height of 100000 leaves the text room to wrap freely. Font, width and flags must match
    // those of drawText below, or the lines would break differently and the last ones could be cut
    // off.
    const QRect bounds = QFontMetrics(creditFont).boundingRect(QRect(0, 0, width, 100000),
                                                               Qt::AlignHCenter | Qt::TextWordWrap,
                                                               QString::fromStdString(fCredits));
    // Empty credits measure 0 high, and a pixmap without height is null and can't be painted on,
    // hence at least 1.
    QPixmap picture(width, std::max(1, bounds.height()));
    const QColor background = palette().color(QPalette::Button);
    picture.fill(background);
    QPainter painter(&picture);
    painter.setFont(creditFont);
    // The style's grey text, kept readable on the panel (some styles grey it almost to white).
    painter.setPen(ToQColor(ReadableGrayText(FromQColor(palette().color(QPalette::Disabled, QPalette::Text)),
                                             FromQColor(palette().color(QPalette::Text)), FromQColor(background))));
    painter.drawText(QRect(0, 0, width, bounds.height()), Qt::AlignHCenter | Qt::TextWordWrap,
                     QString::fromStdString(fCredits));
    // The painter has to let go of the picture before the label takes it.
    painter.end();
    imgCredits->setPixmap(picture);
    // The scroll area does not resize its widget unless told to, so the label must take the
    // picture's size itself for the scroll range to be right.
    imgCredits->resize(picture.size());
}

void TAboutDialog::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    // By now the layout can have given the viewport its real width, which the constructor's call
    // could not know.
    DrawCredits();
}

void TAboutDialog::resizeEvent(QResizeEvent* aEvent) {
    QDialog::resizeEvent(aEvent);
    // A new width changes where the lines wrap, so the picture is painted again rather than
    // stretched.
    DrawCredits();
}

void TAboutDialog::keyPressEvent(QKeyEvent* aEvent) {
    // fCrash remembers the 7 between two key events. The key is passed on in either case, so
    // Escape and Enter keep their usual effect.
    if (fCrash.Key(aEvent->key())) sbCrash->show();
    QDialog::keyPressEvent(aEvent);
}

} // namespace app
