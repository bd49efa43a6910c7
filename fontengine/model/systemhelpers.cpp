/*
 * Finds folders and version texts through the platform layer and keeps two of the results after
 * their first use. Folder requests go by number through one switch. The search for the font editor
 * reads the registry through a lookup held in a function-local static, so InstallMachineTextLookup
 * has to run before it. Version data is copied from a file's version block into plain text fields,
 * and the file version is then split into a main part and a build part.
 */
#include "fontengine/model/systemhelpers.h"

#include "foundation/exceptions.h"
#include "foundation/versioninfo.h"
#include "platform/system.h"

#include <vector>

namespace fontengine {

std::string GetShellFolderPath(int aCsidl) {
    using platform::TShellFolder;
    // The cases are Windows CSIDL numbers in hex: 0x14 is 20, the value GetFontsFolder passes. A
    // number without a case gives an empty string, not an exception.
    switch (aCsidl) {
    case 0x05:
        return platform::ShellFolderPath(TShellFolder::Documents);
    case 0x10:
        return platform::ShellFolderPath(TShellFolder::DesktopDirectory);
    case 0x14:
        return platform::ShellFolderPath(TShellFolder::Fonts);
    case 0x1A:
        return platform::ShellFolderPath(TShellFolder::AppData);
    case 0x1C:
        return platform::ShellFolderPath(TShellFolder::LocalAppData);
    case 0x23:
        return platform::ShellFolderPath(TShellFolder::CommonAppData);
    case 0x25:
        return platform::ShellFolderPath(TShellFolder::System);
    case 0x26:
        return platform::ShellFolderPath(TShellFolder::ProgramFiles);
    default:
        return {};
    }
}

std::string GetFontsFolder() {
    return GetShellFolderPath(0x14);
}

std::string GetProgramPath() {
    return platform::ProgramFilePath();
}

namespace {
// Built on the first call, so installing works even from another file's static initialiser. It
// starts out empty, which GetInkvesselExecutable tests for.
TMachineTextLookup& MachineTextLookup() {
    static TMachineTextLookup lookup;
    return lookup;
}
} // namespace

void InstallMachineTextLookup(TMachineTextLookup aLookup) {
    MachineTextLookup() = std::move(aLookup);
}

std::string GetInkvesselExecutable() {
    const TMachineTextLookup& lookup = MachineTextLookup();
    if (!lookup) {
        const std::string text = "The machine registry was read before its lookup was installed";
        foundation::TObjectEx().LogError(text);
        throw foundation::Exception(text);
    }
    struct TKey {
        const char* Key;
        const char* Executable;
    };
    static constexpr TKey kKeys[] = {{"\\SOFTWARE\\Orvendal\\Inkvessel", "Inkvessel.exe"},
                                     {"\\SOFTWARE\\Orvendal\\Inkvessel\\Settings", "Inkvessel.exe"},
                                     {"\\SOFTWARE\\Orvendal\\Ink Vessel\\Settings", "inkvessel5.exe"}};
    // The keys are tried in order, and the first with a non-empty Path decides. A path that does
    // not start with a slash ends the search with an empty result instead of passing on to the
    // next key.
    for (const auto& k : kKeys) {
        const std::optional<std::string> path = lookup(k.Key, "Path");
        if (!path || path->empty()) continue;
        if ((*path)[0] != '/') return {};
        std::string folder = *path;
        if (folder.back() != '/') folder += '/';
        return folder + k.Executable;
    }
    return {};
}

// One registry view serves both lookups of the platform's 64- and 32-bit views.
std::string FindInkvesselExecutable() {
    return GetInkvesselExecutable();
}

void SplitFileVersion(const std::string& aFileVersion, std::string& aWithoutBuild, std::string& aBuild) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 4) {
        size_t dot = aFileVersion.find('.', start);
        parts.push_back(
            aFileVersion.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Shorter versions are padded with empty parts, so indexing up to parts[3] stays valid.
    parts.resize(4);
    aWithoutBuild = parts[0] + "." + parts[1];
    if (!parts[2].empty() && parts[2] != "0") aWithoutBuild += "." + parts[2];
    aBuild = parts[3];
}

TFileVersionInfo ReadFileVersionInfo(const std::string& aFileName) {
    TFileVersionInfo info;
    foundation::TVersionInfo block;
    if (foundation::ReadVersionInfo(aFileName, block)) {
        info.CompanyName = block.CompanyName;
        info.ProductName = block.ProductName;
        info.FileVersion = block.FileVersion;
        info.Version = block.ProductVersion;
        info.Copyright = block.LegalCopyright;
        info.Comments = block.Comments;
    }
    info.FullProductName = info.ProductName + " " + info.Version;
    if (!info.FileVersion.empty())
        SplitFileVersion(info.FileVersion, info.FileVersionWithoutBuild, info.FileBuildVersion);
    return info;
}

// Looked up once, on the first call; later calls return the same string.
const std::string& FontsFolder() {
    static const std::string folder = GetFontsFolder();
    return folder;
}

const TFileVersionInfo& ProgramVersionInfo() {
    static const TFileVersionInfo info = ReadFileVersionInfo(GetProgramPath());
    return info;
}

} // namespace fontengine
