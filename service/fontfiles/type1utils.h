// Helpers of Type 1 fonts: PostScript string escapes and the path pair of a PFM and its PFB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace service {

// Resolves the escapes of a PostScript string literal (octal codes as Macintosh Roman).
std::string UnescapePostScriptString(const std::string& aText);
// The character of a byte in Macintosh Roman, as UTF-8.
std::string MacRomanChar(uint8_t aByte);

// Splits "pfm|pfb" at the first "|"; false when there is none.
bool SplitPFMPFB(const std::string& aPair, std::string& aPfm, std::string& aPfb);
// The registry value of an installed Type 1 font (PFM, PFB; or "T", PFM, PFB) to the path pair
// (or the PFM path alone when aBoth is false).
bool Type1RegistryToPaths(const std::vector<std::string>& aList, std::string& aPaths, bool aBoth);
bool PathsToType1Registry(const std::string& aPair, std::vector<std::string>& aList);

// The installed-fonts folder with its trailing separator.
std::string FontsFolder();
// A bare file name gets the fonts folder in front.
std::string IncludeFontsFolder(const std::string& aPath);
// A file in the fonts folder is reduced to its name.
std::string ExcludeFontsFolder(const std::string& aPath);

} // namespace service
