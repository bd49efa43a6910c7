/*
 * Decodes PostScript string escapes to text and converts between the registry value of an
 * installed Type 1 font and a "pfm|pfb" path pair. The two registry conversions mirror each other:
 * one puts the fonts folder in front of relative names, the other takes it off again. Both get
 * that folder from FontsFolder, so the prefix added is the prefix recognised.
 */
#include "service/fontfiles/type1utils.h"

#include "foundation/strings.h"
#include "platform/codepage.h"
#include "platform/system.h"

namespace service {

// A byte that fails to convert gives an empty string, so the character drops out of the text and
// no error is raised.
std::string MacRomanChar(uint8_t aByte) {
    return platform::CodePageToUtf8(std::string(1, char(aByte)), 10000).value_or(std::string());
}

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

std::string UnescapePostScriptString(const std::string& aText) {
    std::string out;
    const size_t n = aText.size();
    size_t i = 0;
    while (i < n) {
        char c = aText[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n) break; // an escape open at the end is dropped
        char d = aText[i + 1];
        if (d == '\\' || d == '(' || d == ')') {
            out += d;
            i += 2;
            continue;
        }
        if (IsDigit(d)) {
            // j stops after three digits at most, so in "\1015" the escape is 101 and the 5 is
            // ordinary text.
            size_t j = i + 1;
            while (j < n && j < i + 4 && IsDigit(aText[j]))
                ++j;
            const size_t digits = j - i - 1;
            if (digits == 3) {
                std::string_view oct(aText.data() + i + 1, 3);
                // Three digits with an 8 or 9 among them are skipped without output. Otherwise
                // "\101" gives 1*64 + 0*8 + 1 = 65, the letter A; "\777" gives 511, of which the
                // cast keeps the low eight bits, 255.
                bool octal = oct.find_first_of("89") == std::string_view::npos;
                if (octal) {
                    unsigned v =
                        unsigned(oct[0] - '0') * 64 + unsigned(oct[1] - '0') * 8 + unsigned(oct[2] - '0');
                    out += MacRomanChar(uint8_t(v));
                }
                i = j;
                continue;
            }
            if (j >= n) break; // fewer digits at the very end: the open escape is dropped
            // Fewer digits and another character: all kept as they stand; a backslash there
            // starts a new escape.
            out.append(aText, i, j - i);
            i = j;
            continue;
        }
        // Any other escape keeps its backslash, so "\n" stays two characters.
        out += c;
        out += d;
        i += 2;
    }
    return out;
}

bool SplitPFMPFB(const std::string& aPair, std::string& aPfm, std::string& aPfb) {
    size_t bar = aPair.find('|');
    if (bar == std::string::npos) return false;
    // Only the first bar separates: "a|b|c" gives "a" and "b|c". Without a bar both outputs keep
    // their old values.
    aPfm = aPair.substr(0, bar);
    aPfb = aPair.substr(bar + 1);
    return true;
}

std::string FontsFolder() {
    std::string root = platform::MachineRoot();
    if (!root.empty() && root.back() != '/') root += '/';
    return root + "fonts/";
}

std::string IncludeFontsFolder(const std::string& aPath) {
    std::string trimmed = foundation::Trim(aPath);
    std::string result = aPath;
    // A path that starts with a slash is left alone, and one of spaces only gets no folder and
    // ends up empty.
    if (!trimmed.empty() && trimmed[0] != '/') result = FontsFolder() + aPath;
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return result;
}

std::string ExcludeFontsFolder(const std::string& aPath) {
    size_t slash = aPath.rfind('/');
    // The whole part up to the last slash must equal the fonts folder, so a file in a subfolder of
    // it keeps its full path.
    if (slash != std::string::npos && aPath.compare(0, slash + 1, FontsFolder()) == 0)
        return aPath.substr(slash + 1);
    return aPath;
}

bool Type1RegistryToPaths(const std::vector<std::string>& aList, std::string& aPaths, bool aBoth) {
    size_t first;
    // first is the index of the PFM, with the PFB right after it. Any other shape returns false
    // and leaves aPaths untouched.
    if (aList.size() == 2)
        first = 0;
    else if (aList.size() == 3 && foundation::SameText(aList[0], "T"))
        first = 1;
    else
        return false;
    std::string pfm = IncludeFontsFolder(aList[first]);
    aPaths = aBoth ? pfm + "|" + IncludeFontsFolder(aList[first + 1]) : pfm;
    return true;
}

bool PathsToType1Registry(const std::string& aPair, std::vector<std::string>& aList) {
    std::string pfm, pfb;
    if (!SplitPFMPFB(aPair, pfm, pfb)) return false;
    // Writes the three-entry form, which Type1RegistryToPaths reads back with first = 1.
    aList = {"T", ExcludeFontsFolder(pfm), ExcludeFontsFolder(pfb)};
    return true;
}

} // namespace service
