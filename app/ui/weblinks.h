// The maker's web pages by number, opened with the product code and program version appended,
// and the desktop's opener for documents and addresses.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace app {

// Where the maker's pages live; values of the deliverable, kept in one place.
struct TWebSiteConfig {
    std::string WebSite = "https://www.orvendal.com";
    std::string Forum = "https://forum.orvendal.com";
    std::string SupportMail = "mailto:support@orvendal.com";
};
TWebSiteConfig& WebSiteConfig();

// "prod=lx&ver=" and the program's file version.
std::string GetWebQuery();
// The address of a page number (an unknown number gives the web site's root), with "?" and the
// query appended when asked.
std::string WebPageAddress(int aPage, bool aQuery);

// Opens a file path or an address with the desktop's opener, handed over as one argument and never
// through a shell. Tests replace the opener.
using TDocumentOpener = std::function<bool(const std::string&)>;
void SetDocumentOpener(TDocumentOpener aOpener);
bool OpenDocument(const std::string& aPathOrAddress);

bool OpenWebPage(QWidget* aWindow, int aPage, bool aQuery);

} // namespace app
