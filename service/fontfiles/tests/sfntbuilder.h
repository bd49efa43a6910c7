// Builds small sfnt fonts and tables in memory for the reader tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsfnt {

// Assembles fonts and single tables as big-endian byte strings, so tests need no font files. The
// small encoders at the top are joined by one function per table, and Builder puts finished tables
// behind an offset table and directory. Values are written as given, without validation, which
// lets a test produce wrong versions, lengths, offsets or unsorted ranges. Optional arguments and
// override fields replace a computed value while the bytes around it stay put.
inline std::string BE16(uint32_t v) {
    // The casts keep the low 16 bits and drop the rest, so 0x12345 is written as 23 45.
    return {char(uint8_t(v >> 8)), char(uint8_t(v))};
}
inline std::string BE32(uint32_t v) {
    return {char(uint8_t(v >> 24)), char(uint8_t(v >> 16)), char(uint8_t(v >> 8)), char(uint8_t(v))};
}
inline std::string BE64(uint64_t v) {
    return BE32(uint32_t(v >> 32)) + BE32(uint32_t(v));
}
inline std::string FixedBytes(double v) {
    // The step through int32_t matters for negative values, as converting a negative double
    // straight to unsigned is undefined. -12.5 becomes -819200, written as FFF38000. The value
    // must lie within -32768 to just below 32768.
    return BE32(uint32_t(int32_t(v * 65536.0)));
}
inline uint32_t TagOf(const std::string& t) {
    // The tag must have four characters; later ones are ignored. The uint8_t casts keep bytes from
    // 0x80 up from being sign-extended over their neighbours.
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]);
}

// Sums big-endian words modulo 2^32 and takes bytes missing from the last word as zero, so the
// result is the same with or without padding. Empty data gives 0.
inline uint32_t Checksum(const std::string& aData) {
    uint32_t sum = 0;
    for (size_t i = 0; i < aData.size(); i += 4) {
        uint32_t w = 0;
        for (size_t j = 0; j < 4; ++j)
            w = (w << 8) | (i + j < aData.size() ? uint8_t(aData[i + j]) : 0);
        sum += w;
    }
    return sum;
}

struct Table {
    std::string tag;
    std::string data;
};

// A font file: offset table, directory in the given order, tables padded to 4 bytes.
struct Builder {
    uint32_t version = 0x00010000;
    std::vector<Table> tables;
    // A field left unset is computed from the number of tables in Build.
    std::optional<uint16_t> numTables, searchRange, entrySelector, rangeShift;
    // Keyed by position rather than tag because a tag may occur twice. An override changes the
    // directory record only; the table's bytes stay where they were laid out.
    std::map<size_t, uint32_t> offsetOf, lengthOf, checksumOf; // by directory index
    bool padLast = true;

    // Keeps the order of the calls and neither sorts nor removes duplicates, so the directory
    // comes out just as the test wrote it.
    Builder& Add(std::string aTag, std::string aData) {
        tables.push_back({std::move(aTag), std::move(aData)});
        return *this;
    }
    // Changes nothing in the builder, so a test can build, set an override from the result and
    // build again.
    std::string Build() const {
        const uint16_t n = uint16_t(tables.size());
        uint16_t p = 1, k = 0;
        // Finds the largest power of two not above n and its exponent: for 10 tables p goes 2, 4,
        // 8 and k ends at 3.
        while (n && p * 2 <= n) {
            p *= 2;
            ++k;
        }
        std::string out =
            BE32(version) + BE16(numTables.value_or(n)) + BE16(searchRange.value_or(n ? 16 * p : 0)) +
            BE16(entrySelector.value_or(n ? k : 0)) + BE16(rangeShift.value_or(n ? 16 * (n - p) : 0));
        // Uses the real number of tables even if numTables is overridden, since one record is
        // written for each.
        uint32_t offset = uint32_t(12 + 16 * tables.size());
        std::string body;
        for (size_t i = 0; i < tables.size(); ++i) {
            const Table& t = tables[i];
            // The body is a multiple of 4 long at this point because the table before was padded,
            // so computed offsets are aligned.
            uint32_t off = offset + uint32_t(body.size());
            out += BE32(TagOf(t.tag));
            // Taken over the unpadded data; the zero padding would not change the sum.
            out += BE32(checksumOf.count(i) ? checksumOf.at(i) : Checksum(t.data));
            out += BE32(offsetOf.count(i) ? offsetOf.at(i) : off);
            out += BE32(lengthOf.count(i) ? lengthOf.at(i) : uint32_t(t.data.size()));
            body += t.data;
            if (padLast || i + 1 < tables.size())
                while (body.size() % 4)
                    body += '\0';
        }
        return out + body;
    }
};

// Gives the full 54 bytes. The checksum adjustment at offset 8 is zero, so the directory checksum
// from Build agrees whether or not a reader leaves that field out. The modified date is one second
// after the created one, which keeps the two distinguishable.
inline std::string Head(double aRevision = 1.5, uint16_t aMacStyle = 0, uint32_t aMagic = 0x5F0F3CF5,
                        int16_t aIndexToLocFormat = 0, uint64_t aCreated = 3000000000ull) {
    return FixedBytes(1.0) + FixedBytes(aRevision) + BE32(0) + BE32(aMagic) + BE16(0) + BE16(1000) +
           BE64(aCreated) + BE64(aCreated + 1) + BE16(0) + BE16(0) + BE16(500) + BE16(700) + BE16(aMacStyle) +
           BE16(8) + BE16(2) + BE16(uint16_t(aIndexToLocFormat)) + BE16(0);
}

inline std::string Maxp(uint32_t aVersion = 0x00010000, uint16_t aGlyphs = 2, size_t aSize = 32) {
    std::string s = BE32(aVersion) + BE16(aGlyphs);
    // Cuts or zero-fills to any size: 5 leaves half of the glyph count, 32 gives the full version
    // 1.0 length.
    s.resize(aSize, '\0');
    return s;
}

// The defaults describe a table that loads without findings; a test changes just the field it is
// about.
struct OS2Fields {
    uint16_t version = 4;
    uint16_t weight = 400, width = 5, fsType = 0, fsSelection = 0x40;
    uint16_t familyClass = 0;
    uint8_t panose[10] = {2, 11, 5, 2, 0, 0, 0, 0, 0, 0};
    std::string vendor = "TEST";
    uint16_t winAscent = 800, winDescent = 200;
    // Overrides the length that follows from the version, to create a mismatch between the two.
    std::optional<size_t> size;
};

// Writes the longest layout, 100 bytes, and cuts it to the length of the requested version at the
// end. This works because each later version appends fields to the earlier ones.
inline std::string OS2(const OS2Fields& f = {}) {
    std::string s = BE16(f.version) + BE16(500) + BE16(f.weight) + BE16(f.width) + BE16(f.fsType);
    for (int i = 0; i < 10; ++i)
        s += BE16(0);
    s += BE16(f.familyClass);
    s += std::string(reinterpret_cast<const char*>(f.panose), 10);
    s += BE32(0) + BE32(0) + BE32(0) + BE32(0);
    std::string vendor = f.vendor;
    // Exactly four bytes are needed, or every later field would shift: "ab" gets two zero bytes,
    // longer names are cut.
    vendor.resize(4, '\0');
    s += vendor;
    s += BE16(f.fsSelection) + BE16(32) + BE16(126) + BE16(800) + BE16(uint16_t(-200)) + BE16(0) +
         BE16(f.winAscent) + BE16(f.winDescent);
    s += BE32(1) + BE32(0);                                    // code pages (v1)
    s += BE16(500) + BE16(700) + BE16(0) + BE16(32) + BE16(2); // v2..4
    s += BE16(0) + BE16(0);                                    // v5
    size_t size = f.size ? *f.size : f.version == 0 ? 78 : f.version == 1 ? 86 : f.version <= 4 ? 96 : 100;
    s.resize(size, '\0');
    return s;
}

// Version 3.0 carries no glyph names, so the 32-byte header is the whole table.
inline std::string Post(double aItalicAngle = 0, uint32_t aFixedPitch = 0) {
    return FixedBytes(3.0) + FixedBytes(aItalicAngle) + BE16(uint16_t(-100)) + BE16(50) + BE32(aFixedPitch) +
           BE32(0) + BE32(0) + BE32(0) + BE32(0);
}

struct Name {
    // The raw bytes come last and are optional, so ordinary names need five values. When present
    // they win over the text, even if empty.
    Name(uint16_t aPlatform, uint16_t aEncoding, uint16_t aLanguage, uint16_t aId, std::string aText,
         std::optional<std::string> aRaw = {})
        : platform(aPlatform), encoding(aEncoding), language(aLanguage), id(aId), text(std::move(aText)),
          raw(std::move(aRaw)) {}
    uint16_t platform, encoding, language, id;
    std::string text;               // one byte per character; widened to UTF-16BE on Unicode platforms
    std::optional<std::string> raw; // the record's bytes as they stand
};

// Lays out a 6-byte header, 12 bytes per record and then the strings, with string offsets counted
// from the start of the string area. Each record gets its own copy of its bytes, even if two are
// equal.
inline std::string NameTable(const std::vector<Name>& aNames, uint16_t aFormat = 0) {
    std::string records, strings;
    for (const Name& n : aNames) {
        std::string bytes;
        if (n.raw)
            bytes = *n.raw;
        else if (n.platform == 0 || n.platform == 3)
            for (unsigned char c : n.text)
                bytes += BE16(c);
        else
            bytes = n.text;
        // The string area's size is taken before this name is appended, which makes it the name's
        // offset.
        records += BE16(n.platform) + BE16(n.encoding) + BE16(n.language) + BE16(n.id) +
                   BE16(uint16_t(bytes.size())) + BE16(uint16_t(strings.size()));
        strings += bytes;
    }
    return BE16(aFormat) + BE16(uint16_t(aNames.size())) + BE16(uint16_t(6 + records.size())) + records +
           strings;
}

// The usual names of a Windows Unicode font.
inline std::vector<Name> StandardNames(const std::string& aFamily = "Test Sans",
                                       const std::string& aStyle = "Regular") {
    // The full name follows the arguments, but the PostScript name with id 6 is fixed. The version
    // text matches the default revision of Head.
    return {{3, 1, 0x409, 0, "Copyright test"},
            {3, 1, 0x409, 1, aFamily},
            {3, 1, 0x409, 2, aStyle},
            {3, 1, 0x409, 3, "Unique"},
            {3, 1, 0x409, 4, aFamily + " " + aStyle},
            {3, 1, 0x409, 5, "Version 1.500"},
            {3, 1, 0x409, 6, "TestSans-Regular"}};
}

// A format 4 subtable of the given segments (the closing 0xFFFF segment is added).
inline std::string Format4(std::vector<std::pair<uint16_t, uint16_t>> aSegments) {
    // Format 4 needs a last segment ending at 0xFFFF; the caller's list is a copy, so it can be
    // extended here.
    aSegments.push_back({0xFFFF, 0xFFFF});
    const uint16_t segCount = uint16_t(aSegments.size());
    uint16_t p = 1, k = 0;
    while (p * 2 <= segCount) {
        p *= 2;
        ++k;
    }
    std::string ends, starts, deltas, ranges;
    // Fills four parallel arrays in the caller's order, without sorting. A delta of 1 with range
    // offset 0 maps each code to code + 1, so 0x20 gets glyph 0x21 and 0xFFFF wraps to the missing
    // glyph 0.
    for (auto [s, e] : aSegments) {
        ends += BE16(e);
        starts += BE16(s);
        deltas += BE16(1);
        ranges += BE16(0);
    }
    // For one given segment segCount is 2, so the fields are 4, 4, 1 and 0 and the whole subtable
    // is 32 bytes long.
    std::string body = BE16(segCount * 2) + BE16(2 * p) + BE16(k) + BE16(2 * segCount - 2 * p) + ends +
                       BE16(0) + starts + deltas + ranges;
    return BE16(4) + BE16(uint16_t(body.size() + 6)) + BE16(0) + body;
}

// The length is 16 bytes plus 12 per group unless overridden; the group count is the real one in
// either case.
inline std::string Format12(const std::vector<std::pair<uint32_t, uint32_t>>& aGroups,
                            std::optional<uint32_t> aLength = {}, uint16_t aFormat = 12) {
    std::string groups;
    for (auto [s, e] : aGroups)
        groups += BE32(s) + BE32(e) + BE32(1);
    return BE16(aFormat) + BE16(0) + BE32(aLength.value_or(uint32_t(16 + groups.size()))) + BE32(0) +
           BE32(uint32_t(aGroups.size())) + groups;
}

struct CmapSub {
    uint16_t platform = 3, encoding = 1;
    std::string data;
};

// Subtables with the same data share one copy, as fonts usually do.
inline std::string Cmap(const std::vector<CmapSub>& aSubs, uint16_t aVersion = 0) {
    std::string head = BE16(aVersion) + BE16(uint16_t(aSubs.size()));
    std::string body;
    std::map<std::string, uint32_t> placed;
    // Offsets count from the start of the cmap table, so the first subtable of a single-record
    // table lies at 4 + 8 = 12.
    const uint32_t base = uint32_t(4 + 8 * aSubs.size());
    std::string records;
    for (const CmapSub& s : aSubs) {
        uint32_t off;
        // Looks for the complete data, so two records share an offset when their subtables are
        // equal byte for byte.
        if (placed.count(s.data))
            off = placed[s.data];
        else {
            off = base + uint32_t(body.size());
            placed[s.data] = off;
            body += s.data;
        }
        records += BE16(s.platform) + BE16(s.encoding) + BE32(off);
    }
    return head + records + body;
}

// A TrueType font with every table the information needs; aChange edits the tables first.
inline Builder MinimalTrueType(std::vector<Name> aNames = StandardNames()) {
    Builder b;
    // The eight tables are just enough to avoid the low table count warning. The 6-byte loca holds
    // three 16-bit offsets, which means two glyphs, in line with the defaults of Head and Maxp.
    b.Add("OS/2", OS2())
        .Add("cmap", Cmap({{3, 1, Format4({{0x20, 0x7E}})}}))
        .Add("glyf", std::string(12, '\0'))
        .Add("head", Head())
        .Add("loca", std::string(6, '\0'))
        .Add("maxp", Maxp())
        .Add("name", NameTable(aNames))
        .Add("post", Post());
    return b;
}

} // namespace testsfnt
