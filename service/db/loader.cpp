/*
 * Opens a shared library through the dynamic linker and fills a table of SQLite function pointers
 * by name. EnsureSQLiteLoaded chooses the file, loads it under a lock and adjusts the engine
 * before its first use; after that, callers reach the engine through the one shared table behind
 * SQLite3(). A single macro list produces both the stub table and the bound one, so a call made
 * before loading raises.
 */
#include "service/db/loader.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {
// Lends LogError to the loader's static methods, which have no object of their own to log through.
class TLoaderLog : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TModuleLoader);
};
} // namespace

void RaiseModuleNotLoaded() {
    throw EModuleLoaderException(": Module not loaded, call .LoadModule first");
}

void RaiseEntryPointMissing(const char* aName) {
    throw EModuleLoaderException(
        foundation::SafeFormat("LoadMethod: Failed to find entrypoint for \"%s\"", {aName}));
}

void* OpenSharedLibrary(const std::string& aPath, std::string& aError) {
    // RTLD_NOW resolves the library's own undefined functions here, so a missing dependency fails
    // the load and not some later call. RTLD_LOCAL keeps its symbols from satisfying libraries
    // opened afterwards.
    void* handle = dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message once read and may return null, hence the single call kept in
        // a local.
        const char* error = dlerror();
        aError = error ? error : "unknown error";
    }
    return handle;
}

void CloseSharedLibrary(void* aHandle) {
    dlclose(aHandle);
}

void* FindSharedSymbol(void* aHandle, const char* aName) {
    return dlsym(aHandle, aName);
}

void LogLoaderError(const std::string& aText) {
    TLoaderLog().LogError(aText);
}

// Each name here must also be a member of TSQLite3Api, as both expansions write api.name. A member
// left out of this list stays a null pointer, without even the raising stub.
#define CORVANE_SQLITE_ENTRY_POINTS(X)                                                                       \
    X(sqlite3_open16)                                                                                        \
    X(sqlite3_close)                                                                                         \
    X(sqlite3_busy_timeout)                                                                                  \
    X(sqlite3_errmsg16) X(sqlite3_prepare16_v2) X(sqlite3_step) X(sqlite3_reset) X(sqlite3_finalize)         \
        X(sqlite3_bind_blob) X(sqlite3_bind_double) X(sqlite3_bind_int) X(sqlite3_bind_int64)                \
            X(sqlite3_bind_null) X(sqlite3_bind_text) X(sqlite3_bind_text16) X(sqlite3_clear_bindings)       \
                X(sqlite3_column_count) X(sqlite3_column_name16) X(sqlite3_column_type)                      \
                    X(sqlite3_column_value) X(sqlite3_data_count) X(sqlite3_changes)                         \
                        X(sqlite3_last_insert_rowid) X(sqlite3_libversion) X(sqlite3_bind_zeroblob)          \
                            X(sqlite3_create_collation16) X(sqlite3_open) X(sqlite3_open_v2)                 \
                                X(sqlite3_prepare16) X(sqlite3_threadsafe) X(sqlite3_column_blob)            \
                                    X(sqlite3_column_bytes) X(sqlite3_column_text16)                         \
                                        X(sqlite3_column_bytes16) X(sqlite3_column_int64)                    \
                                            X(sqlite3_column_double) X(sqlite3_db_mutex)                     \
                                                X(sqlite3_mutex_enter) X(sqlite3_mutex_leave)                \
                                                    X(sqlite3_value_type) X(sqlite3_value_int64)             \
                                                        X(sqlite3_value_double) X(sqlite3_value_text16)      \
                                                            X(sqlite3_value_bytes16) X(sqlite3_file_control)

// Runs as the initialiser of fApi, before a library can be open. The member's type selects the
// stub, so each one has the exact signature of the function it stands in for.
TSQLite3Api TSQLite3ModuleLoader::MakeStubs() {
    TSQLite3Api api{};
#define CORVANE_STUB(name) api.name = &TNotLoadedStub<decltype(api.name)>::Call;
    CORVANE_SQLITE_ENTRY_POINTS(CORVANE_STUB)
#undef CORVANE_STUB
    return api;
}

// Binds into a local table and copies it at the end: when LoadMethod raises on a missing name,
// fApi is untouched. LoadLibrary then unloads, which comes back here without a handle and fills in
// the stubs.
void TSQLite3ModuleLoader::LoadMethods() {
    TSQLite3Api api{};
#define CORVANE_BIND(name) LoadMethod(api.name, #name);
    CORVANE_SQLITE_ENTRY_POINTS(CORVANE_BIND)
#undef CORVANE_BIND
    fApi = api;
}

std::string SQLiteLibraryPath() {
    char exe[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string folder(exe, size_t(n));
        // Keeps the slash: "/opt/app/server" becomes "/opt/app/".
        folder.resize(folder.find_last_of('/') + 1);
        std::string own = folder + "libsqlite3.so.0";
        struct stat st {};
        if (stat(own.c_str(), &st) == 0) return own;
    }
    // Without a slash in the name, dlopen goes through the system's search path.
    return "libsqlite3.so.0";
}

std::string LoadedSQLiteFile() {
    if (!TSQLite3ModuleLoader::Loaded()) return std::string();
    Dl_info info{};
    // Any bound function would do here: dladdr turns its address back into the file that contains
    // it.
    if (!dladdr(reinterpret_cast<void*>(SQLite3().sqlite3_libversion), &info) || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    // Following the links matters because the real file's name usually carries the full version;
    // if that fails, the linker's own name is returned.
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

std::string SQLiteFileVersion(const std::string& aFile) {
    size_t so = aFile.rfind(".so.");
    // A slash after the match means it lies in a folder name: "/opt/x.so.1/lib" gives an empty
    // version, not "1/lib".
    return so == std::string::npos || aFile.find('/', so) != std::string::npos ? std::string()
                                                                               : aFile.substr(so + 4);
}

bool EnsureSQLiteLoaded() {
    static std::mutex lock;
    // Two first callers would otherwise both reach LoadLibrary, which throws when a library is
    // already loaded. A failed attempt is not remembered, so the next call tries again.
    std::lock_guard<std::mutex> guard(lock);
    if (TSQLite3ModuleLoader::Loaded()) return true;
    if (!TSQLite3ModuleLoader::LoadLibrary(SQLiteLibraryPath())) return false;
    // The engine's memory statistics, which nothing here reads, take one lock of the whole process
    // around every allocation: connections reading side by side would queue on it. Only possible
    // before the engine's first use; refused (and harmless) after it.
    if (void* config = TSQLite3ModuleLoader::FindSymbol("sqlite3_config"))
        reinterpret_cast<int (*)(int, ...)>(config)(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
}

} // namespace service
