/*
 * Keeps the record of a downloaded installer in the registry and decides at start-up whether that
 * installer still matters. RunPendingUpdate reads the record through TUpdateRegistry, compares
 * versions, and lets FileDigestMatches check the file's ownership, permissions and digest before
 * it tells anybody. The two restart flags are separate process-wide state, and RestartProgram
 * launches a program without looking at them.
 */
#include "app/client/updatehelper.h"

#include "app/client/log.h"
#include "foundation/module.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {
constexpr const char* kTag = "Update";
std::atomic<bool> gRestartLettrix{false}, gRestartForUpdate{false};

// The child gets a session of its own and its process id is dropped, so nothing here waits for it.
// True means only that the start succeeded.
bool StartDetached(const std::string& aProgram, const std::vector<std::string>& aArgs) {
    int pid = 0;
    platform::TSpawnOptions options;
    options.NewSession = true;
    return platform::StartProcess(aProgram, aArgs, pid, options) == 0;
}

// Owned by this user and writable by nobody else.
bool Private(const struct stat& aStat) {
    // The mask is octal 022: mode 0644 passes, while 0664 leaves the group's write bit 020 and
    // fails. Ownership is compared with the effective user.
    return aStat.st_uid == geteuid() && (aStat.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

// Only the key's path is kept. Each access opens the key again with a registry object of its own,
// so no handle lives between calls.
TUpdateRegistry::TUpdateRegistry()
    : fKey("\\Software\\Orvendal\\" + foundation::ProgramVersionInfo().ProductName + "\\Updates") {
    platform::TRegistry registry;
    registry.OpenKey(fKey, true);
}

std::string TUpdateRegistry::ReadString(const std::string& aName, const std::string& aDefault) {
    platform::TRegistry registry;
    if (!registry.OpenKeyReadOnly(fKey)) return aDefault;
    // A missing value gives the default just as a missing key does.
    return registry.ReadString(aName).value_or(aDefault);
}

void TUpdateRegistry::WriteString(const std::string& aName, const std::string& aValue) {
    platform::TRegistry registry;
    if (registry.OpenKey(fKey, true)) registry.WriteString(aName, aValue);
}

int32_t TUpdateRegistry::ReadInt(const std::string& aName, int32_t aDefault) {
    platform::TRegistry registry;
    if (!registry.OpenKeyReadOnly(fKey)) return aDefault;
    return registry.ReadInteger(aName).value_or(aDefault);
}

void TUpdateRegistry::WriteInt(const std::string& aName, int32_t aValue) {
    platform::TRegistry registry;
    if (registry.OpenKey(fKey, true)) registry.WriteInteger(aName, aValue);
}

// When this returns false, aSig has already been overwritten with "NULL", while aVer and aPath are
// untouched.
bool TUpdateRegistry::GetUpdateInformation(std::string& aSig, std::string& aVer, std::string& aPath) {
    aSig = ReadString("Signature", "NULL");
    if (aSig == "NULL") return false;
    aVer = ReadString("Version", "NULL");
    // The caller's own aPath is the default, so a missing value leaves it as it was.
    aPath = ReadString("Path", aPath);
    return true;
}

// Passing "NULL" as the signature withdraws the record, because GetUpdateInformation then reports
// none.
void TUpdateRegistry::SetUpdateInformation(const std::string& aSig, const std::string& aVer,
                                           const std::string& aPath) {
    WriteString("Signature", aSig);
    WriteString("Version", aVer);
    WriteString("Path", aPath);
}

// Reads in blocks of 64 KB, so the file's size does not matter for memory. aDigest changes only
// once the digest is complete; each failure leaves it alone.
bool GetFileDigest(const std::string& aFileName, std::string& aDigest) {
    FILE* file = std::fopen(aFileName.c_str(), "rb");
    if (!file) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, &std::fclose);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return false;
    unsigned char buffer[65536];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        EVP_DigestUpdate(context.get(), buffer, read);
    // fread gives 0 both at the end and on an error. Without this check the digest of a partly
    // read file would pass for the whole one.
    if (std::ferror(file)) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return false;
    static const char* kHex = "0123456789abcdef";
    aDigest.clear();
    // High half first: the byte 0xA3 becomes "a3".
    for (unsigned int i = 0; i < length; ++i)
        aDigest.append({kHex[digest[i] >> 4], kHex[digest[i] & 15]});
    return true;
}

bool FileDigestMatches(const std::string& aFileName, const std::string& aSignature) {
    // The installer runs with the user's rights: only a file nobody else could have put or changed
    // there is run.
    struct stat file {}, folder {};
    // Keeps the slash: "/a/b.bin" gives "/a/". Without any slash, npos + 1 wraps to 0 and the
    // folder is empty.
    const std::string folderName = aFileName.substr(0, aFileName.find_last_of('/') + 1);
    // The order matters: the empty test guards the index, and each stat must succeed before its
    // result is read. lstat does not follow a link, so a link fails the regular file test.
    if (aFileName.empty() || aFileName[0] != '/' || lstat(aFileName.c_str(), &file) != 0 ||
        !S_ISREG(file.st_mode) || !Private(file) || stat(folderName.c_str(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || !Private(folder)) {
        Log(kTag, "The waiting installer " + aFileName + " is not kept privately; not run");
        return false;
    }
    std::string digest, expected = aSignature;
    // GetFileDigest writes lower-case digits, so the recorded signature is brought to the same
    // form. tolower needs the unsigned cast for bytes above 127.
    for (char& c : expected)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return GetFileDigest(aFileName, digest) && digest == expected;
}

bool RunPendingUpdate(bool aTell, const TPendingUpdateNotice& aNotice) {
    TUpdateRegistry registry;
    std::string signature, version, path;
    if (!registry.GetUpdateInformation(signature, version, path)) return false;
    // Any different version counts, an older one too. The file is checked and hashed only when the
    // versions differ.
    const bool pending =
        version != foundation::ProgramVersionInfo().FileVersion && FileDigestMatches(path, signature);
    if (pending && aTell) {
        if (aNotice)
            aNotice(path);
        else
            Log(kTag, PendingUpdateNotice(path));
    }
    return pending;
}

std::string PendingUpdateNotice(const std::string& aPath) {
    return "A verified update installer was downloaded to " + aPath +
           ". It is not run on this system; see the README.";
}

bool RestartLettrix() {
    return gRestartLettrix;
}

void SetRestartLettrix(bool aValue) {
    gRestartLettrix = aValue;
}

bool RestartForUpdate() {
    return gRestartForUpdate;
}

void SetRestartForUpdate(bool aValue) {
    gRestartForUpdate = aValue;
}

// An empty aStarter means the real detached start. The running process is not ended here; that is
// left to the caller.
bool RestartProgram(const std::string& aProgram, const TInstallerStarter& aStarter) {
    Log("Lettrix", "RestartLettrix " + aProgram);
    return aStarter ? aStarter(aProgram, {}) : StartDetached(aProgram, {});
}

} // namespace app
