/*
 * Turns the text of a kerning-class file into a list of named glyph groups and writes such a list
 * back in the same form. Reading goes from bytes to decoded text, to lines, to four fields, to
 * members, which are then looked up in the list's font or among the classes already in the list.
 * Because of that lookup the order of lines matters. A list with a font owns its classes; the
 * sub-class lists inside them just point at classes owned there.
 */
#include "fontengine/shaping/defclasses.h"

#include "foundation/readerwriter.h"
#include "foundation/strings.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fontengine {

namespace {

// The cast matters: bytes of UTF-8 sequences are 0x80 and above, and as a signed char they would
// be negative and count as blank.
bool IsBlank(char aChar) { return uint8_t(aChar) <= ' '; }

using foundation::Trim;

// The text of the file as UTF-8: a byte-order mark says UTF-8 or UTF-16, else the bytes are in
// the system's code page.
std::string DecodeText(const std::string& aBytes) {
    auto starts = [&](std::string_view aMark) { return aBytes.compare(0, aMark.size(), aMark) == 0; };
    if (starts("\xEF\xBB\xBF")) return aBytes.substr(3);
    const bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
    if (!le && !be) return foundation::AnsiToUtf8(aBytes);
    std::u16string units;
    units.reserve(aBytes.size() / 2);
    // Starts behind the two-byte mark; an odd last byte is left out. In little-endian text the
    // bytes 41 00 give the unit 0x0041.
    for (size_t i = 2; i + 1 < aBytes.size(); i += 2) {
        const uint8_t a = uint8_t(aBytes[i]), b = uint8_t(aBytes[i + 1]);
        units.push_back(char16_t(le ? (b << 8 | a) : (a << 8 | b)));
    }
    return foundation::Utf16ToUtf8(units);
}

std::vector<std::string> SplitLines(const std::string& aText) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Runs one step past the last character so that a final line without a line end is pushed too.
    // "a\r\nb\n" gives "a", "b" and an empty rest, which is dropped below; blank lines in between
    // stay, because the caller counts lines by them.
    for (size_t i = 0; i <= aText.size(); ++i) {
        if (i < aText.size() && aText[i] != '\n' && aText[i] != '\r') continue;
        lines.push_back(aText.substr(start, i - start));
        if (i + 1 < aText.size() && aText[i] == '\r' && aText[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The line's fields at ";" outside double quotes, trimmed, quotes kept.
std::vector<std::string> SplitFields(std::string_view aLine) {
    std::vector<std::string> fields;
    std::string current;
    bool quoted = false;
    for (char c : aLine) {
        // A doubled quote inside quoted text flips the state twice, so a ";" after it is still
        // protected.
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            fields.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    fields.push_back(Trim(current));
    return fields;
}

// Reads the quoted text that starts at aText[aAt] ("" inside it is one quote); aAt ends behind
// the closing quote, or at the end when there is none.
std::string ReadQuoted(std::string_view aText, size_t& aAt) {
    std::string content;
    for (++aAt; aAt < aText.size(); ++aAt) {
        if (aText[aAt] != '"') {
            content += aText[aAt];
        } else if (aAt + 1 < aText.size() && aText[aAt + 1] == '"') {
            content += '"';
            ++aAt;
        } else {
            ++aAt;
            break;
        }
    }
    return content;
}

// A field enclosed in double quotes as a whole loses them; any other stays as it is.
std::string Unquote(const std::string& aField) {
    if (aField.size() < 2 || aField.front() != '"') return aField;
    size_t at = 0;
    std::string content = ReadQuoted(aField, at);
    // Reading must have stopped exactly at the end of the field: "a" "b" stops after its first
    // part and so is returned unchanged, for SplitMembers to take apart.
    return at == aField.size() && aField.back() == '"' ? content : aField;
}

// Members split at commas and at white space, each possibly in double quotes. Only a comma with
// nothing before it (or two commas, or a comma at the end) makes an empty member; an empty field
// has no members at all.
std::vector<std::string> SplitMembers(std::string_view aField) {
    std::vector<std::string> members;
    if (Trim(aField).empty()) return members;
    bool needMember = true, sawComma = false;
    for (size_t i = 0;;) {
        while (i < aField.size() && (aField[i] == ' ' || aField[i] == '\t'))
            ++i;
        if (i >= aField.size()) {
            // A comma still waiting for its member yields an empty one: "a," gives "a" and "", and
            // a lone "," gives two empty members.
            if (needMember && sawComma) members.emplace_back();
            break;
        }
        if (aField[i] == ',') {
            if (needMember) members.emplace_back();
            needMember = sawComma = true;
            ++i;
            continue;
        }
        std::string member;
        if (aField[i] == '"') {
            member = ReadQuoted(aField, i);
        } else {
            while (i < aField.size() && aField[i] != ' ' && aField[i] != '\t' && aField[i] != ',')
                member += aField[i++];
        }
        members.push_back(std::move(member));
        needMember = false;
    }
    return members;
}

// The code point of a member that is one character, or -1.
int64_t SingleCodePoint(const std::string& aMember) {
    const std::u16string units = foundation::Utf8ToUtf16(aMember);
    if (units.size() == 1) return units[0];
    // A surrogate pair counts as one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A longer member such as "ab" ends at -1.
    if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] < 0xE000)
        return 0x10000 + ((int64_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
    return -1;
}

// "$" followed by one to eight hexadecimal digits.
bool ParseHex(std::string_view aDigits, int64_t& aValue) {
    // Eight digits at most keep the value within 0xFFFFFFFF, so it can't overflow or turn
    // negative, which ReadLine would take for "no character".
    if (aDigits.empty() || aDigits.size() > 8) return false;
    aValue = 0;
    for (char c : aDigits) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        aValue = aValue * 16 + digit;
    }
    return true;
}

std::string Quote(const std::string& aText) {
    std::string quoted = "\"";
    for (char c : aText) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

} // namespace

// The null font makes the sub-class list a non-owning one, so a class included by several others
// is not deleted along with them.
TFontKerningClass::TFontKerningClass() : fSubClasses(std::make_unique<TFontKerningClasses>(nullptr)) {}

TFontKerningClass::~TFontKerningClass() = default;

TFontKerningClasses::TFontKerningClasses(TFontContainer* aFontContainer)
    : fFontContainer(aFontContainer), fOwnsObjects(aFontContainer != nullptr) {}

TFontKerningClasses::~TFontKerningClasses() { Clear(); }

// Classes are deleted in list order, so a later class may for a moment hold pointers to deleted
// sub-classes. That does no harm, because a non-owning list drops its pointers without following
// them.
void TFontKerningClasses::Clear() {
    if (fOwnsObjects)
        for (TFontKerningClass* cls : fItems)
            delete cls;
    fItems.clear();
}

TFontKerningClass* TFontKerningClasses::FindByName(const std::string& aName) const {
    for (TFontKerningClass* cls : fItems)
        if (cls->Name() == aName) return cls;
    return nullptr;
}

void TFontKerningClasses::LoadFromFile(const std::string& aFileName) {
    // Binary mode keeps the bytes as stored; DecodeText needs them so for UTF-16.
    std::ifstream in(aFileName, std::ios::binary);
    if (!in) RaiseFmt("Cannot open file \"%s\".", {aFileName});
    LoadFromText(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

void TFontKerningClasses::LoadFromStream(foundation::TStream& aStream) {
    const int64_t size = aStream.Size() - aStream.Position();
    std::string bytes(size_t(std::max<int64_t>(size, 0)), '\0');
    if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    LoadFromText(bytes);
}

// Resets the messages and the line number but not the classes, so a second read appends, and its
// "@" members can name classes of the first.
void TFontKerningClasses::LoadFromText(const std::string& aBytes) {
    fMessages.clear();
    fLineNumber = 0;
    for (const std::string& raw : SplitLines(DecodeText(aBytes))) {
        ++fLineNumber;
        const std::string line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        ReadLine(line);
    }
}

void TFontKerningClasses::Report(const std::string& aMessage) {
    // In strict mode the read ends here; classes from earlier lines stay in the list, and the one
    // being built is freed by its unique_ptr in ReadLine.
    if (fStrict) Raise(aMessage);
    fMessages.push_back(aMessage);
}

void TFontKerningClasses::ReadLine(const std::string& aLine) {
    const std::vector<std::string> fields = SplitFields(aLine);
    if (fields.size() != 4) {
        Report(foundation::SafeFormat("Line %u does not contain the right amount of columns (%d found %d expected)",
                                      {fLineNumber, int(fields.size()), 4}));
        return;
    }
    auto cls = std::make_unique<TFontKerningClass>();
    cls->SetName(Unquote(fields[0]));
    const std::string direction = Unquote(fields[1]);
    if (direction == "l" || direction == "L") cls->SetDirection(fkdLeft);
    else if (direction == "r" || direction == "R") cls->SetDirection(fkdRight);
    const std::vector<std::string> members = SplitMembers(Unquote(fields[2]));
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string& member = members[i];
        if (member.empty()) {
            Report(foundation::SafeFormat("Invalid fileformat! Empty item in members on line %d", {fLineNumber}));
            continue;
        }
        bool resolved = false, named = true;
        if (member.front() == '@') {
            // The class being read joins the list only at the end of this method, so it can't
            // include itself, and a class further down the file is not found.
            if (TFontKerningClass* sub = FindByName(member.substr(1))) {
                cls->SubClasses().Add(sub);
                resolved = true;
            }
        } else {
            int64_t code = SingleCodePoint(member);
            // A "$" alone is the dollar character, already resolved above. With digits behind it,
            // as in "$0041", the -1 from SingleCodePoint is replaced by 0x41.
            if (member.front() == '$' && member.size() > 1) {
                if (!ParseHex(std::string_view(member).substr(1), code)) {
                    Report(foundation::SafeFormat("Invalid unicode value \"%s\" on line %d", {member, fLineNumber}));
                    continue;
                }
            }
            // A member of several characters is passed over without a message, and does not end
            // the list when it comes first.
            named = code >= 0;
            TGlyphContainer* glyph = nullptr;
            if (named && fFontContainer && fFontContainer->GlyphByCodepoint(code, glyph) && glyph) {
                resolved = true;
                if (std::find(cls->Glyphs().begin(), cls->Glyphs().end(), glyph) == cls->Glyphs().end())
                    cls->Glyphs().push_back(glyph);
            }
        }
        // A first member that names nothing ends the member list.
        if (i == 0 && named && !resolved) break;
    }
    // A class left with a single glyph and no sub-class is dropped without a message, and a later
    // "@" naming it finds nothing. One whose member field is empty is kept.
    if (cls->Glyphs().size() > 1 || cls->SubClasses().Count() > 0 || members.empty()) fItems.push_back(cls.release());
}

void TFontKerningClasses::SaveToStream(foundation::TStream& aStream) const {
    std::string text = "\xEF\xBB\xBF";
    for (const TFontKerningClass* cls : fItems) {
        std::string members;
        auto add = [&](const std::string& aMember) { members += (members.empty() ? "" : " ") + aMember; };
        for (const TFontKerningClass* sub : cls->SubClasses()) {
            const std::string member = "@" + sub->Name();
            // The "@" goes inside the quotes, because ReadLine looks for it after the quotes are
            // removed.
            add(member.find_first_of(" \t,\";") == std::string::npos ? member : Quote(member));
        }
        for (const TGlyphContainer* glyph : cls->Glyphs())
            if (const int32_t code = glyph->FirstCodePoint(); code >= 0)
                add(foundation::SafeFormat("$%.4X", {code}));
        const char* direction = cls->Direction() == fkdLeft ? "l" : cls->Direction() == fkdRight ? "r" : "b";
        // A field that begins with a quote would lose it as a whole: such fields are quoted again.
        const std::string& name = cls->Name();
        // Unquoted, a ";" would split the name, outer blanks would be trimmed, and a leading "#"
        // would turn the line into a comment.
        const bool plainName = name.find_first_of(";\"") == std::string::npos &&
                               (name.empty() || (!IsBlank(name.front()) && !IsBlank(name.back()) && name.front() != '#'));
        // A lone "@a b" in quotes would lose them in Unquote and split into "@a" and "b". Quoted
        // again as """@a b""", it comes back as one member.
        text += (plainName ? name : Quote(name)) + ";" + direction + ";" +
                (members.empty() || members.front() != '"' ? members : Quote(members)) + ";\r\n";
    }
    aStream.WriteBuffer(text.data(), int64_t(text.size()));
}

void TFontKerningClasses::SaveToFile(const std::string& aFileName) const {
    // The text is complete in memory before the file is opened, since opening truncates it.
    foundation::TMemoryStream stream;
    SaveToStream(stream);
    std::ofstream out(aFileName, std::ios::binary | std::ios::trunc);
    const std::string bytes = stream.AsBytes();
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) RaiseFmt("Cannot write file \"%s\".", {aFileName});
}

} // namespace fontengine
