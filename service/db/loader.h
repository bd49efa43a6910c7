// Binds a shared library's entry points at run time. Before the library is loaded every entry point
// is a stub that raises, so an early call fails loudly instead of jumping nowhere.
#pragma once

#include "foundation/exceptions.h"

#include <sqlite3.h>
#include <string>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EModuleLoaderException, Exception);

[[noreturn]] void RaiseModuleNotLoaded();
[[noreturn]] void RaiseEntryPointMissing(const char* aName);

template <class F> struct TNotLoadedStub;
template <class R, class... A> struct TNotLoadedStub<R (*)(A...)> {
    static R Call(A...) { RaiseModuleNotLoaded(); }
};

// Helpers that do not depend on the instantiation.
void* OpenSharedLibrary(const std::string& aPath, std::string& aError);
void CloseSharedLibrary(void* aHandle);
void* FindSharedSymbol(void* aHandle, const char* aName);
void LogLoaderError(const std::string& aText);

template <class T> class TModuleLoader {
public:
    // True when the library is loaded and every entry point is bound.
    static bool LoadLibrary(const std::string& aPath) {
        if (fHandle) throw EModuleLoaderException("Library has already been loaded!");
        std::string error;
        void* handle = OpenSharedLibrary(aPath, error);
        if (!handle) {
            LogLoaderError(foundation::SafeFormat("LoadLibrary %s failed: [%s]", {aPath, error}));
            return false;
        }
        fHandle = handle;
        try {
            T::LoadMethods();
            return true;
        } catch (const foundation::Exception&) {
            UnLoadLibrary();
            return false;
        }
    }
    static void UnLoadLibrary() {
        if (!fHandle) return;
        CloseSharedLibrary(fHandle);
        fHandle = nullptr;
        T::LoadMethods();
    }
    static void Initialize() { T::LoadMethods(); }
    static bool Loaded() { return fHandle != nullptr; }
    // An entry point outside the bound ones (a variadic one), or null.
    static void* FindSymbol(const char* aName) {
        return fHandle ? FindSharedSymbol(fHandle, aName) : nullptr;
    }

    template <class F> static void LoadMethod(F& aFunction, const char* aName) {
        if (!fHandle) {
            aFunction = &TNotLoadedStub<F>::Call;
            return;
        }
        void* address = FindSharedSymbol(fHandle, aName);
        if (!address) RaiseEntryPointMissing(aName);
        aFunction = reinterpret_cast<F>(address);
    }

private:
    static inline void* fHandle = nullptr;
};

// The SQLite entry points the layer calls, bound by name.
struct TSQLite3Api {
    decltype(&::sqlite3_open16) sqlite3_open16;
    decltype(&::sqlite3_close) sqlite3_close;
    decltype(&::sqlite3_busy_timeout) sqlite3_busy_timeout;
    decltype(&::sqlite3_errmsg16) sqlite3_errmsg16;
    decltype(&::sqlite3_prepare16_v2) sqlite3_prepare16_v2;
    decltype(&::sqlite3_step) sqlite3_step;
    decltype(&::sqlite3_reset) sqlite3_reset;
    decltype(&::sqlite3_finalize) sqlite3_finalize;
    decltype(&::sqlite3_bind_blob) sqlite3_bind_blob;
    decltype(&::sqlite3_bind_double) sqlite3_bind_double;
    decltype(&::sqlite3_bind_int) sqlite3_bind_int;
    decltype(&::sqlite3_bind_int64) sqlite3_bind_int64;
    decltype(&::sqlite3_bind_null) sqlite3_bind_null;
    decltype(&::sqlite3_bind_text) sqlite3_bind_text;
    decltype(&::sqlite3_bind_text16) sqlite3_bind_text16;
    decltype(&::sqlite3_clear_bindings) sqlite3_clear_bindings;
    decltype(&::sqlite3_column_count) sqlite3_column_count;
    decltype(&::sqlite3_column_name16) sqlite3_column_name16;
    decltype(&::sqlite3_column_type) sqlite3_column_type;
    decltype(&::sqlite3_column_value) sqlite3_column_value;
    decltype(&::sqlite3_data_count) sqlite3_data_count;
    decltype(&::sqlite3_changes) sqlite3_changes;
    decltype(&::sqlite3_last_insert_rowid) sqlite3_last_insert_rowid;
    decltype(&::sqlite3_libversion) sqlite3_libversion;
    decltype(&::sqlite3_bind_zeroblob) sqlite3_bind_zeroblob;
    decltype(&::sqlite3_create_collation16) sqlite3_create_collation16;
    decltype(&::sqlite3_open) sqlite3_open;
    decltype(&::sqlite3_open_v2) sqlite3_open_v2;
    decltype(&::sqlite3_prepare16) sqlite3_prepare16;
    decltype(&::sqlite3_threadsafe) sqlite3_threadsafe;
    // The value accessors the row reader uses.
    decltype(&::sqlite3_column_blob) sqlite3_column_blob;
    decltype(&::sqlite3_column_bytes) sqlite3_column_bytes;
    decltype(&::sqlite3_column_text16) sqlite3_column_text16;
    decltype(&::sqlite3_column_bytes16) sqlite3_column_bytes16;
    decltype(&::sqlite3_column_int64) sqlite3_column_int64;
    decltype(&::sqlite3_column_double) sqlite3_column_double;
    // The grid writer reads each value once, under the connection's lock held for the whole query.
    decltype(&::sqlite3_db_mutex) sqlite3_db_mutex;
    decltype(&::sqlite3_mutex_enter) sqlite3_mutex_enter;
    decltype(&::sqlite3_mutex_leave) sqlite3_mutex_leave;
    decltype(&::sqlite3_value_type) sqlite3_value_type;
    decltype(&::sqlite3_value_int64) sqlite3_value_int64;
    decltype(&::sqlite3_value_double) sqlite3_value_double;
    decltype(&::sqlite3_value_text16) sqlite3_value_text16;
    decltype(&::sqlite3_value_bytes16) sqlite3_value_bytes16;
    // The file of an attached database, whose header tells whether it changed.
    decltype(&::sqlite3_file_control) sqlite3_file_control;
};

class TSQLite3ModuleLoader : public TModuleLoader<TSQLite3ModuleLoader> {
public:
    static void LoadMethods();
    static const TSQLite3Api& Api() { return fApi; }

private:
    static TSQLite3Api MakeStubs();
    static inline TSQLite3Api fApi = MakeStubs();
};

inline const TSQLite3Api& SQLite3() {
    return TSQLite3ModuleLoader::Api();
}

// The library file the service loads: "libsqlite3.so.0" in the program's own folder when it is
// there, otherwise the system's.
std::string SQLiteLibraryPath();
// Loads the library when it is not loaded yet; true when it is loaded afterwards.
bool EnsureSQLiteLoaded();
// The file the loaded library came from, links resolved (empty when not loaded), and the version
// its file name carries ("0.8.6" of libsqlite3.so.0.8.6; empty when it carries none).
std::string LoadedSQLiteFile();
std::string SQLiteFileVersion(const std::string& aFile);

} // namespace service
