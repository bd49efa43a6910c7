/*
 * Takes an sfnt file held in memory, finds the face or variable-font instance that answers to a
 * given name, and writes it out again as a standalone single-face font. ExtractFace drives the
 * work: ReadFaces copies tables, names and axes out, Match picks a face and instance index,
 * Instantiate or InstantiateCFF has FreeType bake a non-default instance into static outlines, and
 * WriteFont serialises the tables. The parsing helpers report bad offsets by throwing EDamaged,
 * which the public functions turn into a result code, false or an empty list. A separate registry,
 * guarded by a mutex, maps load names to private faces.
 */
#include "app/preview/facedata.h"

#include "fontengine/charmap/tablecff.h"
#include "fontengine/model/fontcffsource.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "platform/bytereader.h"
#include "platform/sfnt.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace app {

namespace {

// Thrown from deep inside the parsing helpers so that they need no error returns. ExtractFace,
// HoldsSeveralFaces and FaceNames each catch it, so it does not leave through them.
struct EDamaged : std::runtime_error {
    EDamaged() : std::runtime_error("damaged font data") {}
};

using platform::SfntTag;
using platform::TByteReader;

// A font's offsets are outside input: a field they point past makes the file a damaged one.
void Need(const TByteReader& aR, size_t aAt, size_t aCount) {
    if (!aR.Contains(aAt, aCount)) throw EDamaged();
}
// Throwing instead of returning zero lets callers combine several reads in one expression without
// checking each; a field past the end abandons the whole parse.
uint16_t U16(const TByteReader& aR, size_t aAt) {
    uint16_t v = 0;
    if (!aR.ReadU16At(aAt, v)) throw EDamaged();
    return v;
}
uint32_t U32(const TByteReader& aR, size_t aAt) {
    uint32_t v = 0;
    if (!aR.ReadU32At(aAt, v)) throw EDamaged();
    return v;
}

// The sfnt format is big-endian, so the high byte goes first whatever the host's byte order:
// 0x0409 is appended as 04 09.
void Put16(std::string& aOut, uint16_t aValue) {
    aOut += char(aValue >> 8);
    aOut += char(aValue & 0xFF);
}
void Put32(std::string& aOut, uint32_t aValue) {
    Put16(aOut, uint16_t(aValue >> 16));
    Put16(aOut, uint16_t(aValue & 0xFFFF));
}
// Patches a field in place. Unlike U16, a position past the end is ignored, so a table too short
// to have the field is left as it is and the string does not grow.
void Set16(std::string& aOut, size_t aAt, uint16_t aValue) {
    if (aAt + 2 > aOut.size()) return;
    aOut[aAt] = char(aValue >> 8);
    aOut[aAt + 1] = char(aValue & 0xFF);
}
void Set32(std::string& aOut, size_t aAt, uint32_t aValue) {
    Set16(aOut, aAt, uint16_t(aValue >> 16));
    Set16(aOut, aAt + 2, uint16_t(aValue & 0xFFFF));
}

using TTables = std::map<uint32_t, std::string>;

// A named instance of a variable font, as its fvar record gives it. Its position in
// TFace::Instances matters: the same index, plus one, later selects the instance in FreeType.
struct TInstance {
    uint16_t SubfamilyNameId = 0;
    // 0xFFFF means the record carries no PostScript name id.
    uint16_t PostScriptNameId = 0xFFFF;
    // In the order of TFace::Axes: Coordinates[a] belongs to Axes[a].
    std::vector<double> Coordinates;
};

struct TAxis {
    uint32_t Tag = 0;
    double Default = 0;
};

// One face with its own copy of the table bytes, so it stays usable independently of the file it
// was read from. Axes and Instances stay empty for a font without an fvar table.
struct TFace {
    TTables Tables;
    std::map<uint16_t, std::vector<std::string>> Names;
    std::vector<TAxis> Axes;
    std::vector<TInstance> Instances;
};

// The table directory at aOffset; every table is copied out.
TTables ReadTables(const std::string& aData, size_t aOffset) {
    const TByteReader file(aData);
    platform::TSfntDirectory directory;
    if (!platform::ReadSfntDirectory(file, aOffset, directory)) throw EDamaged();
    TTables tables;
    for (const platform::TSfntTableRecord& record : directory.Tables) {
        Need(file, record.Offset, record.Length);
        // Collection members may share table bytes in the file; here each face gets its own copy.
        // If a directory repeats a tag, the later record replaces the earlier one.
        tables[record.Tag] = aData.substr(record.Offset, record.Length);
    }
    return tables;
}

std::string Utf16BeToUtf8(const std::string& aBytes) {
    std::string out;
    // Stepping by whole pairs drops an odd last byte.
    for (size_t i = 0; i + 1 < aBytes.size(); i += 2) {
        uint32_t c = uint32_t(uint8_t(aBytes[i]) << 8 | uint8_t(aBytes[i + 1]));
        // A high surrogate followed by a low one makes a single code point. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes F0 9F 98 80; the
        // extra step of i skips the low half.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < aBytes.size()) {
            const uint32_t low = uint32_t(uint8_t(aBytes[i + 2]) << 8 | uint8_t(aBytes[i + 3]));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Every string of the name table by name id, in every language: a catalogue may have taken any.
std::map<uint16_t, std::vector<std::string>> ReadNames(const std::string& aTable) {
    std::map<uint16_t, std::vector<std::string>> names;
    const TByteReader r{aTable};
    const uint16_t count = U16(r, 2), storage = U16(r, 4);
    for (uint16_t i = 0; i < count; ++i) {
        // The header takes 6 bytes and a record 12, so record 2 starts at 30. String offsets in
        // the records count from the storage area, not from the start of the table.
        const size_t at = 6 + 12 * size_t(i);
        const uint16_t platform = U16(r, at), encoding = U16(r, at + 2), id = U16(r, at + 6);
        const uint16_t length = U16(r, at + 8), offset = U16(r, at + 10);
        const size_t start = size_t(storage) + offset;
        // The range is checked before substr, and for records of unhandled platforms too, so one
        // bad record makes the whole font a damaged one.
        Need(r, start, length);
        const std::string raw = aTable.substr(start, length);
        std::string text;
        // Platforms 0 and 3 hold UTF-16BE. From Mac Roman strings only the ASCII bytes are kept,
        // since those are the same in UTF-8. Other encodings leave the text empty and the record
        // is skipped.
        if (platform == 0 || platform == 3)
            text = Utf16BeToUtf8(raw);
        else if (platform == 1 && encoding == 0)
            for (char c : raw)
                if (uint8_t(c) < 0x80) text += c;
        if (text.empty()) continue;
        auto& list = names[id];
        // The same string often recurs for several platforms or languages. Dropping repeats keeps
        // the order of first appearance, on which FaceNames relies when it takes the front name.
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    }
    return names;
}

// Signed 16.16 fixed point: 0x02BC0000 is 700.0 and 0xFFF40000 is -12.0. The cast to int32_t must
// come before the division, or negative slants would turn into large positive values.
double Fixed(const TByteReader& aR, size_t aAt) {
    return double(int32_t(U32(aR, aAt))) / 65536.0;
}

// Fills Axes and Instances from fvar. Tables must already be loaded; a face without fvar is left
// untouched.
void ReadVariations(TFace& aFace) {
    auto fvar = aFace.Tables.find(SfntTag("fvar"));
    if (fvar == aFace.Tables.end()) return;
    const TByteReader r{fvar->second};
    const uint16_t axesOffset = U16(r, 4), axisCount = U16(r, 8), axisSize = U16(r, 10);
    const uint16_t instanceCount = U16(r, 12), instanceSize = U16(r, 14);
    // Record sizes come from the file, and larger ones are allowed for, so the loops step by the
    // stated size. The smallest accepted sizes cover the fields read: 20 bytes for an axis, and 4
    // plus 4 per axis for an instance.
    if (axisSize < 20 || instanceSize < 4 + 4 * size_t(axisCount)) throw EDamaged();
    for (uint16_t a = 0; a < axisCount; ++a) {
        const size_t at = axesOffset + size_t(a) * axisSize;
        aFace.Axes.push_back({U32(r, at), Fixed(r, at + 8)});
    }
    // The instance records follow directly after the axis array.
    const size_t instancesAt = axesOffset + size_t(axisCount) * axisSize;
    for (uint16_t i = 0; i < instanceCount; ++i) {
        const size_t at = instancesAt + size_t(i) * instanceSize;
        TInstance instance;
        instance.SubfamilyNameId = U16(r, at);
        for (uint16_t a = 0; a < axisCount; ++a)
            instance.Coordinates.push_back(Fixed(r, at + 4 + 4 * size_t(a)));
        // The PostScript name id is optional, and only the record size tells whether it is there.
        // With two axes a record of 12 bytes lacks it and one of 14 has it at offset 12.
        if (instanceSize >= 6 + 4 * size_t(axisCount))
            instance.PostScriptNameId = U16(r, at + 4 + 4 * size_t(axisCount));
        aFace.Instances.push_back(std::move(instance));
    }
}

// Parses a single font or a collection into faces, in file order. An unknown signature gives an
// empty list, which ExtractFace reports as not an sfnt; data too short to hold a signature throws
// and so counts as damaged.
std::vector<TFace> ReadFaces(const std::string& aData) {
    const TByteReader r{aData};
    std::vector<size_t> offsets;
    const uint32_t signature = U32(r, 0);
    if (signature == SfntTag("ttcf")) {
        const uint32_t count = U32(r, 8);
        if (count > 0xFFFF) throw EDamaged();
        // The collection header has its face count at 8 and 32-bit directory offsets from 12 on.
        // Table offsets inside each directory still count from the start of the file, which is why
        // ReadTables gets the whole data.
        for (uint32_t i = 0; i < count; ++i)
            offsets.push_back(U32(r, 12 + 4 * size_t(i)));
    } else if (signature == 0x00010000 || signature == SfntTag("OTTO") || signature == SfntTag("true")) {
        offsets.push_back(0);
    } else {
        return {};
    }
    std::vector<TFace> faces;
    for (size_t offset : offsets) {
        TFace face;
        face.Tables = ReadTables(aData, offset);
        auto name = face.Tables.find(SfntTag("name"));
        if (name != face.Tables.end()) face.Names = ReadNames(name->second);
        ReadVariations(face);
        faces.push_back(std::move(face));
    }
    return faces;
}

// Names compare without case, spaces, hyphens and underscores: "SemiBold" is "Semi Bold".
std::string Key(const std::string& aName) {
    std::string key;
    for (char c : aName)
        if (c != ' ' && c != '-' && c != '_') key += char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// Returns a reference into the face, or to a shared empty list for an absent id, so callers can
// loop without checking. The face must outlive the reference.
const std::vector<std::string>& NamesOf(const TFace& aFace, uint16_t aId) {
    static const std::vector<std::string> none;
    auto it = aFace.Names.find(aId);
    return it == aFace.Names.end() ? none : it->second;
}

// The typographic family (id 16) comes before the legacy family (id 1), so names built from the
// front of this list prefer the former.
std::vector<std::string> Families(const TFace& aFace) {
    std::vector<std::string> out = NamesOf(aFace, 16);
    for (const std::string& n : NamesOf(aFace, 1))
        out.push_back(n);
    return out;
}

// Collects the names a face answers to without an instance: full names (id 4), each family alone
// and joined with each style of ids 17 and 2, then PostScript names (id 6). Family "Foo" with
// style "Bold" gives "Foo" and "Foo Bold". The full name must stay first, as FaceNames shows the
// front entry.
std::vector<std::string> StaticNames(const TFace& aFace) {
    std::vector<std::string> out = NamesOf(aFace, 4);
    std::vector<std::string> styles = NamesOf(aFace, 17);
    for (const std::string& s : NamesOf(aFace, 2))
        styles.push_back(s);
    for (const std::string& f : Families(aFace)) {
        out.push_back(f);
        for (const std::string& s : styles)
            out.push_back(f + " " + s);
    }
    for (const std::string& n : NamesOf(aFace, 6))
        out.push_back(n);
    return out;
}

// Joins each family with the instance's own style name, then adds its PostScript name if the
// record has one. The result is empty when the name table lacks the ids the instance refers to.
std::vector<std::string> InstanceNames(const TFace& aFace, const TInstance& aInstance) {
    std::vector<std::string> out;
    for (const std::string& f : Families(aFace))
        for (const std::string& s : NamesOf(aFace, aInstance.SubfamilyNameId))
            out.push_back(f + " " + s);
    if (aInstance.PostScriptNameId != 0xFFFF)
        for (const std::string& n : NamesOf(aFace, aInstance.PostScriptNameId))
            out.push_back(n);
    return out;
}

// The words of a style that say nothing about it.
bool Neutral(const std::string& aWord) {
    return aWord == "regular" || aWord == "roman" || aWord == "upright" || aWord == "normal" ||
           aWord == "book";
}

// Splits at the separators that Key drops, in lower case: "Foo Semi-Bold" becomes foo, semi, bold.
// "SemiBold" stays the single word semibold, which is why Match joins such prefixes again.
std::vector<std::string> Words(const std::string& aText) {
    std::vector<std::string> words;
    std::string word;
    // The added space flushes the last word, which would otherwise be lost.
    for (char c : aText + " ") {
        if (c == ' ' || c == '-' || c == '_') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return words;
}

// True when the instance sits at the default of each axis. The unvaried outlines in the font are
// then already the right ones, and ExtractFace skips FreeType.
bool IsDefault(const TFace& aFace, const TInstance& aInstance) {
    for (size_t a = 0; a < aFace.Axes.size() && a < aInstance.Coordinates.size(); ++a)
        if (std::fabs(aInstance.Coordinates[a] - aFace.Axes[a].Default) > 1e-4) return false;
    return true;
}

// Gives the instance's coordinate if there is an instance, the axis default if there is none, and
// aDefault when the font lacks the axis.
double AxisValue(const TFace& aFace, const TInstance* aInstance, uint32_t aTag, double aDefault) {
    for (size_t a = 0; a < aFace.Axes.size(); ++a)
        if (aFace.Axes[a].Tag == aTag)
            return aInstance && a < aInstance->Coordinates.size() ? aInstance->Coordinates[a]
                                                                  : aFace.Axes[a].Default;
    return aDefault;
}

// Picks the face and instance; false when none answers to the name.
bool Match(const std::vector<TFace>& aFaces, const std::string& aName, size_t& aFace, int32_t& aInstance) {
    // Three passes, from strict to loose: exact instance names, exact static names, then style
    // words. Instances go first, so a name shared by the face and one of its instances selects the
    // instance. Within a pass the first hit in file order wins.
    const std::string key = Key(aName);
    for (size_t f = 0; f < aFaces.size(); ++f)
        for (size_t i = 0; i < aFaces[f].Instances.size(); ++i)
            for (const std::string& n : InstanceNames(aFaces[f], aFaces[f].Instances[i]))
                if (Key(n) == key) {
                    aFace = f;
                    aInstance = int32_t(i);
                    return true;
                }
    for (size_t f = 0; f < aFaces.size(); ++f)
        for (const std::string& n : StaticNames(aFaces[f]))
            if (Key(n) == key) {
                aFace = f;
                // -1 stands for the face as it is, without a named instance.
                aInstance = -1;
                return true;
            }
    // A catalogue names an instance from its style attributes, which may order or word the style
    // differently from the instance's own name: the style words decide.
    auto styleWords = [](const std::vector<std::string>& aWords, size_t aFrom, std::string& aInOrder,
                         std::string& aSorted) {
        std::vector<std::string> kept;
        for (size_t i = aFrom; i < aWords.size(); ++i) {
            if (Neutral(aWords[i])) continue;
            // "Semi Bold" is one word, as "SemiBold" is.
            const bool prefix =
                aWords[i] == "semi" || aWords[i] == "demi" || aWords[i] == "extra" || aWords[i] == "ultra";
            if (prefix && i + 1 < aWords.size()) {
                kept.push_back(aWords[i] + aWords[i + 1]);
                ++i;
            } else {
                kept.push_back(aWords[i]);
            }
        }
        // Two forms come out: the words joined as written, and joined after sorting, which makes
        // their order irrelevant. "Italic Semi Bold" and "SemiBold Italic" differ in the first
        // form but both sort to "italicsemibold".
        aInOrder.clear();
        for (const std::string& w : kept)
            aInOrder += w;
        std::sort(kept.begin(), kept.end());
        aSorted.clear();
        for (const std::string& w : kept)
            aSorted += w;
    };
    const std::vector<std::string> asked = Words(aName);
    for (size_t f = 0; f < aFaces.size(); ++f)
        for (const std::string& family : Families(aFaces[f])) {
            const std::vector<std::string> familyWords = Words(family);
            // The family must match whole words at the start of the request; what remains is the
            // style. A request equal to the family leaves no style words at all.
            if (familyWords.empty() || familyWords.size() > asked.size() ||
                !std::equal(familyWords.begin(), familyWords.end(), asked.begin()))
                continue;
            std::string wanted, wantedSorted;
            styleWords(asked, familyWords.size(), wanted, wantedSorted);
            for (size_t i = 0; i < aFaces[f].Instances.size(); ++i)
                for (const std::string& style : NamesOf(aFaces[f], aFaces[f].Instances[i].SubfamilyNameId)) {
                    std::string own, ownSorted;
                    styleWords(Words(style), 0, own, ownSorted);
                    // Two empty styles match as well: with neutral words dropped, "Foo Roman"
                    // finds an instance named "Regular".
                    if (own == wanted || ownSorted == wantedSorted) {
                        aFace = f;
                        aInstance = int32_t(i);
                        return true;
                    }
                }
        }
    return false;
}

// Builds a complete replacement name table that makes the font answer to aName. The subfamily is
// "Regular" whatever the weight or slant of the face.
std::string NameTable(const std::string& aName) {
    std::u16string text;
    for (unsigned char c : aName)
        text += char16_t(c < 0x80 ? c : '_');
    const std::u16string names[] = {text, u"Regular", u"UNIQUE" + text, text, text};
    // Name ids paired by index with the strings above. They must stay ascending, because the
    // records of a name table are sorted and platform, encoding and language are the same in all
    // five.
    const uint16_t ids[] = {1, 2, 3, 4, 6};
    std::string out, storage;
    Put16(out, 0);
    Put16(out, 5);
    // The strings start after the 6-byte header and five 12-byte records, at 66. Adding a record
    // means changing the count above, this sum and the loop bound together.
    Put16(out, uint16_t(6 + 12 * 5));
    for (int i = 0; i < 5; ++i) {
        std::string bytes;
        for (char16_t c : names[i])
            Put16(bytes, uint16_t(c));
        Put16(out, 3);
        Put16(out, 1);
        Put16(out, 0x409);
        Put16(out, ids[i]);
        Put16(out, uint16_t(bytes.size()));
        // The offset is taken before the string is appended. For the name "Ab" the first string
        // takes bytes 0 to 3, "Regular" starts at 4 and the third string at 18.
        Put16(out, uint16_t(storage.size()));
        storage += bytes;
    }
    return out + storage;
}

// The sfnt checksum: a wrapping sum of big-endian 32-bit words. Missing bytes of the last word
// count as zero, so an unpadded table gives the same sum as the padded one in the file.
uint32_t Checksum(const std::string& aBytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < aBytes.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < aBytes.size() ? uint8_t(aBytes[i + k]) : 0);
        sum += word;
    }
    return sum;
}

// Serialises the tables as a single-face font. TTables is ordered by tag value, which gives the
// ascending directory that the format asks for. The argument is modified: the checksum adjustment
// in its head table is set to zero.
std::string WriteFont(TTables& aTables) {
    const uint16_t n = uint16_t(aTables.size());
    // Search hints of the directory, built on the largest power of two not above n. For 10 tables
    // range is 8 and selector 3, giving the fields 128, 3 and 32.
    uint16_t range = 1, selector = 0;
    while (range * 2 <= n) {
        range = uint16_t(range * 2);
        ++selector;
    }
    std::string out;
    Put32(out,
          aTables.count(SfntTag("CFF ")) || aTables.count(SfntTag("CFF2")) ? SfntTag("OTTO") : 0x00010000);
    Put16(out, n);
    Put16(out, uint16_t(range * 16));
    Put16(out, selector);
    Put16(out, uint16_t(n * 16 - range * 16));
    auto head = aTables.find(SfntTag("head"));
    // The adjustment field must be zero while head's own checksum and that of the whole file are
    // computed; the final value is written at the end.
    if (head != aTables.end()) Set32(head->second, 8, 0);
    // Table data begins right after the 12-byte header and the 16-byte directory entries, so
    // offsets are known before the body is complete.
    size_t offset = 12 + 16 * size_t(n);
    std::string body;
    size_t headAt = 0;
    for (auto& [tag, bytes] : aTables) {
        Put32(out, tag);
        Put32(out, Checksum(bytes));
        Put32(out, uint32_t(offset + body.size()));
        Put32(out, uint32_t(bytes.size()));
        if (tag == SfntTag("head")) headAt = offset + body.size();
        body += bytes;
        // Tables start on 4-byte boundaries; the directory keeps the unpadded length. A body of 54
        // bytes gets 2 zeros, one of 56 none.
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    out += body;
    // Needs the finished file, since the sum runs over all of it. The adjustment brings the sum of
    // the whole font to 0xB1B0AFBA.
    if (head != aTables.end() && headAt + 12 <= out.size())
        Set32(out, headAt + 8, 0xB1B0AFBA - Checksum(out));
    return out;
}

// Releases FreeType on every way out, including an EDamaged thrown by U16. The face goes before
// the library that owns it.
struct TFreeType {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    ~TFreeType() {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
};

// The instance's outlines put into plain glyf data: composites flattened, instructions left out
// (the hinting programs speak of the master outlines), advances and side bearings as varied.
bool Instantiate(TTables& aTables, const std::string& aSingle, uint32_t aInstance) {
    TFreeType ft;
    // aSingle must be a single-face font that still has its variation tables. FreeType does not
    // copy the memory, so the string has to outlive ft. The upper 16 bits of the face index pick
    // the named instance, counted from 1, and the lower bits face 0: instance 2 becomes 0x30000.
    if (FT_Init_FreeType(&ft.Library) != 0) return false;
    if (FT_New_Memory_Face(ft.Library, reinterpret_cast<const FT_Byte*>(aSingle.data()),
                           FT_Long(aSingle.size()), FT_Long((aInstance + 1) << 16), &ft.Face) != 0)
        return false;
    const TByteReader maxp{aTables[SfntTag("maxp")]};
    const uint16_t glyphs = U16(maxp, 4);
    std::string glyf, loca, hmtx;
    uint16_t maxPoints = 0, maxContours = 0, maxAdvance = 0;
    int16_t minLsb = INT16_MAX, minRsb = INT16_MAX, maxExtent = INT16_MIN;
    // loca has one entry more than there are glyphs: the start of the first, then the end of each.
    // Two equal neighbours mark a glyph without an outline.
    Put32(loca, 0);
    for (uint16_t g = 0; g < glyphs; ++g) {
        uint16_t advance = 0;
        int16_t lsb = 0;
        // NO_SCALE gives coordinates and advances in font units, as the tables store them. A glyph
        // that fails to load is still written, empty and with advance 0, so the glyph ids used by
        // cmap and the layout tables stay valid.
        if (FT_Load_Glyph(ft.Face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
            ft.Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_GlyphSlot slot = ft.Face->glyph;
            const FT_Outline& outline = slot->outline;
            advance = uint16_t(std::clamp<FT_Pos>(slot->metrics.horiAdvance, 0, 0xFFFF));
            if (outline.n_points > 0 && outline.n_contours > 0) {
                FT_Pos xMin = outline.points[0].x, xMax = xMin, yMin = outline.points[0].y, yMax = yMin;
                for (int p = 0; p < outline.n_points; ++p) {
                    xMin = std::min(xMin, outline.points[p].x);
                    xMax = std::max(xMax, outline.points[p].x);
                    yMin = std::min(yMin, outline.points[p].y);
                    yMax = std::max(yMax, outline.points[p].y);
                }
                auto c16 = [](FT_Pos v) {
                    return uint16_t(int16_t(std::clamp<FT_Pos>(v, INT16_MIN, INT16_MAX)));
                };
                // A simple glyph record: contour count, bounding box, last point of each contour,
                // instruction length, flags, then x and y deltas. The order is fixed by the
                // format.
                Put16(glyf, uint16_t(outline.n_contours));
                Put16(glyf, c16(xMin));
                Put16(glyf, c16(yMin));
                Put16(glyf, c16(xMax));
                Put16(glyf, c16(yMax));
                for (int c = 0; c < outline.n_contours; ++c)
                    Put16(glyf, uint16_t(outline.contours[c]));
                Put16(glyf, 0); // no instructions
                // Only the on-curve bit is set. With the short and repeat bits clear, each
                // coordinate is a full 16-bit delta and each point has its own flag byte, which is
                // larger than a packed glyph but simple to write.
                for (int p = 0; p < outline.n_points; ++p)
                    glyf += char(FT_CURVE_TAG(outline.tags[p]) == FT_CURVE_TAG_ON ? 1 : 0);
                // Coordinates are stored as differences from the previous point, starting from 0:
                // x values 100, 350, 300 are written as 100, 250, -50.
                FT_Pos last = 0;
                for (int p = 0; p < outline.n_points; ++p) {
                    Put16(glyf, c16(outline.points[p].x - last));
                    last = outline.points[p].x;
                }
                last = 0;
                for (int p = 0; p < outline.n_points; ++p) {
                    Put16(glyf, c16(outline.points[p].y - last));
                    last = outline.points[p].y;
                }
                // Keeps glyph starts on 4-byte boundaries. A triangle takes 10 + 2 + 2 + 3 + 12 =
                // 29 bytes and is padded to 32; this must happen before loca records the end.
                glyf.append(glyf.size() % 4 ? 4 - glyf.size() % 4 : 0, '\0');
                // The side bearing is the outline's own left edge, so the glyph stays where its
                // coordinates put it.
                lsb = int16_t(std::clamp<FT_Pos>(xMin, INT16_MIN, INT16_MAX));
                maxPoints = std::max<uint16_t>(maxPoints, uint16_t(outline.n_points));
                maxContours = std::max<uint16_t>(maxContours, uint16_t(outline.n_contours));
                minLsb = std::min(minLsb, lsb);
                minRsb = std::min<int16_t>(minRsb,
                                           int16_t(std::clamp<FT_Pos>(advance - xMax, INT16_MIN, INT16_MAX)));
                maxExtent =
                    std::max<int16_t>(maxExtent, int16_t(std::clamp<FT_Pos>(xMax, INT16_MIN, INT16_MAX)));
            }
        }
        maxAdvance = std::max(maxAdvance, advance);
        // Runs for empty glyphs too, which keeps loca and hmtx in step with the glyph count.
        Put32(loca, uint32_t(glyf.size()));
        Put16(hmtx, advance);
        Put16(hmtx, uint16_t(lsb));
    }
    // The tables are replaced only after the loop; up to here a false return has left the old
    // outlines and metrics in place.
    aTables[SfntTag("glyf")] = glyf;
    aTables[SfntTag("loca")] = loca;
    aTables[SfntTag("hmtx")] = hmtx;
    std::string& head = aTables[SfntTag("head")];
    Set16(head, 50, 1); // long offsets
    std::string& hhea = aTables[SfntTag("hhea")];
    Set16(hhea, 10, maxAdvance);
    // Still at the starting value means that no glyph had an outline; the old extremes then stay.
    if (minLsb != INT16_MAX) {
        Set16(hhea, 12, uint16_t(minLsb));
        Set16(hhea, 14, uint16_t(minRsb));
        Set16(hhea, 16, uint16_t(maxExtent));
    }
    // hmtx has a full advance and bearing pair for each glyph, so the number of long metrics is
    // the glyph count.
    Set16(hhea, 34, glyphs);
    std::string& maxpBytes = aTables[SfntTag("maxp")];
    Set16(maxpBytes, 6, maxPoints);
    Set16(maxpBytes, 8, maxContours);
    // With composites flattened and instructions gone, the composite limits, the instruction size
    // and the component limits are zero.
    for (size_t at : {10, 12, 26, 28, 30})
        Set16(maxpBytes, at, 0);
    return true;
}

// A CFF2 instance's outlines as a CFF table: FreeType gives each glyph's cubic outline at the
// instance, the engine's CFF writer encodes them (hints left out, as for glyf instances), and
// the metrics tables follow the instance's advances.
bool InstantiateCFF(TTables& aTables, const std::string& aSingle, uint32_t aInstance) {
    TFreeType ft;
    if (FT_Init_FreeType(&ft.Library) != 0) return false;
    // The same contract as in Instantiate: a single-face font with its variation tables, alive as
    // long as ft, and an instance number counted from 1 in the upper bits.
    if (FT_New_Memory_Face(ft.Library, reinterpret_cast<const FT_Byte*>(aSingle.data()),
                           FT_Long(aSingle.size()), FT_Long((aInstance + 1) << 16), &ft.Face) != 0)
        return false;
    const uint16_t glyphs = U16(TByteReader{aTables[SfntTag("maxp")]}, 4);
    const uint16_t unitsPerEm = U16(TByteReader{aTables[SfntTag("head")]}, 18);
    fontengine::TFontContainer font;
    std::string hmtx;
    uint16_t maxAdvance = 0;
    int16_t minLsb = INT16_MAX, minRsb = INT16_MAX, maxExtent = INT16_MIN;
    for (uint16_t g = 0; g < glyphs; ++g) {
        // A glyph is added on each round, drawn or not, so that glyph ids stay equal to those of
        // the source font.
        fontengine::TGlyphContainer& glyph = font.AddGlyph(fontengine::TGlyphType::gtEmpty);
        glyph.SetName(g == 0 ? ".notdef" : "glyph" + std::to_string(g));
        fontengine::TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
        uint16_t advance = 0;
        int16_t lsb = 0;
        if (FT_Load_Glyph(ft.Face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
            ft.Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            const FT_GlyphSlot slot = ft.Face->glyph;
            const FT_Outline& outline = slot->outline;
            advance = uint16_t(std::clamp<FT_Pos>(slot->metrics.horiAdvance, 0, 0xFFFF));
            if (outline.n_points > 0 && outline.n_contours > 0) {
                fontengine::TOutlineSimple& simple = layer.CreateOutlineSimple();
                FT_Pos xMin = outline.points[0].x, xMax = xMin;
                int first = 0;
                for (int c = 0; c < outline.n_contours; ++c) {
                    auto contour = std::make_unique<fontengine::TContour>(fontengine::bcCubicCFF);
                    // FreeType gives the last point index of each contour, so the next one starts
                    // just after it: end points 3 and 7 mean points 0 to 3 and 4 to 7.
                    for (int p = first; p <= outline.contours[c] && p < outline.n_points; ++p) {
                        contour->AddNewPointDouble(double(outline.points[p].x), double(outline.points[p].y),
                                                   FT_CURVE_TAG(outline.tags[p]) == FT_CURVE_TAG_ON);
                        xMin = std::min(xMin, outline.points[p].x);
                        xMax = std::max(xMax, outline.points[p].x);
                    }
                    first = outline.contours[c] + 1;
                    simple.AddContour(std::move(contour));
                }
                lsb = int16_t(std::clamp<FT_Pos>(xMin, INT16_MIN, INT16_MAX));
                minLsb = std::min(minLsb, lsb);
                minRsb = std::min<int16_t>(minRsb,
                                           int16_t(std::clamp<FT_Pos>(advance - xMax, INT16_MIN, INT16_MAX)));
                maxExtent =
                    std::max<int16_t>(maxExtent, int16_t(std::clamp<FT_Pos>(xMax, INT16_MIN, INT16_MAX)));
            }
        }
        // The same advance goes into the glyph and into hmtx, so the widths in the CFF data and
        // the metrics table agree.
        layer.Metrics().InitAW(advance);
        maxAdvance = std::max(maxAdvance, advance);
        Put16(hmtx, advance);
        Put16(hmtx, uint16_t(lsb));
    }
    fontengine::TTableCFF cff;
    // An em size of 0 in head falls back to 1000, the usual one for CFF.
    cff.CFFFont().fUnitsPerEm = unitsPerEm ? unitsPerEm : 1000;
    auto entry = std::make_unique<fontengine::TCFFFontEntry>(&cff.CFFFont());
    // FreeType returns null when the font has no PostScript name, while a CFF font needs one.
    const char* postscript = FT_Get_Postscript_Name(ft.Face);
    entry->fFontName = postscript ? postscript : "Instance";
    entry->fOutlineSource = std::make_shared<fontengine::TFontCFFSource>(font);
    cff.CFFFont().fFonts.push_back(std::move(entry));
    foundation::TMemoryStream written;
    try {
        cff.SaveToStream(written);
    } catch (const std::exception&) {
        // Nothing in aTables has been replaced yet, so a failed encoding leaves the CFF2 outlines
        // in place; ExtractFace reports it as damaged data.
        return false;
    }
    // The two outline tables must not stand side by side. WriteFont chooses the OTTO signature for
    // either.
    aTables.erase(SfntTag("CFF2"));
    aTables[SfntTag("CFF ")] =
        std::string(reinterpret_cast<const char*>(written.Memory()), size_t(written.Size()));
    aTables[SfntTag("hmtx")] = hmtx;
    std::string& hhea = aTables[SfntTag("hhea")];
    Set16(hhea, 10, maxAdvance);
    // As in Instantiate, the old extremes stay when no glyph had an outline.
    if (minLsb != INT16_MAX) {
        Set16(hhea, 12, uint16_t(minLsb));
        Set16(hhea, 14, uint16_t(minRsb));
        Set16(hhea, 16, uint16_t(maxExtent));
    }
    Set16(hhea, 34, glyphs);
    // A CFF font's maxp is version 0.5: the glyph count alone.
    std::string maxp;
    Put32(maxp, 0x00005000);
    Put16(maxp, glyphs);
    aTables[SfntTag("maxp")] = maxp;
    return true;
}

// Makes the style fields of OS/2 and head agree with each other and with the chosen instance,
// since a variable font's own values describe its default. A table too short for the fields is
// skipped.
void SetStyle(TTables& aTables, int aWeight, bool aItalic) {
    auto os2 = aTables.find(SfntTag("OS/2"));
    if (os2 != aTables.end() && os2->second.size() >= 64) {
        Set16(os2->second, 4, uint16_t(aWeight));
        uint16_t selection = uint16_t(uint8_t(os2->second[62]) << 8 | uint8_t(os2->second[63]));
        // Italic, bold and regular are cleared together and set anew, as regular excludes the
        // other two. Weight 700 italic gives 0x0021, weight 300 upright 0x0040; the other bits are
        // kept.
        selection &= uint16_t(~(0x0001 | 0x0020 | 0x0040));
        if (aItalic) selection |= 0x0001;
        if (aWeight >= 700) selection |= 0x0020;
        if (!aItalic && aWeight < 700) selection |= 0x0040;
        Set16(os2->second, 62, selection);
    }
    auto head = aTables.find(SfntTag("head"));
    if (head != aTables.end() && head->second.size() >= 46) {
        uint16_t style = uint16_t(uint8_t(head->second[44]) << 8 | uint8_t(head->second[45]));
        style &= uint16_t(~0x0003);
        if (aWeight >= 700) style |= 0x0001;
        if (aItalic) style |= 0x0002;
        Set16(head->second, 44, style);
    }
}

} // namespace

TFaceExtractResult ExtractFace(const std::string& aData, const std::string& aFullName,
                               const std::string& aLoadName, TExtractedFace& aFace) {
    try {
        std::vector<TFace> faces = ReadFaces(aData);
        if (faces.empty()) return TFaceExtractResult::ferNotSfnt;
        size_t index = 0;
        int32_t instance = -1;
        if (!Match(faces, aFullName, index, instance)) return TFaceExtractResult::ferNoSuchFace;
        TFace& face = faces[index];
        // A working copy, since tables are replaced and erased below. chosen points into faces,
        // which therefore has to live until the end.
        TTables tables = face.Tables;
        const TInstance* chosen = instance >= 0 ? &face.Instances[size_t(instance)] : nullptr;
        const bool variable = tables.count(SfntTag("fvar")) > 0;
        // For a static font the style comes from OS/2, or from head's bold and italic bits when
        // OS/2 is absent or short. For a variable font these values are just the starting point.
        int weight = 400;
        bool italic = false;
        if (auto os2 = tables.find(SfntTag("OS/2")); os2 != tables.end() && os2->second.size() >= 64) {
            weight = U16(TByteReader{os2->second}, 4);
            italic = (uint8_t(os2->second[63]) & 0x01) != 0;
        } else if (auto head = tables.find(SfntTag("head"));
                   head != tables.end() && head->second.size() >= 46) {
            const uint8_t style = uint8_t(head->second[45]);
            weight = style & 1 ? 700 : 400;
            italic = (style & 2) != 0;
        }
        if (variable) {
            // The weight read above is passed as fallback, so a font without a wght axis keeps it.
            weight = int(std::lround(AxisValue(face, chosen, SfntTag("wght"), weight)));
            // Any of three signs makes the face italic: the font's own flag, an ital axis at half
            // or more, or a slant in either direction.
            italic = italic || AxisValue(face, chosen, SfntTag("ital"), 0) >= 0.5 ||
                     std::fabs(AxisValue(face, chosen, SfntTag("slnt"), 0)) > 1e-4;
            // Without an instance, or with one at the defaults, the existing outlines serve and
            // keep their hinting.
            if (chosen && !IsDefault(face, *chosen)) {
                const bool cff2 = tables.count(SfntTag("CFF2")) > 0;
                // These tables are read or patched during instancing, and checking here matters
                // because operator[] there would quietly create an empty one.
                if ((!tables.count(SfntTag("glyf")) && !cff2) || !tables.count(SfntTag("maxp")) ||
                    !tables.count(SfntTag("hhea")) || !tables.count(SfntTag("head")))
                    return TFaceExtractResult::ferUnsupported;
                // FreeType gets a font rebuilt from this face alone, so a collection member
                // becomes face 0. It must be written before the variation tables are erased below,
                // or there would be nothing to vary.
                TTables single = tables;
                const bool made = cff2 ? InstantiateCFF(tables, WriteFont(single), uint32_t(instance))
                                       : Instantiate(tables, WriteFont(single), uint32_t(instance));
                if (!made) return TFaceExtractResult::ferDamaged;
                // Hinting programs and the device metrics derived from them belong to the old
                // outlines; the new ones carry no instructions.
                for (uint32_t t : {SfntTag("cvt "), SfntTag("fpgm"), SfntTag("prep"), SfntTag("hdmx"),
                                   SfntTag("LTSH"), SfntTag("VDMX")})
                    tables.erase(t);
            }
            // Once fvar is gone the font is static, so the tables that describe variation along
            // its axes go with it.
            for (uint32_t t : {SfntTag("fvar"), SfntTag("gvar"), SfntTag("avar"), SfntTag("HVAR"),
                               SfntTag("VVAR"), SfntTag("MVAR"), SfntTag("cvar")})
                tables.erase(t);
            // Clamped before it is written, as an axis may reach beyond the 1 to 1000 range of the
            // OS/2 weight class.
            weight = std::clamp(weight, 1, 1000);
            SetStyle(tables, weight, italic);
        }
        // Style attributes name the font by axes it no longer has; a signature no longer holds.
        tables.erase(SfntTag("STAT"));
        tables.erase(SfntTag("DSIG"));
        // An empty load name keeps the font's own names.
        if (!aLoadName.empty()) tables[SfntTag("name")] = NameTable(aLoadName);
        // aFace is filled only here, so any result other than ferOk leaves it as the caller passed
        // it.
        aFace.Data = WriteFont(tables);
        aFace.FaceIndex = uint32_t(index);
        aFace.Instance = instance;
        // Clamped again for static fonts, which skip the branch above: an OS/2 weight of 0 is
        // reported as 1.
        aFace.Weight = std::clamp(weight, 1, 1000);
        aFace.Italic = italic;
        return TFaceExtractResult::ferOk;
    } catch (const EDamaged&) {
        return TFaceExtractResult::ferDamaged;
    }
}

// One variable font counts as several faces by its fvar table alone, even if it names no
// instances. Damaged data and data that is not an sfnt give false.
bool HoldsSeveralFaces(const std::string& aData) {
    try {
        const std::vector<TFace> faces = ReadFaces(aData);
        return faces.size() > 1 || (faces.size() == 1 && faces[0].Tables.count(SfntTag("fvar")) > 0);
    } catch (const EDamaged&) {
        return false;
    }
}

// Lists one name per selectable face: for each font in the file its static name, then those of its
// instances in order. ReadFaces finishes before the loop begins, so damaged data gives an empty
// list, not a partial one.
std::vector<std::string> FaceNames(const std::string& aData) {
    std::vector<std::string> out;
    try {
        for (const TFace& face : ReadFaces(aData)) {
            const std::vector<std::string> names = StaticNames(face);
            // A face without names still gets an empty entry, which keeps the positions in the
            // list meaningful.
            out.push_back(names.empty() ? std::string() : names.front());
            for (const TInstance& instance : face.Instances) {
                const std::vector<std::string> own = InstanceNames(face, instance);
                out.push_back(own.empty() ? std::string() : own.front());
            }
        }
    } catch (const EDamaged&) {
    }
    return out;
}

namespace {

// Faces must be touched only while Lock is held; the three functions below each take it for their
// whole access.
struct TPrivateFaces {
    std::mutex Lock;
    std::map<std::string, TPrivateFace> Faces;
};

// A function-local static is built on first use, and thread-safely, so registration works even
// during the start-up of other static objects.
TPrivateFaces& PrivateFaces() {
    static TPrivateFaces faces;
    return faces;
}

} // namespace

void RegisterPrivateFace(const std::string& aLoadName, const TPrivateFace& aFace) {
    TPrivateFaces& faces = PrivateFaces();
    std::lock_guard<std::mutex> guard(faces.Lock);
    // Registering a name again replaces the earlier face. Names are compared exactly here, without
    // the folding that Key does.
    faces.Faces[aLoadName] = aFace;
}

void UnregisterPrivateFace(const std::string& aLoadName) {
    TPrivateFaces& faces = PrivateFaces();
    std::lock_guard<std::mutex> guard(faces.Lock);
    // Erasing an unknown name does nothing.
    faces.Faces.erase(aLoadName);
}

bool FindPrivateFace(const std::string& aLoadName, TPrivateFace& aFace) {
    TPrivateFaces& faces = PrivateFaces();
    std::lock_guard<std::mutex> guard(faces.Lock);
    auto it = faces.Faces.find(aLoadName);
    if (it == faces.Faces.end()) return false;
    // Assigned while the lock is held, instead of handing out a reference into the map that a
    // later unregister would invalidate. When the name is not found, aFace is left unchanged.
    aFace = it->second;
    return true;
}

} // namespace app
