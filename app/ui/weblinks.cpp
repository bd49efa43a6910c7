/*
 * Turns page numbers into addresses and hands documents and addresses to one replaceable opener.
 * OpenWebPage builds its address with WebPageAddress and passes it to OpenDocument, which prefers
 * the opener set by SetDocumentOpener and otherwise uses the desktop services. The site
 * configuration and the opener are each a single object for the whole program.
 */
#include "app/ui/weblinks.h"

#include "foundation/module.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace app {

TWebSiteConfig& WebSiteConfig() {
    // Callers get a reference to the one object, so a change made through it shows in every
    // address built afterwards.
    static TWebSiteConfig config;
    return config;
}

std::string GetWebQuery() {
    return "prod=lx&ver=" + foundation::ProgramVersionInfo().FileVersion;
}

std::string WebPageAddress(int aPage, bool aQuery) {
    const auto& config = WebSiteConfig();
    std::string address;
    switch (aPage) {
    case 1:
        address = config.WebSite + "/support";
        break;
    case 2:
        address = config.WebSite + "/company/news";
        break;
    case 6:
        address = config.WebSite + "/download";
        break;
    case 7:
        address = config.Forum + "/";
        break;
    case 9:
        address = config.WebSite + "/font-manager/lettrix/tutorials/pellmor";
        break;
    case 10:
        address = config.WebSite + "/font-editor/inkvessel";
        break;
    case 11:
        address = config.WebSite + "/font-manager/lettrix/promote";
        break;
    case 12:
        address = config.SupportMail;
        break;
    default:
        address = config.WebSite + "/";
        break;
    }
    if (aQuery) address += "?" + GetWebQuery();
    return address;
}

namespace {

TDocumentOpener& Opener() {
    static TDocumentOpener opener;
    return opener;
}

} // namespace

void SetDocumentOpener(TDocumentOpener aOpener) {
    // Setting an empty function brings the desktop services back.
    Opener() = std::move(aOpener);
}

bool OpenDocument(const std::string& aPathOrAddress) {
    // A replaced opener gets the text first and unchecked, even when it is empty or no GUI
    // application exists.
    if (Opener()) return Opener()(aPathOrAddress);
    if (!qGuiApp || aPathOrAddress.empty()) return false;
    // A path becomes a file address; the desktop services start the opener with the address as
    // its one argument.
    QString text = QString::fromStdString(aPathOrAddress);
    // Only a leading slash marks a path. Everything else is parsed strictly, so a malformed
    // address gives false instead of being repaired by Qt.
    QUrl url = aPathOrAddress[0] == '/' ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    return QDesktopServices::openUrl(url);
}

bool OpenWebPage(QWidget*, int aPage, bool aQuery) {
    return OpenDocument(WebPageAddress(aPage, aQuery));
}

} // namespace app
