// The installed-fonts folder against the registry's font values at the service's start. An install
// writes its copies into the folder before it writes their values; a service killed in between
// leaves copies that fontconfig lists as installed while the catalogue, which takes its installed
// fonts from the values, does not. Such a copy is recognised by its bytes, which are those of a
// catalogued font's vault copy, and taken away again: the install did not happen, and the vault
// still holds the font. Files of any other origin are left alone.
#pragma once

#include <string>
#include <vector>

namespace service {

class TDBConnection;
class TResourceManager;

// The files of the folder (with a trailing separator) that no registry value of the machine's font
// keys names.
std::vector<std::string> UnregisteredInstalledFiles(const std::string& aFontsFolder);

// Takes away the copies an interrupted install left in aFontsFolder, and the partial writes an
// interrupted copy left; returns the paths removed.
std::vector<std::string> ReconcileInstalledFolder(const std::string& aFontsFolder, TDBConnection& aConn,
                                                  TResourceManager& aResources);

// True when the file at aPath holds exactly the bytes of the vault copy of aCollectionId (either
// file of a pair).
bool IsVaultCopyOf(const std::string& aPath, TDBConnection& aConn, TResourceManager& aResources,
                   int32_t aCollectionId);

// The catalogue's collections whose font has the full name an install copy named aFileName was
// written under ("<full name>.<ext>", or "<full name>(n).<ext>" when that was taken).
std::vector<int32_t> CollectionsNamedLike(const std::string& aFileName, TDBConnection& aConn);

} // namespace service
