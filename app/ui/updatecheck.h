// The update check without its window: the server's version-information document, the request
// address, the background schedule, and the installer download with its checks. An installer is
// kept only when its signature verifies and its digest is the one announced; it is recorded for
// the user and never run.
#pragma once

#include "foundation/exceptions.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace app {

class TLettrixSettings;

using foundation::Exception;
FOUNDATION_EXCEPTION(EUpdateInfo, Exception);

struct TInstallerInfo {
    int32_t ID = 0;
    std::string Version, URL, Signature, NoCache;
};

class TUpdateInfo {
public:
    // Raises EUpdateInfo "Invalid versioninfo format" / "Unsupported versioninfo format"; the XML
    // reader's own errors pass through.
    void LoadFromStream(const std::string& aBytes);
    const TInstallerInfo* GetInstallerInfo(int32_t aIndex) const;
    bool HasUpdates() const { return fHasUpdates; }
    const std::string& UpdateText() const { return fUpdateText; }
    const std::vector<TInstallerInfo>& Installers() const { return fInstallers; }

private:
    std::vector<TInstallerInfo> fInstallers;
    bool fHasUpdates = false;
    std::string fUpdateText;
};

// A news-text link target "$install$<n>": true with the installer number (-1 when it is not a
// number); false for any other target or "$install" alone.
bool ParseInstallCommand(const std::string& aTarget, int32_t& aIndex);

// The status texts in bracket markup.
std::string CheckFailedText(const std::string& aError);
std::string InstallFailedText(const std::string& aError);
std::string AbortedText();
// The user declined contacting the update server: nothing failed.
std::string DeclinedText();
std::string DownloadedText(const std::string& aPath);
inline constexpr const char* kSignatureCheckFailed = "Signature check failed (0x0000004)";

// Settings of section "auto.update": the feed's server (HTTPS only), the certificates to trust
// (empty: the system's), whether the user agreed to contact it, and the days between checks.
struct TUpdateConfig {
    std::string Server = "https://update.orvendal.com";
    std::string CAFile;
    bool Consent = false;
    int Interval = 7;
    // The product the server is asked about (the form's GetProductCode).
    std::string ProductCode = "lx";
    static TUpdateConfig FromSettings(TLettrixSettings& aSettings);
};

// The current date-time as days since 30 December 1899.
double DayValueNow();
// The background rule: an interval of 0 or less never checks; a missing "last.check" is written
// (today) and nothing is checked this time; otherwise a check is due once the interval has passed.
bool BackgroundCheckDue(TLettrixSettings& aSettings, double aNow);

enum class TDownloadResult { Verified, Cancelled, TransferFailed, SignatureFailed };
struct TDownloadOutcome {
    TDownloadResult Result = TDownloadResult::TransferFailed;
    std::string Path;  // where the verified installer is
    std::string Error; // the text for the install-failed page
};

class TUpdateChecker {
public:
    explicit TUpdateChecker(TUpdateConfig aConfig) : fConfig(std::move(aConfig)) {}
    // "<server>/process.php?app=lx&ver=..&tar=x64&arc=..&lng=en&mod=0|1&hash=.."
    std::string RequestAddress(bool aBackground) const;
    // Asks the server and reads its answer; raises with the reason on any failure, and when the
    // user has not agreed yet or the server is not an HTTPS address.
    TUpdateInfo Check(bool aBackground, const std::atomic<bool>* aCancel = nullptr);
    // Fetches the installer into the private download folder, checks its signature and digest,
    // and records it under the Updates key. Progress reports (received, total) come from the
    // transfer's thread; aCancel ends the transfer.
    TDownloadOutcome DownloadAndVerify(const TInstallerInfo& aInstaller,
                                       const std::function<void(uint64_t, uint64_t)>& aProgress,
                                       const std::atomic<bool>& aCancel);
    // users/<user>/local/Updates/, mode 0700.
    static std::string DownloadFolder();
    // The file name an address ends in; never a path of its own.
    static std::string ExtractURLFileName(const std::string& aURL);

private:
    TUpdateConfig fConfig;
};

} // namespace app
