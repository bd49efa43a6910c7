/*
 * Sends stored error reports to a server from one background thread. Execute repeats
 * ProcessReports, which takes unmarked files through LoadReport, Consented, Offer and Upload; the
 * file left by WriteMarker keeps a later pass from handling a report again. fAnswer and fUploaded
 * carry over between passes, so a failed offer or the tenth upload ends the work of this instance.
 * The consent functions are shared with the caller of SetAsk and guarded by fConsentLock, while
 * gInstanceLock guards the pointer to the instance. Initialize has to come before SetAsk, which
 * otherwise does nothing.
 */
#include "app/client/exceptionuploader.h"

#include "app/client/log.h"
#include "foundation/exceptionhandler.h"
#include "foundation/module.h"
#include "foundation/strings.h"
#include "platform/registry.h"

#include <curl/curl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace app {

namespace {
constexpr const char* kTag = "ExceptionUploader";
constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Orvendal)";
constexpr const char* kSettingsKey = "\\Software\\Orvendal\\Lettrix";
constexpr const char* kConsentValue = "ErrorReportUpload";
constexpr const char* kServerValue = "ErrorReportServer";
constexpr const char* kCAFileValue = "ErrorReportCAFile";
constexpr const char* kDefaultServer = "https://www.orvendal.com";

// Offer and Upload catch it as std::exception: the first turns it into uaFailed, the second into
// the marker's text.
struct TCurlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends a transfer when the thread is told to end, so that the program's end does not wait for it.
int Progress(void* aThread, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // libcurl gives up a transfer when this callback returns anything but 0.
    return static_cast<foundation::TThreadEx*>(aThread)->Terminated() ? 1 : 0;
}

// libcurl may deliver one body in several pieces, hence the append. Returning less than it handed
// over would make it fail the transfer.
size_t CollectBody(char* aData, size_t aSize, size_t aCount, void* aBody) {
    static_cast<std::string*>(aBody)->append(aData, aSize * aCount);
    return aSize * aCount;
}

std::string Escape(CURL* aCurl, const std::string& aText) {
    // Percent-escapes the text, so "a b" becomes "a%20b". A null result means failure and gives an
    // empty string; curl_free accepts the null.
    char* escaped = curl_easy_escape(aCurl, aText.data(), int(aText.size()));
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    return result;
}

bool IsHttps(const std::string& aAddress) {
    std::string scheme = aAddress.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https://";
}

// One blocking request; the body of a successful answer, or TCurlError with the reason.
class TRequest {
public:
    TRequest(const TExceptionUploaderConfig& aConfig, foundation::TThreadEx& aThread) : fCurl(curl_easy_init()) {
        if (!fCurl) throw TCurlError("cannot create a request");
        curl_easy_setopt(fCurl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(fCurl, CURLOPT_XFERINFOFUNCTION, &Progress);
        // The address is that of the TThreadEx base, the type Progress casts back to. The thread
        // must outlive the request.
        curl_easy_setopt(fCurl, CURLOPT_XFERINFODATA, &aThread);
        curl_easy_setopt(fCurl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(fCurl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(fCurl, CURLOPT_USERAGENT, kUserAgent);
        // Without this libcurl may use signals to time out name lookups, which does not suit a
        // program with several threads.
        curl_easy_setopt(fCurl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(fCurl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(fCurl, CURLOPT_TIMEOUT, 120L);
        // An HTTP status of 400 or more becomes an error; otherwise the error page would be
        // returned as if it were the endpoint's answer.
        curl_easy_setopt(fCurl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(fCurl, CURLOPT_WRITEFUNCTION, &CollectBody);
        curl_easy_setopt(fCurl, CURLOPT_WRITEDATA, &fBody);
        if (!aConfig.CAFile.empty()) curl_easy_setopt(fCurl, CURLOPT_CAINFO, aConfig.CAFile.c_str());
    }
    ~TRequest() {
        if (fMime) curl_mime_free(fMime);
        curl_easy_cleanup(fCurl);
    }
    CURL* Handle() { return fCurl; }
    // The first field creates the form, and with it Perform sends a POST; a request without
    // fields, as in Offer, stays a GET. libcurl copies the data, so the escaped string may go at
    // the end of this call.
    void AddField(const char* aName, const std::string& aValue) {
        if (!fMime) fMime = curl_mime_init(fCurl);
        curl_mimepart* part = curl_mime_addpart(fMime);
        curl_mime_name(part, aName);
        const std::string escaped = Escape(fCurl, aValue);
        curl_mime_data(part, escaped.data(), escaped.size());
    }
    // The body gathers in fBody and is not emptied here, so each request needs an object of its
    // own.
    std::string Perform(const std::string& aUrl) {
        curl_easy_setopt(fCurl, CURLOPT_URL, aUrl.c_str());
        if (fMime) curl_easy_setopt(fCurl, CURLOPT_MIMEPOST, fMime);
        const CURLcode code = curl_easy_perform(fCurl);
        if (code != CURLE_OK) throw TCurlError(curl_easy_strerror(code));
        return fBody;
    }

private:
    CURL* fCurl;
    curl_mime* fMime = nullptr;
    std::string fBody;
};

std::once_flag gCurlInit;
std::mutex gInstanceLock;
foundation::TThreadExPtr<TExceptionUploaderInstance> gInstance;
} // namespace

TExceptionUploaderInstance::TExceptionUploaderInstance(TExceptionUploaderConfig aConfig, bool aStart)
    : TThreadEx("TExceptionUploaderInstance", !aStart), fConfig(std::move(aConfig)) {
    // libcurl's global set-up belongs to the whole process, so further instances, as in tests,
    // must not repeat it.
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void TExceptionUploaderInstance::SetAsk(std::function<std::optional<bool>()> aAsk) {
    {
        std::lock_guard<std::mutex> lock(fConsentLock);
        fConfig.Consent.Ask = std::move(aAsk);
    }
    // A pass that stopped because nobody could ask is repeated at once, not after PassInterval.
    fWaitSignal.Set();
}

// The wait comes after the pass, so the first pass runs at once. A uaDiscard does not end the
// loop: reports that appear later still get their marker. An exception costs only the current
// pass.
void TExceptionUploaderInstance::Execute() {
    while (!Terminated() && fUploaded < kMaxUploads && fAnswer != uaFailed) {
        try {
            ProcessReports();
        } catch (const std::exception& e) {
            Log(kTag, std::string("Pass failed: ") + e.what());
        }
        // SetAsk and TerminatedSet cut this wait short through the signal.
        fWaitSignal.Wait(fConfig.PassInterval);
    }
}

void TExceptionUploaderInstance::ProcessReports() {
    namespace fs = std::filesystem;
    // The filesystem calls given this object report failure through it rather than throw; a
    // listing that breaks off keeps the names found so far.
    std::error_code error;
    if (!fs::is_directory(fConfig.Folder, error)) return;
    std::vector<std::string> reports;
    for (fs::directory_iterator it(fConfig.Folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".dat") reports.push_back(it->path().string());
    std::sort(reports.begin(), reports.end());

    for (const std::string& report : reports) {
        // With twelve wanted reports ten are uploaded, and the last two stay unmarked for another
        // run.
        if (Terminated() || fUploaded >= kMaxUploads) break;
        // The marker for "a.dat" is "a.prd" beside it; its existence alone counts, not its text.
        if (fs::exists(fs::path(report).replace_extension(".prd"), error)) continue;
        size_t lines = 0;
        const std::optional<std::string> text = LoadReport(report, lines);
        if (!text) {
            // A report being written or locked is tried again in a later pass.
            Log(kTag, "Cannot read " + report + ", skipped");
            continue;
        }
        // 2048 lines still pass, 2049 do not. This comes before the consent check because nothing
        // is sent.
        if (lines > kMaxLines) {
            WriteMarker(report, "Ignored - Too Large");
            continue;
        }
        // After a uaDiscard no further offer is made, and the remaining reports are marked without
        // asking the endpoint or the user. Consent is needed only here, so the user is not
        // troubled until there is a readable report to offer.
        if (fAnswer == uaNone || fAnswer == uaAccept) {
            // Leaves fAnswer and the report as they are, so a later pass begins again with the
            // same report.
            if (!Consented()) return;
            fAnswer = Offer(*text);
        }
        if (fAnswer == uaAccept) {
            // Counted before the upload, so failed uploads use up the limit too. Upload returns a
            // text in either case, so a failed one is also marked and not tried again.
            ++fUploaded;
            WriteMarker(report, Upload(*text));
        } else if (fAnswer == uaFailed) {
            // No marker is written, which leaves this report and the following ones for another
            // run; Execute ends on the same answer.
            break;
        } else if (fAnswer == uaDiscard) {
            WriteMarker(report, "Ignored");
        }
    }
}

bool TExceptionUploaderInstance::Consented() {
    // A copy: asking waits for the main thread, which may be setting the asker meanwhile.
    TUploadConsent consent;
    {
        std::lock_guard<std::mutex> lock(fConsentLock);
        consent = fConfig.Consent;
    }
    // A stored answer, yes or no, settles the matter. An empty one means that the user has not
    // decided yet.
    if (consent.Read)
        if (const std::optional<bool> stored = consent.Read()) return *stored;
    if (!consent.Ask) return false; // asked once the program can
    const std::optional<bool> answer = consent.Ask();
    // No answer is not a refusal: nothing is stored, and the question returns in a later pass.
    if (!answer) return false;
    if (consent.Write) consent.Write(*answer);
    Log(kTag, *answer ? "The user agreed to send error reports" : "The user declined to send error reports");
    return *answer;
}

// Tells the endpoint the program's name, its version and the report's size, not the text itself.
// Whatever goes wrong, from a timeout to an unexpected body, gives uaFailed.
TUploadAnswer TExceptionUploaderInstance::Offer(const std::string& aText) {
    // Upload has no such check of its own; it is reached only after an offer that passed this one.
    if (!IsHttps(fConfig.ServerAddress)) {
        Log(kTag, "Error reports are sent over HTTPS only, not to \"" + fConfig.ServerAddress + "\"");
        return uaFailed;
    }
    try {
        const foundation::TVersionInfo version = foundation::ProgramVersionInfo();
        TRequest request(fConfig, *this);
        const std::string body =
            request.Perform(fConfig.ServerAddress + "/error.php?app=" + Escape(request.Handle(), version.ProductName) +
                            "&ver=" + Escape(request.Handle(), version.FileVersion) +
                            "&size=" + std::to_string(Utf16Length(aText)));
        // The body must match exactly: "Accept" followed by a line break counts as a failure.
        if (body == "Accept") return uaAccept;
        if (body == "Discard") return uaDiscard;
        Log(kTag, "The endpoint answered the offer with \"" + body.substr(0, 80) + "\"");
    } catch (const std::exception& e) {
        Log(kTag, std::string("Offer failed: ") + e.what());
    }
    return uaFailed;
}

// The result is the marker's text: the endpoint's answer, or "Error: " with the reason. Exceptions
// stop here, so the caller gets to write the marker.
std::string TExceptionUploaderInstance::Upload(const std::string& aText) {
    try {
        const foundation::TVersionInfo version = foundation::ProgramVersionInfo();
        TRequest request(fConfig, *this);
        request.AddField("app", version.ProductName);
        request.AddField("ver", version.FileVersion);
        request.AddField("data", aText);
        return request.Perform(fConfig.ServerAddress + "/error.php");
    } catch (const std::exception& e) {
        return std::string("Error: ") + e.what();
    }
}

std::optional<std::string> TExceptionUploaderInstance::LoadReport(const std::string& aPath, size_t& aLineCount) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(aPath, error)) return std::nullopt;
    std::ifstream in(aPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    // An empty file sets the fail bit of buffer only; it gives an empty text with 0 lines, not the
    // result for an unreadable file.
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ReportText(buffer.str(), aLineCount);
}

// CR, LF and CR LF each end a line, and all come out as CR LF. "a\nb\r\nc" gives "a\r\nb\r\nc\r\n"
// and a count of 3. A break at the very end adds no empty line, while "a\n\n" counts 2.
std::string TExceptionUploaderInstance::ReportText(std::string aBytes, size_t& aLineCount) {
    // The programs write their reports as UTF-16LE with a byte-order mark; others may be UTF-8.
    if (aBytes.rfind("\xFF\xFE", 0) == 0)
        aBytes = foundation::Utf16LEBytesToUtf8(aBytes.data() + 2, aBytes.size() - 2);
    else if (aBytes.rfind("\xEF\xBB\xBF", 0) == 0)
        aBytes.erase(0, 3);
    std::string text;
    aLineCount = 0;
    size_t start = 0;
    while (start < aBytes.size()) {
        size_t end = aBytes.find_first_of("\r\n", start);
        const size_t stop = end == std::string::npos ? aBytes.size() : end;
        text.append(aBytes, start, stop - start).append("\r\n");
        ++aLineCount;
        if (end == std::string::npos) break;
        // Steps over CR LF as one break: in "a\r\nb" end is 1 and start becomes 3. The length is
        // tested first because a CR may be the last byte.
        start = end + ((aBytes[end] == '\r' && end + 1 < aBytes.size() && aBytes[end + 1] == '\n') ? 2 : 1);
    }
    return text;
}

size_t TExceptionUploaderInstance::Utf16Length(const std::string& aText) {
    return foundation::Utf16Length(aText);
}

void TExceptionUploaderInstance::WriteMarker(const std::string& aReport, const std::string& aText) {
    // A marker that cannot be written leaves the report to be offered again later.
    std::ofstream out(std::filesystem::path(aReport).replace_extension(".prd"), std::ios::binary | std::ios::trunc);
    // The stream is binary, so CR LF reaches the file unchanged on any platform.
    out << aText << "\r\n";
}

TExceptionUploaderConfig TExceptionUploader::ConfigFromSettings() {
    TExceptionUploaderConfig config;
    config.Folder = foundation::TExceptionHandler::ReportFolder();
    config.ServerAddress = kDefaultServer;
    platform::TRegistry registry;
    if (registry.OpenKeyReadOnly(kSettingsKey)) {
        // An empty stored address counts as none and leaves the default.
        if (auto server = registry.ReadString(kServerValue); server && !server->empty()) config.ServerAddress = *server;
        if (auto caFile = registry.ReadString(kCAFileValue)) config.CAFile = *caFile;
    }
    // Both consent functions open the key themselves, since they run later, on the uploader's
    // thread, when the registry object above is gone. A missing key or value means undecided; any
    // number but 0 means yes.
    config.Consent.Read = []() -> std::optional<bool> {
        platform::TRegistry settings;
        if (!settings.OpenKeyReadOnly(kSettingsKey)) return std::nullopt;
        const std::optional<int32_t> value = settings.ReadInteger(kConsentValue);
        if (!value) return std::nullopt;
        return *value != 0;
    };
    config.Consent.Write = [](bool aAgreed) {
        platform::TRegistry settings;
        // If the key cannot be opened, the answer holds for this one call of Consented and the
        // question comes again.
        if (settings.OpenKey(kSettingsKey, true)) settings.WriteInteger(kConsentValue, aAgreed ? 1 : 0);
    };
    return config;
}

void TExceptionUploader::Initialize() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // A second call changes nothing while an instance exists; after Finalize a new one can be
    // started.
    if (!gInstance) gInstance = foundation::TThreadEx::Create<TExceptionUploaderInstance>(ConfigFromSettings());
}

void TExceptionUploader::Finalize() {
    foundation::TThreadExPtr<TExceptionUploaderInstance> instance;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        // Moved out under the lock but ended outside it, so a SetAsk during the wait finds no
        // instance and returns instead of blocking.
        instance = std::move(gInstance);
    }
    instance.reset(); // terminates the thread, which wakes it, and waits
}

void TExceptionUploader::SetAsk(std::function<std::optional<bool>()> aAsk) {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // Without an instance the function is dropped, not kept for a later Initialize.
    if (gInstance) gInstance->SetAsk(std::move(aAsk));
}

} // namespace app
