/*
 * Turns font bytes into TFontFace records and counts the fonts that programs add and remove.
 * ReadFontFaces tries a Type 1 program first, then an sfnt file or collection, whose tables give
 * the names, pitch, character set and named instances. Private and memory fonts sit in one process
 * table behind a mutex, public ones in a text file that TSessionTable locks for as long as the
 * object lives. EnumFontFaces merges both with the installed and desktop files, copying the paths
 * out first so that no lock is held while font files are read.
 */
#include "platform/fonts.h"

#include "platform/bytereader.h"
#include "platform/messages.h"
#include "platform/sfnt.h"

#include "platform/system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

// A table's byte range, with the offset counted from the start of the whole file, also for a
// member of a collection. Found tells a missing table from one of length 0.
struct TTable {
    uint32_t Offset = 0;
    uint32_t Length = 0;
    bool Found = false;
};

// The lead byte's high bits give the sequence length and each later byte carries six bits: 0x20AC
// becomes E2 82 AC. Surrogate pairs must be joined before the call, as DecodeName does.
void AppendUtf8(std::string& aOut, uint32_t aCode) {
    if (aCode < 0x80) {
        aOut += char(aCode);
    } else if (aCode < 0x800) {
        aOut += char(0xC0 | aCode >> 6);
        aOut += char(0x80 | (aCode & 0x3F));
    } else if (aCode < 0x10000) {
        aOut += char(0xE0 | aCode >> 12);
        aOut += char(0x80 | (aCode >> 6 & 0x3F));
        aOut += char(0x80 | (aCode & 0x3F));
    } else {
        aOut += char(0xF0 | aCode >> 18);
        aOut += char(0x80 | (aCode >> 12 & 0x3F));
        aOut += char(0x80 | (aCode >> 6 & 0x3F));
        aOut += char(0x80 | (aCode & 0x3F));
    }
}

std::string DecodeName(const TByteReader& aBytes, size_t aOffset, size_t aLength, bool aUtf16) {
    std::string out;
    if (!aUtf16) {
        for (size_t i = 0; i < aLength; ++i)
            AppendUtf8(out, aBytes.U8At(aOffset + i));
        return out;
    }
    // The bound drops an odd last byte, which is half a unit.
    for (size_t i = 0; i + 1 < aLength; i += 2) {
        uint32_t unit = aBytes.U16At(aOffset + i);
        // A high surrogate is joined only when its partner lies inside the string and is a low
        // one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i keeps
        // the low half from being read again.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < aLength) {
            uint32_t low = aBytes.U16At(aOffset + i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, unit);
    }
    return out;
}

// The best name of an id: Windows Unicode in US English, any Windows Unicode, then Mac Roman.
std::string ReadName(const TByteReader& aBytes, const TTable& aName, uint16_t aNameId) {
    if (!aName.Found || !aBytes.Contains(aName.Offset, 6)) return std::string();
    uint16_t count = aBytes.U16At(aName.Offset + 2);
    // String offsets in the records count from this storage area, not from the start of the table.
    size_t storage = size_t(aName.Offset) + aBytes.U16At(aName.Offset + 4);
    int bestRank = 0;
    std::string best;
    for (uint16_t i = 0; i < count; ++i) {
        size_t rec = size_t(aName.Offset) + 6 + size_t(i) * 12;
        // Records follow each other, so once one passes the end of the table or the file, the
        // later ones do too. The string itself is checked only against the file.
        if (!aBytes.Contains(rec, 12) || rec + 12 > size_t(aName.Offset) + aName.Length) break;
        uint16_t platformId = aBytes.U16At(rec), encodingId = aBytes.U16At(rec + 2);
        uint16_t language = aBytes.U16At(rec + 4), nameId = aBytes.U16At(rec + 6);
        size_t length = aBytes.U16At(rec + 8), offset = storage + aBytes.U16At(rec + 10);
        if (nameId != aNameId || !aBytes.Contains(offset, length)) continue;
        int rank = 0;
        if (platformId == 3 && (encodingId == 1 || encodingId == 0 || encodingId == 10))
            rank = language == 0x409 ? 3 : 2;
        else if (platformId == 1 && encodingId == 0)
            rank = 1;
        // The strict comparison keeps the first of several records of equal rank, and a record of
        // an unlisted platform or encoding, whose rank stays 0, is never taken.
        if (rank > bestRank) {
            bestRank = rank;
            best = DecodeName(aBytes, offset, length, platformId == 3);
        }
    }
    return best;
}

// Fills aFace from one table directory and hands back the name and fvar ranges, which
// ReadFaceAndInstances needs for the instances. False means no usable face: an unknown version, no
// name table within the bytes, or no family name.
bool ReadFace(const TByteReader& aBytes, size_t aOffset, TFontFace& aFace, TTable& aName, TTable& aFvar,
              bool& aStat) {
    TSfntDirectory directory;
    if (!ReadSfntDirectory(aBytes, aOffset, directory)) return false;
    const uint32_t version = directory.Version;
    if (version != 0x00010000 && version != SfntTag("OTTO") && version != SfntTag("true")) return false;
    TTable post, cmap;
    bool cff = false;
    for (const TSfntTableRecord& record : directory.Tables) {
        const uint32_t tag = record.Tag;
        TTable table{record.Offset, record.Length, true};
        // A table reaching past the end of the bytes counts as absent, so the reads below can rely
        // on the range of a found table.
        if (!aBytes.Contains(table.Offset, table.Length)) continue;
        if (tag == SfntTag("name"))
            aName = table;
        else if (tag == SfntTag("post"))
            post = table;
        else if (tag == SfntTag("cmap"))
            cmap = table;
        else if (tag == SfntTag("CFF ") || tag == SfntTag("CFF2"))
            cff = true;
        else if (tag == SfntTag("fvar"))
            aFvar = table;
        else if (tag == SfntTag("STAT"))
            aStat = true;
    }
    if (!aName.Found) return false;
    // Id 16 is the typographic family and id 1 the older one, which may hold the weight: a font
    // with "Foo" in 16 and "Foo Light" in 1 is filed under "Foo".
    aFace.FaceName = ReadName(aBytes, aName, 16);
    if (aFace.FaceName.empty()) aFace.FaceName = ReadName(aBytes, aName, 1);
    aFace.FullName = ReadName(aBytes, aName, 4);
    // Copied before FullName may give way to the PostScript name, so the name table's full name is
    // kept in either case.
    aFace.FontFullName = aFace.FullName;
    // The platform reports an OpenType face with CFF outlines by its PostScript name, as the
    // catalogue names it; a member of a collection (whose directory never starts the file) keeps
    // its full name, which is how the catalogue names collection members.
    if (cff && aOffset == 0) {
        std::string postScript = ReadName(aBytes, aName, 6);
        if (!postScript.empty()) aFace.FullName = std::move(postScript);
    }
    if (aFace.FaceName.empty()) return false;
    // The post table's isFixedPitch is the 32-bit field at byte 12, hence the minimum length of
    // 16.
    bool fixed = post.Found && post.Length >= 16 && aBytes.U32At(post.Offset + 12) != 0;
    aFace.PitchAndFamily = fixed ? kFixedPitch : kVariablePitch;
    aFace.FormatFlags = cff ? kFacePostScript : kFaceTrueType;
    aFace.CharSet = 0;
    if (cmap.Found && cmap.Length >= 4) {
        uint16_t subtables = aBytes.U16At(cmap.Offset + 2);
        for (uint16_t i = 0; i < subtables; ++i) {
            size_t rec = size_t(cmap.Offset) + 4 + size_t(i) * 8;
            if (rec + 8 > size_t(cmap.Offset) + cmap.Length) break;
            // Platform 3 with encoding 0 is the Windows symbol encoding; one such subtable makes
            // the whole face a symbol face.
            if (aBytes.U16At(rec) == 3 && aBytes.U16At(rec + 2) == 0) aFace.CharSet = 2;
        }
    }
    return true;
}

// The face and, for a variable font with a style table, its named instances as the platform lists
// them: "<family> <instance's subfamily>", and "<family> Regular" for the default when no instance
// sits on it.
void ReadFaceAndInstances(const TByteReader& aBytes, size_t aOffset, uint32_t aIndex,
                          std::vector<TFontFace>& aOut) {
    TFontFace face;
    TTable name, fvar;
    bool stat = false;
    if (!ReadFace(aBytes, aOffset, face, name, fvar, stat)) return;
    face.FaceIndex = aIndex;
    std::vector<TFontFace> instances;
    // The 16 bytes are the fvar header read below. Without a STAT table the font is listed as its
    // plain face alone.
    if (fvar.Found && stat && fvar.Length >= 16) {
        const size_t base = fvar.Offset;
        const size_t axesOffset = aBytes.U16At(base + 4);
        const size_t axisCount = aBytes.U16At(base + 8), axisSize = aBytes.U16At(base + 10);
        const size_t instanceCount = aBytes.U16At(base + 12), instanceSize = aBytes.U16At(base + 14);
        const size_t axesEnd = axesOffset + axisCount * axisSize;
        // Checks the layout before any record is read: an axis record must reach past its default
        // value, an instance needs 4 bytes plus 4 for each axis, and both arrays must end inside
        // the table. With 2 axes of 20 bytes from offset 16, axesEnd is 56; 9 instances of 12
        // bytes then need a length of at least 164. If this fails, no instance is made and the
        // face stands for itself.
        const bool sane = axisSize >= 20 && instanceSize >= 4 + axisCount * 4 &&
                          axesEnd + instanceCount * instanceSize <= fvar.Length;
        bool defaultSeen = false;
        for (size_t i = 0; sane && i < instanceCount; ++i) {
            const size_t rec = base + axesEnd + i * instanceSize;
            // An instance is the default when each of its coordinates equals the default value at
            // byte 8 of the matching axis record; the raw 32-bit values are compared.
            bool isDefault = true;
            for (size_t a = 0; a < axisCount; ++a)
                if (aBytes.U32At(rec + 4 + a * 4) != aBytes.U32At(base + axesOffset + a * axisSize + 8))
                    isDefault = false;
            // Noted before the name is looked at, so that an unnamed instance on the default still
            // prevents the added "Regular".
            defaultSeen = defaultSeen || isDefault;
            const std::string style = ReadName(aBytes, name, aBytes.U16At(rec));
            if (style.empty()) continue;
            TFontFace instance = face;
            instance.FullName = face.FaceName + " " + style;
            // The number is the place in the font, not in this list: if the second of three
            // instances has no name, the others keep 1 and 3.
            instance.Instance = uint32_t(i + 1);
            instances.push_back(std::move(instance));
        }
        if (sane && !defaultSeen) {
            TFontFace instance = face;
            instance.FullName = face.FaceName + " Regular";
            // One past the font's own instances, so it cannot equal the number of a real one.
            instance.Instance = uint32_t(instanceCount + 1);
            instances.push_back(std::move(instance));
        }
    }
    // Set only after the instances were copied from the face, so theirs stays false. EnumFontFaces
    // leaves out faces with this flag, and an earlier assignment would make it drop the instances
    // as well.
    face.HasInstances = !instances.empty();
    aOut.push_back(std::move(face));
    for (TFontFace& instance : instances)
        aOut.push_back(std::move(instance));
}

// This process's resources: files by path and flags, and memory fonts by handle.
struct TProcessTable {
    // Guards all the other members. It is not recursive, so a function holding it must not call
    // another one here that takes it.
    std::mutex Lock;
    std::map<std::pair<std::string, uint32_t>, int> Files;
    std::map<uintptr_t, std::vector<TFontFace>> Memory;
    // Starts at 1 because AddFontMemResourceEx returns 0 for failure.
    uintptr_t NextHandle = 1;
    TFontChangeBroadcaster Broadcaster;
};

// The table is built on first use, and the language makes that first use safe between threads.
TProcessTable& ProcessTable() {
    static TProcessTable table;
    return table;
}

// The session table: one line per public file, "<count>\t<flags>\t<path>", under an flock.
class TSessionTable {
public:
    // Opens the file, waits for the exclusive lock and loads the entries, so that a change from
    // load to Save is one step to other processes. A second object made in the same thread while
    // one lives would wait on the first for ever, as flock treats each open separately. O_CLOEXEC
    // keeps programs started meanwhile from inheriting the descriptor and the lock with it.
    TSessionTable() {
        std::string run = MachineRoot() + "/run";
        ForceFolder(run, 0700);
        fFd = ::open((run + "/fonts.session").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFd >= 0) {
            // A signal may end the wait early; the call is then repeated.
            while (::flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
            }
            Load();
        }
    }
    ~TSessionTable() {
        // Closing the descriptor also gives up the lock.
        if (fFd >= 0) ::close(fFd);
    }
    bool Ok() const { return fFd >= 0; }
    // Changes made through this reference reach the file only by Save.
    std::map<std::string, std::pair<int, uint32_t>>& Entries() { return fEntries; }

    // Rewrites the file in place, since the lock belongs to this very file: a new file renamed
    // over it could be locked by another process at the same time. Callers check Ok first.
    bool Save() {
        std::string text;
        for (const auto& [path, entry] : fEntries)
            text += std::to_string(entry.first) + "\t" + std::to_string(entry.second) + "\t" + path + "\n";
        // Load left the position at the old end; without the seek, the new text would start there
        // behind a gap of zero bytes.
        if (::ftruncate(fFd, 0) != 0 || ::lseek(fFd, 0, SEEK_SET) != 0) return false;
        size_t done = 0;
        // A write may take only part of the text, so the loop goes on from the bytes already done.
        while (done < text.size()) {
            ssize_t n = ::write(fFd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

private:
    void Load() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fFd, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(n));
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // Only the first two tabs split the line, so a path may hold tabs itself. "2, tab, 0,
            // tab, /a/b.ttf" has its tabs at 1 and 3 and gives the path from 4 on, with count 2
            // and flags 0. Lines with fewer tabs or a count below 1 are dropped.
            size_t tab1 = line.find('\t');
            size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
            if (tab2 == std::string::npos) continue;
            int count = std::atoi(line.substr(0, tab1).c_str());
            uint32_t flags =
                uint32_t(std::strtoul(line.substr(tab1 + 1, tab2 - tab1 - 1).c_str(), nullptr, 10));
            if (count > 0) fEntries[line.substr(tab2 + 1)] = {count, flags};
        }
    }

    int fFd = -1;
    std::map<std::string, std::pair<int, uint32_t>> fEntries;
};

// Public resources are linked into the session fonts folder, which the fontconfig include lists, so
// that every program of the desktop sees them while they are loaded. The link's name carries a hash
// of the path, so that two files of one name do not meet.
std::string SessionLinkPath(const std::string& aPath) {
    // The product wraps at 64 bits, which is defined for unsigned values. UnlinkFromSession works
    // the name out anew, perhaps in another process, so a change to this calculation would leave
    // links behind that nobody finds.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : aPath)
        hash = (hash ^ c) * 1099511628211ull;
    // Sixteen hex digits, the dash and the closing zero need 18 bytes.
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%016llx-", static_cast<unsigned long long>(hash));
    return SessionFontsFolder() + "/" + prefix + std::filesystem::path(aPath).filename().string();
}

void LinkIntoSession(const std::string& aPath) {
    if (!DesktopFontsEnabled()) return;
    std::error_code ec;
    const std::string target = std::filesystem::absolute(aPath, ec).string();
    // A second path to a file fontconfig already lists would make every program list its faces twice.
    if (ec || IsServedByFontconfig(target) || !ForceFolder(SessionFontsFolder(), 0755)) return;
    // A leftover link of this name is removed first because symlink fails on an existing name. The
    // result is not passed on: the resource is already counted in the session table by then.
    const std::string link = SessionLinkPath(target);
    ::unlink(link.c_str());
    [[maybe_unused]] int rc = ::symlink(target.c_str(), link.c_str());
}

void UnlinkFromSession(const std::string& aPath) {
    if (!DesktopFontsEnabled()) return;
    std::error_code ec;
    // Made absolute just as in LinkIntoSession, as the hash in the link's name covers the whole
    // path. A file that was never linked simply has nothing to remove.
    const std::string target = std::filesystem::absolute(aPath, ec).string();
    if (!ec) ::unlink(SessionLinkPath(target).c_str());
}

// A bare file name names a file of the installed fonts folder, as the registry's values do.
std::string ResourcePath(const std::string& aPath) {
    return aPath.empty() || aPath.find('/') != std::string::npos ? aPath
                                                                 : InstalledFontsFolder() + "/" + aPath;
}

// The clear text of a Type 1 program (a .pfb's first segment, or a .pfa up to "eexec"); empty when
// the bytes are no Type 1 program.
std::string_view Type1ClearText(const unsigned char* aData, size_t aSize) {
    const TByteReader bytes(aData, aSize);
    uint32_t length = 0;
    // A .pfb segment starts with 0x80, its type (1 is text) and a little-endian length, so the
    // text begins at byte 6. The returned view points into the caller's bytes and must not outlive
    // them.
    if (bytes.U8At(0) == 0x80 && bytes.U8At(1) == 1 && bytes.ReadU32LEAt(2, length)) {
        if (!bytes.Contains(6, length)) return {};
        return {reinterpret_cast<const char*>(aData) + 6, length};
    }
    const std::string_view text(reinterpret_cast<const char*>(aData), aSize);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (text.rfind("%!PS-AdobeFont", 0) != 0 && text.rfind("%!FontType1", 0) != 0) return {};
    // Without "eexec" the search gives npos and the whole text is returned.
    return text.substr(0, text.find("eexec"));
}

// The value after a key of the clear text: a literal string's text, a name, or a word.
std::string Type1Value(std::string_view aText, std::string_view aKey) {
    // The first occurrence of the key counts. "/FullName (Foo Bar) def" gives "Foo Bar",
    // "/FontName /FooBar def" gives "FooBar", and "/isFixedPitch true def" gives "true". A missing
    // key and an empty value both come back as an empty string.
    size_t p = aText.find(aKey);
    if (p == std::string_view::npos) return {};
    p += aKey.size();
    while (p < aText.size() && (aText[p] == ' ' || aText[p] == '\t'))
        ++p;
    if (p >= aText.size()) return {};
    if (aText[p] == '(') {
        const size_t end = aText.find(')', p + 1);
        return end == std::string_view::npos ? std::string() : std::string(aText.substr(p + 1, end - p - 1));
    }
    if (aText[p] == '/') ++p;
    size_t end = p;
    while (end < aText.size() &&
           std::string_view(" \t\r\n/()[]{}<>%").find(aText[end]) == std::string_view::npos)
        ++end;
    return std::string(aText.substr(p, end - p));
}

// A Type 1 program is one face, reported by its PostScript name as the catalogue names it.
bool ReadType1Face(const void* aData, size_t aSize, TFontFace& aFace) {
    const std::string_view text = Type1ClearText(static_cast<const unsigned char*>(aData), aSize);
    if (text.empty()) return false;
    const std::string fontName = Type1Value(text, "/FontName");
    if (fontName.empty()) return false;
    const std::string family = Type1Value(text, "/FamilyName");
    aFace.FaceName = family.empty() ? fontName : family;
    aFace.FullName = fontName;
    aFace.FontFullName = Type1Value(text, "/FullName");
    if (aFace.FontFullName.empty()) aFace.FontFullName = fontName;
    aFace.PitchAndFamily = Type1Value(text, "/isFixedPitch") == "true" ? kFixedPitch : kVariablePitch;
    aFace.FormatFlags = kFacePostScript;
    const std::string encoding = Type1Value(text, "/Encoding");
    // An encoding of the font's own, such as "/Encoding 256 array", reads as "256" and marks the
    // face as symbol; a missing one counts as standard.
    aFace.CharSet = encoding.empty() || encoding == "StandardEncoding" ? 0 : 2;
    return true;
}

} // namespace

std::vector<TFontFace> ReadFontFaces(const void* aData, size_t aSize) {
    std::vector<TFontFace> faces;
    if (TFontFace type1; ReadType1Face(aData, aSize, type1)) {
        faces.push_back(type1);
        return faces;
    }
    const TByteReader bytes(aData, aSize);
    // Twelve bytes hold the fixed header of either form, a single font or a collection.
    if (!bytes.Contains(0, 12)) return faces;
    if (bytes.U32At(0) == SfntTag("ttcf")) {
        uint32_t count = bytes.U32At(8);
        if (count == 0 || !bytes.Contains(12, size_t(count) * 4)) return faces;
        // A member that cannot be read adds nothing, while the others keep their place in the
        // collection as FaceIndex.
        for (uint32_t i = 0; i < count; ++i)
            ReadFaceAndInstances(bytes, bytes.U32At(12 + size_t(i) * 4), i, faces);
        return faces;
    }
    ReadFaceAndInstances(bytes, 0, 0, faces);
    return faces;
}

int AddFontResourceEx(const std::string& aPath, uint32_t aFlags) {
    const std::string path = ResourcePath(aPath);
    const std::vector<TFontFace> read = CachedFacesOfFile(path);
    // Named instances are not counted: a variable font of one face with nine instances gives 1.
    const int faces = int(
        std::count_if(read.begin(), read.end(), [](const TFontFace& aFace) { return aFace.Instance == 0; }));
    if (faces == 0) return 0;
    if (aFlags & FR_PRIVATE) {
        TProcessTable& table = ProcessTable();
        std::lock_guard<std::mutex> guard(table.Lock);
        // The flags are part of the key, so the same private file added with and without
        // FR_NOT_ENUM has two separate counts.
        ++table.Files[{path, aFlags}];
        return faces;
    }
    // Taken after the file was parsed, to keep other processes from waiting on that. The lock then
    // lasts to the return, so the link is made before another process can change the entry.
    TSessionTable session;
    if (!session.Ok()) return 0;
    // A new path starts at count 0. The table is keyed by path alone, so the flags of the latest
    // add apply to all its counts.
    auto& entry = session.Entries()[path];
    ++entry.first;
    entry.second = aFlags;
    if (!session.Save()) return 0;
    // Only the first add links the file, and only once the table was saved.
    if (entry.first == 1) LinkIntoSession(path);
    return faces;
}

bool RemoveFontResourceEx(const std::string& aPath, uint32_t aFlags) {
    const std::string path = ResourcePath(aPath);
    if (aFlags & FR_PRIVATE) {
        TProcessTable& table = ProcessTable();
        std::lock_guard<std::mutex> guard(table.Lock);
        auto it = table.Files.find({path, aFlags});
        if (it == table.Files.end()) return false;
        if (--it->second == 0) table.Files.erase(it);
        return true;
    }
    TSessionTable session;
    if (!session.Ok()) return false;
    auto it = session.Entries().find(path);
    if (it == session.Entries().end()) return false;
    // Kept in a variable because the erase below makes the iterator invalid, while the link may go
    // only after the save.
    const bool last = --it->second.first == 0;
    if (last) session.Entries().erase(it);
    if (!session.Save()) return false;
    if (last) UnlinkFromSession(path);
    return true;
}

// Only the parsed face records are stored, with their own strings, so the caller's bytes are not
// needed after the return. On failure both the handle and the count are 0.
uintptr_t AddFontMemResourceEx(const void* aData, size_t aSize, uint32_t& aFaceCount) {
    aFaceCount = 0;
    std::vector<TFontFace> faces = ReadFontFaces(aData, aSize);
    if (faces.empty()) return 0;
    for (TFontFace& face : faces)
        face.Source = "memory";
    aFaceCount = uint32_t(faces.size());
    TProcessTable& table = ProcessTable();
    std::lock_guard<std::mutex> guard(table.Lock);
    uintptr_t handle = table.NextHandle++;
    table.Memory[handle] = std::move(faces);
    return handle;
}

bool RemoveFontMemResourceEx(uintptr_t aHandle) {
    TProcessTable& table = ProcessTable();
    std::lock_guard<std::mutex> guard(table.Lock);
    return table.Memory.erase(aHandle) == 1;
}

// The path is looked up as given, without ResourcePath, so an installed font needs its folder in
// front. A table that could not be opened is empty and gives 0.
int SessionFontCount(const std::string& aPath) {
    TSessionTable session;
    auto it = session.Entries().find(aPath);
    return it == session.Entries().end() ? 0 : it->second.first;
}

std::vector<TFontFace> EnumFontFaces() {
    std::vector<TFontFace> out;
    // A variable font is listed by its instances; its own face stands for none of them.
    auto append = [&out](std::vector<TFontFace> aFaces) {
        for (TFontFace& f : aFaces)
            if (!f.HasInstances) out.push_back(std::move(f));
    };
    // One file is one resource, however many of the lists below name it.
    std::set<std::string> seen;
    auto appendFile = [&](const std::string& aPath) {
        if (seen.insert(aPath).second) append(CachedFacesOfFile(aPath));
    };
    std::error_code ec;
    std::vector<std::string> installed;
    // With the error code, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(MachineRoot() + "/fonts", ec))
        if (entry.is_regular_file(ec)) installed.push_back(entry.path().string());
    // Directory order is unspecified; sorting keeps the enumeration the same from call to call.
    std::sort(installed.begin(), installed.end());
    for (const std::string& path : installed)
        appendFile(path);
    if (DesktopFontsEnabled())
        for (const std::string& path : DesktopFontFiles())
            appendFile(path);
    std::vector<std::string> files;
    {
        TSessionTable session;
        for (const auto& [path, entry] : session.Entries())
            if (!(entry.second & FR_NOT_ENUM)) files.push_back(path);
    }
    for (const std::string& path : files)
        appendFile(path);
    files.clear();
    std::vector<TFontFace> memory;
    {
        TProcessTable& table = ProcessTable();
        std::lock_guard<std::mutex> guard(table.Lock);
        // One path may come up twice here under different flags; appendFile lists it once.
        // FR_NOT_ENUM hides only this entry, so a file that another list names still appears.
        for (const auto& [key, count] : table.Files)
            if (!(key.second & FR_NOT_ENUM)) files.push_back(key.first);
        for (const auto& [handle, faces] : table.Memory)
            memory.insert(memory.end(), faces.begin(), faces.end());
    }
    for (const std::string& path : files)
        appendFile(path);
    // Memory fonts have no path to compare, so the same bytes added twice are listed twice.
    append(std::move(memory));
    return out;
}

// An empty function brings back the default window message.
void SetFontChangeBroadcaster(TFontChangeBroadcaster aBroadcaster) {
    TProcessTable& table = ProcessTable();
    std::lock_guard<std::mutex> guard(table.Lock);
    table.Broadcaster = std::move(aBroadcaster);
}

bool BroadcastFontChange() {
    // Called on a copy after the lock is released, so a broadcaster may itself add, remove or list
    // fonts without blocking on the mutex.
    TFontChangeBroadcaster broadcaster;
    {
        TProcessTable& table = ProcessTable();
        std::lock_guard<std::mutex> guard(table.Lock);
        broadcaster = table.Broadcaster;
    }
    if (broadcaster) return broadcaster();
    BroadcastWindowMessage(WM_FONTCHANGE);
    return true;
}

// NextHandle goes on counting, so an old handle cannot match a font added later. The broadcaster
// and the session table stay as they are.
void ClearProcessFonts() {
    TProcessTable& table = ProcessTable();
    std::lock_guard<std::mutex> guard(table.Lock);
    table.Files.clear();
    table.Memory.clear();
}

} // namespace platform
