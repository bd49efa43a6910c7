// Test helpers of the importer: font files, hand-built sfnt streams, imports with their warnings
// and fontTools' view of a font.
#pragma once

#include "fontengine/base/warningcollector.h"
#include "fontengine/importer/opentypeimporter.h"
#include "foundation/testing/childoutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace importertest {

inline std::string ReadFile(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline std::string RunCommand(const std::string& aCommand) {
    return testutil::RunShell(aCommand);
}

inline size_t TableRecordCount(const std::string& aFont) {
    return aFont.size() < 6 ? 0 : size_t(uint8_t(aFont[4])) << 8 | uint8_t(aFont[5]);
}

inline void PutU16(std::string& aBytes, size_t aAt, uint32_t aValue) {
    aBytes[aAt] = char(aValue >> 8);
    aBytes[aAt + 1] = char(aValue);
}

inline void PutU32(std::string& aBytes, size_t aAt, uint32_t aValue) {
    PutU16(aBytes, aAt, aValue >> 16);
    PutU16(aBytes, aAt + 2, aValue & 0xFFFF);
}

inline std::string U16(uint32_t aValue) {
    std::string s(2, '\0');
    PutU16(s, 0, aValue);
    return s;
}

inline std::string U32(uint32_t aValue) {
    std::string s(4, '\0');
    PutU32(s, 0, aValue);
    return s;
}

struct TTablePlan {
    std::string Tag;
    std::string Bytes;
    // When set, the record states this offset instead of where the bytes went.
    int64_t Offset = -1;
    uint32_t Checksum = 0;
};

// A single-font sfnt stream: the records in the given order, the tables after the directory
// (never before byte 96, where tables may begin), each padded to four bytes.
inline std::string BuildSfnt(const std::vector<TTablePlan>& aTables, uint32_t aVersion = 0x00010000) {
    std::string font = U32(aVersion) + U16(uint32_t(aTables.size())) + U16(0) + U16(0) + U16(0);
    const size_t start = std::max<size_t>(96, 12 + 16 * aTables.size());
    std::string body;
    size_t at = start;
    std::string records;
    for (const TTablePlan& table : aTables) {
        const uint32_t offset = table.Offset >= 0 ? uint32_t(table.Offset) : uint32_t(at);
        records += table.Tag + U32(table.Checksum) + U32(offset) + U32(uint32_t(table.Bytes.size()));
        body += table.Bytes;
        while (body.size() % 4)
            body += '\0';
        at = start + body.size();
    }
    return font + records + std::string(start - 12 - records.size(), '\0') + body;
}

// The smallest head the model reads: version, revision, magic number, units per em.
inline std::string HeadTable(uint16_t aUnitsPerEm = 1000, int16_t aIndexToLocFormat = 0) {
    std::string head(54, '\0');
    PutU32(head, 0, 0x00010000);
    PutU32(head, 12, 0x5F0F3CF5);
    PutU16(head, 18, aUnitsPerEm);
    PutU16(head, 50, uint16_t(aIndexToLocFormat));
    return head;
}

inline std::string MaxpTable(uint16_t aNumGlyphs) {
    return U32(0x00005000) + U16(aNumGlyphs);
}

inline std::string HheaTable(uint16_t aNumberOfHMetrics) {
    std::string hhea(36, '\0');
    PutU32(hhea, 0, 0x00010000);
    PutU16(hhea, 34, aNumberOfHMetrics);
    return hhea;
}

inline std::string VheaTable(uint16_t aNumOfLongVerMetrics) {
    std::string vhea(36, '\0');
    PutU32(vhea, 0, 0x00011000);
    PutU16(vhea, 34, aNumOfLongVerMetrics);
    return vhea;
}

// A name table without records.
inline std::string EmptyNameTable() {
    return U16(0) + U16(0) + U16(6);
}

// Runs a directory read of aFont (from position 4, after the version) and keeps its warnings.
struct TDirectoryRead {
    fontengine::TFontContainer Font;
    fontengine::TOpenTypeImporter Importer{Font};
    std::vector<std::string> Warnings;

    explicit TDirectoryRead(const std::string& aFont) {
        fontengine::TWarningCapture capture;
        fontengine::TMemoryStream stream(aFont);
        stream.SetPosition(4);
        Importer.ReadTableDirectory(stream);
        Warnings = capture.Warnings();
    }
    int Count(const std::string& aWarning) const {
        int n = 0;
        for (const std::string& w : Warnings)
            n += w == aWarning;
        return n;
    }
};

// The message of the exception an import of aFont raises; empty when it succeeds.
inline std::string ImportError(const std::string& aFont) {
    fontengine::TFontContainer font;
    fontengine::TOpenTypeImporter importer(font);
    fontengine::TMemoryStream stream(aFont);
    try {
        importer.ImportFromStream(stream, false);
    } catch (const foundation::Exception& e) {
        return e.Message();
    }
    return "";
}

} // namespace importertest
