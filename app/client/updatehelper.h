// What the program keeps between runs about a downloaded update installer, and the start-up step
// that runs a waiting installer before any window opens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace app {

// "Software\Orvendal\<product name>\Updates" of the user's registry. Failures are swallowed: reads
// give their defaults, writes do nothing.
class TUpdateRegistry {
public:
    TUpdateRegistry();
    std::string ReadString(const std::string& aName, const std::string& aDefault);
    void WriteString(const std::string& aName, const std::string& aValue);
    int32_t ReadInt(const std::string& aName, int32_t aDefault);
    void WriteInt(const std::string& aName, int32_t aValue);
    // False when no installer was recorded ("Signature" missing or "NULL").
    bool GetUpdateInformation(std::string& aSig, std::string& aVer, std::string& aPath);
    void SetUpdateInformation(const std::string& aSig, const std::string& aVer, const std::string& aPath);

private:
    std::string fKey;
};

// SHA-256 of the whole file as 64 lower-case hexadecimal digits; false when it cannot be read.
bool GetFileDigest(const std::string& aFileName, std::string& aDigest);
// The file's digest equals aSignature (any case), and the file may be trusted to run: a regular
// file, not a link, owned by this user and writable by nobody else, in a folder of the same kind.
bool FileDigestMatches(const std::string& aFileName, const std::string& aSignature);

// Starts a program with its arguments; the program gives the platform's, tests their own.
using TInstallerStarter = std::function<bool(const std::string& aProgram, const std::vector<std::string>& aArgs)>;

// Whether a verified installer for another version than the running one waits. It is never
// started: the installer is for another platform. With aTell the user is told where it is
// (aNotice, else the log).
using TPendingUpdateNotice = std::function<void(const std::string& aPath)>;
bool RunPendingUpdate(bool aTell, const TPendingUpdateNotice& aNotice = nullptr);
// The text that tells where the verified installer is.
std::string PendingUpdateNotice(const std::string& aPath);

// Program-wide flags read at the end of the program: restart it (the error report's check box) and
// the update dialog's restart request (nothing is run for it).
bool RestartLettrix();
void SetRestartLettrix(bool aValue);
bool RestartForUpdate();
void SetRestartForUpdate(bool aValue);
// Starts the program file again, on its own; logs "RestartLettrix <path>".
bool RestartProgram(const std::string& aProgram, const TInstallerStarter& aStarter = nullptr);

} // namespace app
