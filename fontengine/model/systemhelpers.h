// Small system helpers of the font engine: shell folders, the running program's path, where the
// maker's font editor is installed, and the version texts of a program file.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace fontengine {

// The folder of a Windows shell folder number (20 the fonts folder), with a trailing "/";
// empty for a number the machine root has no folder for.
std::string GetShellFolderPath(int aCsidl);
std::string GetFontsFolder();
std::string GetProgramPath();
// A text value of a key of the machine registry. The registry keeps its keys in a database the
// engine does not link, so whoever reads fonts for the program installs the lookup
// (PrepareLayoutImport does, with platform::ReadMachineText).
using TMachineTextLookup =
    std::function<std::optional<std::string>(const std::string& aKey, const std::string& aName)>;
void InstallMachineTextLookup(TMachineTextLookup aLookup);

// The font editor's executable from the machine registry, or empty text. Only absolute install
// paths count: a relative one would be resolved against whatever the current folder is. Without
// an installed lookup it logs and raises.
std::string GetInkvesselExecutable();
std::string FindInkvesselExecutable();

struct TFileVersionInfo {
    std::string FullProductName, CompanyName, ProductName, FileVersion, Version, Copyright, Comments,
        FileVersionWithoutBuild, FileBuildVersion;
};

TFileVersionInfo ReadFileVersionInfo(const std::string& aFileName);
// Splits a file version "5.1.0.123" into "5.1" and "123" (a third part other than 0 is kept).
void SplitFileVersion(const std::string& aFileVersion, std::string& aWithoutBuild, std::string& aBuild);

const std::string& FontsFolder();
const TFileVersionInfo& ProgramVersionInfo();

} // namespace fontengine
