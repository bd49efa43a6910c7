// Compiles arbitrary definitions and checks that no text of them escapes its quotes: the statement
// must prepare as one SELECT or fail cleanly, never run a second statement.
#include "service/generators/viewcompiler.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

sqlite3* Schema() {
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        sqlite3_open(":memory:", &handle);
        sqlite3_exec(
            handle,
            "CREATE TABLE fonts(id, collection_id, installed, loaded);"
            "CREATE TABLE fonts_data(font_id, fullfontname, family_id, style, foundry_id, regular,"
            " italic, monospaced, symbol, variation, weight, width, classification, color);"
            "CREATE TABLE families(id, name); CREATE TABLE foundries(id, name);"
            "CREATE TABLE fonts_userdata(font_id, rating, comment);"
            "CREATE TABLE features_fonts(font_id, feature_id); CREATE TABLE tags(id, name);"
            "CREATE TABLE tags_fonts(tag_id, font_id); CREATE TABLE resources(collection_id, available);",
            nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    service::TViewCompiler compiler;
    std::string sql;
    if (!compiler.Compile(std::string(reinterpret_cast<const char*>(aData), aSize), sql)) return 0;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(Schema(), sql.c_str(), int(sql.size()), &statement, &tail) != SQLITE_OK) {
        // Texts are quoted and numbers re-printed, so every statement the compiler emits prepares.
        std::abort();
    }
    // Nothing may follow the one statement.
    if (tail && *tail) std::abort();
    sqlite3_finalize(statement);
    return 0;
}
