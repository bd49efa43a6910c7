/*
 * Turns a list of font records into an XML exchange file and reads such a file back. Saving builds
 * the whole text in memory, escaping free text on the way, and moves a finished temporary file
 * over the target. Loading reads the whole file, lets the parser leave references undecoded, and
 * resolves them once per text node while walking the element tree. Fonts are identified in the
 * file by a UID made of four hexadecimal parts. Element names are matched without regard to case,
 * and an unknown field or font property raises, which abandons the load before its records join
 * the list.
 */
#include "service/library/userdataexchange.h"

#include "foundation/strings.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

constexpr const char* kDataElement = "LettrixData";
constexpr int kWrittenVersion = 2;
// Applied on loading only; saving writes the name at whatever length it has.
constexpr size_t kMaxNameLength = 32;

// The five entities the writer uses. Control characters that XML 1.0 cannot carry in any form are
// left out, so that every file written reads back; each line break becomes CR LF.
std::string Escape(std::string_view aText) {
    std::string out;
    out.reserve(aText.size());
    for (size_t i = 0; i < aText.size(); ++i) {
        const char c = aText[i];
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            // Swallows the LF of a CR LF pair so that it yields one line break: CR LF LF comes out
            // as two breaks, not three.
            if (i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
            out += "\r\n";
            break;
        case '\n':
            out += "\r\n";
            break;
        default:
            // The cast matters where char is signed: bytes of 0x80 and above would otherwise be
            // negative, pass the test and be dropped, losing non-ASCII UTF-8 text.
            if (uint8_t(c) < 0x20 && c != '\t') break;
            out += c;
        }
    }
    return out;
}

// Splits the code into groups of six bits below a lead byte. For example 0x20AC takes the
// three-byte branch and gives E2 82 AC. The caller must pass a valid code point, since no range is
// checked here.
void AppendUtf8(std::string& aOut, uint32_t aCode) {
    if (aCode < 0x80) {
        aOut += char(aCode);
    } else if (aCode < 0x800) {
        aOut += char(0xC0 | (aCode >> 6));
        aOut += char(0x80 | (aCode & 0x3F));
    } else if (aCode < 0x10000) {
        aOut += char(0xE0 | (aCode >> 12));
        aOut += char(0x80 | ((aCode >> 6) & 0x3F));
        aOut += char(0x80 | (aCode & 0x3F));
    } else {
        aOut += char(0xF0 | (aCode >> 18));
        aOut += char(0x80 | ((aCode >> 12) & 0x3F));
        aOut += char(0x80 | ((aCode >> 6) & 0x3F));
        aOut += char(0x80 | (aCode & 0x3F));
    }
}

// The character of a numeric reference ("#65", "#x41"), or false when it names none.
bool CharacterReference(std::string_view aName, uint32_t& aCode) {
    if (aName.size() < 2 || aName[0] != '#') return false;
    int base = 10;
    std::string_view digits = aName.substr(1);
    // Only a lower-case x selects hexadecimal. With "#X41" the base stays 10, the conversion stops
    // at the X and the reference is refused.
    if (digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    // "#x" alone ends up empty here. Eight digits fit in 32 bits in either base, so the conversion
    // cannot overflow; leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 8) return false;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), aCode, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    // Zero, surrogates (D800 to DFFF) and values above 10FFFF are refused. DecodeReferences then
    // emits the name instead, so "&#0;" becomes "#0".
    return aCode > 0 && aCode <= 0x10FFFF && (aCode < 0xD800 || aCode > 0xDFFF);
}

// The parser keeps references as written. A predefined entity or a character reference gives its
// character; any other entity reference gives its name: nothing is ever expanded from a DTD, so
// neither an external entity nor a nested expansion can be reached.
std::string DecodeReferences(std::string_view aText) {
    std::string out;
    out.reserve(aText.size());
    size_t i = 0;
    while (i < aText.size()) {
        const size_t amp = aText.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(aText.substr(i));
            break;
        }
        out.append(aText.substr(i, amp - i));
        const size_t semi = aText.find(';', amp + 1);
        const std::string_view name =
            semi == std::string_view::npos ? std::string_view() : aText.substr(amp + 1, semi - amp - 1);
        // An ampersand that starts no plausible reference is kept literally, and scanning resumes
        // right after it. In "&&lt;" the first candidate name is "&lt", which holds an ampersand,
        // so the result is "&<".
        if (name.empty() || name.find_first_of(" \t\r\n&<") != std::string_view::npos) {
            out += '&';
            i = amp + 1;
            continue;
        }
        uint32_t code = 0;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "apos")
            out += '\'';
        else if (name == "quot")
            out += '"';
        else if (CharacterReference(name, code))
            AppendUtf8(out, code);
        else
            out.append(name);
        // Decoded output is never scanned again, so "&amp;lt;" gives the text "&lt;" and not "<".
        i = semi + 1;
    }
    return out;
}

// The concatenated text of the element's direct text children, each LF made CR LF.
std::string ElementText(const pugi::xml_node& aNode) {
    std::string text;
    for (pugi::xml_node child : aNode.children()) {
        if (child.type() == pugi::node_pcdata)
            text += DecodeReferences(child.value());
        else if (child.type() == pugi::node_cdata)
            text += child.value();
    }
    // The parse_eol flag has already reduced literal CR LF and lone CR to LF, so this does not
    // double the CR of a file written with CR LF.
    return foundation::Replace(text, "\n", "\r\n", foundation::rfReplaceAll);
}

int32_t ToInteger(const std::string& aText) {
    int32_t value = 0;
    const char* begin = aText.data();
    const char* end = begin + aText.size();
    // from_chars accepts a minus sign but no plus, hence the skip. Blanks are not trimmed: " 5",
    // an empty text and a lone "+" raise.
    if (begin != end && *begin == '+') ++begin;
    auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end)
        throw foundation::EConvertError("'" + aText + "' is not a valid integer value");
    return value;
}

// A hexadecimal part of the UID: at most 8 digits, else (or when empty or not hexadecimal) 0.
int32_t HexPart(std::string_view aText) {
    if (aText.empty() || aText.size() > 8) return 0;
    // Parsed as unsigned so that the full 32-bit range is accepted; FFFFFFFF comes back as -1,
    // which matches how UID() writes negative values.
    uint32_t value = 0;
    auto [stop, error] = std::from_chars(aText.data(), aText.data() + aText.size(), value, 16);
    if (error != std::errc() || stop != aText.data() + aText.size()) return 0;
    return int32_t(value);
}

bool IsNamed(const pugi::xml_node& aNode, const char* aName) {
    return foundation::SameText(aNode.name(), aName);
}

[[noreturn]] void UnknownAttribute(const pugi::xml_node& aNode) {
    throw EFontDataExchangerException(
        foundation::Format("Unknown attribute <%s>.", {std::string(aNode.name())}));
}

} // namespace

// --- TFontDataItem ----------------------------------------------------------------------------------

void TFontDataItem::SetUID(std::string_view aText) {
    std::string_view rest = aText;
    // Searching from index 1 keeps a leading dash inside the first part, which HexPart then turns
    // into 0. A text with too few dashes returns early and leaves the remaining fields untouched:
    // "A-400" sets Sig2 to 10 and nothing else.
    size_t dash = rest.find('-', 1);
    if (rest.empty() || dash == std::string_view::npos) return;
    Sig2 = HexPart(rest.substr(0, dash));
    rest = rest.substr(dash + 1);
    dash = rest.empty() ? std::string_view::npos : rest.find('-', 1);
    if (dash == std::string_view::npos) return;
    Size = HexPart(rest.substr(0, dash));
    rest = rest.substr(dash + 1);
    dash = rest.empty() ? std::string_view::npos : rest.find('-', 1);
    if (dash == std::string_view::npos) return;
    Modified = HexPart(rest.substr(0, dash));
    // Takes the whole remainder, so a fourth dash makes FileIndex 0.
    FileIndex = HexPart(rest.substr(dash + 1));
}

std::string TFontDataItem::UID() const {
    // Four parts of at most eight digits, three dashes and the terminator need 36 characters. The
    // precisions are minimums, so a FileIndex above FFFF is not cut.
    char text[48];
    std::snprintf(text, sizeof text, "%.8X-%.8X-%.8X-%.4X", uint32_t(Sig2), uint32_t(Size),
                  uint32_t(Modified), uint32_t(FileIndex));
    return text;
}

void TFontDataItem::ReadXMLProperties(const pugi::xml_node& aNode) {
    // Indentation between elements arrives as text nodes because blank text is kept, so only
    // elements may be passed on.
    for (pugi::xml_node child : aNode.children())
        if (child.type() == pugi::node_element) ReadXMLProperty(child);
}

// Absent elements leave their fields unchanged, and a repeated Note, Rating or Tags overwrites the
// earlier one. An empty Rating raises through ToInteger.
void TFontDataItem::ReadXMLProperty(const pugi::xml_node& aNode) {
    if (IsNamed(aNode, "UID"))
        SetUID(ElementText(aNode));
    else if (IsNamed(aNode, "Note"))
        Comment = ElementText(aNode);
    else if (IsNamed(aNode, "Rating"))
        Rating = ToInteger(ElementText(aNode));
    else if (IsNamed(aNode, "Tags"))
        Tags = ElementText(aNode);
    else
        UnknownAttribute(aNode);
}

// --- TFontDataExchanger -----------------------------------------------------------------------------

void TFontDataExchanger::AddFontExportData(int32_t aFontId, const std::string& aFullFontName,
                                           int32_t aFileIndex, int32_t aSig2, int32_t aSize,
                                           int32_t aModified, const std::string& aComment, int32_t aRating,
                                           const std::string& aTags) {
    // The initialiser is positional, so its order must follow the members of TFontDataItem. The
    // font id and full name stay in memory; SaveToStream does not write them.
    fFontDataList.push_back(
        TFontDataItem{aFontId, aFullFontName, aFileIndex, aSig2, aSize, aModified, aComment, aRating, aTags});
}

std::string TFontDataExchanger::SaveToStream() {
    // Replaces a version number read by an earlier load, since the layout below is the one written
    // whatever was loaded.
    Version = kWrittenVersion;
    std::string out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n";
    out += std::string("  <") + kDataElement + ">\r\n";
    out += "      <Version>" + std::to_string(kWrittenVersion) + "</Version>\r\n";
    out += "      <Name>" + Escape(FName) + "</Name>\r\n";
    out += "      <FontItems>\r\n";
    for (const TFontDataItem& item : fFontDataList) {
        out += "        <FontItem>\r\n";
        out += "          <UID>" + item.UID() + "</UID>\r\n";
        out += "          <Note>" + Escape(item.Comment) + "</Note>\r\n";
        out += "          <Rating>" + std::to_string(item.Rating) + "</Rating>\r\n";
        out += "          <Tags>" + Escape(item.Tags) + "</Tags>\r\n";
        out += "        </FontItem>\r\n";
    }
    out += "      </FontItems>\r\n";
    out += std::string("  </") + kDataElement + ">\r\n";
    out += "</DATA>\r\n";
    return out;
}

void TFontDataExchanger::SaveToFile(const std::string& aFilename) {
    const std::string text = SaveToStream();
    // Placed beside the target so that the final rename stays within one directory and replaces
    // the old file in a single step. mkstemp fills in the X characters in place, so temp then
    // holds the real name.
    std::string temp = aFilename + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) RaiseFmt("Cannot create file \"%s\". %s", {aFilename, std::string(std::strerror(errno))});
    // mkstemp creates the file readable by its owner only; this opens it for reading by others.
    bool written = fchmod(fd, 0644) == 0;
    for (size_t done = 0; written && done < text.size();) {
        // write may accept only part of the data, so the loop continues from the count done. An
        // interrupted call is repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += size_t(n);
    }
    const int error = errno;
    // The data is flushed before the rename, so the target name is not switched to contents that
    // are still unwritten.
    written = written && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even when writing
    // failed.
    written = (::close(fd) == 0) && written;
    if (!written || std::rename(temp.c_str(), aFilename.c_str()) != 0) {
        const int failure = written ? errno : error;
        ::unlink(temp.c_str());
        RaiseFmt("Cannot write file \"%s\". %s", {aFilename, std::string(std::strerror(failure))});
    }
}

void TFontDataExchanger::LoadFromStream(std::string_view aData) {
    Clear();
    pugi::xml_document document;
    // References stay as written (DecodeReferences resolves them); blank text is kept as text.
    const unsigned flags =
        pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata;
    const pugi::xml_parse_result parsed =
        document.load_buffer(aData.data(), aData.size(), flags, pugi::encoding_auto);
    if (!parsed)
        RaiseFmt("Invalid XML document: %s (at offset %d)",
                 {std::string(parsed.description()), int64_t(parsed.offset)});
    TFontDataList items;
    for (pugi::xml_node root : document.children()) {
        // Foreign elements are skipped at this level and the next, so a well-formed document
        // without the expected elements loads no records and raises nothing.
        if (root.type() != pugi::node_element || !IsNamed(root, "DATA")) continue;
        for (pugi::xml_node data : root.children()) {
            if (data.type() != pugi::node_element || !IsNamed(data, kDataElement)) continue;
            for (pugi::xml_node field : data.children()) {
                if (field.type() != pugi::node_element) continue;
                if (IsNamed(field, "Version")) {
                    Version = ToInteger(ElementText(field));
                } else if (IsNamed(field, "Name")) {
                    // Cut first and trimmed afterwards, so leading blanks use up part of the
                    // limit.
                    FName = foundation::Trim(foundation::Utf16Left(ElementText(field), kMaxNameLength));
                } else if (IsNamed(field, "FontItems")) {
                    for (pugi::xml_node item : field.children()) {
                        if (item.type() != pugi::node_element || !IsNamed(item, "FontItem")) continue;
                        items.emplace_back().ReadXMLProperties(item);
                    }
                } else {
                    UnknownAttribute(field);
                }
            }
        }
    }
    // Appended only once the whole document read, so a failure leaves the list as it was.
    for (TFontDataItem& item : items)
        fFontDataList.push_back(std::move(item));
}

void TFontDataExchanger::LoadFromFile(const std::string& aFilename) {
    // O_NONBLOCK keeps the open from waiting on a named pipe without a writer; the regular-file
    // test below then rejects it.
    const int fd = ::open(aFilename.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) RaiseFmt("Cannot open file \"%s\". %s", {aFilename, std::string(std::strerror(errno))});
    std::string data;
    struct stat info {};
    std::string problem;
    // Examining the open descriptor instead of the path ensures that the file tested is the one
    // read. The size limit is applied before memory is reserved.
    if (fstat(fd, &info) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        problem = "Not a regular file";
    else if (info.st_size > kMaxFileSize)
        problem = "File too large";
    if (problem.empty()) {
        data.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) problem = std::strerror(errno);
            // Zero means the end came early, which is no error; bytes added after fstat are not
            // read.
            if (n <= 0) break;
            done += size_t(n);
        }
        data.resize(done); // a file that shrank while being read
    }
    ::close(fd);
    // Problems are gathered as text and raised only here, after the close, so no path leaks the
    // descriptor and close cannot disturb errno first.
    if (!problem.empty()) RaiseFmt("Cannot read file \"%s\". %s", {aFilename, problem});
    LoadFromStream(data);
}

} // namespace service
