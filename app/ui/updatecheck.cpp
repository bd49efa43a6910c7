/*
 * Asks the update server for a version feed, parses it, and downloads and checks an installer that
 * the feed lists. Check builds the request address, fetches it through TTransfer and has
 * LoadFromStream fill a TUpdateInfo; DownloadAndVerify takes one TInstallerInfo from that and
 * leaves a file on disk only if its checks pass. Both test consent and the HTTPS prefix before any
 * traffic. Check reports failure by throwing EUpdateInfo, DownloadAndVerify through its outcome.
 * Cancelling works through an atomic flag that curl's progress callback polls.
 */
#include "app/ui/updatecheck.h"

#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/client/updatehelper.h"
#include "app/client/xml.h"
#include "app/ui/weblinks.h"
#include "foundation/module.h"
#include "foundation/os.h"
#include "foundation/unix.h"
#include "platform/signing.h"
#include "platform/system.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

constexpr const char* kTag = "Update";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Orvendal)";

// Leading and trailing white space and control characters.
std::string TrimControls(const std::string& aText) {
    // The casts matter: where char is signed, the bytes of a UTF-8 letter are negative and would
    // be trimmed as controls. Text of nothing but blanks gives an empty string.
    size_t first = 0, last = aText.size();
    while (first < last && static_cast<unsigned char>(aText[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(aText[last - 1]) <= ' ')
        --last;
    return aText.substr(first, last - first);
}

// The value of the element's first child node; false when it has none.
bool FirstChildValue(const pugi::xml_node& aElement, std::string& aValue) {
    // A missing element is a null node in pugixml and its first_child() is null too, so callers
    // may pass root.child(...) without testing it.
    const pugi::xml_node child = aElement.first_child();
    if (!aElement || !child) return false;
    aValue = child.value();
    return true;
}

bool StartsWithNoCase(const std::string& aText, const std::string& aPrefix) {
    if (aText.size() < aPrefix.size()) return false;
    for (size_t i = 0; i < aPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(aText[i])) != std::tolower(static_cast<unsigned char>(aPrefix[i])))
            return false;
    return true;
}

} // namespace

// Throws EUpdateInfo on a wrong root, an unsupported version or a missing required element. The
// members are assigned only after these checks, so such a feed leaves the earlier contents in
// place.
void TUpdateInfo::LoadFromStream(const std::string& aBytes) {
    TXMLDocument document;
    document.LoadFromStream(aBytes);
    const pugi::xml_node root = document.Document().document_element();
    if (!root || std::string(root.name()) != "versioninfo") throw EUpdateInfo("Invalid versioninfo format");
    const pugi::xml_attribute version = root.attribute("version");
    // Compared as text, not as a number: "0.1" passes and "0.2" is refused.
    if (!version || std::string(version.value()) > "0.1") throw EUpdateInfo("Unsupported versioninfo format");
    std::string haveUpdate, updateText;
    if (!FirstChildValue(root.child("haveupdate"), haveUpdate) || !FirstChildValue(root.child("updateinfo"), updateText))
        throw EUpdateInfo("Invalid versioninfo format");
    fHasUpdates = haveUpdate == "true";
    fUpdateText = TrimControls(updateText);
    fInstallers.clear();
    for (const pugi::xml_node& node : root.children("installer")) {
        TInstallerInfo info;
        const pugi::xml_attribute id = node.attribute("id"), ver = node.attribute("version");
        // An installer without id, version, url or signature is skipped, and the rest of the feed
        // still counts.
        if (!id || !ver || !FirstChildValue(node.child("url"), info.URL) ||
            !FirstChildValue(node.child("signature"), info.Signature))
            continue;
        try {
            size_t used = 0;
            info.ID = std::stoi(id.value(), &used, 10);
            // stoi stops at the first character that is no digit, so "12x" would pass as 12;
            // comparing the length turns it into 0. Text without a number, or one out of range,
            // ends at 0 through the catch. The entry is kept either way.
            if (used != std::string(id.value()).size()) info.ID = 0;
        } catch (const std::exception&) {
            info.ID = 0;
        }
        info.Version = ver.value();
        // Optional: when it is missing NoCache stays empty, and DownloadAndVerify then adds
        // nothing to the address.
        FirstChildValue(node.child("nocache"), info.NoCache);
        fInstallers.push_back(std::move(info));
    }
}

// The first entry wins when an id occurs twice. The pointer leads into fInstallers, so it must not
// be used after another LoadFromStream or after this object is gone.
const TInstallerInfo* TUpdateInfo::GetInstallerInfo(int32_t aIndex) const {
    for (const TInstallerInfo& info : fInstallers)
        if (info.ID == aIndex) return &info;
    return nullptr;
}

// The result says whether the target is an install command at all, aIndex which installer it
// means. "$install$3" gives true and 3, "$install$3x" and "$install$" give true and -1, and
// "$installer" gives false with aIndex untouched.
bool ParseInstallCommand(const std::string& aTarget, int32_t& aIndex) {
    if (!StartsWithNoCase(aTarget, "$install")) return false;
    // 8 is the length of "$install"; what follows must begin with the second "$".
    const std::string rest = aTarget.substr(8);
    if (rest.empty() || rest[0] != '$') return false;
    try {
        size_t used = 0;
        aIndex = std::stoi(rest.substr(1), &used, 10);
        if (used != rest.size() - 1) aIndex = -1;
    } catch (const std::exception&) {
        aIndex = -1;
    }
    return true;
}

std::string CheckFailedText(const std::string& aError) {
    const std::string product = foundation::ProgramVersionInfo().ProductName;
    return "[h2]Update check failed[/h2][br][br]Cannot check for updates. Please make sure that:[br] [li] You are "
           "connected to the internet [li] " +
           product + " is allowed to make outgoing connections in your firewall.[br][br]The error was:[br][br]" +
           aError;
}

std::string InstallFailedText(const std::string& aError) {
    const std::string site = WebSiteConfig().WebSite;
    // The site appears twice because the [a=...] tag takes the target and the visible text
    // separately.
    return "[h2]Update failed[/h2][br][br]The installation of the update failed.[br][br]Please visit our website "
           "at [a=" +
           site + "]" + site + "[/a] and download the update from there.[br][br]The error returned was:[br][br]" +
           aError;
}

std::string DeclinedText() {
    return "[h2]No update check[/h2][br][br]You have not allowed contacting the update server, so nothing "
           "was "
           "sent.[br]To check for updates at a later time select \"Check for Updates\" in the Help menu.";
}

std::string AbortedText() {
    return "[h2]Update aborted[/h2][br][br]You have cancelled the update.[br]To install the update at a later time "
           "select \"Check for Updates\" in the Help menu.";
}

// Uses plain line breaks, not the bracket tags of the texts above. It tells the user that the
// checks passed, so it belongs to a Verified outcome only.
std::string DownloadedText(const std::string& aPath) {
    const std::string product = foundation::ProgramVersionInfo().ProductName;
    return "The installer was downloaded successfully; its signature and digest were verified.\n\n"
           "It was saved as:\n" +
           aPath + "\n\n" + product +
           " does not run installers on this system: the installer is for another platform (see the README).";
}

TUpdateConfig TUpdateConfig::FromSettings(TLettrixSettings& aSettings) {
    TUpdateConfig config;
    // A setting that is absent keeps the default server of TUpdateConfig. Consent defaults to
    // false, so nothing is sent until the setting says otherwise.
    config.Server = aSettings.ReadString("auto.update", "server", config.Server);
    config.CAFile = aSettings.ReadString("auto.update", "cafile", "");
    config.Consent = aSettings.ReadBool("auto.update", "consent", false);
    config.Interval = aSettings.ReadInteger("auto.update", "interval", 7);
    return config;
}

double DayValueNow() {
    return foundation::Now();
}

// Times are day numbers with a fraction. A true result writes nothing, so the check stays due
// until last.check is moved on elsewhere.
bool BackgroundCheckDue(TLettrixSettings& aSettings, double aNow) {
    const int interval = aSettings.ReadInteger("auto.update", "interval", 7);
    // An interval of 0 or less turns background checks off.
    if (interval <= 0) return false;
    std::string last;
    if (!aSettings.ReadStringEx("auto.update", "last.check", last) || last.empty()) {
        // The first call only starts the clock: at 45000.3 it stores 45000, and with an interval
        // of 7 the check is due from 45007.
        aSettings.WriteInteger("auto.update", "last.check", int32_t(std::lround(aNow)));
        return false;
    }
    return aNow - double(aSettings.ReadInteger("auto.update", "last.check", 0)) >= interval;
}

namespace {

// Every transfer: HTTPS only, also after a redirection, certificates verified, no cookies.
class TTransfer {
public:
    TTransfer(const std::string& aCAFile) : fCurl(curl_easy_init()) {
        if (!fCurl) throw EUpdateInfo("The transfer could not be set up");
        curl_easy_setopt(fCurl, CURLOPT_PROTOCOLS_STR, "https");
        // Set separately because a redirection could otherwise lead from HTTPS to another
        // protocol.
        curl_easy_setopt(fCurl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(fCurl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(fCurl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(fCurl, CURLOPT_USERAGENT, kUserAgent);
        // Keeps curl from using signals for its timeouts, which is not safe in a program with
        // several threads.
        curl_easy_setopt(fCurl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(fCurl, CURLOPT_CONNECTTIMEOUT, 30L);
        // Makes an HTTP status of 400 or above an error; otherwise the server's error page would
        // arrive as a feed or an installer.
        curl_easy_setopt(fCurl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(fCurl, CURLOPT_ERRORBUFFER, fError);
        // curl keeps only the pointer to this list, so it is a member and is freed in the
        // destructor, after the last transfer.
        fHeaders = curl_slist_append(nullptr, "Accept: text/html, */*");
        curl_easy_setopt(fCurl, CURLOPT_HTTPHEADER, fHeaders);
        // With no file configured curl keeps its default certificate store.
        if (!aCAFile.empty()) curl_easy_setopt(fCurl, CURLOPT_CAINFO, aCAFile.c_str());
    }
    ~TTransfer() {
        curl_slist_free_all(fHeaders);
        curl_easy_cleanup(fCurl);
    }
    // CURLE_OK, or the code with its message in aMessage.
    CURLcode Get(const std::string& aUrl, std::string& aMessage) {
        // Cleared so that a message from an earlier call on this handle is not reported again;
        // when curl leaves it empty, the general text for the code is used.
        fError[0] = 0;
        curl_easy_setopt(fCurl, CURLOPT_URL, aUrl.c_str());
        const CURLcode code = curl_easy_perform(fCurl);
        if (code != CURLE_OK) aMessage = fError[0] ? fError : curl_easy_strerror(code);
        return code;
    }
    CURL* Handle() { return fCurl; }

private:
    CURL* fCurl;
    curl_slist* fHeaders = nullptr;
    char fError[CURL_ERROR_SIZE] = {};
};

// curl takes any count other than the one it passed as a write error and ends the transfer, which
// is how an oversized feed is stopped.
size_t CollectBody(char* aData, size_t aSize, size_t aCount, void* aBody) {
    auto* body = static_cast<std::string*>(aBody);
    if (body->size() > 4 * 1024 * 1024) return 0; // a feed is small
    body->append(aData, aSize * aCount);
    return aSize * aCount;
}

// What the curl callbacks need during one transfer. It owns nothing: the descriptor is closed by
// whoever opened it, and a null Progress or Cancel means no reports or no cancelling.
struct TFileSink {
    int Fd = -1;
    const std::function<void(uint64_t, uint64_t)>* Progress = nullptr;
    const std::atomic<bool>* Cancel = nullptr;
};

size_t WriteFile(char* aData, size_t aSize, size_t aCount, void* aSink) {
    auto* sink = static_cast<TFileSink*>(aSink);
    size_t done = 0, total = aSize * aCount;
    while (done < total) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        // Returning 0 makes curl fail the transfer.
        const ssize_t n = ::write(sink->Fd, aData + done, total - done);
        if (n <= 0) return 0;
        done += size_t(n);
    }
    return total;
}

// Runs on the thread that performs the transfer. A result other than 0 makes curl abort it; aTotal
// is 0 while the size is unknown.
int TransferProgress(void* aSink, curl_off_t aTotal, curl_off_t aNow, curl_off_t, curl_off_t) {
    auto* sink = static_cast<TFileSink*>(aSink);
    if (sink->Cancel && *sink->Cancel) return 1;
    // Tests the pointer first and then the function, since a caller may pass an empty
    // std::function.
    if (sink->Progress && *sink->Progress) (*sink->Progress)(uint64_t(aNow), uint64_t(aTotal));
    return 0;
}

std::string Escape(CURL* aCurl, const std::string& aText) {
    char* escaped = curl_easy_escape(aCurl, aText.data(), int(aText.size()));
    // Copied before curl_free, because the escaped text belongs to curl.
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    return result;
}

} // namespace

// Each variable part but the server is escaped, so a "&" or a blank in it cannot break the query.
// The path starts with a slash, so Server is expected without one at its end. mod is 1 for a
// background check and 0 for one the user asked for.
std::string TUpdateChecker::RequestAddress(bool aBackground) const {
    const foundation::TVersionInfo version = foundation::ProgramVersionInfo();
    foundation::TSysInfoOS os;
    // This handle serves the escaping only; the request itself goes through the one in TTransfer.
    CURL* curl = curl_easy_init();
    const std::string address = fConfig.Server + "/process.php?app=" + Escape(curl, fConfig.ProductCode) +
                                "&ver=" + Escape(curl, version.FileVersion) +
                                "&tar=x64&arc=" + (os.fArchitecture == 64 ? "x64" : "x86") +
                                "&lng=en&mod=" + (aBackground ? "1" : "0") +
                                "&hash=" + Escape(curl, foundation::ProgramDigest());
    curl_easy_cleanup(curl);
    return address;
}

TUpdateInfo TUpdateChecker::Check(bool aBackground, const std::atomic<bool>* aCancel) {
    if (!fConfig.Consent) throw EUpdateInfo("You have not allowed contacting the update server");
    if (!StartsWithNoCase(fConfig.Server, "https://")) throw EUpdateInfo("The update server is not an HTTPS address");
    TTransfer transfer(fConfig.CAFile);
    std::string body, message;
    curl_easy_setopt(transfer.Handle(), CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(transfer.Handle(), CURLOPT_WRITEDATA, &body);
    // Limits the whole request in seconds, not just the connecting.
    curl_easy_setopt(transfer.Handle(), CURLOPT_TIMEOUT, 120L);
    TFileSink sink;
    sink.Cancel = aCancel;
    // curl calls the progress function only with this at 0, and without it the cancel flag would
    // go unread.
    curl_easy_setopt(transfer.Handle(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(transfer.Handle(), CURLOPT_XFERINFOFUNCTION, &TransferProgress);
    curl_easy_setopt(transfer.Handle(), CURLOPT_XFERINFODATA, &sink);
    // A cancelled check also ends here, as an EUpdateInfo with curl's message for the abort.
    if (transfer.Get(RequestAddress(aBackground), message) != CURLE_OK) throw EUpdateInfo(message);
    TUpdateInfo info;
    info.LoadFromStream(body);
    return info;
}

std::string TUpdateChecker::DownloadFolder() {
    const std::string folder = platform::ShellFolderPath(platform::TShellFolder::LocalAppData) + "Updates/";
    platform::ForceFolder(folder, 0700);
    // Sets owner-only rights explicitly, whatever the umask or an already existing folder would
    // leave.
    chmod(folder.c_str(), 0700);
    return folder;
}

// Backslashes count as separators too, so the result contains neither kind and stays inside the
// download folder: "files/setup.exe?x=1" gives "setup.exe".
std::string TUpdateChecker::ExtractURLFileName(const std::string& aURL) {
    std::string name = aURL;
    for (char& c : name)
        if (c == '\\') c = '/';
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole text is kept.
    name = name.substr(name.find_last_of('/') + 1);
    if (const size_t query = name.find_first_of("?#"); query != std::string::npos) name.resize(query);
    // An address ending in a slash leaves no name, and "." or ".." would mean a folder.
    if (name.empty() || name == "." || name == "..") name = "installer.exe";
    return name;
}

TDownloadOutcome TUpdateChecker::DownloadAndVerify(const TInstallerInfo& aInstaller,
                                                   const std::function<void(uint64_t, uint64_t)>& aProgress,
                                                   const std::atomic<bool>& aCancel) {
    TDownloadOutcome outcome;
    const std::string path = DownloadFolder() + ExtractURLFileName(aInstaller.URL);
    std::string url = aInstaller.URL;
    if (!aInstaller.NoCache.empty()) url += "?nocache=" + aInstaller.NoCache;
    if (!fConfig.Consent || !StartsWithNoCase(url, "https://")) {
        outcome.Error = "Socket error: the installer's address is not an HTTPS address";
        return outcome;
    }
    TFileSink sink;
    sink.Progress = &aProgress;
    sink.Cancel = &aCancel;
    ::unlink(path.c_str());
    // The unlink clears an earlier download first. O_NOFOLLOW makes the call fail if a symbolic
    // link stands at the path, so nothing is written through it, and 0600 leaves the file to its
    // owner.
    sink.Fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (sink.Fd < 0) {
        outcome.Error = "Socket error: the file " + path + " could not be created";
        return outcome;
    }
    CURLcode code;
    std::string message;
    {
        // The inner block destroys the transfer before the descriptor is closed, so no callback
        // can write to a closed one.
        TTransfer transfer(fConfig.CAFile);
        curl_easy_setopt(transfer.Handle(), CURLOPT_WRITEFUNCTION, &WriteFile);
        curl_easy_setopt(transfer.Handle(), CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(transfer.Handle(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(transfer.Handle(), CURLOPT_XFERINFOFUNCTION, &TransferProgress);
        curl_easy_setopt(transfer.Handle(), CURLOPT_XFERINFODATA, &sink);
        code = transfer.Get(url, message);
    }
    ::close(sink.Fd);
    // Tested before the curl code because an aborted transfer reports an error as well. A cancel
    // that comes after the last byte also discards the file.
    if (aCancel) {
        ::unlink(path.c_str());
        outcome.Result = TDownloadResult::Cancelled;
        return outcome;
    }
    if (code != CURLE_OK) {
        // What was written is no installer: it goes, and the transfer's own error is shown.
        ::unlink(path.c_str());
        outcome.Error = "Socket error: " + message;
        return outcome;
    }
    // The feed's Signature is the expected digest of the file. It is lowered so that upper-case
    // digits in the feed still match.
    std::string digest, expected = aInstaller.Signature;
    for (char& c : expected)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The signer is looked up only when the digest matches; a file that cannot be read counts as a
    // mismatch.
    const bool digestMatches = GetFileDigest(path, digest) && digest == expected;
    const bool signatureValid = digestMatches && platform::FileSignerName(path).has_value();
    if (!digestMatches || !signatureValid) {
        Log(kTag, std::string("The downloaded installer failed its ") + (digestMatches ? "signature" : "digest") +
                      " check; removed");
        ::unlink(path.c_str());
        outcome.Result = TDownloadResult::SignatureFailed;
        outcome.Error = kSignatureCheckFailed;
        return outcome;
    }
    // Reached only when both checks passed, so no rejected file is recorded. From here on the file
    // stays on disk.
    TUpdateRegistry().SetUpdateInformation(digest, aInstaller.Version, path);
    Log(kTag, "A verified installer was saved as " + path);
    outcome.Result = TDownloadResult::Verified;
    outcome.Path = path;
    return outcome;
}

} // namespace app
