// Test helpers around whole font files: the table records of an sfnt directory, the tables the
// model reads with the set-up the importer gives them, and running a helper program.
#pragma once

#include "testutil.h"

#include "foundation/testing/childoutput.h"

#include "fontengine/model/tables/fonttables.h"
#include "fontengine/model/tables/tablehead.h"
#include "fontengine/model/tables/tablehhea.h"
#include "fontengine/model/tables/tablehmtx.h"
#include "fontengine/model/tables/tableloca.h"
#include "fontengine/model/tables/tablemaxp.h"
#include "fontengine/model/tables/tableregistry.h"

#include <map>

namespace testutil {

struct TTableRecord {
    std::string Tag;
    uint32_t Offset = 0, Length = 0;
};

// The records of a single-font sfnt file, cut to the bytes the file has; aFont may hold only the
// directory when aFileSize gives the size of the whole file.
inline std::vector<TTableRecord> TableRecords(const std::string& aFont, uint64_t aFileSize = UINT64_MAX) {
    const uint64_t size = aFileSize == UINT64_MAX ? aFont.size() : aFileSize;
    fontengine::TMemoryStream s(aFont);
    s.SetPosition(4);
    int count = fontengine::ReadUInt16BE(s);
    std::vector<TTableRecord> records;
    for (int i = 0; i < count && 12 + 16 * (i + 1) <= int64_t(aFont.size()); ++i) {
        s.SetPosition(12 + 16 * i);
        TTableRecord r;
        r.Tag = fontengine::ReadTag(s);
        fontengine::ReadUInt32BE(s);
        r.Offset = fontengine::ReadUInt32BE(s);
        r.Length = fontengine::ReadUInt32BE(s);
        if (r.Offset > size) continue;
        r.Length = uint32_t(std::min<uint64_t>(r.Length, size - r.Offset));
        records.push_back(r);
    }
    return records;
}

inline std::string TableBytes(const std::string& aFont, const TTableRecord& aRecord) {
    return aFont.substr(aRecord.Offset, aRecord.Length);
}

// Reads every table as the importer would: head, hhea, maxp and vhea first, then the others with
// the counts those give. A tag seen twice keeps its first table.
inline void ReadTables(const std::string& aFont, fontengine::TFontTables& aTables) {
    using namespace fontengine;
    auto records = TableRecords(aFont);
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& record : records) {
            bool first =
                record.Tag == "head" || record.Tag == "hhea" || record.Tag == "maxp" || record.Tag == "vhea";
            if (first != (pass == 0) || aTables.TableByName(record.Tag)) continue;
            auto table = CreateFontTableOfTag(record.Tag);
            auto* maxp = aTables.Table<TTableMaxp>("maxp");
            if (auto* hmtx = dynamic_cast<TTableHmtx*>(table.get())) {
                if (maxp) hmtx->InitializeNumGlyphs(maxp->fNumGlyphs);
                if (auto* hhea = aTables.Table<TTableHhea>("hhea"))
                    hmtx->SetNumberOfHMetrics(hhea->NumberOfHMetrics);
            }
            if (auto* loca = dynamic_cast<TTableLoca*>(table.get())) {
                if (auto* head = aTables.Table<TTableHead>("head"))
                    loca->indexToLocFormat = head->IndexToLocFormat;
                if (maxp) loca->NumGlyphs = maxp->fNumGlyphs;
            }
            TMemoryStream bytes(TableBytes(aFont, record));
            try {
                table->LoadFromStream(bytes);
            } catch (const FontException&) {
            }
            aTables.Add(std::move(table));
        }
}

// Every single-font TrueType and CFF file under a folder, sorted.
std::vector<std::string> FontFiles(const std::string& aFolder);

} // namespace testutil
