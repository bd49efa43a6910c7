/*
 * Answers a request for font summaries with one job per font, run on four workers that each hold a
 * database connection and prepared statements of their own. A job fills the blocks asked for under
 * one read turn and puts the summary in the slot of its index. Steps that need the font file share
 * a single fetch and a single parse. When a job comes back to the pool it is counted, and the last
 * one triggers the request's callback. Load must hand over the resource manager before Start runs
 * the workers, and Stop must wait for them before Unload takes it away.
 */
#include "service/generators/summarygenerator.h"

#include "foundation/bytereader.h"
#include "foundation/initializer.h"
#include "service/db/columns.h"
#include "service/db/dbmgr.h"
#include "service/fontfiles/fontinformation.h"
#include "service/fontfiles/ttcinformation.h"
#include "service/host/corvanemain.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

namespace service {

namespace {

void SummaryGeneratorUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TSummaryGenerator>();
}

// Initialising this constant registers the unit during program start, so no other code has to name
// it. The value itself is not read here.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(SummaryGeneratorUnit, 50);

// Sizes both the pool and its list of job data. The two must stay equal, since JobData looks up an
// entry by worker id and throws past the end.
constexpr uint32_t kPoolSize = 4;

// A font without a user-data row keeps its status, with rating 0 and no comment.
const char* const kSelFontStatus =
    "SELECT T1.collection_id, T1.installed, T1.loaded, T2.original_size, T2.file_index, IFNULL(T3.rating, "
    "0) AS rating, "
    "IFNULL(T3.comment, '') AS comment FROM fonts AS T1 JOIN fonts_data AS T2 ON T2.font_id = T1.id LEFT "
    "JOIN "
    "fonts_userdata "
    "AS T3 ON T3.font_id = T1.id WHERE T1.id = :font_id AND +T1.available = 'Y'";
// One row per uncached, available top-level resource of the font's collection. The left joins add
// the child resource as the second file, and give NULLs when there is none. The unary plus keeps
// SQLite from choosing an index for that term.
const char* const kSelResources =
    "SELECT T2.id AS resource_id, T2.available, T3.path || T2.file_name || T2.file_extension AS file_path, "
    "L2.available AS available2, L2.path || L1.file_name || L1.file_extension AS file_path2 FROM fonts AS "
    "T1, resources AS "
    "T2, "
    "resource_paths AS T3 LEFT JOIN resources AS L1 ON L1.parent_id = T2.id LEFT JOIN resource_paths AS L2 "
    "ON "
    "L2.id = L1.file_path_id WHERE T1.id = :font_id AND +T1.available = 'Y' AND +T2.parent_id = -1 AND "
    "T2.collection_id = T1.collection_id AND T3.id = T2.file_path_id AND T2.cached = 'N' AND T2.available = "
    "'Y'";
// The groups form a nested set: an ancestor's tree_l and tree_r enclose those of its descendants.
// A group at 3..4 inside one at 2..5 gets the path "Outer > Inner", itself included, because
// sorting by tree_l puts the outermost first. Group 0 is left out of paths, and IFNULL covers a
// group with nothing left to join.
const char* const kSelGroups =
    "SELECT T1.id, T1.name, IFNULL((SELECT group_concat(P.name, ' > ') FROM (SELECT G.name AS name FROM "
    "groups AS "
    "G WHERE G.tree_l <= T1.tree_l AND G.tree_r >= T1.tree_r AND G.id != 0 ORDER BY G.tree_l) AS P), '') AS "
    "path "
    "FROM groups AS T1, groups_fonts AS T2 WHERE T2.font_id = :font_id AND T2.group_id = T1.id";
// An aggregate without GROUP BY gives exactly one row, so a font without tags yields an empty text
// instead of no row.
const char* const kSelTags = "SELECT IFNULL(group_concat(T1.tag_id, ','), '') AS tags FROM tags_fonts AS T1 "
                             "WHERE T1.font_id = :font_id";
const char* const kSelFoundry = "SELECT T2.name FROM fonts_data AS T1, foundries AS T2 WHERE T1.font_id = "
                                ":font_id AND T2.id = T1.foundry_id";

// kSelFontStatus's columns by name.
struct TStatusColumns {
    // Positions are looked up by name, so the SELECT list may be reordered as long as its names
    // and aliases stay.
    int CollectionId, Installed, Loaded, FileSize, FileIndex, Rating, Comment;
    explicit TStatusColumns(const TDBResultSet& aSet)
        : CollectionId(ColumnOf(aSet, "collection_id")), Installed(ColumnOf(aSet, "installed")),
          Loaded(ColumnOf(aSet, "loaded")), FileSize(ColumnOf(aSet, "original_size")),
          FileIndex(ColumnOf(aSet, "file_index")), Rating(ColumnOf(aSet, "rating")),
          Comment(ColumnOf(aSet, "comment")) {}
};
// kSelGroups' columns by name.
struct TGroupColumns {
    int Id, Name, Path;
    explicit TGroupColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), Name(ColumnOf(aSet, "name")), Path(ColumnOf(aSet, "path")) {}
};
// kSelResources' columns by name: the file, and the second file of a pair.
struct TResourceColumns {
    int Id, Available, Path, Available2, Path2;
    explicit TResourceColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "resource_id")), Available(ColumnOf(aSet, "available")),
          Path(ColumnOf(aSet, "file_path")), Available2(ColumnOf(aSet, "available2")),
          Path2(ColumnOf(aSet, "file_path2")) {}
};

// Each statement has :font_id as its sole parameter, so one bind completes it. A failed query
// throws, and the calling step decides whether that is logged or ignored.
std::unique_ptr<TDBResultSet> Run(TDBQuery& aQuery, int32_t aFontId) {
    auto rows = std::make_unique<TSQLite3ResultSet>();
    aQuery.BindInteger(aFontId);
    if (!aQuery.Execute(rows.get()))
        throw ESummaryGeneratorException("Query failed: " + aQuery.Connection()->GetLastError());
    return rows;
}

} // namespace

// Called from several workers without a lock. That works because each job has its own index and
// the list is sized before the first job is queued; resizing it while jobs run would break this.
void TSummaryGeneratorRequest::SummaryDone(uint32_t aIndex, std::unique_ptr<TFontSummary> aSummary) {
    if (!Assert(aIndex < fSummaries.size(), "Index out of bounds... ?"))
        throw ESummaryGeneratorException("List index out of bounds");
    fSummaries[aIndex] = std::move(aSummary);
}

// A failed summary takes its slot too, with whatever the steps had filled in, so results stay in
// line with the font ids.
void TSummaryGeneratorRequest::SummaryFailed(uint32_t aIndex, std::unique_ptr<TFontSummary> aSummary) {
    SummaryDone(aIndex, std::move(aSummary));
}

// The counter has no lock and relies on being called from one thread. With three font ids the
// callback runs on the third call.
void TSummaryGeneratorRequest::JobDone() {
    if (++fDoneCount == fFontIds.size() && fCallback) fCallback(this);
}

// The index makes the names distinct, "summary_generator_0" to "summary_generator_3". The
// statements are prepared once here and reused by every job the worker runs.
TSummaryGeneratorJobData::TSummaryGeneratorJobData(int aIndex, TMREWSynchronizer& aMainSync)
    : fDBConn(TMainDBMgr::NewConnection("summary_generator_%d", {aIndex})),
      fSync(aMainSync.NewClient("summary_generator_%d", {aIndex})) {
    struct {
        TDBQuery** Query;
        const char* SQL;
    } const statements[] = {{&fSelFoundry, kSelFoundry},
                            {&fSelFontStatus, kSelFontStatus},
                            {&fSelGroups, kSelGroups},
                            {&fSelResources, kSelResources},
                            {&fSelTags, kSelTags}};
    for (const auto& s : statements) {
        *s.Query = fDBConn->NewQuery();
        // Raising here stops the construction of the pool, and with it that of the module, so a
        // statement that does not fit the schema shows up before any job runs.
        if (!(*s.Query)->Prepare(s.SQL)) RaiseFmt("Failed to prepare query: %s", {fDBConn->GetLastError()});
    }
}

TSummaryGeneratorJobData::~TSummaryGeneratorJobData() {
    fDBConn->Disconnect();
}

// The job holds a reference on the request until its destructor, which keeps the request alive
// while any of its jobs exists.
TSummaryGeneratorJob::TSummaryGeneratorJob(TSummaryGeneratorPool& aPool, TSummaryGeneratorRequest* aRequest,
                                           uint32_t aIndex, uint32_t aFontId, TSummaryBlocks aBlocks)
    : fSummary(std::make_unique<TFontSummary>()), fIndex(aIndex), fPool(aPool), fRequest(aRequest) {
    fRequest->_AddRef();
    fSummary->FontId = int32_t(aFontId);
    fSummary->Blocks = aBlocks;
}

TSummaryGeneratorJob::~TSummaryGeneratorJob() {
    fRequest->_Release();
}

// Must run before Execute, which uses the worker's connection, statements and read client through
// this pointer.
void TSummaryGeneratorJob::BeforeExecute(uint32_t aWorkerId) {
    fJobData = &fPool.JobData(aWorkerId);
}

// The read turn spans the whole job, including the handover of the summary. An exception that
// leaves a step ends the remaining steps and delivers the summary as failed.
void TSummaryGeneratorJob::Execute(uint32_t) {
    TMREWSReadTurn turn(fJobData->Sync(), 100, 10);
    const TSummaryBlocks blocks = fSummary->Blocks;
    try {
        // Status comes first because InformationStep picks the face by the file index read here.
        if (HasBlock(blocks, sbFontStatus)) StatusStep();
        if (HasBlock(blocks, sbFontInfo)) {
            InformationStep();
            // Follows InformationStep, since the foundry name is written into the font information
            // created there.
            FoundryStep();
        }
        if (HasBlock(blocks, sbIntegrity) && LoadFont()) fSummary->Integrity = fFont->Integrity().Issues();
        if (HasBlock(blocks, sbResources)) ResourcesStep();
        if (HasBlock(blocks, sbGroupInfo)) GroupsStep();
        if (HasBlock(blocks, sbTagInfo)) TagsStep();
        if (HasBlock(blocks, sbResPath)) Raise("Respaths thru summary are not yet supported");
        // Needed when no earlier step loaded the font. If one did, the fetch already read the
        // files whole because this block was set.
        if (HasBlock(blocks, sbResBlob) && !fBytesFetched) FetchResourceBytes();
        // Has to precede the handover: it reads the blocks and fills the blobs through fSummary,
        // which is empty after the move.
        ReleaseWorkingData();
        fRequest->SummaryDone(fIndex, std::move(fSummary));
    } catch (const std::exception& e) {
        LogError(std::string("Summary failed: ") + e.what());
        ReleaseWorkingData();
        fRequest->SummaryFailed(fIndex, std::move(fSummary));
    }
}

void TSummaryGeneratorJob::ReleaseWorkingData() {
    // The font and its bytes were only read from; a summary that did not ask for the bytes must not
    // hold them until the whole request is answered (a thousand ids would hold a thousand files).
    fFont.reset();
    const bool send = HasBlock(fSummary->Blocks, sbResBlob);
    std::vector<uint8_t>* blobs[2] = {&fSummary->ResBlob1, &fSummary->ResBlob2};
    for (int i = 0; i < 2; ++i) {
        // The bytes may be shared, so they are copied, not moved. A missing image leaves its blob
        // untouched.
        if (send && fImages[i]) {
            const uint8_t* bytes = fImages[i]->Bytes().get();
            blobs[i]->assign(bytes, bytes + fImages[i]->Size());
        }
        fImages[i].reset();
    }
}

// Valid means the query ran, Available that a row was found. An unknown or unavailable font
// therefore ends up valid but not available, while a failed query leaves both false and lets the
// job go on.
void TSummaryGeneratorJob::StatusStep() {
    TFontStatus& status = fSummary->FontStatus;
    if (status.Valid) return;
    status.Available = false;
    try {
        std::unique_ptr<TDBResultSet> rows = Run(*fJobData->fSelFontStatus, fSummary->FontId);
        status.Valid = true;
        TDBRow* row;
        if (rows->FetchRow(row)) {
            const TStatusColumns& c = ColumnsOf<TStatusColumns>(*rows);
            status.Available = true;
            status.CollectionId = row->GetFieldByIndex(c.CollectionId)->GetAsCardinal();
            status.Installed = row->GetFieldByIndex(c.Installed)->GetAsBool();
            status.Loaded = row->GetFieldByIndex(c.Loaded)->GetAsBool();
            status.FileSize = row->GetFieldByIndex(c.FileSize)->GetAsInteger();
            status.FileIndex = row->GetFieldByIndex(c.FileIndex)->GetAsInteger();
            status.Rating = row->GetFieldByIndex(c.Rating)->GetAsCardinal();
            status.Comment = row->GetFieldByIndex(c.Comment)->GetAsWideString();
        }
    } catch (const ESummaryGeneratorException& e) {
        LogError(e.Message());
    }
}

void TSummaryGeneratorJob::FetchResourceBytes() {
    // Set before anything can fail, so a fetch that throws or finds nothing is not repeated by a
    // later step.
    fBytesFetched = true;
    TResourceManager* manager = fJobData->ResourceManager();
    if (!manager) Raise("No resource manager");
    const bool whole = HasBlock(fSummary->Blocks, sbResBlob);
    // Filled locally first, so the job's own images stay empty when the manager does not find the
    // font.
    std::unique_ptr<TFontImage> images[2];
    const bool found = manager->ReadResourceByFontId(
        fJobData->DBConn(), fSummary->FontId, [&](TVaultResourceReader& aReader) {
            for (size_t i = 0; i < aReader.FileCount() && i < 2; ++i) {
                images[i] = std::make_unique<TFontImage>();
                // The second file of a pair is read by whatever format read the first: whole.
                images[i]->Load(
                    aReader.FileSize(i),
                    [&](uint32_t aOffset, void* aBuffer, uint32_t aCount) {
                        aReader.Read(i, aOffset, aBuffer, aCount);
                    },
                    whole || i > 0);
            }
        });
    if (!found) return;
    for (int i = 0; i < 2; ++i)
        fImages[i] = std::move(images[i]);
}

// The fetch lies outside the try block, so an error there fails the whole summary. An error while
// parsing is only logged, and the steps that need the font are skipped.
bool TSummaryGeneratorJob::LoadFont() {
    if (fTryLoadFont) return fLoaded;
    fTryLoadFont = true;
    if (!fBytesFetched) FetchResourceBytes();
    if (!fImages[0] || fImages[0]->Size() == 0) return false;
    const TSummaryBlocks blocks = fSummary->Blocks;
    TFontFormatLoadFlags flags = 0;
    if (HasBlock(blocks, sbFontInfo)) flags |= lfCharacterCount;
    if (HasBlock(blocks, sbCMAPData)) flags |= lfCharacterInformation;
    if (HasBlock(blocks, sbExtendedNaming)) flags |= lfExtendedNaming;
    try {
        const TFontFormatClass* cls = fImages[0]->Format();
        // Bytes of no known format still get a font object, so a successful load always leaves
        // fFont set.
        fFont = cls ? cls->Create() : std::make_unique<TInvalidFont>();
        fFont->LoadFromImage(*fImages[0], 0, flags);
        if (fImages[1] && fImages[1]->Size() != 0) fFont->LoadFromImage(*fImages[1], 1, flags);
        // Reached only after both files of a pair have loaded; a failure in the second discards
        // the font as a whole.
        fLoaded = true;
    } catch (const std::exception& e) {
        LogError(std::string("Failed to load the font: ") + e.what());
        fFont.reset();
    }
    // The font holds its share: the job keeps the bytes only for a summary that sends them.
    if (!HasBlock(blocks, sbResBlob))
        for (auto& image : fImages)
            image.reset();
    return fLoaded;
}

void TSummaryGeneratorJob::InformationStep() {
    if (!LoadFont()) return;
    TFontFormatInformationList infos;
    std::unique_ptr<TFontFormatInformation> info =
        TFontFormatInformationFactory::CreateInstance(fFont->ClassName());
    if (!info) return;
    info->ExtractFromFont(fFont.get());
    // A collection hands over its members as separate entries; any other format adds itself as the
    // single entry.
    if (auto* ttc = dynamic_cast<TTTCInformation*>(info.get())) {
        for (auto& member : ttc->FontInfo())
            infos.push_back(std::move(member));
        ttc->FontInfo().clear();
    } else {
        infos.push_back(std::move(info));
    }
    // Faces first, each showing its first instance, then the further instances of the last
    // face, then those of the face before it.
    for (size_t i = infos.size(); i-- > 0;) {
        // A plain pointer stays valid while the list grows, because the list moves only the owning
        // pointers and not the faces.
        TFontFormatInformation* face = infos[i].get();
        if (!face->fVariations || face->fVariations->empty()) continue;
        const TFontVariations& variations = *face->fVariations;
        std::vector<std::unique_ptr<TFontFormatInformation>> copies;
        for (size_t v = 1; v < variations.size(); ++v) {
            std::unique_ptr<TFontFormatInformation> copy = face->CreateSibling();
            copy->Assign(*face);
            copy->ApplyVariation(*variations[v]);
            copies.push_back(std::move(copy));
        }
        // Applied after the copies are made, since each copy must start from the face as extracted
        // and not from its first instance.
        face->ApplyVariation(*variations[0]);
        for (auto& copy : copies)
            infos.push_back(std::move(copy));
    }
    for (auto& entry : infos)
        entry->Normalize();
    if (infos.empty()) return;
    // The file index counts in the order built above: of those six entries, 4 picks A1. A negative
    // or too large index, or a summary without the status block, falls back to the first entry.
    const int32_t wanted = HasBlock(fSummary->Blocks, sbFontStatus) ? fSummary->FontStatus.FileIndex : 0;
    const size_t index = wanted >= 0 && size_t(wanted) < infos.size() ? size_t(wanted) : 0;
    fSummary->SetFontInfo(std::move(infos[index]));
}

// A row replaces the foundry name taken from the font; without one, the extracted name stays.
void TSummaryGeneratorJob::FoundryStep() {
    if (!fSummary->FontInfo()) return;
    try {
        std::unique_ptr<TDBResultSet> rows = Run(*fJobData->fSelFoundry, fSummary->FontId);
        TDBRow* row;
        if (rows->FetchRow(row))
            fSummary->FontInfo()->fFoundryStr = row->GetFieldByIndex(0)->GetAsWideString();
    } catch (const std::exception&) {
    }
}

void TSummaryGeneratorJob::ResourcesStep() {
    try {
        std::unique_ptr<TDBResultSet> rows = Run(*fJobData->fSelResources, fSummary->FontId);
        TDBRow* row;
        while (rows->FetchRow(row)) {
            const TResourceColumns& c = ColumnsOf<TResourceColumns>(*rows);
            auto resource = std::make_unique<TFontSummaryResource>();
            resource->PathId = row->GetFieldByIndex(c.Id)->GetAsInteger();
            resource->Available = row->GetFieldByIndex(c.Available)->GetAsBool();
            resource->Path = row->GetFieldByIndex(c.Path)->GetAsWideString();
            // A non-NULL value means the row has a second file. The pair becomes one entry,
            // available only if both files are, with the paths joined as "first|second".
            if (!row->GetFieldByIndex(c.Available2)->GetIsNull()) {
                resource->Available = resource->Available && row->GetFieldByIndex(c.Available2)->GetAsBool();
                resource->Path += "|" + row->GetFieldByIndex(c.Path2)->GetAsWideString();
            }
            fSummary->Resources.push_back(std::move(resource));
        }
    } catch (const std::exception&) {
    }
}

void TSummaryGeneratorJob::GroupsStep() {
    try {
        std::unique_ptr<TDBResultSet> rows = Run(*fJobData->fSelGroups, fSummary->FontId);
        TDBRow* row;
        while (rows->FetchRow(row)) {
            const TGroupColumns& c = ColumnsOf<TGroupColumns>(*rows);
            auto group = std::make_unique<TFontSummaryGroup>();
            group->GroupId = row->GetFieldByIndex(c.Id)->GetAsCardinal();
            group->Name = row->GetFieldByIndex(c.Name)->GetAsWideString();
            group->Path = row->GetFieldByIndex(c.Path)->GetAsWideString();
            fSummary->Groups.push_back(std::move(group));
        }
    } catch (const std::exception&) {
    }
}

// The result is one text of tag ids, such as "3,7", or empty when the font has none.
void TSummaryGeneratorJob::TagsStep() {
    fSummary->TagString.clear();
    try {
        std::unique_ptr<TDBResultSet> rows = Run(*fJobData->fSelTags, fSummary->FontId);
        TDBRow* row;
        if (rows->FetchRow(row)) fSummary->TagString = row->GetFieldByIndex(0)->GetAsWideString();
    } catch (const std::exception&) {
    }
}

TSummaryGeneratorPool::TSummaryGeneratorPool(TMREWSynchronizer& aMainSync)
    : foundation::TThreadPool(kPoolSize, 0) {
    for (uint32_t i = 0; i < kPoolSize; ++i)
        fJobData.push_back(std::make_unique<TSummaryGeneratorJobData>(int(i), aMainSync));
}

// The workers read this pointer without a lock, so it may change only while the pool is not
// running.
void TSummaryGeneratorPool::SetResourceManager(TResourceManager* aManager) {
    for (auto& data : fJobData)
        data->SetResourceManager(aManager);
}

// Counted whether the summary succeeded or failed. The job goes last because its reference keeps
// the request alive during the callback.
void TSummaryGeneratorPool::JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) {
    if (auto* job = dynamic_cast<TSummaryGeneratorJob*>(aJob.get())) job->Request()->JobDone();
    aJob.reset();
}

TSummaryGenerator::TSummaryGenerator(TCorvaneInstance& aService)
    : TCorvaneModule(aService),
      fPool(foundation::TThreadEx::Create<TSummaryGeneratorPool>(*aService.MainDBSync())) {}

TSummaryGenerator::~TSummaryGenerator() {
    fPool.reset();
}

void TSummaryGenerator::Load() {
    TCorvaneModule::Load();
    fResourceManager = &fService.GetModule<TResourceManager>();
    fPool->SetResourceManager(fResourceManager);
}

void TSummaryGenerator::Start() {
    TCorvaneModule::Start();
    fPool->SetAutoStart(true);
    fPool->StartPool();
}

// The wait makes sure that no job still uses the module's services when the base class stops.
void TSummaryGenerator::Stop() {
    fPool->Terminate();
    fPool->WaitFor();
    TCorvaneModule::Stop();
}

void TSummaryGenerator::Unload() {
    fPool->SetResourceManager(nullptr);
    fResourceManager = nullptr;
    TCorvaneModule::Unload();
}

void TSummaryGenerator::GetSummaries(TSummaryGeneratorRequest* aRequest, TSummaryBlocks aBlocks) {
    const foundation::TCardinalList& ids = aRequest->FontIds();
    // The slots must exist before the first AddJob, since a running worker may finish a job while
    // the loop is still queuing. The id list must stay unchanged until the callback, as JobDone
    // compares its count with the list's size.
    aRequest->Summaries().clear();
    aRequest->Summaries().resize(ids.size());
    for (uint32_t i = 0; i < ids.size(); ++i)
        fPool->AddJob(std::make_unique<TSummaryGeneratorJob>(*fPool, aRequest, i, ids[i], aBlocks));
}

} // namespace service
