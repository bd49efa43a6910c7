// A library folder of small fonts from Debian's font packages, added to a running service's
// catalogue as a user adds one, and waited for until every font is catalogued. Header only: a
// program that includes it links sqlite3.
#pragma once

#include "foundation/testing/waituntil.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace service::testing {

class TViewLoadCatalogue {
public:
    explicit TViewLoadCatalogue(std::string aRoot) : fRoot(std::move(aRoot)) {}

    // Copies up to aCount small fonts into a folder of the root and adds it to the library;
    // returns how many fonts the folder holds, -1 when the catalogue took no entry.
    int AddFonts(int aCount) {
        std::vector<std::filesystem::path> fonts;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts/truetype", ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".ttf" && it->file_size() < 400000)
                fonts.push_back(it->path());
        std::sort(fonts.begin(), fonts.end());
        const std::string folder = fRoot + "/loadfonts";
        std::filesystem::create_directories(folder);
        int copied = 0;
        for (const auto& font : fonts) {
            if (copied == aCount) break;
            std::filesystem::copy_file(font, folder + "/" + font.filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
            ++copied;
        }
        // What adding a folder asks of the service: its library worker picks the row up.
        if (!Exec("INSERT INTO library (path, recursive, flags, provider, forcerefresh, interval) VALUES ('" +
                  folder + "/', '-', 2, 'F', 'Y', 0)"))
            return -1;
        return copied;
    }

    // The folder was walked to the end and aFonts of its files are catalogued.
    bool WaitUntilCatalogued(int aFonts, std::chrono::seconds aTimeout) {
        return foundation::testing::WaitUntil(
            [&] {
                return Int("SELECT COUNT(1) FROM library WHERE forcerefresh = 'N' AND refreshed > 0 AND "
                           "(CAST(flags AS integer) & 6656) = 0") == 1 &&
                       Int("SELECT COUNT(*) FROM resources WHERE available = 'Y'") >= aFonts;
            },
            aTimeout);
    }

    std::string State() {
        return "library done " +
               std::to_string(
                   Int("SELECT COUNT(1) FROM library WHERE forcerefresh = 'N' AND refreshed > 0")) +
               ", stored " + std::to_string(Int("SELECT COUNT(*) FROM resources WHERE available = 'Y'")) +
               ", fonts " + std::to_string(Int("SELECT COUNT(*) FROM fonts"));
    }

private:
    std::string Catalogue() const { return fRoot + "/programdata/Orvendal Corvane/data/fonts.db3"; }

    template <class F> bool WithDatabase(F&& aUse) {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open_v2(Catalogue().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_busy_timeout(db, 10000);
            ok = aUse(db);
        }
        sqlite3_close(db);
        return ok;
    }
    bool Exec(const std::string& aSQL) {
        return WithDatabase([&](sqlite3* aDb) {
            return sqlite3_exec(aDb, aSQL.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        });
    }
    int Int(const std::string& aSQL) {
        int value = -1;
        WithDatabase([&](sqlite3* aDb) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(aDb, aSQL.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
            if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
            return true;
        });
        return value;
    }

    std::string fRoot;
};

} // namespace service::testing
