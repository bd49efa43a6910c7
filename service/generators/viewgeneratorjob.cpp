#include "service/generators/viewgeneratorjob.h"

#include "foundation/exceptionhandler.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "service/db/columns.h"
#include "service/db/sqlite3.h"
#include "service/generators/viewcompiler.h"
#include "service/generators/viewgenerator.h"
#include "service/generators/viewgeneratorpool.h"
#include "service/payloads/viewcolumns.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

namespace service {

namespace {

// Threads joined however the block that started them is left: one that cannot start leaves the
// others running until they end.
struct TJoinAll {
    std::vector<std::thread> Threads;
    ~TJoinAll() {
        for (std::thread& thread : Threads)
            if (thread.joinable()) thread.join();
    }
};

std::unique_ptr<TDBResultSet> NewSet() {
    return std::make_unique<TSQLite3ResultSet>();
}

// Fonts loaded in a session that the catalogue does not know.
const char* const kActiveUnknownStatic =
    " UNION ALL SELECT -1, A.fonttype, A.fullfontname, A.family_id, IFNULL(F.name, ''), A.style, '-', "
    "A.italic, "
    "A.symbol, A.monospaced, -1, -1, -1, 0, A.weight, -1, 0, 0, 0, 0, '-', '-', '-', -1, 0, '-' "
    "FROM active_unknown AS A LEFT JOIN families AS F ON F.id = A.family_id";
const char* const kActiveUnknownDynamic =
    " UNION ALL SELECT -1, -1, 'Y', 'N', 'Y', 0, '--', 0, 'N', '', '' FROM active_unknown";

std::string QuoteIdentifier(const std::string& aName) {
    return "\"" + foundation::Replace(aName, "\"", "\"\"", foundation::rfReplaceAll) + "\"";
}

std::mutex gRandomLock;
std::function<uint32_t()> gNameRandom;

uint32_t NameRandom() {
    std::lock_guard<std::mutex> guard(gRandomLock);
    if (gNameRandom) return gNameRandom();
    static std::mt19937 engine(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<uint32_t>(0, 65534)(engine);
}

std::string ViewNameBase(const std::string& aDisplayName) {
    std::string name;
    for (char c : aDisplayName) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == ' ' || c == '%' || c == '"' || c == '\'')
            c = '_';
        name += c;
    }
    return name;
}

// A prepared statement freed with the scope.
struct TQuery {
    TQuery(TDBConnection& aConn, const std::string& aSQL, const foundation::TObjectEx& aOwner)
        : Query(aConn.NewQuery()) {
        if (!Query->Prepare(aSQL)) aOwner.RaiseFmt("Failed to prepare query: %s", {aConn.GetLastError()});
    }
    void Execute(TDBResultSet* aResult, const foundation::TObjectEx& aOwner) {
        if (!Query->Execute(aResult))
            aOwner.RaiseFmt("Failed to execute query: %s", {Query->Connection()->GetLastError()});
    }
    std::unique_ptr<TDBQuery> Query;
};

// A named view's row, by column name.
struct TNamedViewColumns {
    int Id, TableName, Valid, Created, Query;
    explicit TNamedViewColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), TableName(ColumnOf(aSet, "tablename")), Valid(ColumnOf(aSet, "valid")),
          Created(ColumnOf(aSet, "created")), Query(ColumnOf(aSet, "query")) {}
};
// A saved view found by its display name, by column name.
struct TSavedViewColumns {
    int Id, Name, AutoUpdate, Source, Query;
    explicit TSavedViewColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), Name(ColumnOf(aSet, "name")), AutoUpdate(ColumnOf(aSet, "autoupdate")),
          Source(ColumnOf(aSet, "source")), Query(ColumnOf(aSet, "query")) {}
};
// A view's id and table, by column name; each statement keeps its own places.
struct TViewTableColumns {
    int Id, TableName;
    explicit TViewTableColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), TableName(ColumnOf(aSet, "tablename")) {}
};
struct TDeleteViewColumns : TViewTableColumns {
    using TViewTableColumns::TViewTableColumns;
};
struct TRenameViewColumns : TViewTableColumns {
    using TViewTableColumns::TViewTableColumns;
};

} // namespace

bool ReplyCanBeKept(const std::string& aQuery) {
    // What the catalogue's change counter does not follow: the clock and chance, and anything
    // outside the catalogue file.
    static const char* const kMoving[] = {"now",    "date",    "time",        "julianday", "unixepoch",
                                          "random", "changes", "last_insert", "sqlite_",   "temp.",
                                          "main.",  "views",   "__temp"};
    std::string text = aQuery;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const char* word : kMoving)
        if (text.find(word) != std::string::npos) return false;
    return !text.empty();
}

// The font properties of every font of a view table; the family's table is called TF.
const std::string kStaticFields = ViewSelectList(kFontDataColumns);
constexpr int kStaticColumns = int(std::size(kFontDataColumns));
constexpr const char* kFamilyJoin = " LEFT JOIN families AS TF ON TF.id = T3.family_id";
std::string StaticSQL(const std::string& aTable) {
    return "SELECT " + kStaticFields + " FROM " + aTable +
           " AS T1 JOIN fonts AS T2 ON T2.id = T1.font_id JOIN fonts_data AS T3 ON T3.font_id = T1.font_id" +
           kFamilyJoin;
}

// The state and user data of the same fonts; a font without user data or with an unknown
// foundry keeps its row, with the defaults, so both sets always have the same rows. The grouped
// flag is looked up in the catalogue's own index of grouped fonts, and the tag lists are gathered
// in the same pass over the view's rows, grouped by the row: no subquery is materialised and
// indexed again per read. Each font's tag ids come in the order of the font's index, as a lookup
// reads them.
// The state's columns before the tags, and its tables after the view's.
constexpr int kTagsColumn = ViewColumn(kFontInfoColumns, "tags");
const std::string kStateFields = ViewSelectList(kFontInfoColumns, 0, kTagsColumn) + ", ";
const std::string kTagsAndComment = ViewSelectList(kFontInfoColumns, kTagsColumn);
const std::string kComment = ViewSelectList(kFontInfoColumns, kTagsColumn + 1);
constexpr const char* kStateJoins =
    " AS T1 JOIN fonts AS T2 ON T2.id = T1.font_id JOIN fonts_data AS T3 ON T3.font_id = T1.font_id "
    "LEFT JOIN fonts_userdata AS T4 ON T4.font_id = T1.font_id LEFT JOIN foundries AS T5 ON T5.id = "
    "T3.foundry_id";
std::string DynamicSQL(const std::string& aTable, const std::string& aRowFilter) {
    return "SELECT " + kStateFields + kTagsAndComment + " FROM " + aTable + kStateJoins +
           " LEFT JOIN tags_fonts AS TG ON TG.font_id = T1.font_id" + aRowFilter + " GROUP BY T1.rowid";
}

// The view's rows first, each font's tags looked up in their index: the other order has the
// engine index the whole view table on every read.
std::string TagSQL(const std::string& aTable, const std::string& aRowFilter) {
    return "SELECT T1.tag_id, COUNT(*) AS num FROM " + aTable +
           " AS T2 CROSS JOIN tags_fonts AS T1 WHERE T1.font_id = T2.font_id" + aRowFilter +
           " GROUP BY T1.tag_id HAVING num > 0";
}

void TViewGeneratorCompileJob::SetNameRandom(std::function<uint32_t()> aRandom) {
    std::lock_guard<std::mutex> guard(gRandomLock);
    gNameRandom = std::move(aRandom);
}

TViewGeneratorJob::TViewGeneratorJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest)
    : fRequest(aRequest), fPool(aPool) {
    fRequest->_AddRef();
}

TViewGeneratorJob::~TViewGeneratorJob() {
    fRequest->_Release();
}

void TViewGeneratorJob::BeforeExecute(uint32_t aWorkerId) {
    fJobData = fPool.JobData(aWorkerId);
}

void TViewGeneratorJob::Execute(uint32_t) {
    if (fRequest->Aborted()) {
        LogString("I was about to process a view request, but the view was aborted!");
        fRequest->Done();
        return;
    }
    try {
        if (!fJobData) Raise("The views database cannot be used");
        Process();
    } catch (...) {
        if (!fRequest->Processed()) fRequest->Dropped();
        throw;
    }
    if (!fRequest->Processed()) fRequest->Dropped();
}

void TViewGeneratorJob::Run(TDBConnection& aConn, const std::string& aSQL, TDBResultSet& aResult) {
    if (!aConn.Query(std::string_view(aSQL), &aResult))
        RaiseFmt("Failed to execute query: %s", {aConn.GetLastError()});
}

void TViewGeneratorJob::Run(TDBConnection& aConn, const std::string& aSQL) {
    if (!aConn.Query(std::string_view(aSQL))) RaiseFmt("Failed to execute query: %s", {aConn.GetLastError()});
}

void TViewGeneratorJob::Fill(TDBConnection& aConn, const std::string& aSQL,
                             std::unique_ptr<TDBResultSet>& aSet, TViewGrid& aGrid) {
    auto* sqlite = fRequest->WantGrids() ? dynamic_cast<TSQLite3Connection*>(&aConn) : nullptr;
    if (sqlite) {
        bool blob = false;
        if (sqlite->QueryGrid(aSQL, aGrid.Bytes, aGrid.RowCount, blob)) {
            aGrid.Present = true;
            aSet.reset();
            return;
        }
        aGrid = {};
        // A blob goes the way of the set, so the reply fails where it always did.
        if (!blob) RaiseFmt("Failed to execute query: %s", {aConn.GetLastError()});
    }
    if (!aSet) aSet = NewSet();
    Run(aConn, aSQL, *aSet);
}

namespace {

// One stretch of a parallel read: the font data and the state of its rows read by one statement
// into two grids, or, for a stretch the tags cannot be added to, by the two statements apart.
struct TStretchRead {
    std::string SQL, StaticSQL, DynamicSQL;
    std::string Static, Dynamic;
    // The rows its row ids span.
    int64_t Span = 0;
    int Rows = 0;
    bool Ok = false, Blob = false, Claimed = false;
    std::string Error;
};

// The bytes of a grid's head: the column and row counts and the column names.
size_t GridHeadSize(const std::string& aGrid) {
    foundation::TBinaryDeSerializer reader(aGrid.data(), int64_t(aGrid.size()));
    const int32_t columns = reader.ReadInteger();
    reader.ReadCardinal();
    for (int32_t i = 0; i < columns; ++i)
        reader.ReadWideString();
    return size_t(reader.Position());
}

// The grids of consecutive stretches as one: the first one's bytes with the whole row count in its
// head, then the rows of every later one, joined only into the reply.
TViewGrid JoinGrids(std::vector<TStretchRead>& aReads, std::string TStretchRead::*aGrid) {
    // After the column count's letter, value and separator and the row count's letter.
    const size_t countAt = 1 + 4 + 1 + 1;
    TViewGrid grid;
    grid.Present = true;
    for (const TStretchRead& read : aReads)
        grid.RowCount += read.Rows;
    grid.Bytes = std::move(aReads[0].*aGrid);
    const uint32_t rows = uint32_t(grid.RowCount);
    std::memcpy(grid.Bytes.data() + countAt, &rows, 4);
    for (size_t i = 1; i < aReads.size(); ++i) {
        std::string& bytes = aReads[i].*aGrid;
        const size_t from = GridHeadSize(bytes);
        grid.Tails.push_back({std::move(bytes), from});
    }
    return grid;
}

// The font data of a view table's rows as StaticSQL gives them, then their state as DynamicSQL
// gives it but for the tags (its column kTagsColumn), in row id order: one pass over the rows and
// their fonts for both. Every join finds at most one row (each is on a unique key), so both
// halves have the rows each statement alone gives.
std::string StaticAndStateSQL(const std::string& aTable, const std::string& aRowFilter) {
    return "SELECT " + kStaticFields + ", " + kStateFields + kComment + " FROM " + aTable + kStateJoins +
           kFamilyJoin + aRowFilter + " ORDER BY T1.rowid";
}

// Every font's tag ids in the order of the catalogue's index of them by font, as the state's
// join reads them, written as the engine's group_concat writes integers. Empty (Usable false) when
// an id is not a number: the engine's own join then compares and writes them.
class TFontTags {
public:
    // The table's rows read in ranges of row ids side by side, one on each of aConns, in row id
    // order, then grouped by font keeping that order: the order of the index by font, whose
    // entries of one font sort by row id. A plain pass over the table's pages, where a read
    // through that index looked every row up in the table. The first range is open below and the
    // last above, so every row falls in one; an id that is not a number (a null one too) makes
    // the tags unusable wherever it is read.
    bool Read(const std::vector<TSQLite3Connection*>& aConns) {
        const char* const kSelect = "SELECT font_id, tag_id FROM tags_fonts";
        std::vector<int64_t> top;
        TSQLite3Connection& first = *aConns[0];
        size_t ranges = aConns.size();
        if (!first.QueryIntegers("SELECT IFNULL(max(rowid), 0) FROM tags_fonts", top) || top.empty())
            return false;
        if (top[0] < int64_t(ranges)) ranges = 1;
        std::vector<std::vector<int64_t>> pairs(ranges);
        std::vector<char> integers(ranges, 1), read(ranges, 0);
        std::vector<std::string> errors(ranges);
        auto readRange = [&](size_t aRange) {
            const int64_t from = top[0] * int64_t(aRange) / int64_t(ranges) + 1,
                          to = top[0] * int64_t(aRange + 1) / int64_t(ranges) + 1;
            std::string where;
            if (ranges > 1 && aRange > 0) where = " WHERE rowid >= " + std::to_string(from);
            if (ranges > 1 && aRange + 1 < ranges)
                where += (where.empty() ? " WHERE" : " AND") + std::string(" rowid < ") + std::to_string(to);
            bool whole = true;
            try {
                read[aRange] =
                    aConns[aRange]->QueryIntegerRows(kSelect + where + " ORDER BY rowid", pairs[aRange], whole);
                if (!read[aRange]) errors[aRange] = aConns[aRange]->GetLastError();
            } catch (const std::exception& e) {
                errors[aRange] = e.what();
            }
            integers[aRange] = whole;
        };
        {
            TJoinAll joiner;
            for (size_t i = 1; i < ranges; ++i) {
                try {
                    joiner.Threads.emplace_back(readRange, i);
                } catch (const std::system_error&) {
                    // No thread to be had: this range is read here.
                    readRange(i);
                }
            }
            readRange(0);
        }
        fUsable = true;
        for (size_t r = 0; r < ranges; ++r) {
            if (!read[r]) {
                fError = errors[r];
                return false;
            }
            fUsable = fUsable && integers[r];
        }
        if (fUsable) Group(pairs);
        fStarts.push_back(uint32_t(fTags.size()));
        return true;
    }
    // Why Read failed, when a range's read did.
    const std::string& Error() const { return fError; }
    bool Usable() const { return fUsable; }
    // aNext, where the search starts: a stretch's rows mostly come in font order, so the next
    // row's font is then found at once, a few places on from the last one's.
    void Text(int64_t aFont, std::u16string& aText, size_t& aNext) const {
        size_t at = aNext;
        const size_t near = std::min(fFonts.size(), at + 4);
        while (at < near && fFonts[at] < aFont)
            ++at;
        if (at >= near || (at > 0 && fFonts[at - 1] >= aFont))
            at = size_t(std::lower_bound(fFonts.begin(), fFonts.end(), aFont) - fFonts.begin());
        if (at == fFonts.size() || fFonts[at] != aFont) {
            aNext = at;
            return;
        }
        aNext = at + 1;
        for (uint32_t i = fStarts[at]; i < fStarts[at + 1]; ++i) {
            if (i > fStarts[at]) aText += u',';
            char digits[24];
            const char* end = std::to_chars(digits, digits + sizeof digits, fTags[i]).ptr;
            for (const char* c = digits; c < end; ++c)
                aText += char16_t(*c);
        }
    }
    // Each tag's count over the view's rows of fonts aFonts (a font listed twice counts twice), as
    // the tag counts' join of the view's rows with the fonts' tags counts them.
    void Count(const std::vector<int64_t>& aFonts, std::map<int64_t, int64_t>& aCounts) const {
        std::vector<int64_t> rows(fFonts.size());
        for (int64_t font : aFonts) {
            const auto it = std::lower_bound(fFonts.begin(), fFonts.end(), font);
            if (it != fFonts.end() && *it == font) ++rows[size_t(it - fFonts.begin())];
        }
        for (size_t at = 0; at < fFonts.size(); ++at)
            if (rows[at])
                for (uint32_t i = fStarts[at]; i < fStarts[at + 1]; ++i)
                    aCounts[fTags[i]] += rows[at];
    }

private:
    // The (font, tag) pairs of aPairs, in their order, grouped by font in ascending order.
    void Group(const std::vector<std::vector<int64_t>>& aPairs) {
        size_t count = 0;
        int64_t least = 0, most = 0;
        for (const std::vector<int64_t>& pairs : aPairs)
            for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
                least = count ? std::min(least, pairs[i]) : pairs[i];
                most = count ? std::max(most, pairs[i]) : pairs[i];
                ++count;
            }
        if (count == 0) return;
        fTags.resize(count);
        // Font ids are the catalogue's row ids, a range not much wider than the pairs: each
        // pair goes straight to its font's place. Any others are sorted, keeping their order.
        if (least >= 0 && uint64_t(most) <= 4 * uint64_t(count) + (1u << 20)) {
            std::vector<uint32_t> at(size_t(most) + 2, 0);
            for (const std::vector<int64_t>& pairs : aPairs)
                for (size_t i = 0; i + 1 < pairs.size(); i += 2)
                    ++at[size_t(pairs[i]) + 1];
            for (size_t font = 0; font <= size_t(most); ++font)
                if (at[font + 1]) {
                    fFonts.push_back(int64_t(font));
                    fStarts.push_back(at[font]);
                    at[font + 1] += at[font];
                } else {
                    at[font + 1] = at[font];
                }
            for (const std::vector<int64_t>& pairs : aPairs)
                for (size_t i = 0; i + 1 < pairs.size(); i += 2)
                    fTags[at[size_t(pairs[i])]++] = pairs[i + 1];
            return;
        }
        std::vector<std::pair<int64_t, int64_t>> sorted;
        sorted.reserve(count);
        for (const std::vector<int64_t>& pairs : aPairs)
            for (size_t i = 0; i + 1 < pairs.size(); i += 2)
                sorted.emplace_back(pairs[i], pairs[i + 1]);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (fFonts.empty() || fFonts.back() != sorted[i].first) {
                fFonts.push_back(sorted[i].first);
                fStarts.push_back(uint32_t(i));
            }
            fTags[i] = sorted[i].second;
        }
    }

    // Ascending font ids, where each one's tags start in fTags.
    std::vector<int64_t> fFonts;
    std::vector<uint32_t> fStarts;
    std::vector<int64_t> fTags;
    bool fUsable = false;
    std::string fError;
};

std::atomic<int64_t> gPartRows{0};
std::atomic<int64_t> gStreamFromRows{0};
std::mutex gPartHookLock;
std::function<void()> gPartHook;

} // namespace

void TViewGeneratorJob::SetPartRows(int64_t aRows) {
    gPartRows = aRows;
}

void TViewGeneratorJob::SetStreamFromRows(int64_t aRows) {
    gStreamFromRows = aRows;
}

void TViewGeneratorJob::SetPartReadHook(std::function<void()> aHook) {
    std::lock_guard<std::mutex> guard(gPartHookLock);
    gPartHook = std::move(aHook);
}

unsigned TViewGeneratorJob::PartReaders() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostPartReaders);
}

bool TViewGeneratorJob::FillInParts(const std::string& aTable) {
    const int64_t partRows = gPartRows.load() > 0 ? gPartRows.load() : kPartRows;
    if (!fRequest->WantGrids()) return false;
    TSQLite3Connection& view = fJobData->ViewConn();
    // The row ids' ends are two seeks where a count reads every page of the table. A view table
    // is made by CREATE TABLE AS, which numbers its rows 1, 2, ...: the span is its row count.
    // Were there gaps, the stretches would only be fewer rows each.
    std::vector<int64_t> first, last;
    // An empty table's ends give no rows.
    if (!view.QueryIntegers("SELECT IFNULL(min(rowid), 1) FROM " + aTable, first) ||
        !view.QueryIntegers("SELECT IFNULL(max(rowid), 0) FROM " + aTable, last) || first.empty() ||
        last.empty())
        return false;
    const int64_t rows = last[0] - first[0] + 1;
    const unsigned readers = PartReaders();
    // More stretches than readers: the state reads cost more per row than the font data, so with
    // one stretch each the readers of the last wave waited on the slowest one.
    unsigned parts = unsigned(std::min<int64_t>(rows / partRows, int64_t(readers) * kStretchesPerReader));
    if (parts < 1) return false;
    const int64_t streamFrom = gStreamFromRows.load() > 0 ? gStreamFromRows.load() : kStreamFromRows;
    const TViewPartSink& sink = fRequest->PartSink();
    const TViewPartMaker& maker = fRequest->PartMaker();
    const bool stream = (sink || maker) && rows >= streamFrom;
    // Sent as they are read, the stretches are small enough that the readers together hold little.
    if (stream) {
        const int64_t stretchRows = partRows * kStreamStretches;
        parts = unsigned(std::max<int64_t>(parts, (rows + stretchRows - 1) / stretchRows));
    }
    // Stretches of the table's row ids, each read in row id order: joined, the rows of both grids
    // come in the table's order, row for row alike. A stretch's font data and state are read in
    // one pass over its rows; the fonts' tags, which the state needs and the tag counts are made
    // of, are read meanwhile and added once the stretch's rows are read.
    std::vector<TStretchRead> reads(parts);
    const int64_t span = last[0] - first[0] + 1;
    for (unsigned i = 0; i < parts; ++i) {
        const int64_t from = first[0] + span * i / parts, to = first[0] + span * (i + 1) / parts;
        const std::string rowids =
            " WHERE T1.rowid >= " + std::to_string(from) + " AND T1.rowid < " + std::to_string(to);
        reads[i].Span = to - from;
        reads[i].SQL = StaticAndStateSQL(aTable, rowids);
        reads[i].StaticSQL = StaticSQL(aTable) + rowids + " ORDER BY T1.rowid";
        reads[i].DynamicSQL = DynamicSQL(aTable, rowids) + " ORDER BY T1.rowid";
    }
    const unsigned threads = std::min<unsigned>(readers, unsigned(reads.size()));
    // Each reader on a connection of its own, opened here before any reader starts: one that no
    // other thread uses meanwhile, so the engine takes no lock per call.
    std::vector<TSQLite3Connection*> conns(threads);
    for (unsigned i = 0; i < threads; ++i)
        conns[i] = &fJobData->PartConn(i);
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(gPartHookLock);
        hook = gPartHook;
    }
    // The tags' own aggregate cost the state's read nearly half its time, once per stretch, and
    // the tag counts' join as much again: both are made here from the fonts' tags read once.
    TFontTags fontTags;
    TViewGrid tags;
    tags.Present = true;
    std::string tagsError;
    TSQLite3Connection& tagsConn = fJobData->PartConn(kMostPartReaders);
    // The fonts' tags in ranges side by side: the stretches wait for them before their tags are
    // written. The check of a table's rows has the connection after the first.
    std::vector<TSQLite3Connection*> tagConns{&tagsConn};
    for (unsigned i = 1; i < kTagRanges; ++i)
        tagConns.push_back(&fJobData->PartConn(kMostPartReaders + 1 + i));
    // The fonts' tags, then the view's fonts on the same connection: the stretches wait for the
    // first only.
    std::promise<bool> tagsReady;
    std::shared_future<bool> tagsRead = tagsReady.get_future().share();
    std::future<bool> tagsCounted = std::async(std::launch::async, [&] {
        bool ready = false;
        try {
            ready = fontTags.Read(tagConns);
            if (!ready) tagsError = fontTags.Error().empty() ? tagsConn.GetLastError() : fontTags.Error();
        } catch (const std::exception& e) {
            tagsError = e.what();
        }
        tagsReady.set_value(ready);
        if (!ready || (fStopReads && fStopReads->load())) return false;
        try {
            std::vector<int64_t> fonts;
            bool integers = false;
            if (!tagsConn.QueryIntegerRows("SELECT font_id FROM " + aTable, fonts, integers)) {
                tagsError = tagsConn.GetLastError();
                return false;
            }
            if (integers && fontTags.Usable()) {
                std::map<int64_t, int64_t> counts;
                fontTags.Count(fonts, counts);
                std::vector<int64_t> tagRows;
                for (const auto& [tag, num] : counts)
                    if (num > 0) tagRows.insert(tagRows.end(), {tag, num});
                tags.Bytes = IntegerGrid({"tag_id", "num"}, tagRows);
                tags.RowCount = int(tagRows.size() / 2);
                return true;
            }
            // Ids that are not numbers are compared and grouped as the engine does, in one read.
            bool blob = false;
            if (tagsConn.QueryGrid(TagSQL(aTable), tags.Bytes, tags.RowCount, blob)) return true;
            if (blob) tags.Present = false;
            tagsError = tagsConn.GetLastError();
        } catch (const std::exception& e) {
            tagsError = e.what();
        }
        return false;
    });
    struct TWaitTags {
        ~TWaitTags() {
            if (Counted.valid()) Counted.wait();
        }
        std::future<bool>& Counted;
    } waitTags{tagsCounted};
    std::atomic<size_t> next{0};
    // Sent in parts, each stretch goes out once those before it have, by the reader that read it,
    // which claims no other meanwhile: at most one stretch per reader is held.
    std::mutex sendLock;
    std::condition_variable sendTurn;
    size_t sent = 0;
    std::atomic<bool> failed{false};
    std::string sendError;
    auto send = [&](size_t aIndex) {
        TStretchRead& read = reads[aIndex];
        // A part's grids: the first one's with their heads, a later one's rows.
        auto parts = [&](TViewGrid& aStatic, TViewGrid& aDynamic) {
            aStatic.Present = aDynamic.Present = true;
            aStatic.RowCount = aDynamic.RowCount = read.Rows;
            if (aIndex == 0) {
                aStatic.Bytes = std::move(read.Static);
                aDynamic.Bytes = std::move(read.Dynamic);
            } else {
                const size_t staticFrom = GridHeadSize(read.Static), dynamicFrom = GridHeadSize(read.Dynamic);
                aStatic.Tails.push_back({std::move(read.Static), staticFrom});
                aDynamic.Tails.push_back({std::move(read.Dynamic), dynamicFrom});
            }
        };
        // Made before its turn, beside the other readers' parts: only the sending is in order.
        TViewPartSend made;
        std::string makeError;
        if (maker && read.Ok && !read.Blob && !failed && !(fStopReads && fStopReads->load())) {
            TViewGrid staticPart, dynamicPart;
            try {
                parts(staticPart, dynamicPart);
                made = maker(staticPart, dynamicPart);
            } catch (const std::exception& e) {
                makeError = e.what();
                if (makeError.empty()) makeError = "the part could not be made";
            }
            // Copied into the part: the grids' memory is the reader's again, for its next stretch.
            auto giveBack = [](TViewGrid& aGrid, std::string& aTo) {
                aTo = aGrid.Tails.empty() ? std::move(aGrid.Bytes) : std::move(aGrid.Tails[0].Bytes);
                aTo.clear();
            };
            giveBack(staticPart, read.Static);
            giveBack(dynamicPart, read.Dynamic);
        }
        std::unique_lock<std::mutex> lock(sendLock);
        sendTurn.wait(lock, [&] { return sent == aIndex; });
        if (!read.Ok || read.Blob) failed = true;
        if (!makeError.empty() && !failed) {
            failed = true;
            sendError = makeError;
        }
        if (!failed && !(fStopReads && fStopReads->load())) {
            try {
                if (maker) {
                    if (!made) throw std::runtime_error("the part was not made");
                    fRequest->SetSentInParts(true);
                    made(aIndex == 0);
                } else {
                    TViewGrid staticPart, dynamicPart;
                    parts(staticPart, dynamicPart);
                    fRequest->SetSentInParts(true);
                    sink(staticPart, dynamicPart, aIndex == 0);
                }
            } catch (const std::exception& e) {
                failed = true;
                sendError = e.what();
            }
        }
        // Only an empty string's room is kept, for the reader's next stretch.
        if (!maker || !read.Static.empty()) read.Static = {};
        if (!maker || !read.Dynamic.empty()) read.Dynamic = {};
        ++sent;
        sendTurn.notify_all();
    };
    auto readAll = [&](TSQLite3Connection& aConn) {
        // The memory of the reader's last stretch sent, written again by its next one.
        std::string spareStatic, spareDynamic;
        for (size_t i = next++; i < reads.size() && !(fStopReads && fStopReads->load()) && !failed;
             i = next++) {
            TStretchRead& read = reads[i];
            read.Claimed = true;
            read.Static = std::move(spareStatic);
            read.Dynamic = std::move(spareDynamic);
            try {
                size_t nextFont = 0;
                TGridTextColumn tagText{kTagsColumn, kFontInfoColumns[kTagsColumn].Name,
                                        [&](int64_t aFont, std::u16string& aText) {
                                            fontTags.Text(aFont, aText, nextFont);
                                            return true;
                                        },
                                        [&] { return tagsRead.get() && fontTags.Usable(); }};
                // Tags already read are written with their rows, in place of a second pass.
                tagText.Settled = [&] {
                    return tagsRead.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                };
                // A table that proved to differ stops the read at once: it is built again.
                read.Ok = aConn.QueryGrids(read.SQL, kStaticColumns, read.Static, read.Dynamic, read.Rows,
                                           read.Blob, &tagText, fStopReads, read.Span);
                if (!read.Ok && tagText.Refused && !tagsRead.get()) {
                    read.Error = tagsError;
                } else if (!read.Ok && tagText.Refused) {
                    // A font id that is not a number, or a tag id, joins as the engine compares it.
                    int rows = 0;
                    read.Ok = aConn.QueryGrid(read.StaticSQL, read.Static, read.Rows, read.Blob) &&
                              aConn.QueryGrid(read.DynamicSQL, read.Dynamic, rows, read.Blob);
                }
                if (!read.Ok && read.Error.empty()) read.Error = aConn.GetLastError();
            } catch (const std::exception& e) {
                read.Ok = false;
                read.Error = e.what();
            }
            if (hook) hook();
            if (stream) {
                send(i);
                spareStatic = std::move(read.Static);
                spareDynamic = std::move(read.Dynamic);
            }
        }
    };
    {
        TJoinAll joiner;
        for (unsigned i = 1; i < threads; ++i)
            joiner.Threads.emplace_back([&, i] { readAll(*conns[i]); });
        readAll(*conns[0]);
    }
    const bool counted = tagsCounted.get();
    // Stopped: the caller throws away what was read.
    if (fStopReads && fStopReads->load()) return true;
    for (const TStretchRead& read : reads) {
        // A blob goes the way of the set, read in one piece, so the reply fails where it always did;
        // parts sent before it are started over by that reply.
        if (read.Blob) {
            fRequest->SetSentInParts(false);
            return false;
        }
        // Sent in parts, the stretches after a failed one are not read.
        if (!read.Claimed && failed) continue;
        if (!read.Ok) RaiseFmt("Failed to execute query: %s", {read.Error});
    }
    if (!sendError.empty()) RaiseFmt("Failed to send a part of the view: %s", {sendError});
    if (!tags.Present) {
        fRequest->SetSentInParts(false);
        return false;
    }
    if (!counted) RaiseFmt("Failed to execute query: %s", {tagsError});
    fRequest->TagGrid() = std::move(tags);
    fRequest->TagSet().reset();
    if (stream) {
        // The rows went out: the grids hold their count alone.
        int sentRows = 0;
        for (const TStretchRead& read : reads)
            sentRows += read.Rows;
        TViewGrid* grids[2] = {&fRequest->StaticGrid(), &fRequest->DynamicGrid()};
        for (TViewGrid* grid : grids) {
            *grid = {};
            grid->Present = true;
            grid->RowCount = sentRows;
        }
        fRequest->StaticSet().reset();
        fRequest->DynamicSet().reset();
        return true;
    }
    fRequest->DynamicGrid() = JoinGrids(reads, &TStretchRead::Dynamic);
    fRequest->DynamicSet().reset();
    fRequest->StaticGrid() = JoinGrids(reads, &TStretchRead::Static);
    fRequest->StaticSet().reset();
    return true;
}

bool TViewGeneratorJob::OpenNamedView(const std::string& aName, bool aForceRebuild) {
    TDBConnection& view = fJobData->ViewConn();
    std::unique_ptr<TDBResultSet> row = NewSet();
    {
        TMREWSReadTurn turn(fJobData->ViewSync(), 20, 4);
        TQuery select(view,
                      "SELECT id, tablename, autoupdate, valid, created, query FROM views WHERE name=:name",
                      *this);
        select.Query->BindText(aName);
        select.Execute(row.get(), *this);
    }
    TDBRow* found = nullptr;
    if (!row->FetchRow(found)) {
        LogString("View not found! \"" + aName + "\"");
        return false;
    }
    const TNamedViewColumns& c = ColumnsOf<TNamedViewColumns>(*row);
    const bool pending = fSave.Pending && fSave.Id == found->GetFieldByIndex(c.Id)->GetAsInt64();
    const std::string query = pending ? fSave.Query : found->GetFieldByIndex(c.Query)->GetAsWideString();
    // A reply read while the catalogue stood as it stands now is the reply a new read gives.
    const bool keep = fRequest->WantGrids() && ReplyCanBeKept(query);
    // The stamp is taken before the table is built from the catalogue: a commit after it shows as
    // another stamp once the grids are read, and that reply is then not kept.
    uint64_t before = 0;
    bool stamped = false;
    if (keep) {
        TMREWSReadTurn mainTurn(fJobData->MainSync(), 20, 40);
        TMREWSReadTurn viewTurn(fJobData->ViewSync(), 20, 40);
        stamped = fJobData->ViewConn().ChangeStamp("fonts", before);
        if (stamped)
            if (std::shared_ptr<const TKeptViewReply> kept = fPool.KeptReply(query, before)) {
                TViewGrid* grids[3] = {&fRequest->StaticGrid(), &fRequest->DynamicGrid(),
                                       &fRequest->TagGrid()};
                std::unique_ptr<TDBResultSet>* sets[3] = {&fRequest->StaticSet(), &fRequest->DynamicSet(),
                                                          &fRequest->TagSet()};
                for (int i = 0; i < 3; ++i) {
                    *grids[i] = TViewGrid::Sharing(kept->Grids[i]);
                    sets[i]->reset();
                }
                LogStringFmt("Named view %s contains %d items", {aName, fRequest->StaticRowCount()});
                return true;
            }
    }
    struct TReading {
        TReading(TViewGeneratorPool& aPool, bool aKeep) : Pool(aKeep ? &aPool : nullptr) {
            if (Pool) Pool->ReadStarted();
        }
        ~TReading() {
            if (Pool) Pool->ReadEnded();
        }
        TViewGeneratorPool* Pool;
    } reading(fPool, stamped);
    const int viewId = found->GetFieldByIndex(c.Id)->GetAsInteger();
    const std::string stored = found->GetFieldByIndex(c.TableName)->GetAsWideString();
    const bool built = found->GetFieldByIndex(c.Valid)->GetAsWideString() == "Y" &&
                       found->GetFieldByIndex(c.Created)->GetAsWideString() == "Y";
    bool read = false;
    if (!aForceRebuild && built) {
        read = ReadViewTable(stored, aName, query, stamped, before, false);
    } else if (built && stored == ViewTableName(viewId) && ReplyCanBeKept(query)) {
        // A table this service built from the same statement that still holds the rows the
        // statement gives now is what a rebuild would make again: it is read as it stands. So is
        // the one kept beside from the view's previous statement, when that is this one: read
        // where it is, it becomes the view's own while the reply goes out.
        if (fPool.BuiltQuery(viewId) != query && fPool.BuiltQuery(viewId, true) == query &&
            ReadViewTable(BesideTableName(viewId), aName, query, stamped, before, true, viewId, true)) {
            read = true;
            fSwap = {viewId, true};
        }
        if (!read) read = ReadViewTable(stored, aName, query, stamped, before, true, viewId);
        if (!read) LogStringFmt("View table of %s is built again", {aName});
    }
    if (!read) ReadViewTable(RebuildTable(viewId, query), aName, query, stamped, before, false);
    LogStringFmt("Named view %s contains %d items", {aName, fRequest->StaticRowCount()});
    return true;
}

std::string TViewGeneratorJob::ViewTableName(int aViewId) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "view%.3d", aViewId);
    return buffer;
}

std::string TViewGeneratorJob::BesideTableName(int aViewId) {
    return ViewTableName(aViewId) + "_was";
}

bool TViewGeneratorJob::WritePending() {
    bool written = true;
    if (fSwap.Pending) {
        fSwap.Pending = false;
        const bool savePending = fSave.Pending;
        TDBConnection& view = fJobData->ViewConn();
        const std::string name = ViewTableName(fSwap.Id), beside = BesideTableName(fSwap.Id),
                          swap = name + "_swap";
        try {
            TDBTransaction transaction(view);
            const bool swapped =
                view.Query(std::string_view("DROP TABLE IF EXISTS main." + swap)) &&
                view.Query(std::string_view("ALTER TABLE main." + name + " RENAME TO " + swap)) &&
                view.Query(std::string_view("ALTER TABLE main." + beside + " RENAME TO " + name)) &&
                view.Query(std::string_view("ALTER TABLE main." + swap + " RENAME TO " + beside)) &&
                fPool.RecordTables(view, fSwap.Id, fPool.Built(fSwap.Id, true), fPool.Built(fSwap.Id));
            if (!swapped) {
                // Rolled back: either table may be gone; the view's own is built again when next
                // asked for.
                LogError("Failed to take back a view's table: " + view.GetLastError());
                fPool.TableBesideGone(fSwap.Id);
            } else {
                written = WritePendingSave();
                transaction.Commit();
                fPool.TablesSwapped(fSwap.Id);
            }
        } catch (const std::exception& e) {
            // Rolled back with the swap, the definition is written on its own below.
            LogError(std::string("Failed to take back a view's table: ") + e.what());
            fPool.TableBesideGone(fSwap.Id);
            fSave.Pending = savePending;
        }
    }
    written = WritePendingSave() && written;
    fSave.Pending = false;
    return written;
}

bool TViewGeneratorJob::ReadViewTable(const std::string& aTable, const std::string& aName,
                                      const std::string& aQuery, bool aStamped, uint64_t aBefore, bool aCheck,
                                      int aViewId, bool aBeside) {
    TMREWSReadTurn mainTurn(fJobData->MainSync(), 20, 40);
    TMREWSReadTurn viewTurn(fJobData->ViewSync(), 20, 40);
    TSQLite3Connection& view = fJobData->ViewConn();
    const std::string quoted = QuoteIdentifier(aTable);
    std::atomic<bool> differs{false};
    if (aCheck) {
        std::vector<int64_t> schema;
        if (!view.QueryIntegers("PRAGMA fonts.schema_version", schema) || schema.size() != 1 ||
            !fPool.TableBuiltFrom(aViewId, aQuery, schema[0], aBeside))
            return false;
    }
    {
        // The check reads the statement on a connection of its own beside the reads of the table,
        // both under these turns, so no job rebuilds the table in between; a table that differs
        // stops the reads.
        std::thread check;
        struct TJoin {
            ~TJoin() {
                if (Thread.joinable()) Thread.join();
            }
            std::thread& Thread;
        } join{check};
        if (aCheck) {
            TSQLite3Connection& conn = fJobData->PartConn(kMostPartReaders + 1);
            check = std::thread([&] {
                bool same = false;
                try {
                    same = conn.TableHoldsRows(quoted, aQuery);
                } catch (const std::exception&) {
                }
                if (!same) differs = true;
            });
        }
        struct TStopReads {
            ~TStopReads() { Job.fStopReads = nullptr; }
            TViewGeneratorJob& Job;
        } stopReads{*this};
        fStopReads = aCheck ? &differs : nullptr;
        try {
            if (!FillInParts(quoted) && !differs) {
                Fill(view, StaticSQL(quoted), fRequest->StaticSet(), fRequest->StaticGrid());
                Fill(view, DynamicSQL(quoted), fRequest->DynamicSet(), fRequest->DynamicGrid());
                Fill(view, TagSQL(quoted), fRequest->TagSet(), fRequest->TagGrid());
            }
        } catch (const std::exception&) {
            // A table gone or changed under the check fails its reads too: it is built again.
            if (!aCheck) throw;
            if (check.joinable()) check.join();
            if (!differs) throw;
        }
    }
    if (differs) {
        fRequest->StaticGrid() = {};
        fRequest->DynamicGrid() = {};
        fRequest->TagGrid() = {};
        // Parts sent of this table are started over by the next read's.
        fRequest->SetSentInParts(false);
        return false;
    }
    uint64_t after = 0;
    // A reply sent in parts was never whole here: there is nothing to keep.
    if (aStamped && !fRequest->SentInParts() && fRequest->StaticGrid().Present &&
        fRequest->DynamicGrid().Present && fRequest->TagGrid().Present && view.ChangeStamp("fonts", after) &&
        after == aBefore) {
        auto kept = std::make_shared<TKeptViewReply>();
        kept->Name = aName;
        kept->Query = aQuery;
        kept->Stamp = after;
        kept->Grids[0] = fRequest->StaticGrid().Keep();
        kept->Grids[1] = fRequest->DynamicGrid().Keep();
        kept->Grids[2] = fRequest->TagGrid().Keep();
        fPool.KeepReply(std::move(kept), !fInBackground);
    }
    return true;
}

std::string TViewGeneratorJob::RebuildTable(int aViewId, const std::string& aQuery) {
    const std::string name = ViewTableName(aViewId);
    TDBConnection& view = fJobData->ViewConn();
    // The rows go straight into the view table in one statement, under both turns: a table built
    // first in memory and then copied cost a third more at a million fonts. A failed statement
    // rolls back, leaving the table as it was.
    TMREWSReadTurn mainTurn(fJobData->MainSync(), 1, 20);
    TMREWSWriteTurn viewTurn(fJobData->ViewSync(), 40, 40);
    TDBTransaction transaction(view);
    // The table of the view's previous statement is kept beside for that statement's next open:
    // back from a search, the table is then read as it stands, checked against its statement,
    // rather than built again. A table beside that no statement is known for is let go.
    const std::string was = fPool.BuiltQuery(aViewId), beside = BesideTableName(aViewId);
    bool keptBeside = false;
    if (!was.empty() && was != aQuery && ReplyCanBeKept(was)) {
        keptBeside = view.Query(std::string_view("DROP TABLE IF EXISTS main." + beside)) &&
                     view.Query(std::string_view("ALTER TABLE main." + name + " RENAME TO " + beside));
    } else if (fPool.BuiltQuery(aViewId, true).empty()) {
        view.Query(std::string_view("DROP TABLE IF EXISTS main." + beside));
    }
    if (!view.Query(std::string_view("DROP TABLE IF EXISTS main." + name)))
        RaiseFmt("Failed to clear view table: %s", {view.GetLastError()});
    if (!view.Query(std::string_view("CREATE TABLE main." + name + " AS " + aQuery))) {
        foundation::TExceptionHandler::StoreInfo(
            foundation::SafeFormat("TViewGeneratorJob.RebuildTable Error %d",
                                   {int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count())}),
            aQuery);
        RaiseFmt("Failed to create temporary resultview!: %s", {view.GetLastError()});
    }
    view.Query(std::string_view("UPDATE views SET tablename = '" + name +
                                "', valid = 'Y', created = 'Y' WHERE id = " + std::to_string(aViewId)));
    // The view's new definition goes in the same commit as its table.
    if (fSave.Pending && fSave.Id == aViewId && !WritePendingSave())
        RaiseFmt("Failed to save view: %s", {view.GetLastError()});
    std::vector<int64_t> schema;
    const bool versioned =
        fJobData->ViewConn().QueryIntegers("PRAGMA fonts.schema_version", schema) && schema.size() == 1;
    // What the tables now stand for goes in the same commit, so a service started again knows it.
    std::optional<TViewGeneratorPool::TBuiltTable> own, besideBuilt = fPool.Built(aViewId, true);
    if (versioned) own = TViewGeneratorPool::TBuiltTable{aQuery, schema[0]};
    if (keptBeside)
        besideBuilt = fPool.Built(aViewId);
    else if (!was.empty() && was != aQuery)
        besideBuilt.reset();
    if (!fPool.RecordTables(view, aViewId, own, besideBuilt))
        RaiseFmt("Failed to record the view table: %s", {view.GetLastError()});
    transaction.Commit();
    if (fSave.Id == aViewId) fSave.Pending = false;
    if (keptBeside)
        fPool.TableKeptBeside(aViewId);
    else if (!was.empty() && was != aQuery)
        fPool.TableBesideGone(aViewId);
    if (versioned)
        fPool.TableBuilt(aViewId, aQuery, schema[0]);
    else
        fPool.TableBuilt(aViewId, std::string(), 0);
    return name;
}

bool TViewGeneratorJob::FillViewList(int aSection) {
    static const char* const kTypes[] = {"S", "D", "U"};
    if (aSection < 0 || aSection > 2) return false;
    fRequest->StaticSet() = NewSet();
    TMREWSReadTurn turn(fJobData->ViewSync(), 20, 4);
    Fill(fJobData->ViewConn(),
         std::string("SELECT name, displayname FROM views WHERE type = '") + kTypes[aSection] +
             "' ORDER BY orderid",
         fRequest->StaticSet(), fRequest->StaticGrid());
    return true;
}

void TViewGeneratorActiveViewJob::Process() {
    TDBConnection& view = fJobData->ViewConn();
    fRequest->StaticSet() = NewSet();
    fRequest->DynamicSet() = NewSet();
    fRequest->TagSet() = NewSet();
    {
        // The catalogue's turn first, as every job that takes both does.
        TMREWSReadTurn mainTurn(fJobData->MainSync(), 20, 2);
        TMREWSReadTurn viewTurn(fJobData->ViewSync(), 20, 4);
        view.Query(std::string_view("DROP TABLE IF EXISTS temp.__temp__view_active"));
        try {
            Run(view, "CREATE TEMPORARY TABLE __temp__view_active AS SELECT id AS font_id FROM fonts WHERE "
                      "+loaded = 'Y'");
            Fill(view, StaticSQL("__temp__view_active") + kActiveUnknownStatic, fRequest->StaticSet(),
                 fRequest->StaticGrid());
            Fill(view, DynamicSQL("__temp__view_active") + kActiveUnknownDynamic, fRequest->DynamicSet(),
                 fRequest->DynamicGrid());
            Fill(view, TagSQL("__temp__view_active"), fRequest->TagSet(), fRequest->TagGrid());
        } catch (...) {
            view.Query(std::string_view("DROP TABLE IF EXISTS temp.__temp__view_active"));
            throw;
        }
        view.Query(std::string_view("DROP TABLE IF EXISTS temp.__temp__view_active"));
    }
    LogStringFmt("Active view contains %d items", {fRequest->StaticRowCount()});
    fRequest->SetResult(true);
    fRequest->Done();
}

std::string TViewGeneratorCompileJob::SaveView(const std::string& aDisplayName, const std::string& aSource,
                                               const std::string& aQuery) {
    TDBConnection& view = fJobData->ViewConn();
    std::unique_ptr<TDBResultSet> rows = NewSet();
    TQuery find(view,
                "SELECT id, name, autoupdate, source, query FROM views WHERE displayname = ? AND type IN "
                "('H', 'U')",
                *this);
    find.Query->BindText(aDisplayName);
    find.Execute(rows.get(), *this);
    TDBRow* row = nullptr;
    fSave = {};
    if (rows->FetchRow(row)) {
        const TSavedViewColumns& c = ColumnsOf<TSavedViewColumns>(*rows);
        auto holds = [&](int aField, const std::string& aText) {
            const TDBField* field = row->GetFieldByIndex(aField);
            return !field->GetIsNull() && field->GetAsWideString() == aText;
        };
        // Written with the open, in the rebuild's own commit or while the reply goes out: a
        // commit of its own here would wait for the disk before the view is read. A definition
        // that stands as it is is not written at all.
        if (!holds(c.AutoUpdate, "N") || !holds(c.Source, aSource) || !holds(c.Query, aQuery))
            fSave = {row->GetFieldByIndex(c.Id)->GetAsInt64(), aDisplayName, aSource, aQuery, true};
        return row->GetFieldByIndex(c.Name)->GetAsWideString();
    }
    // Four random digits alone can repeat a name, and a repeated name would make open, delete
    // and rename act on the wrong view.
    const std::string base = ViewNameBase(aDisplayName);
    TQuery exists(view, "SELECT 1 FROM views WHERE name = ?", *this);
    std::string name;
    for (;;) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%.4X", unsigned(NameRandom() % 65535));
        name = base + digits;
        std::unique_ptr<TDBResultSet> taken = NewSet();
        exists.Query->BindText(name);
        exists.Execute(taken.get(), *this);
        if (taken->RowCount() == 0) break;
    }
    TQuery insert(view,
                  "INSERT INTO views (name, displayname, type, autoupdate, source, query, flags) "
                  "VALUES (?, ?, 'U', 'N', ?, ?, 0)",
                  *this);
    insert.Query->BindText(name);
    insert.Query->BindText(aDisplayName);
    insert.Query->BindText(aSource);
    insert.Query->BindText(aQuery);
    insert.Execute(nullptr, *this);
    return name;
}

bool TViewGeneratorJob::WritePendingSave() {
    if (!fSave.Pending) return true;
    fSave.Pending = false;
    TDBConnection& view = fJobData->ViewConn();
    // A view renamed in the meantime keeps its new name.
    std::unique_ptr<TDBQuery> update(view.NewQuery());
    const bool done =
        update->Prepare("UPDATE views SET displayname = ?, autoupdate = 'N', source = ?, query = ? WHERE id "
                        "= ? AND displayname = ?") &&
        update->BindText(fSave.DisplayName) && update->BindText(fSave.Source) &&
        update->BindText(fSave.Query) && update->BindInt64(fSave.Id) && update->BindText(fSave.DisplayName) &&
        update->Execute(nullptr);
    if (!done) LogError("Failed to save view: " + view.GetLastError());
    return done;
}

void TViewGeneratorCompileJob::Process() {
    TViewCompiler compiler;
    std::string query;
    if (!compiler.Compile(fSource, query)) {
        LogError("Failed to compile view!");
        return;
    }
    const std::string displayName = compiler.Source().ReadString("ident", "dispname", "");
    std::string name;
    {
        TMREWSWriteTurn turn(fJobData->ViewSync(), 10, 10);
        name = SaveView(displayName, fSource, query);
        LogStringFmt("Saved view: %s", {name});
    }
    fRequest->StaticSet() = NewSet();
    fRequest->DynamicSet() = NewSet();
    fRequest->TagSet() = NewSet();
    bool opened = false;
    try {
        opened = OpenNamedView(name, true);
    } catch (...) {
        // The definition is kept even when its rows cannot be read, as it always was.
        if (fSave.Pending || fSwap.Pending) {
            TMREWSWriteTurn turn(fJobData->ViewSync(), 10, 10);
            WritePending();
        }
        throw;
    }
    fRequest->SetResult(opened);
    DoneThenWritePending();
}

void TViewGeneratorJob::DoneThenWritePending() {
    if (!fSave.Pending && !fSwap.Pending) return fRequest->Done();
    // No rebuild wrote them: they are written while the reply goes out, under the views' turn
    // taken before the reply is handed on, so no request the reply prompts reads the views before.
    TMREWSWriteTurn turn(fJobData->ViewSync(), 10, 10);
    try {
        fRequest->Done();
    } catch (...) {
        WritePending();
        throw;
    }
    WritePending();
}

void TViewGeneratorGroupViewJob::Process() {
    TDBConnection& main = fJobData->MainConn();
    fRequest->StaticSet() = NewSet();
    fRequest->DynamicSet() = NewSet();
    fRequest->TagSet() = NewSet();
    {
        TMREWSReadTurn turn(fJobData->MainSync(), 20, 4);
        const std::string group = std::to_string(fGroupId);
        main.Query(std::string_view("DROP TABLE IF EXISTS temp.__temp__view000"));
        const std::string fill =
            fRecursive
                ? "CREATE TEMPORARY TABLE __temp__view000 AS SELECT T3.font_id AS font_id, MIN(T3.group_id) "
                  "AS "
                  "group_id FROM groups AS T1, groups AS T2, groups_fonts AS T3 WHERE T1.id = " +
                      group +
                      " AND T2.tree_l BETWEEN T1.tree_l AND T1.tree_r AND T3.group_id = T2.id GROUP BY "
                      "T3.font_id"
                : "CREATE TEMPORARY TABLE __temp__view000 AS SELECT font_id, group_id FROM groups_fonts "
                  "WHERE group_id=" +
                      group;
        try {
            Run(main, fill);
            Fill(main, StaticSQL("__temp__view000"), fRequest->StaticSet(), fRequest->StaticGrid());
            Fill(main, DynamicSQL("__temp__view000"), fRequest->DynamicSet(), fRequest->DynamicGrid());
        } catch (...) {
            main.Query(std::string_view("DROP TABLE IF EXISTS temp.__temp__view000"));
            throw;
        }
        LogWarning("Groups don't support tags yet!!!");
        Run(main, "DROP TABLE temp.__temp__view000");
    }
    fRequest->SetResult(true);
    fRequest->Done();
}

void TViewGeneratorNamedViewJob::Process() {
    fRequest->StaticSet() = NewSet();
    fRequest->DynamicSet() = NewSet();
    fRequest->TagSet() = NewSet();
    fRequest->SetResult(OpenNamedView(fName, true));
    DoneThenWritePending();
}

void TViewGeneratorViewListJob::Process() {
    if (!FillViewList(fSection)) return;
    fRequest->SetResult(true);
    fRequest->Done();
}

TViewGeneratorDeleteJob::TViewGeneratorDeleteJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest,
                                                 std::string aName)
    : TViewGeneratorViewListJob(aPool, aRequest, int(TViewGeneratorList::tglUser)), fName(std::move(aName)) {}

void TViewGeneratorDeleteJob::Process() {
    TDBConnection& view = fJobData->ViewConn();
    try {
        TMREWSWriteTurn turn(fJobData->ViewSync(), 20, 2);
        std::unique_ptr<TDBResultSet> rows = NewSet();
        TQuery find(view, "SELECT id, tablename FROM views WHERE name=:name", *this);
        find.Query->BindText(fName);
        find.Execute(rows.get(), *this);
        TDBRow* row = nullptr;
        if (rows->FetchRow(row)) {
            const TDeleteViewColumns& c = ColumnsOf<TDeleteViewColumns>(*rows);
            const int viewId = row->GetFieldByIndex(c.Id)->GetAsInteger();
            const std::string table = row->GetFieldByIndex(c.TableName)->GetAsWideString();
            if (!table.empty()) Run(view, "DROP TABLE IF EXISTS main." + QuoteIdentifier(table));
            Run(view, "DROP TABLE IF EXISTS main." + BesideTableName(viewId));
            fPool.TablesGone(viewId);
            if (!fPool.RecordTables(view, viewId, std::nullopt, std::nullopt))
                LogError("Failed to record the view's tables gone: " + view.GetLastError());
            Run(view, "DELETE FROM views WHERE id=" + std::to_string(viewId));
        }
    } catch (const std::exception& e) {
        LogError(std::string("View delete failed: ") + e.what());
    }
    TViewGeneratorViewListJob::Process();
}

TViewGeneratorRenameJob::TViewGeneratorRenameJob(TViewGeneratorPool& aPool, TViewGeneratorRequest* aRequest,
                                                 std::string aOldName, std::string aNewName)
    : TViewGeneratorViewListJob(aPool, aRequest, int(TViewGeneratorList::tglUser)),
      fOldName(std::move(aOldName)), fNewName(std::move(aNewName)) {}

void TViewGeneratorRenameJob::Process() {
    TDBConnection& view = fJobData->ViewConn();
    try {
        TMREWSWriteTurn turn(fJobData->ViewSync(), 20, 2);
        std::unique_ptr<TDBResultSet> rows = NewSet();
        // Only a saved view is renamed: a predefined view may carry the same display name.
        TQuery find(view,
                    "SELECT id, tablename FROM views WHERE displayname=:displayname AND type IN ('H', 'U')",
                    *this);
        find.Query->BindText(fOldName);
        find.Execute(rows.get(), *this);
        TDBRow* row = nullptr;
        if (rows->FetchRow(row) &&
            !UserViewNameTaken(
                row->GetFieldByIndex(ColumnsOf<TRenameViewColumns>(*rows).Id)->GetAsInteger())) {
            const TRenameViewColumns& c = ColumnsOf<TRenameViewColumns>(*rows);
            const std::string table = row->GetFieldByIndex(c.TableName)->GetAsWideString();
            if (!table.empty()) Run(view, "DROP TABLE IF EXISTS main." + QuoteIdentifier(table));
            const int viewId = row->GetFieldByIndex(c.Id)->GetAsInteger();
            Run(view, "DROP TABLE IF EXISTS main." + BesideTableName(viewId));
            fPool.TablesGone(viewId);
            if (!fPool.RecordTables(view, viewId, std::nullopt, std::nullopt))
                LogError("Failed to record the view's tables gone: " + view.GetLastError());
            TQuery update(view, "UPDATE views SET displayname=? WHERE id=?", *this);
            update.Query->BindText(fNewName);
            update.Query->BindInteger(row->GetFieldByIndex(c.Id)->GetAsInteger());
            update.Execute(nullptr, *this);
        }
    } catch (const std::exception& e) {
        LogError(std::string("View rename failed: ") + e.what());
    }
    TViewGeneratorViewListJob::Process();
}

bool TViewGeneratorRenameJob::UserViewNameTaken(int32_t aViewId) {
    // Two saved views of one name would leave saving and renaming by that name ambiguous.
    std::unique_ptr<TDBResultSet> rows = NewSet();
    TQuery find(fJobData->ViewConn(),
                "SELECT 1 FROM views WHERE type IN ('H', 'U') AND id <> ? AND lower(trim(displayname)) = "
                "lower(trim(?))",
                *this);
    find.Query->BindInteger(aViewId);
    find.Query->BindText(fNewName);
    find.Execute(rows.get(), *this);
    if (rows->RowCount() == 0) return false;
    LogError("View rename refused: another view is named \"" + fNewName + "\"");
    return true;
}

void TViewGeneratorViewSourceJob::Process() {
    fRequest->StaticSet() = NewSet();
    {
        TMREWSReadTurn turn(fJobData->ViewSync(), 20, 4);
        TQuery select(fJobData->ViewConn(), "SELECT source FROM views WHERE type = 'U' AND name = ?", *this);
        select.Query->BindText(fName);
        select.Execute(fRequest->StaticSet().get(), *this);
    }
    fRequest->SetResult(true);
    fRequest->Done();
}

void TViewGeneratorResErrorJob::Process() {
    fRequest->StaticSet() = NewSet();
    {
        TMREWSReadTurn turn(fJobData->MainSync(), 20, 4);
        Fill(fJobData->MainConn(),
             "SELECT T1.id, T1.file_name || T1.file_extension AS file_name, T2.path, T1.file_size, "
             "T1.file_modified, "
             "T1.error_count, T1.error_reason, T1.error_code, T1.inserted FROM resources_error AS T1, "
             "resource_paths AS "
             "T2 WHERE T2.id = T1.file_path_id AND +T1.available = 'Y' AND T1.error_code NOT IN (0, 1, 3)",
             fRequest->StaticSet(), fRequest->StaticGrid());
    }
    fRequest->SetResult(true);
    fRequest->Done();
}

} // namespace service
