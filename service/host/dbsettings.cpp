/*
 * Holds the settings in memory as sections of values and writes dirty ones back to the database
 * through prepared statements. The constructor opens a connection, loads all rows and prepares the
 * statements; SaveChanges later writes inside one transaction. fLock guards the sections, while
 * fFormLock guards just the serialized copy, so a kept copy can be handed out during a save's
 * database work. Where both locks are needed, fLock is taken first. Every method that changes
 * settings drops the kept copy before it starts.
 */
#include "service/host/dbsettings.h"

#include "service/db/columns.h"
#include "service/db/dbmgr.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"

#include <atomic>
#include <vector>

namespace service {

namespace {

// Shared by all stores of the process; atomic, so the tag can be set while other threads log.
std::atomic<int> gLogTag{0};

// Rows belong to a section and a value by signature and name together: two names with the same
// signature never share a row.
constexpr const char* kLoad =
    "SELECT sectionsig, section, name, value FROM settings ORDER BY sectionsig, section";
// kLoad's columns by name.
struct TLoadColumns {
    // Positions are looked up by column name, so reordering the select list in kLoad does not
    // disturb Load.
    int Signature, Section, Name, Value;
    explicit TLoadColumns(const TDBResultSet& aSet)
        : Signature(ColumnOf(aSet, "sectionsig")), Section(ColumnOf(aSet, "section")),
          Name(ColumnOf(aSet, "name")), Value(ColumnOf(aSet, "value")) {}
};
// SaveChanges binds by position, and SQLite numbers named parameters in order of first appearance:
// here sectionsig is 1 and section is 2. Reordering the names in any of these statements means
// renumbering its binds.
constexpr const char* kDelSection = "DELETE FROM settings WHERE sectionsig=:sectionsig AND section=:section";
constexpr const char* kInsSetting = "INSERT INTO settings (sectionsig, section, namesig, name, value) VALUES "
                                    "(:sectionsig, :section, :namesig, :name, :value)";
constexpr const char* kSelSetting = "SELECT id FROM settings WHERE sectionsig=:sectionsig AND "
                                    "section=:section AND namesig=:namesig AND name=:name";
// The value comes first in the text, so it is bind 1 and the id is bind 2.
constexpr const char* kUpdSetting = "UPDATE settings SET value=:value WHERE id=:id";

// Signatures are stored as signed 32-bit numbers with the same bits.
int32_t Signed(uint32_t aSignature) {
    // 4000000000 is stored as -294967296, and the cast to uint32_t in Load turns it back into
    // 4000000000.
    return static_cast<int32_t>(aSignature);
}

} // namespace

// The connection owns the four queries; the store just keeps raw pointers to them. A failed load
// or prepare raises out of the constructor, so a finished store has its sections loaded and every
// statement ready.
TCorvaneDBSettings::TCorvaneDBSettings(TMREWSynchronizer& aSynchronizer) {
    fClient = aSynchronizer.NewClient("TVQKDXSettings");
    fConn = TMainDBMgr::NewConnection("settings");
    fDelSection = fConn->NewQuery();
    fInsSetting = fConn->NewQuery();
    fSelSetting = fConn->NewQuery();
    fUpdSetting = fConn->NewQuery();
    Load();
    Prepare(fDelSection, kDelSection);
    Prepare(fInsSetting, kInsSetting);
    Prepare(fSelSetting, kSelSetting);
    Prepare(fUpdSetting, kUpdSetting);
}

// Nothing is saved here: changes that did not go through SaveChanges are lost. The query pointers
// dangle once the connection is closed.
TCorvaneDBSettings::~TCorvaneDBSettings() {
    fClient.reset();
    if (fConn) fConn->Disconnect(); // frees the queries
    fConn.reset();
    Clear();
}

int TCorvaneDBSettings::GetLogTag() const {
    return gLogTag.load();
}

void TCorvaneDBSettings::SetLogTag(int aTag) {
    gLogTag.store(aTag);
}

void TCorvaneDBSettings::Prepare(TDBQuery* aQuery, const char* aSQL) {
    if (!aQuery->Prepare(std::string_view(aSQL)))
        RaiseFmt("Failed to prepare query: %s", {fConn->GetLastError()});
}

// aResult stays null for statements that return no rows.
void TCorvaneDBSettings::Run(TDBQuery* aQuery, TDBResultSet* aResult) {
    if (!aQuery->Execute(aResult)) RaiseFmt("Failed to execute query: %s", {fConn->GetLastError()});
}

void TCorvaneDBSettings::Load() {
    LogString("Loading settings");
    foundation::TLockGuard guard(fLock);
    DropForm();
    Clear();
    std::unique_ptr<TDBResultSet> rows = fConn->NewResultSet();
    if (!fConn->Query(std::string_view(kLoad), rows.get()))
        RaiseFmt("Failed to execute query: %s", {fConn->GetLastError()});
    TSettingsSection* current = nullptr;
    TDBRow* row = nullptr;
    while (rows->FetchRow(row)) {
        const TLoadColumns& c = ColumnsOf<TLoadColumns>(*rows);
        const uint32_t signature = static_cast<uint32_t>(row->GetFieldByIndex(c.Signature)->GetAsInt64());
        const std::string section = row->GetFieldByIndex(c.Section)->GetAsWideString();
        // Comparing with the last section is enough because kLoad sorts by signature and name,
        // which keeps a section's rows together. Rows of sections A, A, B give two sections, the
        // first with two values. Without the sort, a section could be created twice.
        if (!current || current->Signature() != signature || current->Name() != section) {
            Sections().push_back(std::make_unique<TSettingsSection>(section));
            current = Sections().back().get();
        }
        current->Add(row->GetFieldByIndex(c.Name)->GetAsWideString(),
                     row->GetFieldByIndex(c.Value)->GetAsWideString());
    }
    LogString("Settings loaded");
}

void TCorvaneDBSettings::DropForm() {
    std::lock_guard guard(fFormLock);
    fForm.reset();
}

// Leaves aData untouched when no form is kept.
bool TCorvaneDBSettings::KeptForm(std::string& aData) {
    std::lock_guard guard(fFormLock);
    if (!fForm) return false;
    aData = *fForm;
    return true;
}

std::string TCorvaneDBSettings::MakeForm() {
    // Serialized before fFormLock is taken, so readers of the form wait for a copy at most. The
    // caller's hold on fLock keeps a change from slipping in between building and keeping, which
    // would leave an outdated form behind.
    std::string form = Serialize();
    std::lock_guard guard(fFormLock);
    fForm = form;
    return form;
}

std::string TCorvaneDBSettings::GetSettingsData() {
    std::string data;
    if (KeptForm(data)) return data;
    // The kept form is not looked up again after the wait: a thread that queued here builds its
    // own, which costs time but is current.
    foundation::TLockGuard guard(fLock);
    return MakeForm();
}

bool TCorvaneDBSettings::TryGetSettingsData(std::string& aData) {
    if (KeptForm(aData)) return true;
    if (!fLock.TryAcquire()) return false;
    try {
        aData = MakeForm();
    } catch (...) {
        fLock.Release();
        throw;
    }
    fLock.Release();
    return true;
}

void TCorvaneDBSettings::SaveChanges() {
    LogString("Saving settings");
    foundation::TLockGuard guard(fLock);
    DropForm();
    // Taken after fLock and held until the method returns, so it also covers the rollback.
    TMREWSWriteTurn turn(*fClient, 10, 40);
    // Stands outside the try block: if the transaction cannot begin, there is nothing to roll
    // back.
    fConn->BeginTransaction();
    // What was written; marked clean only once the transaction has been committed.
    std::vector<TSettingsSection*> savedSections, deletedSections;
    std::vector<TSettingsValue*> savedValues;
    try {
        auto& sections = Sections();
        // Deletions first: a section deleted and then written again keeps its new values.
        for (size_t n = sections.size(); n-- > 0;) {
            TSettingsSection* section = sections[n].get();
            if (!section->Dirty() || !section->Deleted()) continue;
            fDelSection->ClearBinds();
            fDelSection->BindInteger(1, Signed(section->Signature()));
            fDelSection->BindText(2, std::string_view(section->Name()));
            Run(fDelSection);
            deletedSections.push_back(section);
        }
        for (size_t n = sections.size(); n-- > 0;) {
            TSettingsSection* section = sections[n].get();
            if (!section->Dirty() || section->Deleted()) continue;
            // Listed even when none of its values is dirty, so that the section's own mark is
            // cleared as well.
            savedSections.push_back(section);
            for (const auto& value : section->Values()) {
                if (!value->Dirty()) continue;
                savedValues.push_back(value.get());
                // Looks for the row by its full key first. If it exists with id 7, just its value
                // is updated, with 7 as bind 2; if not, a new row is inserted with all five binds.
                fSelSetting->ClearBinds();
                fSelSetting->BindInteger(1, Signed(section->Signature()));
                fSelSetting->BindText(2, std::string_view(section->Name()));
                fSelSetting->BindInteger(3, Signed(value->Signature()));
                fSelSetting->BindText(4, std::string_view(value->Name()));
                std::unique_ptr<TDBResultSet> found = fConn->NewResultSet();
                Run(fSelSetting, found.get());
                TDBRow* row = nullptr;
                if (found->FetchRow(row)) {
                    const int64_t id = row->GetFieldByIndex(0)->GetAsInt64();
                    fUpdSetting->ClearBinds();
                    fUpdSetting->BindText(1, std::string_view(value->Value()));
                    fUpdSetting->BindInt64(2, id);
                    Run(fUpdSetting);
                } else {
                    fInsSetting->ClearBinds();
                    fInsSetting->BindInteger(1, Signed(section->Signature()));
                    fInsSetting->BindText(2, std::string_view(section->Name()));
                    fInsSetting->BindInteger(3, Signed(value->Signature()));
                    fInsSetting->BindText(4, std::string_view(value->Name()));
                    fInsSetting->BindText(5, std::string_view(value->Value()));
                    Run(fInsSetting);
                }
            }
        }
        fConn->Commit();
    } catch (...) {
        // A failing rollback is logged and swallowed here, so that the caller gets the exception
        // that ended the save.
        try {
            fConn->Rollback();
        } catch (const std::exception& e) {
            LogError(e.what());
        }
        throw;
    }
    for (TSettingsValue* value : savedValues)
        value->SetDirty(false);
    for (TSettingsSection* section : savedSections)
        section->SetDirty(false);
    auto& sections = Sections();
    // Sections leave memory only after the commit, since a failed save must find them again.
    // Erasing invalidates the iterator, hence the break and a fresh search for the next one. No
    // section is in both lists, so the loop above never touches one that is freed here.
    for (TSettingsSection* gone : deletedSections)
        for (auto it = sections.begin(); it != sections.end(); ++it)
            if (it->get() == gone) {
                sections.erase(it);
                break;
            }
    LogString("Settings saved");
}

void TCorvaneDBSettings::DeserializeDirty(const std::string& aData) {
    foundation::TLockGuard guard(fLock);
    DropForm();
    TCustomSettings::DeserializeDirty(aData);
}

// Reading takes the lock but leaves the kept form alone, as the settings stay the same.
bool TCorvaneDBSettings::ReadStringEx(const std::string& aSection, const std::string& aName,
                                      std::string& aValue) {
    foundation::TLockGuard guard(fLock);
    return TCustomSettings::ReadStringEx(aSection, aName, aValue);
}

bool TCorvaneDBSettings::SectionExists(const std::string& aName) {
    foundation::TLockGuard guard(fLock);
    return TCustomSettings::SectionExists(aName);
}

void TCorvaneDBSettings::WriteString(const std::string& aSection, const std::string& aName,
                                     const std::string& aValue) {
    foundation::TLockGuard guard(fLock);
    // Dropped before the base class runs, so that a write that raises halfway leaves no outdated
    // form.
    DropForm();
    TCustomSettings::WriteString(aSection, aName, aValue);
}

void TCorvaneDBSettings::DeleteSection(const std::string& aSection) {
    foundation::TLockGuard guard(fLock);
    DropForm();
    TCustomSettings::DeleteSection(aSection);
}

// The lock is held for this call, not until EndUpdate, so other threads can get in between the
// two.
void TCorvaneDBSettings::BeginUpdate() {
    foundation::TLockGuard guard(fLock);
    TCustomSettings::BeginUpdate();
}

void TCorvaneDBSettings::EndUpdate() {
    foundation::TLockGuard guard(fLock);
    DropForm();
    TCustomSettings::EndUpdate();
}

} // namespace service
