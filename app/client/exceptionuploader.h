// Offers the error reports that the programs of the system stored to the maker's error-report
// endpoint, once the user agreed: a background thread looks through the errors folder at start-up
// and every 10 minutes, asks the endpoint whether it wants each report, uploads the wanted ones
// over HTTPS, and marks every report it dealt with by a companion ".prd" file.
#pragma once

#include "foundation/threadex.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace app {

// The endpoint's answer to an offer.
enum TUploadAnswer { uaNone, uaAccept, uaFailed, uaDiscard };

// Whether the user agreed to send error reports: the stored answer, and the question asked on the
// first need (none while the program cannot ask yet). "No" is stored and never asked again.
struct TUploadConsent {
    std::function<std::optional<bool>()> Read;
    std::function<void(bool aAgreed)> Write;
    std::function<std::optional<bool>()> Ask;
};

struct TExceptionUploaderConfig {
    std::string Folder;        // the errors folder, with a trailing separator
    std::string ServerAddress; // scheme and host of the endpoint; only https is used
    std::string CAFile;        // the certificates to trust; empty: the system's store
    uint32_t PassInterval = 600000;
    TUploadConsent Consent;
};

class TExceptionUploaderInstance : public foundation::TThreadEx {
public:
    static constexpr uint32_t kMaxUploads = 10;
    static constexpr size_t kMaxLines = 2048;

    // aStart false runs no thread: tests call ProcessReports themselves.
    explicit TExceptionUploaderInstance(TExceptionUploaderConfig aConfig, bool aStart = true);
    const char* ClassName() const override { return "TExceptionUploaderInstance"; }

    // One pass over the errors folder.
    void ProcessReports();
    uint32_t Uploaded() const { return fUploaded; }
    TUploadAnswer Answer() const { return fAnswer; }
    // Who can ask the user now; wakes the thread when it waits for that.
    void SetAsk(std::function<std::optional<bool>()> aAsk);

    // The report's text as offered: its lines, each followed by CR LF; none when unreadable.
    static std::optional<std::string> LoadReport(const std::string& aPath, size_t& aLineCount);
    // The same from the file's bytes: UTF-16LE after its byte-order mark, else UTF-8.
    static std::string ReportText(std::string aBytes, size_t& aLineCount);
    static size_t Utf16Length(const std::string& aText);

protected:
    void Execute() override;
    void TerminatedSet() override { fWaitSignal.Set(); }

private:
    bool Consented();
    TUploadAnswer Offer(const std::string& aText);
    std::string Upload(const std::string& aText);
    static void WriteMarker(const std::string& aReport, const std::string& aText);

    TExceptionUploaderConfig fConfig;
    std::mutex fConsentLock;
    platform::Event fWaitSignal{false, false};
    std::atomic<uint32_t> fUploaded{0};
    std::atomic<TUploadAnswer> fAnswer{uaNone};
};

// The program's one uploader: created at start (before the single-instance check), freed at end.
class TExceptionUploader {
public:
    // Reads the endpoint and consent from the user's settings and starts the thread.
    static void Initialize();
    static void Finalize();
    // The program sets this once it can show a question; it runs on the uploader's thread.
    static void SetAsk(std::function<std::optional<bool>()> aAsk);
    // The user's settings: "Software\Orvendal\Lettrix", values below.
    static TExceptionUploaderConfig ConfigFromSettings();
};

} // namespace app
