/*
 * Stores the results of font parsing jobs in the catalogue database, many jobs to one transaction.
 * TFontIndexer wraps incoming font data into jobs and queues them in TFontIndexerPool, which holds
 * the caller back while too many bytes wait. Each finished job reaches JobFinished, which opens a
 * batch if none is open and lets CommitJob write rows according to the job's result; CommitBatch
 * then flushes the vault copies, commits, publishes the counters and gives the write turn back. A
 * failing statement rolls the whole batch back. The batch state, the prepared queries and one
 * shared result set carry no lock, while the byte counts do. The expected order is Load, Start,
 * Stop, Unload.
 */
#include "service/indexing/fontindexer.h"

#include "platform/system.h"

#include "foundation/crc32.h"
#include "foundation/exceptionhandler.h"
#include "foundation/garbagecollector.h"
#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "service/db/columns.h"
#include "service/db/dbmgr.h"
#include "service/library/changenotifier.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <chrono>

namespace service {

namespace {

// Ties the module's registration to the unit's life: registered when units are initialised, taken
// out again when they are finalised.
void FontIndexerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TFontIndexer>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TFontIndexer>();
}

// The constant exists for its side effect: its initialiser runs during static initialisation and
// enters the unit before any explicit call into this code is needed.
const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontIndexerUnit, 50);
    return true;
}();

// A batch closes at this many finished jobs or when fCommitInterval has passed, whichever comes
// first. It also bounds what one failure costs, because a rollback drops every job of the open
// batch.
constexpr uint32_t kBatchJobs = 1000;
// Room for every page a full batch touches in a catalogue of a few hundred thousand fonts.
constexpr int32_t kCacheKiB = 32768;

// The cut to 32 bits makes the counter wrap after about 49.7 days. Only differences may be used:
// unsigned subtraction stays right across the wrap, so a start of 4294967290 and an end of 10 give
// 16 ms.
uint32_t TickCount() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Keeps the 32 bits and changes only how they are read: 0xFFFFFFFF is stored as -1. The row
// readers cast back to uint32_t, which restores 4294967295, so both directions must stay paired.
int32_t Signed(uint32_t aValue) {
    return int32_t(aValue);
}

// Checksums serve as a short key beside a text column. Different texts can share one, so the
// lookups by name compare the text as well.
uint32_t Crc(const std::string& aText) {
    return foundation::TCRC32Hash::HashString(aText);
}

// SQLite numbers named parameters by first appearance, and a repeated name keeps its number:
// signature2 is 1 and signature1 is 2, the order CommitIndexSuccess binds them in. The unary plus
// keeps SQLite from choosing an index for file_index, leaving the signatures to drive the search.
// File index 0 takes one font per file, and UNION folds equal rows, so several rows mean different
// collections or an ignored entry beside a stored one.
const char* const kSelectCollection =
    "SELECT T2.collection_id, \"N\" AS ignored FROM fonts_data T1 JOIN fonts T2 ON T1.font_id = T2.id "
    "WHERE T1.signature2 = :signature2 AND T1.signature1 = :signature1 AND +T1.file_index = 0 "
    "UNION SELECT collection_id, \"Y\" AS ignored FROM fonts_ignored "
    "WHERE signature2 = :signature2 AND signature1 = :signature1";
// The rows the commits read, each column found by its name in the statement above it.

// kSelectCollection: the collection that already holds the content, and whether it is ignored.
struct TCollectionRow {
    int32_t CollectionId;
    bool Ignored;
    struct TColumns {
        int CollectionId, Ignored;
        // Positions are found by column name, so the select list can be reordered without touching
        // Read; a renamed column must be changed in both places.
        explicit TColumns(const TDBResultSet& aSet)
            : CollectionId(ColumnOf(aSet, "collection_id")), Ignored(ColumnOf(aSet, "ignored")) {}
    };
    static TCollectionRow Read(const TDBResultSet& aSet, const TDBRow& aRow) {
        const TColumns& c = ColumnsOf<TColumns>(aSet);
        return {aRow.GetFieldByIndex(c.CollectionId)->GetAsInteger(),
                aRow.GetFieldByIndex(c.Ignored)->GetAsWideString() == "Y"};
    }
};

// The signature narrows the search and the upper-case name decides, so two names with equal
// checksums are still told apart.
const char* const kSelectFamily = "SELECT id FROM families WHERE signature = :signature AND upname = :upname";
const char* const kInsertFamily = "INSERT INTO families (name, upname, signature) VALUES (?, ?, ?)";
// Parameters are collection, resource and vault id. The resource may be bound as NULL; the font
// starts as available and neither installed nor loaded.
const char* const kInsertFont =
    "INSERT INTO fonts (collection_id, resource_id, available, installed, loaded, vault_id) "
    "VALUES (?, ?, \"Y\", \"N\", \"N\", ?)";

// The values a font's data row is written from.
struct TFontDataValues {
    // Held by reference: the struct is meant as a temporary for one BindColumns call and must not
    // outlive the font information it points to.
    const TFontFormatInformation& Info;
    // Null when CommitReIndexSuccess updates a row. The signature1 and signature2 binders read
    // through it unchecked, so these two columns must stay out of kFontDataUpdate.
    const TResourceInformation* Resource; // the first file, for a new row
    int32_t Index;
    // For a new font the sum of the sizes of all its files; a font inserted during a re-index
    // takes over the size stored with the font before it.
    int64_t OriginalSize;
    int32_t FamilyPrefId;
    int32_t FamilyId;
    // The system foundry id if it is above zero, otherwise the one derived from the file; the
    // callers make that choice before binding.
    int32_t FoundryId;
};
using TFontDataColumn = TBoundColumn<TFontDataValues>;
using V = const TFontDataValues&;
// Stores a flag as text of length one. The length is given explicitly because a single char has no
// terminator.
bool BindLetter(TDBQuery& aQuery, int aIndex, char aValue) {
    return aQuery.BindText(aIndex, std::string_view(&aValue, 1));
}
bool BindText(TDBQuery& aQuery, int aIndex, const std::string& aText) {
    return aQuery.BindText(aIndex, std::string_view(aText));
}
// Taken over the font's full name exactly as spelled. The column of the same name in the resource
// tables holds the checksum of the upper-case file name instead, so the two cannot be compared.
int32_t Signature3(const TFontFormatInformation& aInfo) {
    return Signed(Crc(aInfo.fFullFontName));
}

// A new font's data row, each column beside its value.
const TFontDataColumn kFontDataInsert[] = {
    {"file_index", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Index); }},
    {"fonttype_id", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, int32_t(v.Info.fFontType)); }},
    {"variation", [](TDBQuery& q, int i, V v) { return BindLetter(q, i, v.Info.fVariation); }},
    {"fullfontname", [](TDBQuery& q, int i, V v) { return BindText(q, i, v.Info.fFullFontName); }},
    {"postscriptname", [](TDBQuery& q, int i, V v) { return BindText(q, i, v.Info.fPostScriptName); }},
    {"regular", [](TDBQuery& q, int i, V v) { return BindLetter(q, i, v.Info.fRegular); }},
    {"italic", [](TDBQuery& q, int i, V v) { return BindLetter(q, i, v.Info.fItalic); }},
    {"symbol", [](TDBQuery& q, int i, V v) { return BindLetter(q, i, v.Info.fSymbol); }},
    {"monospaced", [](TDBQuery& q, int i, V v) { return BindLetter(q, i, v.Info.fMonospaced); }},
    {"weight", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fWeight); }},
    {"width", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fWidth); }},
    {"embedding", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fEmbedding); }},
    {"glyphs", [](TDBQuery& q, int i, V v) { return q.BindInt64(i, int64_t(v.Info.fGlyphCount)); }},
    {"chars", [](TDBQuery& q, int i, V v) { return q.BindInt64(i, int64_t(v.Info.fCharCount)); }},
    {"panose1", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.FamilyType); }},
    {"panose2", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.SerifStyle); }},
    {"panose3", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.Weight); }},
    {"panose4", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.Proportion); }},
    {"panose5", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.Contrast); }},
    {"panose6", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.StrokeVariation); }},
    {"panose7", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.ArmStyle); }},
    {"panose8", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.Letterform); }},
    {"panose9", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.Midline); }},
    {"panose10", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fPanose.XHeight); }},
    {"classification", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fClassification); }},
    {"features", [](TDBQuery& q, int i, V v) { return BindLetter(q, i, v.Info.fHasFeatures); }},
    {"kerning", [](TDBQuery& q, int i, V v) { return BindLetter(q, i, v.Info.fKerning); }},
    {"color", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.Info.fColor); }},
    {"sampletext", [](TDBQuery& q, int i, V v) { return BindText(q, i, v.Info.fSampleText); }},
    {"version", [](TDBQuery& q, int i, V v) { return q.BindDouble(i, double(v.Info.fVersion)); }},
    {"created", [](TDBQuery& q, int i,
                   V v) { return q.BindInteger(i, int32_t(uint32_t(v.Info.fCreated & 0xFFFFFFFFu))); }},
    {"modified", [](TDBQuery& q, int i, V v) { return q.BindInt64(i, int64_t(v.Info.fModified)); }},
    {"family_id", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.FamilyPrefId); }},
    {"style", [](TDBQuery& q, int i, V v) { return BindText(q, i, v.Info.fSubFamilyPref); }},
    {"win_family_id", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.FamilyId); }},
    {"win_style", [](TDBQuery& q, int i, V v) { return BindText(q, i, v.Info.fSubFamily); }},
    {"foundry_id", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, v.FoundryId); }},
    {"signature1",
     [](TDBQuery& q, int i, V v) { return q.BindText(i, std::u16string_view(v.Resource->fSignature1)); }},
    {"signature2", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, Signed(v.Resource->fSignature2)); }},
    {"signature3", [](TDBQuery& q, int i, V v) { return q.BindInteger(i, Signature3(v.Info)); }},
    {"original_size", [](TDBQuery& q, int i, V v) { return q.BindInt64(i, v.OriginalSize); }},
    {"origin", [](TDBQuery& q, int i, V) { return q.BindInteger(i, 0); }},
};
// Built from the same table that later binds the values, so the column order and the parameter
// order cannot drift apart. It must stay below kFontDataInsert, since objects in one source file
// are initialised in the order they are written.
const std::string kInsertFontData = InsertSQL("fonts_data", kFontDataInsert);

// What a font read again sets anew in its data row, bound as the insert binds it; the rest stays
// as first written.
const std::vector<TFontDataColumn> kFontDataUpdate = PickColumns(
    kFontDataInsert, {"fonttype_id", "variation", "fullfontname", "postscriptname", "panose1", "panose2",
                      "panose3", "panose4", "panose5", "panose6", "panose7", "panose8", "panose9", "panose10",
                      "classification", "features", "kerning", "color", "sampletext", "version", "family_id",
                      "style", "win_family_id", "win_style", "foundry_id", "signature3"});
// The font_id condition follows the set columns, so its parameter comes after all of theirs;
// CommitReIndexSuccess binds it last for that reason.
const std::string kUpdFontData = UpdateSQL("fonts_data", kFontDataUpdate, "font_id = :font_id");
// Finds a file by folder, checksum of the name and name. The content is left out on purpose of the
// condition: CommitIndexSuccess compares signature2 row by row, because rows for older contents of
// the same file must be marked unavailable.
const char* const kSelectResource =
    "SELECT id, available, signature2, file_created, file_modified, cached FROM resources "
    "WHERE file_path_id = ? AND signature3 = ? AND file_full_name = ?";
// kSelectResource: a catalogued file of the same name in the same folder.
struct TResourceRow {
    int32_t Id;
    // Stored as a signed number and cut back to 32 bits on reading, so that it compares equal to
    // the unsigned fSignature2 of a freshly read file.
    uint32_t Signature2;
    int64_t Created;
    int64_t Modified;
    // A one-letter flag kept as text. It can be empty, which CommitIndexSuccess reads as "N".
    std::string Cached;
    struct TColumns {
        int Id, Signature2, Created, Modified, Cached;
        explicit TColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Signature2(ColumnOf(aSet, "signature2")),
              Created(ColumnOf(aSet, "file_created")), Modified(ColumnOf(aSet, "file_modified")),
              Cached(ColumnOf(aSet, "cached")) {}
    };
    static TResourceRow Read(const TDBResultSet& aSet, const TDBRow& aRow) {
        const TColumns& c = ColumnsOf<TColumns>(aSet);
        return {aRow.GetFieldByIndex(c.Id)->GetAsInteger(),
                uint32_t(aRow.GetFieldByIndex(c.Signature2)->GetAsInt64()),
                aRow.GetFieldByIndex(c.Created)->GetAsInt64(), aRow.GetFieldByIndex(c.Modified)->GetAsInt64(),
                aRow.GetFieldByIndex(c.Cached)->GetAsWideString()};
    }
};
// The touch time is parameter 1 and the row id parameter 2, in the order they appear in the text.
const char* const kUpdResource = "UPDATE resources SET available = \"Y\", touched = :touched WHERE id = :id";
// Has 14 parameters for 15 columns, because available is written as a literal "Y". A column added
// before it shifts the numbers used in CommitIndexSuccess.
const char* const kInsertRes =
    "INSERT INTO resources (collection_id, signature1, signature2, signature3, parent_id, file_name, "
    "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified, available, "
    "cached, "
    "touched) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, \"Y\", ?, ?)";
// Like the lookup for good files, this leaves the content out of the condition, so that
// CommitIntegrityError sees the rows of earlier contents too.
const char* const kSelectErrorRes = "SELECT id, signature2 FROM resources_error WHERE file_path_id = ? AND "
                                    "signature3 = ? AND file_full_name = ?";
// kSelectErrorRes: an unreadable file of the same name in the same folder.
struct TErrorResourceRow {
    int32_t Id;
    uint32_t Signature2;
    struct TColumns {
        int Id, Signature2;
        explicit TColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Signature2(ColumnOf(aSet, "signature2")) {}
    };
    static TErrorResourceRow Read(const TDBResultSet& aSet, const TDBRow& aRow) {
        const TColumns& c = ColumnsOf<TColumns>(aSet);
        return {aRow.GetFieldByIndex(c.Id)->GetAsInteger(),
                uint32_t(aRow.GetFieldByIndex(c.Signature2)->GetAsInt64())};
    }
};
// The ten plain parameters take the numbers 1 to 10 and the named ones continue with 11, 12 and
// 13, which is how CommitIntegrityError binds them. The touch time comes from the database's clock
// here, whereas the resources table gets the job's fTouchTime.
const char* const kInsertErrRes =
    "INSERT INTO resources_error (signature1, signature2, signature3, file_name, file_extension, "
    "file_full_name, "
    "file_path_id, file_size, file_created, file_modified, available, touched, error_reason, error_count, "
    "error_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, \"Y\", strftime(\"%s\", \"now\"), :errormsg, "
    ":errorcount, "
    ":errorcode)";
// Carries no content signature or size: a file that could not be opened is known only by its name,
// its folder and the locator that found it.
const char* const kInsertNoAccRes =
    "INSERT INTO resources_noaccess (file_full_name, file_path_id, signature3, locator) VALUES (?, ?, ?, ?)";
// A font of a collection is identified by its position in the file, so a re-read file updates its
// rows by position and not by font name.
const char* const kSelFontId = "SELECT T1.font_id, T1.original_size, T2.resource_id FROM fonts_data T1 JOIN "
                               "fonts T2 ON T1.font_id = T2.id "
                               "WHERE T2.collection_id = :collection_id AND T1.file_index = :file_index";
// kSelFontId: the font at a file index of a collection; -1 for a font without a resource.
struct TFontIdRow {
    int32_t FontId;
    int64_t OriginalSize;
    // NULL becomes -1 here. InsertFont binds a resource id only when it is above zero, so the -1
    // goes back into the catalogue as NULL.
    int32_t ResourceId;
    struct TColumns {
        int FontId, OriginalSize, ResourceId;
        explicit TColumns(const TDBResultSet& aSet)
            : FontId(ColumnOf(aSet, "font_id")), OriginalSize(ColumnOf(aSet, "original_size")),
              ResourceId(ColumnOf(aSet, "resource_id")) {}
    };
    static TFontIdRow Read(const TDBResultSet& aSet, const TDBRow& aRow) {
        const TColumns& c = ColumnsOf<TColumns>(aSet);
        const TDBField* resource = aRow.GetFieldByIndex(c.ResourceId);
        return {aRow.GetFieldByIndex(c.FontId)->GetAsInteger(),
                aRow.GetFieldByIndex(c.OriginalSize)->GetAsInt64(),
                resource->GetIsNull() ? -1 : resource->GetAsInteger()};
    }
};
// The REPLACE form lets a font that names the same feature twice pass without a uniqueness error,
// which would otherwise cost the whole batch.
const char* const kInsertFeature =
    "INSERT OR REPLACE INTO features_fonts (font_id, feature_id) VALUES (?, ?)";
// The old letter in the condition makes this a state change that may touch no row.
// CommitReIndexSuccess reads the affected row count to learn whether it applied, and tries the
// statement below if not.
const char* const kUpdFontRToY = "UPDATE fonts SET available = \"Y\" WHERE id = :id AND available = \"R\"";
const char* const kUpdFontSToN = "UPDATE fonts SET available = \"N\" WHERE id = :id AND available = \"S\"";

// A new file's job that also takes the vault's checksum of each content on its worker, while the
// bytes are at hand, so that the pool's own thread only copies them.
class TChecksummedIndexerJob : public TFontIndexerJob {
public:
    using TFontIndexerJob::TFontIndexerJob;
    // The checksums come after the parse and only for a success, since the other results never
    // reach the vault. At most two contents are summed, one for a single file and two for a pair;
    // a content without bytes leaves its entry unset.
    void Execute(uint32_t aWorkerId) override {
        TFontIndexerJob::Execute(aWorkerId);
        if (Result() != jrIndexSuccess) return;
        const TResourceInformationList& res = IndexData().fResInfo;
        for (size_t i = 0; i < res.size() && i < 2; ++i)
            if (res[i]->Data())
                fCRC[i] = foundation::TCRC32Hash::HashValue(res[i]->Data(), res[i]->DataSize());
    }
    // Empty when no checksum was taken, which the caller passes on as such. The index must be 0 or
    // 1, as the array is not range checked.
    std::optional<uint32_t> CRC(size_t aIndex) const { return fCRC[aIndex]; }

private:
    std::optional<uint32_t> fCRC[2];
};

} // namespace

// Creates the connection, the query objects and the result set, but prepares no statement yet;
// AfterConstruction does that. No job is stored before both steps are through.
TFontIndexerPool::TFontIndexerPool(TMREWSynchronizer* aSync) : TThreadPool(4, 0) {
    fSyncClient = aSync->NewClient("TFontIndexer");
    fDbConn = TMainDBMgr::NewConnection("Indexer");
    // A batch into a large catalogue dirties leaves all over its signature indexes; in the default
    // cache they spill into the file mid-batch, a journal sync each time, and are read back.
    if (!fDbConn->Query("PRAGMA cache_size=-%d", {kCacheKiB}))
        RaiseFmt("Failed to size the indexer's page cache: %s", {fDbConn->GetLastError()});
    // A new statement needs an entry in this list and another in PrepareQueries: without this one,
    // the preparation would work on a query that was never created.
    for (TDBQuery** q :
         {&fSelectCollection, &fSelectResource, &fSelectErrorRes, &fInsertErrRes, &fInsertNoAccRes,
          &fInsertFamily, &fInsertFont, &fInsertFontData, &fInsertRes, &fSelectFamily, &fUpdFontData,
          &fUpdFontRToY, &fUpdFontSToN, &fUpdResource, &fSelFontId, &fInsertFeature})
        *q = fDbConn->NewQuery();
    {
        // Building the detector on the catalogue's connection takes a read turn, which ends with
        // this block and is not held while the pool runs.
        TMREWSReadTurn turn(*fSyncClient, 20, 8);
        fFoundryDetector = std::make_unique<TFoundryDetector>(*fDbConn);
    }
    // One result set serves the selects of the commit methods. The next select replaces its rows,
    // so a caller must copy what it needs first; this is why the row structs hold values and not
    // pointers.
    fSharedRes = fDbConn->NewResultSet();
    fWaitEvents.Add(fNotVeryBusy);
}

void TFontIndexerPool::AfterConstruction() {
    {
        // The lock guards the pointer back to this pool, which the release of contents held by the
        // vault follows, possibly on another thread.
        std::lock_guard<std::mutex> guard(fHeld->Lock);
        fHeld->Pool = this;
    }
    // Statements are prepared before the base class completes the start, so a statement that does
    // not fit the database raises here and not in the middle of a batch.
    PrepareQueries();
    TThreadPool::AfterConstruction();
}

// The order matters: cut the way back from the vault, stop storing, let the base end the threads,
// and only then drop what those threads used.
void TFontIndexerPool::BeforeDestruction() {
    {
        std::lock_guard<std::mutex> guard(fHeld->Lock);
        // From here on a late release of vault contents only lowers the byte count and no longer
        // calls into the pool. Taking the lock also waits for a release that is already inside
        // HeldReleased.
        fHeld->Pool = nullptr;
    }
    fIAmStopping = true;
    TThreadPool::BeforeDestruction();
    // The result set and the detector belong to the connection and go before it is closed.
    fSharedRes.reset();
    fFoundryDetector.reset();
    try {
        // A failing disconnect is swallowed, since an exception leaving the destruction would
        // leave the rest undone.
        fDbConn->Disconnect();
    } catch (const std::exception&) {
    }
    // Goes last, because rolling back an open batch while the pool stops gives the write turn back
    // through this client.
    fSyncClient.reset();
}

// Binds each query object to its text and the message for its failure. Every message needs exactly
// one %s for the database's error, and the first failure ends the loop by raising.
void TFontIndexerPool::PrepareQueries() {
    struct Entry {
        TDBQuery* Query;
        std::string_view SQL;
        const char* Message;
    } entries[] = {
        {fSelectResource, kSelectResource, "PrepareQueries: Failed to prepare query fSelectResource %s"},
        {fSelectErrorRes, kSelectErrorRes, "PrepareQueries: Failed to prepare query fSelectErrorRes %s"},
        {fInsertFamily, kInsertFamily, "PrepareQueries: Failed to prepare query fInsertFamily %s"},
        {fInsertFont, kInsertFont, "PrepareQueries: Failed to prepare query fInsertFont: %s"},
        {fInsertFontData, kInsertFontData, "%s"},
        {fInsertRes, kInsertRes, "PrepareQueries: Failed to prepare query fInsertRes: %s"},
        {fInsertErrRes, kInsertErrRes, "PrepareQueries: Failed to prepare query fInsertErrRes: %s"},
        {fInsertNoAccRes, kInsertNoAccRes, "PrepareQueries: Failed to prepare query fInsertNoAccRes: %s"},
        {fSelectFamily, kSelectFamily, "PrepareQueries: Failed to prepare query fSelectFamily: %s"},
        {fSelectCollection, kSelectCollection,
         "PrepareQueries: Failed to prepare query fSelectCollection: %s"},
        {fUpdFontData, kUpdFontData, "PrepareQueries: Failed to prepare query fUpdFontData: %s"},
        {fUpdFontRToY, kUpdFontRToY, "PrepareQueries: Failed to prepare query fUpdFontRToY: %s"},
        {fUpdFontSToN, kUpdFontSToN, "PrepareQueries: Failed to prepare query fUpdFontSToN: %s"},
        {fSelFontId, kSelFontId, "PrepareQueries: Failed to prepare query fSelFontid: %s"},
        {fUpdResource, kUpdResource, "PrepareQueries: Failed to prepare query fUpdResource2: %s"},
        {fInsertFeature, kInsertFeature, "AddEntry: Insert query failed: %s"},
    };
    for (const Entry& e : entries)
        if (!e.Query->Prepare(e.SQL)) RaiseFmt(e.Message, {fDbConn->GetLastError()});
}

// Null is allowed for each argument, as the places that use them test first. No lock guards the
// three members, so they are to be set while the pool is not working: before Start or after Stop.
// The status stays owned by the caller.
void TFontIndexerPool::SetServiceModules(
    TFontIndexerStatus* aStatus,
    std::function<int32_t(const void*, const void*, uint32_t, uint32_t)> aAddResource,
    std::function<void()> aBroadcast) {
    fStatus = aStatus;
    fAddResource = std::move(aAddResource);
    fBroadcast = std::move(aBroadcast);
}

// With a deferred add, AddToVault queues copies that aFlush writes at commit and aDiscard drops at
// rollback. aDelete removes copies already written when the commit itself fails. Without a
// deferred add, the immediate one from SetServiceModules is used.
void TFontIndexerPool::SetResourceBatch(TDeferredAdd aAdd, std::function<void()> aFlush,
                                        std::function<void()> aDiscard,
                                        std::function<void(int32_t)> aDelete) {
    fDeferredAdd = std::move(aAdd);
    fFlushResources = std::move(aFlush);
    fDiscardResources = std::move(aDiscard);
    fDeleteResource = std::move(aDelete);
}

// Adds two counts: bytes charged to queued or running jobs, and bytes already handed to the vault
// and not yet released. A file moves from the first to the second in CommitIndexSuccess and is
// never in both.
int64_t TFontIndexerPool::ResourceSize() {
    foundation::TLockGuard guard(fResourceSizeLock);
    return fResourceSize + fHeld->Bytes.load();
}

// Called with the held lock taken, and takes fResourceSizeLock inside. Code that already has
// fResourceSizeLock must therefore not ask for the held lock, or two threads could wait for each
// other.
void TFontIndexerPool::HeldReleased() {
    if (ResourceSize() < kIndexerReleaseBelow) fNotVeryBusy.Signal();
}

// Queues the job, charges its size and, above the upper mark, keeps the caller waiting until
// enough bytes are released. False means only that the pool is stopping; a caller whose abort
// event ended the wait still gets true, as its job is queued.
bool TFontIndexerPool::AddJob(std::unique_ptr<TBaseFontIndexerJob> aJob, int32_t aTotalSize,
                              foundation::TEventObject* aWaitAbort) {
    aJob->SetSize(aTotalSize);
    // Read before the job is moved into the queue, since aJob is empty afterwards.
    const bool notAccessible = aJob->IndexData().fNotAccessible;
    if (fIAmStopping) {
        // Found, never stored: the cycle must not pass for done.
        if (fStatus) fStatus->StoreFailed(1);
        foundation::TGarbageCollector::Collect(std::move(aJob));
        return false;
    }
    // Queued before it is charged: a pool that finishes in between then sees the job and keeps the
    // charges of the others, instead of resetting a count that this job is about to add to.
    TThreadPool::AddJob(std::move(aJob));
    // Decided under the lock together with the charge, so that of several callers adding at once,
    // the one that passes the mark sees it.
    bool exceeded;
    {
        foundation::TLockGuard guard(fResourceSizeLock);
        fResourceSize += aTotalSize;
        exceeded = fResourceSize + fHeld->Bytes.load() > kIndexerBlockAbove;
    }
    // Without an abort event the caller could not be woken to stop, so only jobs for inaccessible
    // files, which bring no contents to store, may come without one.
    if (!aWaitAbort) {
        if (!notAccessible)
            Raise("A job is trying to circumvent the indexer memory limit, you must provide a valid event "
                  "object!");
        return true;
    }
    // Two marks are used: waiting starts above kIndexerBlockAbove and ends below
    // kIndexerReleaseBelow. The gap keeps a caller from being stopped and released again around a
    // single value.
    if (exceeded) {
        foundation::TEventObjectList waitList("TFontIndexerPool.AddJob");
        waitList.Add(*aWaitAbort);
        waitList.Add(fNotVeryBusy);
        // A wake-up is only a hint: a release that saw the contents below the mark may signal after
        // later files were charged, and the caller would read on while too much waits here.
        for (;;) {
            // The reset must come before the size is looked at. A release after the reset leaves
            // the event set and ends the wait at once; the other way round, its signal would be
            // wiped out.
            fNotVeryBusy.Reset();
            // The release may have come between the charge and the reset.
            if (ResourceSize() < kIndexerReleaseBelow || fIAmStopping) break;
            foundation::TEventObject* signalled = nullptr;
            // The bound guards against a wake-up taken by another caller's reset.
            if (waitList.WaitFor(signalled, 50) && signalled == aWaitAbort) break;
        }
    }
    return !fIAmStopping;
}

// The first call reads the stored value plus one and later calls count on in memory. With 41
// stored, the results are 42, 43 and so on. The counter does not go back on a rollback, so ids of
// a lost batch are skipped and not given out twice. If the read fails, the member stays -1 and the
// next call reads again.
int32_t TFontIndexerPool::GetNextCollectionId() {
    if (fCollectionId == -1) {
        if (!fDbConn->Query(std::string_view("SELECT value+1 FROM system WHERE name=\"collection_id\""),
                            fSharedRes.get()))
            RaiseFmt("GetNextCollectionId: Failed to query for next collection id: %s",
                     {fDbConn->GetLastError()});
        TDBRow* row;
        if (!fSharedRes->FetchRow(row))
            Raise("GetNextCollectionId: \"collection_id\" not found in system table!");
        fCollectionId = row->GetFieldByIndex(0)->GetAsInteger();
    } else {
        ++fCollectionId;
    }
    return fCollectionId;
}

// Takes the write turn first and opens the transaction inside it, the reverse of how CommitBatch
// and RollbackBatch end them. If the transaction cannot be opened, the failure is logged and
// fInTransaction stays false; AddToVault then stores at once instead of deferring.
void TFontIndexerPool::BeginBatch() {
    fSyncClient->BeginWrite(225, 255);
    fWriting = true;
    try {
        fDbConn->TransactionBegin();
        fInTransaction = true;
    } catch (const std::exception& e) {
        LogFatal("Failed to begin transaction: %s", {e.what()});
    }
    // The size and the clock start anew after the write turn was granted, so time spent waiting
    // for it does not count towards the period reported for the batch.
    fParseSize = 0;
    fCommitTime = TickCount();
}

// Ends the batch in either case: committed and published, or rolled back and reported as lost.
// Errors of the flush, the commit and the rollback are caught here, and the bookkeeping is reset
// before the write turn is returned.
void TFontIndexerPool::CommitBatch() {
    const uint32_t period = TickCount() - fCommitTime;
    fCommitTime = TickCount();
    // Tells the two failures apart. If the flush failed, discarding the pending copies is enough;
    // if the commit failed after it, the copies are already stored and must be deleted one by one.
    bool ok = true, flushed = false;
    std::string error;
    try {
        // The batch's vault copies are on disk and indexed before any row naming them commits.
        if (fFlushResources) fFlushResources();
        flushed = true;
        if (fInTransaction) fDbConn->TransactionCommit();
    } catch (const EDiskFullException& e) {
        ok = false;
        error = e.what();
        // The service is fatal now: nothing more can be stored until space is freed.
        fIAmStopping = true;
        // Setting the flag and terminating makes JobFinished drop the remaining results, and
        // AddJob refuse new files, instead of meeting the same full disk again.
        Terminate();
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    if (ok)
        BatchStored();
    else
        BatchLost(fJobsFinished);
    if (!ok) {
        LogError("TransactionCommit failed!: %s", {error});
        // Stored copies that no committed row names would be kept for nothing.
        if (flushed) DeleteBatchCopies();
        // Must follow DeleteBatchCopies, because it clears the list of vault ids that method
        // walks.
        DiscardResources();
        if (fInTransaction) {
            try {
                fDbConn->TransactionRollback();
            } catch (const std::exception& e) {
                LogFatal("TransactionRollback failed too!: %s", {e.what()});
                // A rollback that fails leaves the state of the connection unknown, so the service
                // is told that it cannot go on.
                if (fSetFatalError) fSetFatalError("Transaction rollback failed!");
            }
        }
    }
    fInTransaction = false;
    fBatchVaultIds.clear();
    // The time and the bytes of a batch are reported as a pair and only for a stored one, since a
    // failed batch says nothing about the indexing speed.
    if (ok && fStatus && fStatus->Active()) fStatus->UpdateTimePeriod(period, uint64_t(fParseSize));
    fJobsFinished = 0;
    fCommitTime = TickCount();
    // Listeners are told once per batch and only after the rows are committed, so they find the
    // new fonts when they look. The broadcast runs before the write turn is given back.
    if (fNewFonts > 0) {
        fNewFonts = 0;
        if (ok && fBroadcast) fBroadcast();
    }
    // The flag ensures the turn is returned once for each BeginWrite; it comes last so that no
    // other writer starts before the transaction has ended.
    if (fWriting) {
        fWriting = false;
        fSyncClient->EndWrite();
    }
}

// Undoes vault writes that were flushed before the commit failed. An error on one copy is logged
// and the others are still tried.
void TFontIndexerPool::DeleteBatchCopies() {
    if (!fDeleteResource) return;
    for (int32_t vaultId : fBatchVaultIds) {
        try {
            fDeleteResource(vaultId);
        } catch (const std::exception& e) {
            LogError("Failed to drop the stored copy %d: %s", {vaultId, std::string(e.what())});
        }
    }
}

// Forgets the batch's vault ids even when no discard function is set, so a later batch cannot
// delete copies of this one. Errors are only logged, because the callers still have a transaction
// to roll back.
void TFontIndexerPool::DiscardResources() {
    fBatchVaultIds.clear();
    if (!fDiscardResources) return;
    try {
        fDiscardResources();
    } catch (const std::exception& e) {
        LogError("Failed to drop the batch's vault copies: %s", {e.what()});
    }
}

// Publishes the counters gathered while the rows were written. Waiting for the commit keeps fonts
// of a rolled back batch out of the totals. They are copied and cleared first, so an exception
// from the status cannot make them count again.
void TFontIndexerPool::BatchStored() {
    const TBatchCounts counts = fBatchCounts;
    fBatchCounts = TBatchCounts();
    if (!fStatus) return;
    if (counts.NewFonts || counts.NewResources)
        fStatus->UpdateFontCounts(counts.NewFonts, counts.NewResources);
    if (counts.Dupes) fStatus->UpdateDupeCount(counts.Dupes);
    if (counts.Errors) fStatus->UpdateErrorCount(counts.Errors);
}

// aJobs covers all jobs of the batch, the failing one included. With 300 jobs stored and the 301st
// failing, 301 are reported.
void TFontIndexerPool::BatchLost(uint32_t aJobs) {
    fBatchCounts = TBatchCounts();
    // None of the batch reached the catalogue: a later scan must find its files again.
    if (fStatus) fStatus->StoreFailed(int32_t(aJobs));
}

// With a reason the batch failed: its jobs are reported as lost and the reason is logged. Null
// stands for a stop, where neither happens. Flushed copies need no deletion here, since only
// CommitBatch flushes, and it handles its own failure.
void TFontIndexerPool::RollbackBatch(const char* aReason) {
    DiscardResources();
    if (aReason)
        BatchLost(fJobsFinished);
    else
        fBatchCounts = TBatchCounts();
    if (fInTransaction) {
        try {
            fDbConn->TransactionRollback();
        } catch (const std::exception& e) {
            LogFatal("Rollback failed!: %s", {e.what()});
        }
        // Cleared even if the rollback failed, so that the next batch tries to open a transaction
        // of its own.
        fInTransaction = false;
    }
    if (aReason) LogError("Index batch rolled back: %s", {aReason});
    fJobsFinished = 0;
    fNewFonts = 0;
    if (fWriting) {
        fWriting = false;
        fSyncClient->EndWrite();
    }
}

// Stores one parsed job and pays back its bytes. While the pool is stopping, the first part is
// skipped but the charge is still returned and the waiting callers are still woken.
void TFontIndexerPool::JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) {
    // The cast is unchecked, so only jobs derived from TBaseFontIndexerJob may be put into this
    // pool.
    auto& job = static_cast<TBaseFontIndexerJob&>(*aJob);
    if (!fIAmStopping) {
        try {
            // A count of zero means that no batch is open, as commit and rollback both reset it.
            // It is raised before CommitJob so that a job that fails is counted among the lost
            // ones.
            if (fJobsFinished == 0) BeginBatch();
            ++fJobsFinished;
            for (auto& res : job.IndexData().fResInfo)
                fParseSize += res->fSize;
            if (fBeforeCommitHook) fBeforeCommitHook(job);
            CommitJob(job);
        } catch (const std::exception& e) {
            // A failing statement costs its batch, never the thread or the catalogue's write turn.
            RollbackBatch(e.what());
        }
        // Right after a rollback the count is 0 and nothing is committed. The time is only looked
        // at when a job finishes, so a batch left open by the last job is closed by PoolFinished.
        if (fJobsFinished > 0 && (fJobsFinished >= kBatchJobs || TickCount() - fCommitTime > fCommitInterval))
            CommitBatch();
    }
    {
        foundation::TLockGuard guard(fResourceSizeLock);
        // Zero if CommitIndexSuccess passed the charge on to the vault's owner. For a 5 MB file
        // the count then already fell by 5 MB there and is not lowered again here.
        fResourceSize -= job.Size();
        if (fResourceSize + fHeld->Bytes.load() < kIndexerReleaseBelow) fNotVeryBusy.Signal();
    }
    TThreadPool::JobFinished(std::move(aJob));
    // Signalled after the base class has dealt with the job, because a caller woken in WaitForRoom
    // looks at JobCount() again.
    fJobDone.Signal();
}

// Waits until at most aMost jobs are left, a limit by number beside the limit by bytes in AddJob.
// An abort ends the wait early but does not change the result, which tells only whether the pool
// still accepts work.
bool TFontIndexerPool::WaitForRoom(uint32_t aMost, foundation::TEventObject* aWaitAbort) {
    while (JobCount() > aMost && !fIAmStopping) {
        foundation::TEventObjectList waitList("TFontIndexerPool.WaitForRoom");
        foundation::TEventObject* signalled = nullptr;
        if (aWaitAbort) waitList.Add(*aWaitAbort);
        waitList.Add(fJobDone);
        // Every finished job signals; the bound only guards against a wake-up missed in between.
        if (waitList.WaitFor(signalled, 50) && signalled == aWaitAbort) break;
    }
    return !fIAmStopping;
}

void TFontIndexerPool::DoPoolActivated() {
    if (fStatus) fStatus->SetActive(true);
}

void TFontIndexerPool::PoolStarted() {
    fRunning = true;
    if (fStatus) fStatus->SetActive(true);
}

// Runs when the pool has nothing left to do: closes the open batch, ends the status cycle,
// corrects the byte count and returns memory. The batch must be closed before the status goes
// inactive, or the cycle would count as done with rows still uncommitted.
void TFontIndexerPool::PoolFinished() {
    if (fJobsFinished > 0 || fWriting) {
        // A stop rolls the open batch back: its files are found again by a later scan.
        if (Terminated() || fIAmStopping)
            RollbackBatch(nullptr);
        else
            CommitBatch();
    }
    // Files handed over while the batch was committed keep the cycle going: idle now, the cycle would
    // complete with them still queued, and the library would take their folder as catalogued. A
    // stopping pool stores nothing more, and its cycle ends as before.
    if (fStatus && (JobCount() == 0 || Terminated() || fIAmStopping)) fStatus->SetActive(false);
    {
        // With no job left, nothing should be charged to jobs, so a remainder above the mark is
        // cleared to keep it from blocking callers. Bytes held by the vault are not touched; they
        // are paid back when their owner is released.
        foundation::TLockGuard guard(fResourceSizeLock);
        if (fResourceSize > kIndexerResetWhenIdleAbove && JobCount() == 0) {
            fResourceSize = 0;
            fNotVeryBusy.Signal();
        }
    }
    // The files of a run passed through here; the allocator would keep their memory while idle,
    // and the indexer's cache the catalogue's pages.
    if (!fIAmStopping) fDbConn->Query(std::string_view("PRAGMA shrink_memory"));
    platform::ReleaseFreedMemory();
    fRunning = false;
}

// Covers a pool that ends with a batch still open: its rows are rolled back and the write turn is
// returned. The signal then frees callers that wait in AddJob.
void TFontIndexerPool::PoolStopped() {
    if (fJobsFinished > 0 || fWriting) RollbackBatch(nullptr);
    fRunning = false;
    fNotVeryBusy.Signal();
}

// The flag is set before the events are signalled, so that a caller woken in AddJob or WaitForRoom
// finds it set and leaves its loop.
void TFontIndexerPool::TerminatedSet() {
    fIAmStopping = true;
    fNotVeryBusy.Signal();
    fJobDone.Signal();
    TThreadPool::TerminatedSet();
}

// Raises with the connection's last error, so it must be called right after the failing statement.
// The format needs one %s.
void TFontIndexerPool::QueryFailed(const char* aFormat) {
    RaiseFmt(aFormat, {fDbConn->GetLastError()});
}

// Writes the rows for one result. Exceptions pass through to JobFinished, which drops the batch;
// an unknown result is only logged, so the other jobs of the batch are kept.
void TFontIndexerPool::CommitJob(TBaseFontIndexerJob& aJob) {
    TFontIndexData& data = aJob.IndexData();
    switch (aJob.Result()) {
    case jrIndexSuccess:
        CommitIndexSuccess(data, aJob);
        break;
    case jrReIndexSuccess:
        CommitReIndexSuccess(data);
        break;
    case jrIntegrityError:
        CommitIntegrityError(data);
        break;
    case jrNotAccessible:
        CommitNotAccessible(data);
        break;
    default:
        LogError("TFontIndexerJob finished with unknown result %d", {int32_t(aJob.Result())});
        break;
    }
}

// Hands the contents to the vault and returns the id under which they are stored. aOwner keeps the
// bytes alive for a deferred copy that is made after this returns. With no vault function set, the
// id already in the data is returned.
int32_t TFontIndexerPool::AddToVault(TFontIndexData& aData, TBaseFontIndexerJob& aJob,
                                     const std::shared_ptr<TResourceInformationList>& aOwner) {
    const TResourceInformation& r = *aData.fResInfo[0];
    const bool pair = aData.fResInfo.size() > 1;
    const TResourceInformation* second = pair ? aData.fResInfo[1].get() : nullptr;
    const void* data2 = second ? second->Data() : nullptr;
    // A single file is passed with its file size, while each part of a pair is passed with the
    // size of its loaded data.
    const uint32_t size1 = pair ? r.DataSize() : r.fSize, size2 = second ? second->DataSize() : 0;
    // Deferred adds only inside a catalogue transaction: rows written outside one commit at once.
    if (fDeferredAdd && fInTransaction) {
        std::optional<uint32_t> crc1, crc2;
        // Jobs of another type carry no checksums, and the empty values are then passed on. For a
        // single file, CRC(1) is empty as well.
        if (auto* job = dynamic_cast<TChecksummedIndexerJob*>(&aJob)) {
            // Taken over the whole content; the copy must be that same content.
            if (size1 == r.DataSize()) crc1 = job->CRC(0);
            crc2 = job->CRC(1);
        }
        const int32_t vaultId = fDeferredAdd(r.Data(), data2, size1, size2, crc1, crc2, aOwner);
        // Remembered so that the copy can be deleted again if the flush succeeds and the commit
        // after it fails.
        fBatchVaultIds.push_back(vaultId);
        return vaultId;
    }
    if (fAddResource) return fAddResource(r.Data(), data2, size1, size2);
    return aData.fVaultId;
}

// Looks for a collection that already holds this content, records the files in the resources
// table, and adds fonts and a vault copy only for new content. A duplicate therefore still gets
// its resource rows. At least one file must be present; AddFontIndexData drops items without any.
void TFontIndexerPool::CommitIndexSuccess(TFontIndexData& aData, TBaseFontIndexerJob& aJob) {
    TResourceInformation& r = *aData.fResInfo[0];
    int32_t collectionId = -1;
    bool isNew = false, ignored = false;
    fSelectCollection->ClearBinds();
    fSelectCollection->BindInteger(1, Signed(r.fSignature2));
    fSelectCollection->BindText(2, std::u16string_view(r.fSignature1));
    if (!fSelectCollection->Execute(fSharedRes.get()))
        QueryFailed("Failed to query for fSelectCollection: %s");
    TDBRow* row;
    // No row means that the content is new and gets the next collection id.
    if (fSharedRes->RowCount() == 0) {
        collectionId = GetNextCollectionId();
        isNew = true;
    } else {
        // Content present in several collections counts as a duplicate of the first.
        fSharedRes->FetchRow(row);
        const TCollectionRow first = TCollectionRow::Read(*fSharedRes, *row);
        collectionId = first.CollectionId;
        ignored = fSharedRes->RowCount() > 1 || first.Ignored;
    }
    aData.fCollectionId = collectionId;
    if (fStatus && !aData.fFontInfo.empty())
        fStatus->UpdateLastFont(aData.fFontInfo[0]->fFullFontName, int32_t(aData.fFontInfo[0]->fFontType));

    // Links the files of one font. The first file is written with parent -1; if it gets or already
    // has row 70, a second file is inserted with parent 70.
    int32_t previousId = -1;
    // Becomes the flag of a file that is already catalogued, so that another file of the same font
    // inserted after it starts with the same one.
    std::string cached = "N";
    bool insertFailed = false;
    int64_t sizeSum = 0;
    for (size_t i = 0; i < aData.fResInfo.size(); ++i) {
        TResourceInformation& res = *aData.fResInfo[i];
        sizeSum += res.fSize;
        const int32_t sig3 = Signed(Crc(res.fFileUpName));
        fSelectResource->ClearBinds();
        fSelectResource->BindInteger(1, res.fPathId);
        fSelectResource->BindInteger(2, sig3);
        fSelectResource->BindText(3, std::string_view(res.fFileUpName));
        if (!fSelectResource->Execute(fSharedRes.get())) QueryFailed("Query failed: %s");
        bool matched = false;
        while (!matched && fSharedRes->FetchRow(row)) {
            const TResourceRow found = TResourceRow::Read(*fSharedRes, *row);
            // Same name but other content: the file was replaced, so the old row is marked
            // unavailable and the search goes on. The update uses no result set, which leaves the
            // rows being fetched untouched.
            if (found.Signature2 != res.fSignature2) {
                if (!fDbConn->Query("UPDATE resources SET available=\"N\" WHERE id=%d", {found.Id}))
                    QueryFailed("Query failed: %s");
                continue;
            }
            // Content and both times must agree for the row to be reused. The sign is tested
            // first, because a stored -1 cast to unsigned would become a huge valid-looking time.
            // If only the times differ, the old row stays as it is and a new one is inserted.
            if (found.Created >= 0 && found.Modified >= 0 && uint64_t(found.Created) == res.fCreated &&
                uint64_t(found.Modified) == res.fModified) {
                matched = true;
                fUpdResource->ClearBinds();
                fUpdResource->BindInt64(1, aData.fTouchTime);
                fUpdResource->BindInteger(2, found.Id);
                if (!fUpdResource->Execute(nullptr)) QueryFailed("Query failed: %s");
                aData.fResourceId = found.Id;
                previousId = found.Id;
                // Only the first letter is kept; an empty flag counts as "N".
                cached = found.Cached.empty() ? "N" : found.Cached.substr(0, 1);
            }
        }
        // After a failed insert the remaining files are still looked up but no longer inserted.
        // The exception follows after the loop and takes the batch back.
        if (matched || insertFailed) continue;
        TDBQuery& q = *fInsertRes;
        q.ClearBinds();
        q.BindInteger(1, collectionId);
        q.BindText(2, std::u16string_view(res.fSignature1));
        q.BindInteger(3, Signed(res.fSignature2));
        q.BindInteger(4, sig3);
        q.BindInteger(5, previousId);
        q.BindText(6, std::string_view(res.fPathInfo.Name));
        q.BindText(7, std::string_view(res.fPathInfo.Extension));
        q.BindText(8, std::string_view(res.fFileUpName));
        q.BindInteger(9, res.fPathId);
        q.BindInt64(10, int64_t(res.fSize));
        q.BindInt64(11, int64_t(res.fCreated));
        q.BindInt64(12, int64_t(res.fModified));
        q.BindText(13, std::string_view(cached));
        q.BindInt64(14, aData.fTouchTime);
        if (!q.Execute(nullptr)) {
            insertFailed = true;
            LogError("Failed to insert resources: %s", {fDbConn->GetLastError()});
            continue;
        }
        if (i == 0) aData.fResourceId = int32_t(fDbConn->LastInsertID());
        previousId = i == 0 ? aData.fResourceId : int32_t(fDbConn->LastInsertID());
    }
    if (insertFailed) Raise("Failed to insert resources");

    // Known content needs neither fonts nor a vault copy. The bytes are freed here and the job
    // keeps its charge, which JobFinished pays back.
    if (!isNew || ignored) {
        ++fBatchCounts.Dupes;
        aData.fResInfo.ClearStreams();
        return;
    }
    fBatchCounts.NewFonts += int32_t(aData.fFontInfo.size());
    ++fBatchCounts.NewResources;
    // The vault may copy the contents after this returns: their resources move to an owner it holds
    // once the rows below no longer need them, and go when both are done with them. The job's charge
    // goes with them, so that contents waiting for the vault count against the indexer's limit.
    const int64_t charge = aJob.Size();
    {
        foundation::TLockGuard guard(fResourceSizeLock);
        // Both counts change under one lock, so AddJob, which adds them up under the same lock,
        // sees the bytes exactly once.
        fResourceSize -= charge;
        fHeld->Bytes += charge;
    }
    // Without this, JobFinished would subtract the same bytes a second time.
    aJob.SetSize(0);
    const auto owner = std::shared_ptr<TResourceInformationList>(
        new TResourceInformationList, [held = fHeld, charge](TResourceInformationList* aList) {
            // The contents are freed before their bytes are paid back, so the count does not fall
            // ahead of the memory. The deleter keeps the held record alive through its own
            // reference, so it may run after the pool is gone, when the pointer is null.
            delete aList;
            held->Bytes -= charge;
            std::lock_guard<std::mutex> guard(held->Lock);
            if (held->Pool) held->Pool->HeldReleased();
        });
    // The swap happens when this method is left, by return or by exception. Until then
    // InsertFontData still reads the signatures from aData. It is declared after owner and so is
    // destroyed before it, which puts the contents in the list before this reference to it is
    // dropped.
    struct THandOver {
        TResourceInformationList& From;
        TResourceInformationList& To;
        ~THandOver() { To.swap(From); }
    } handOver{aData.fResInfo, *owner};
    try {
        // Must come before the fonts are inserted, since each font row stores this vault id.
        aData.fVaultId = AddToVault(aData, aJob, owner);
    } catch (const EDiskFullException& e) {
        aData.fResInfo.ClearStreams();
        LogError(e.what());
        // A full disk ends the pool's work as it does in CommitBatch; the exception then goes on
        // to JobFinished, which rolls the batch back.
        fIAmStopping = true;
        Terminate();
        // The vault dropped the batch's copies with this one: its rows must not be stored.
        throw;
    } catch (...) {
        aData.fResInfo.ClearStreams();
        throw;
    }
    // The loop index is stored as file_index, by which a later re-index finds the row again.
    for (size_t i = 0; i < aData.fFontInfo.size(); ++i) {
        int32_t fontId = 0;
        InsertFont(aData, *aData.fFontInfo[i], int32_t(i), sizeSum, fontId);
    }
}

// Returns the id of a family, adding it if needed. Names are compared in upper case while the
// spelling met first is stored: after "Arial", the name "ARIAL" gives the same id. An empty name
// gives 0 and creates no row.
int32_t TFontIndexerPool::GetFamilyId(const std::string& aName) {
    if (aName.empty()) return 0;
    const std::string up = foundation::AnsiUpperCase(aName);
    const int32_t sig = Signed(Crc(up));
    fSelectFamily->ClearBinds();
    fSelectFamily->BindInteger(1, sig);
    fSelectFamily->BindText(2, std::string_view(up));
    if (!fSelectFamily->Execute(fSharedRes.get())) QueryFailed("GetFamilyId: Failed to select family: %s");
    TDBRow* row;
    if (fSharedRes->RowCount() == 1 && fSharedRes->FetchRow(row))
        return row->GetFieldByIndex(0)->GetAsInteger();
    fInsertFamily->ClearBinds();
    fInsertFamily->BindText(1, std::string_view(aName));
    fInsertFamily->BindText(2, std::string_view(up));
    fInsertFamily->BindInteger(3, sig);
    if (!fInsertFamily->Execute(nullptr)) Raise("GetFamilyId: Failed to insert new family");
    return int32_t(fDbConn->LastInsertID());
}

// Writes a font in order: families, foundry, the fonts row, its data row, its features. It uses
// the collection, resource and vault ids set earlier in aData.
void TFontIndexerPool::InsertFont(TFontIndexData& aData, TFontFormatInformation& aInfo, int32_t aIndex,
                                  int64_t aOriginalSize, int32_t& aFontId) {
    TFontSQLInsertIds ids;
    ids.FamilyId = GetFamilyId(aInfo.fFamily);
    ids.FamilyPrefId = GetFamilyId(aInfo.fFamilyPref);
    fFoundryDetector->CalculateFoundry(aInfo, ids.FileFoundryId, ids.SysFoundryId);
    fInsertFont->ClearBinds();
    fInsertFont->BindInteger(1, aData.fCollectionId);
    if (aData.fResourceId > 0)
        fInsertFont->BindInteger(2, aData.fResourceId);
    else
        fInsertFont->BindNull(2);
    fInsertFont->BindInteger(3, aData.fVaultId);
    if (!fInsertFont->Execute(nullptr)) Raise("Failed to insert font");
    // Read right after the insert, because the data row inserted next changes the last id. The
    // families are resolved earlier for the same reason.
    aFontId = int32_t(fDbConn->LastInsertID());
    InsertFontData(aData, aInfo, aIndex, aOriginalSize, ids);
    InsertFeatures(aFontId, aInfo);
    // Only decides whether CommitBatch broadcasts a change; the numbers shown to the user come
    // from fBatchCounts.
    ++fNewFonts;
}

void TFontIndexerPool::InsertFontData(TFontIndexData& aData, TFontFormatInformation& aInfo, int32_t aIndex,
                                      int64_t aOriginalSize, const TFontSQLInsertIds& aIds) {
    const TResourceInformation& r = *aData.fResInfo[0];
    TDBQuery& q = *fInsertFontData;
    q.ClearBinds();
    q.Reset();
    BindColumns(q, kFontDataInsert,
                TFontDataValues{aInfo, &r, aIndex, aOriginalSize, aIds.FamilyPrefId, aIds.FamilyId,
                                aIds.SysFoundryId > 0 ? aIds.SysFoundryId : aIds.FileFoundryId});
    if (!q.Execute(nullptr)) {
        // The names and ids are recorded before the exception is raised, since the error text of
        // the database does not tell which font was being stored.
        foundation::TExceptionHandler::StoreInfoAlways(
            "TFontIndexerPool.InsertFontData",
            foundation::Format(
                "aIndex: %d, FullFontName: %s, aSQLIds.SysFoundryId: %d, aSQLIds.FileFoundryId: %d",
                {aIndex, aInfo.fFullFontName, aIds.SysFoundryId, aIds.FileFoundryId}));
        QueryFailed("InsertFontData: Failed to execute: %s");
    }
}

// Adds to what is there and removes nothing, so a re-index deletes the font's old features before
// calling it.
void TFontIndexerPool::InsertFeatures(int32_t aFontId, const TFontFormatInformation& aInfo) {
    for (uint32_t feature : aInfo.fFeatures) {
        fInsertFeature->ClearBinds();
        fInsertFeature->BindInteger(1, aFontId);
        fInsertFeature->BindInteger(2, Signed(feature));
        if (!fInsertFeature->Execute(nullptr)) QueryFailed("AddEntry: Insert query failed: %s");
    }
}

// Updates the fonts of an already stored collection by their position in the file. No resource row
// and no vault copy is written.
void TFontIndexerPool::CommitReIndexSuccess(TFontIndexData& aData) {
    fBatchCounts.NewFonts += int32_t(aData.fFontInfo.size());
    ++fBatchCounts.NewResources;
    // These carry values over to fonts that the catalogue lacks. If positions 0 and 1 are stored
    // and the file now yields three fonts, position 2 is inserted with the size and resource id
    // read at position 1.
    int32_t lastFontId = -1;
    int64_t storedSize = 0;
    for (size_t i = 0; i < aData.fFontInfo.size(); ++i) {
        TFontFormatInformation& info = *aData.fFontInfo[i];
        fSelFontId->ClearBinds();
        fSelFontId->BindInteger(1, aData.fCollectionId);
        fSelFontId->BindInteger(2, int32_t(i));
        if (!fSelFontId->Execute(fSharedRes.get())) QueryFailed("Failed to select fontid: %s");
        TDBRow* row;
        if (fSharedRes->FetchRow(row)) {
            // Copied out of the shared result set, because GetFamilyId runs its own select into
            // the same set.
            const TFontIdRow stored = TFontIdRow::Read(*fSharedRes, *row);
            const int32_t fontId = stored.FontId;
            lastFontId = fontId;
            storedSize = stored.OriginalSize;
            aData.fResourceId = stored.ResourceId;
            const int32_t familyPref = GetFamilyId(info.fFamilyPref);
            const int32_t family = GetFamilyId(info.fFamily);
            TFontSQLInsertIds ids;
            fFoundryDetector->CalculateFoundry(info, ids.FileFoundryId, ids.SysFoundryId);
            TDBQuery& q = *fUpdFontData;
            q.ClearBinds();
            q.Reset();
            BindColumns(q, kFontDataUpdate,
                        TFontDataValues{info, nullptr, int32_t(i), storedSize, familyPref, family,
                                        ids.SysFoundryId > 0 ? ids.SysFoundryId : ids.FileFoundryId});
            // Given without an index, so it must come directly after BindColumns, as the parameter
            // of the final condition.
            q.BindInteger(fontId);
            if (!q.Execute(nullptr)) QueryFailed("Failed to insert reindex data: %s");
            // A forced re-index keeps the features it did not read again; these are read anew.
            if (!fDbConn->Query("DELETE FROM features_fonts WHERE font_id = %d", {fontId}))
                QueryFailed("Failed to replace the font's features: %s");
            InsertFeatures(fontId, info);
            fUpdFontRToY->ClearBinds();
            fUpdFontRToY->BindInteger(1, fontId);
            if (!fUpdFontRToY->Execute(nullptr)) QueryFailed("Failed to update font status: %s");
            // Asked directly after the update, before another statement changes the count. Zero
            // means that the font was not in state "R", so the change from "S" to "N" is tried; a
            // font in any other state keeps it.
            if (fDbConn->AffectedRows() == 0) {
                fUpdFontSToN->ClearBinds();
                fUpdFontSToN->BindInteger(1, fontId);
                if (!fUpdFontSToN->Execute(nullptr)) QueryFailed("Failed to update font status: %s");
            }
        } else if (lastFontId > 0) {
            int32_t fontId = 0;
            InsertFont(aData, info, int32_t(i), storedSize, fontId);
            lastFontId = fontId;
        }
    }
}

// Records a file that could not be read as a font. For one name and folder the row of the current
// content ends up available, and rows of other contents that the loop passes are switched off.
void TFontIndexerPool::CommitIntegrityError(TFontIndexData& aData) {
    TResourceInformation& r = *aData.fResInfo[0];
    const int32_t sig3 = Signed(Crc(r.fFileUpName));
    fSelectErrorRes->ClearBinds();
    fSelectErrorRes->BindInteger(1, r.fPathId);
    fSelectErrorRes->BindInteger(2, sig3);
    fSelectErrorRes->BindText(3, std::string_view(r.fFileUpName));
    if (!fSelectErrorRes->Execute(fSharedRes.get())) QueryFailed("Query failed: %s");
    TDBRow* row;
    while (fSharedRes->FetchRow(row)) {
        const TErrorResourceRow found = TErrorResourceRow::Read(*fSharedRes, *row);
        // The same broken content was recorded before: its row is made available again and counted
        // as a duplicate, and no second row is written.
        if (found.Signature2 == r.fSignature2) {
            if (!fDbConn->Query("UPDATE resources_error SET available=\"Y\" WHERE id=%d", {found.Id}))
                QueryFailed("Query failed: %s");
            ++fBatchCounts.Dupes;
            return;
        }
        if (!fDbConn->Query("UPDATE resources_error SET available=\"N\" WHERE id=%d", {found.Id}))
            QueryFailed("Query failed: %s");
    }
    // There may be no font object at all; the row then gets an empty issue text, a count of 0 and
    // the general integrity error code.
    const TFontIntegrity* integrity = aData.fFont ? &aData.fFont->Integrity() : nullptr;
    TDBQuery& q = *fInsertErrRes;
    q.ClearBinds();
    q.BindText(1, std::u16string_view(r.fSignature1));
    q.BindInteger(2, Signed(r.fSignature2));
    q.BindInteger(3, sig3);
    q.BindText(4, std::string_view(r.fPathInfo.Name));
    q.BindText(5, std::string_view(r.fPathInfo.Extension));
    q.BindText(6, std::string_view(r.fFileUpName));
    q.BindInteger(7, r.fPathId);
    q.BindInt64(8, int64_t(r.fSize));
    q.BindInt64(9, int64_t(r.fCreated));
    q.BindInt64(10, int64_t(r.fModified));
    q.BindText(11, std::string_view(integrity ? integrity->Issues() : std::string()));
    q.BindInteger(12, integrity ? integrity->IssueCount() : 0);
    q.BindInteger(13, integrity ? int32_t(integrity->ErrorCode()) : int32_t(recIntegrityError));
    if (!q.Execute(nullptr)) QueryFailed("Query failed: %s");
    aData.fResInfo.ClearStreams();
    ++fBatchCounts.Errors;
}

// Logs the path and adds a row without looking for an earlier one of the same file. The checksum
// is over the upper-case file name, as in the other resource tables.
void TFontIndexerPool::CommitNotAccessible(TFontIndexData& aData) {
    TResourceInformation& r = *aData.fResInfo[0];
    LogString(
        foundation::SafeFormat("InsertNotAccessibleData: \"%s\"", {r.fPathInfo.Path + r.fPathInfo.FullName}));
    const std::string letter(1, aData.fLocation);
    fInsertNoAccRes->ClearBinds();
    fInsertNoAccRes->BindText(1, std::string_view(r.fFileUpName));
    fInsertNoAccRes->BindInteger(2, r.fPathId);
    fInsertNoAccRes->BindInteger(3, Signed(Crc(r.fFileUpName)));
    fInsertNoAccRes->BindText(4, std::string_view(letter));
    if (!fInsertNoAccRes->Execute(nullptr)) QueryFailed("Query failed: %s");
    ++fBatchCounts.Errors;
}

// ---------------------------------------------------------------------------------------------------------------

TFontIndexer::TFontIndexer(TCorvaneInstance& aService) : TFontIndexer(aService, aService.MainDBSync()) {}

TFontIndexer::TFontIndexer(TCorvaneInstance& aService, TMREWSynchronizer* aSync) : TCorvaneModule(aService) {
    fPool = foundation::TThreadEx::Create<TFontIndexerPool>(aSync);
    // The pool calls this when a rollback fails. It captures this object, which holds because the
    // pool is destroyed in the destructor, before the object is gone.
    fPool->fSetFatalError = [this](const std::string& aMessage) { fService.SetFatalError(aMessage); };
}

// Ends the pool explicitly before the other members go, as its threads may still use the status
// until then.
TFontIndexer::~TFontIndexer() {
    fPool.reset();
}

void TFontIndexer::Load() {
    TChangeNotifier& notifier = fService.GetModule<TChangeNotifier>();
    Load(fService.GetModule<TCycleManager>(), &fService.GetModule<TResourceManager>(),
         [&notifier] { notifier.BroadcastLibraryChange(); });
}

// Works without a resource manager too: the vault functions stay empty and fonts are stored with
// the vault id already in their data. The status is created first, because the pool receives a
// plain pointer to it.
void TFontIndexer::Load(TCycleManager& aCycleManager, TResourceManager* aResourceManager,
                        std::function<void()> aBroadcast) {
    fStatus = std::make_unique<TFontIndexerStatus>(aCycleManager);
    fResourceManager = aResourceManager;
    std::function<int32_t(const void*, const void*, uint32_t, uint32_t)> add;
    if (aResourceManager)
        add = [aResourceManager](const void* a1, const void* a2, uint32_t s1, uint32_t s2) {
            return aResourceManager->AddResource(a1, a2, s1, s2);
        };
    fPool->SetServiceModules(fStatus.get(), std::move(add), std::move(aBroadcast));
    if (aResourceManager)
        fPool->SetResourceBatch(
            [aResourceManager](const void* a1, const void* a2, uint32_t s1, uint32_t s2,
                               std::optional<uint32_t> c1, std::optional<uint32_t> c2,
                               std::shared_ptr<const void> aOwner) {
                // The owner is moved on to the vault, which decides how long the bytes stay alive;
                // the indexer's memory limit counts them until the last reference is dropped.
                return aResourceManager->AddResourceDeferred(a1, a2, s1, s2, c1, c2, std::move(aOwner));
            },
            [aResourceManager] { aResourceManager->FlushResources(); },
            [aResourceManager] { aResourceManager->DiscardResources(); },
            [aResourceManager](int32_t aVaultId) { aResourceManager->DeleteResource(aVaultId); });
    else
        fPool->SetResourceBatch(nullptr, nullptr, nullptr);
}

void TFontIndexer::Start() {
    fPool->SetAutoStart(true);
    fPool->StartPool();
}

// Returns only after the pool's thread has ended. A batch still open is rolled back and not
// committed.
void TFontIndexer::Stop() {
    fPool->Terminate();
    fPool->WaitFor();
}

// Belongs after Stop. The pool's pointers are cleared before the status is destroyed, so that the
// pool never keeps a pointer to a deleted one.
void TFontIndexer::Unload() {
    fPool->SetServiceModules(nullptr, nullptr, nullptr);
    fPool->SetResourceBatch(nullptr, nullptr, nullptr);
    fStatus.reset();
    fResourceManager = nullptr;
}

// Queues a newly found file and may hold the caller back while too much waits. False tells the
// caller to stop bringing files.
bool TFontIndexer::AddFontIndexData(std::unique_ptr<TFontIndexData> aIndexData,
                                    foundation::TEventObject* aWaitAbort) {
    if (fStatus) fStatus->UpdateQueueCount(1, 0);
    // An item without files is dropped; False would tell the grabber that the indexer stops.
    if (aIndexData->fResInfo.empty()) return !fPool->Stopping();
    // Taken before the data is moved into the job. For a pair, the size of the first file is what
    // counts against the memory limit.
    const int32_t size = int32_t(aIndexData->fResInfo[0]->fSize);
    return fPool->AddJob(std::make_unique<TChecksummedIndexerJob>(std::move(aIndexData)), size, aWaitAbort);
}

// Same path for a file that is read again, but with a job that takes no checksums, since its
// commit adds nothing to the vault.
bool TFontIndexer::AddFontReIndexData(std::unique_ptr<TFontIndexData> aIndexData,
                                      foundation::TEventObject* aWaitAbort) {
    if (fStatus) fStatus->UpdateQueueCount(1, 1);
    if (aIndexData->fResInfo.empty()) return !fPool->Stopping();
    const int32_t size = int32_t(aIndexData->fResInfo[0]->fSize);
    return fPool->AddJob(std::make_unique<TFontReIndexerJob>(std::move(aIndexData)), size, aWaitAbort);
}

} // namespace service
