// The registry: hives of keys holding typed values, kept in registry.db under the machine root.
// Key and value names compare case-insensitively; keys are written with "\" between names.
// Every change to a key's values or subkeys raises that key's change counter and gives the key a
// fresh stamp from one clock of the database, so that watchers (in any process) see a change of a
// key or of anything below it by comparing stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sync.h"

struct sqlite3;

namespace platform {

enum TRegDataType : uint32_t {
    rdNone = 0,
    rdString = 1,
    rdExpandString = 2,
    rdBinary = 3,
    rdInteger = 4,
    rdMultiString = 7,
    rdInt64 = 11,
};

enum class TRegHive { LocalMachine, CurrentUser };

// One registry session with a current key, like the platform's registry object. Text values are
// stored as UTF-8 without a terminator; a multi-string is its strings each closed by a zero byte,
// then one more zero byte.
class TRegistry {
public:
    explicit TRegistry(TRegHive aHive = TRegHive::CurrentUser);
    // The per-user hive of the named account (the current user's hive when it is this process's).
    explicit TRegistry(const std::string& aUser);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // A key that begins with "\" names a path from the hive's root, any other one a path below the
    // current key.
    bool OpenKey(const std::string& aKey, bool aCanCreate);
    bool OpenKeyReadOnly(const std::string& aKey);
    void CloseKey();
    bool HasCurrentKey() const { return fOpen; }
    const std::string& CurrentPath() const { return fPath; }

    bool KeyExists(const std::string& aKey);
    bool CreateKey(const std::string& aKey);
    // Deletes the key with all its subkeys and values.
    bool DeleteKey(const std::string& aKey);
    bool GetKeyNames(std::vector<std::string>& aNames);
    bool GetValueNames(std::vector<std::string>& aNames);

    bool ValueExists(const std::string& aName);
    bool DeleteValue(const std::string& aName);
    bool GetDataInfo(const std::string& aName, TRegDataType& aType, size_t& aSize);
    bool ReadData(const std::string& aName, TRegDataType& aType, std::string& aData);
    bool WriteData(const std::string& aName, TRegDataType aType, const void* aData, size_t aSize);

    std::optional<std::string> ReadString(const std::string& aName); // string or expandable string
    bool WriteString(const std::string& aName, const std::string& aValue);
    bool WriteExpandString(const std::string& aName, const std::string& aValue);
    std::optional<int32_t> ReadInteger(const std::string& aName);
    bool WriteInteger(const std::string& aName, int32_t aValue);
    std::optional<int64_t> ReadInt64(const std::string& aName);
    bool WriteInt64(const std::string& aName, int64_t aValue);
    std::optional<std::string> ReadBinary(const std::string& aName);
    bool WriteBinary(const std::string& aName, const void* aData, size_t aSize);

    // Every string value of the open key, name and text, in the order they were written.
    bool ReadStrings(std::vector<std::pair<std::string, std::string>>& aValues);
    // Many values written or deleted in one transaction, so that a watcher sees one change.
    bool WriteStrings(const std::vector<std::pair<std::string, std::string>>& aValues);
    bool DeleteValues(const std::vector<std::string>& aNames);

    // How often the key's values or subkeys changed; 0 for a key that does not exist.
    uint64_t ChangeCount(const std::string& aKey);

    // Arms one notification on the open key: aEvent is set once after the key changes (a value
    // written or deleted, a subkey created or deleted, the key itself deleted) or, with aSubtree,
    // anything below it. Arm again to hear of the next change. Changes made by other processes are
    // seen within kNotifyPollInterval milliseconds. Closing the key or freeing this object cancels
    // its armed notifications; the event must outlive them.
    bool NotifyChange(bool aSubtree, Event& aEvent);
    static constexpr uint32_t kNotifyPollInterval = 40;

    // The text of the last failure (empty when the last call succeeded).
    const std::string& LastError() const { return fLastError; }

private:
    bool Ready();
    std::string Resolve(const std::string& aKey) const;
    bool EnsureKey(const std::string& aPath);
    bool Touch(const std::string& aPath);
    bool Migrate();
    bool Exec(const char* aSQL);
    bool Fail(const std::string& aWhat);

    sqlite3* fDb = nullptr;
    std::string fFile;
    std::string fHive;
    std::string fPath;
    bool fOpen = false;
    bool fReadOnly = false;
    std::string fLastError;
};

// A text value of a key of the machine's hive; none when the key or the value is missing.
std::optional<std::string> ReadMachineText(const std::string& aKey, const std::string& aName);

} // namespace platform
