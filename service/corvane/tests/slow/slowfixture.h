// The corvane program against what a hostile local program or a full disk does to it: each test
// starts the program on its own temporary machine root and drives it from outside, through its
// pipe and its databases, as it was found.
#pragma once

#include "../programrun.h"
#include "foundation/testing/waituntil.h"
#include "service/host/tests/testclient.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace slowtest {

using namespace hosttest;
using namespace std::chrono_literals;

// True when the process has a mount namespace of its own (see main).
extern bool gPrivateMounts;

// A plain connection to one of the service's databases, as an outside reader has.
class TDatabase {
public:
    explicit TDatabase(const std::string& aPath) {
        if (sqlite3_open_v2(aPath.c_str(), &fDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + aPath);
        sqlite3_busy_timeout(fDb, 10000);
    }
    ~TDatabase() { sqlite3_close(fDb); }
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    void Exec(const std::string& aSQL) {
        char* message = nullptr;
        if (sqlite3_exec(fDb, aSQL.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(aSQL + ": " + text);
        }
    }
    // The first column of the first row as text, "" without a row.
    std::string Scalar(const std::string& aSQL) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(fDb, aSQL.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(aSQL + ": " + sqlite3_errmsg(fDb));
        std::string value;
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(aSQL + ": step failed");
        return value;
    }
    int Int(const std::string& aSQL) {
        const std::string value = Scalar(aSQL);
        return value.empty() ? 0 : std::stoi(value);
    }

private:
    sqlite3* fDb = nullptr;
};

class SlowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-slow-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fRoot = pattern;
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        SetClientIdentity();
    }
    void TearDown() override {
        PrintStateOnFailure();
        std::filesystem::remove_all(fRoot);
    }

    // What a failed run leaves to read before its root goes: each run's output and the catalogue's
    // library entries and files as they were found.
    void PrintStateOnFailure() {
        if (!HasFailure() || fStatePrinted) return;
        fStatePrinted = true;
        std::vector<std::filesystem::path> outputs;
        std::error_code ec;
        for (const auto& file : std::filesystem::directory_iterator(fRoot, ec))
            if (file.path().extension() == ".out" || file.path().extension() == ".err")
                outputs.push_back(file.path());
        std::sort(outputs.begin(), outputs.end());
        for (const auto& file : outputs)
            std::cerr << "----- " << file.filename().string() << "\n" << ReadFile(file.string());
        if (!std::filesystem::exists(Catalogue())) return;
        try {
            TDatabase catalogue(Catalogue());
            std::cerr << "----- library\n"
                      << LibraryState() << "\n----- resources by availability\n"
                      << catalogue.Scalar("SELECT group_concat(available || ' ' || n, char(10)) FROM (SELECT "
                                          "available, COUNT(*) AS n FROM resources GROUP BY available)")
                      << "\n----- resources_error\n"
                      << catalogue.Scalar("SELECT group_concat(file_full_name || ' ' || available || ' ' || "
                                          "error_reason, char(10)) FROM resources_error")
                      << "\n----- fonts " << catalogue.Int("SELECT COUNT(*) FROM fonts") << "\n";
        } catch (const std::exception& e) {
            std::cerr << "----- catalogue unreadable: " << e.what() << "\n";
        }
    }

    std::string Base() const { return fRoot + "/programdata/Orvendal Corvane"; }
    std::string Catalogue() const { return Base() + "/data/fonts.db3"; }

    // Copies up to aCount small fonts of Debian's font packages into aFolder; returns how many.
    static int MakeLibrary(const std::string& aFolder, int aCount) {
        std::vector<std::filesystem::path> fonts;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts/truetype", ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && it->path().extension() == ".ttf" && it->file_size() < 400000)
                fonts.push_back(it->path());
        std::sort(fonts.begin(), fonts.end());
        std::filesystem::create_directories(aFolder);
        int copied = 0;
        for (const auto& font : fonts) {
            if (copied == aCount) break;
            std::filesystem::copy_file(font, aFolder + "/" + font.filename().string());
            ++copied;
        }
        return copied;
    }

    // What adding a folder to the library asks of the service: the worker picks the row up.
    void AddLibraryFolder(const std::string& aFolder) {
        TDatabase(Catalogue())
            .Exec("INSERT INTO library (path, recursive, flags, provider, forcerefresh, interval) VALUES ('" +
                  aFolder + "/', '-', 2, 'F', 'Y', 0)");
    }
    // The entry was walked to the end of a cycle and marked done.
    bool LibraryDone() {
        return TDatabase(Catalogue())
                   .Int("SELECT COUNT(1) FROM library WHERE forcerefresh = 'N' AND "
                        "refreshed > 0 AND (CAST(flags AS integer) & 6656) = 0") == 1;
    }

    int StoredFonts() {
        return TDatabase(Catalogue()).Int("SELECT COUNT(*) FROM resources WHERE available = 'Y'");
    }
    // The entry is marked done only once its folder's fonts are catalogued; the count is waited for
    // as well, so that a timeout shows which of the two fell short.
    bool WaitForEveryFontStored(int aFonts, std::chrono::seconds aTimeout) {
        return foundation::testing::WaitUntil([&] { return LibraryDone() && StoredFonts() >= aFonts; },
                                              aTimeout);
    }

    // The library entries as the catalogue holds them, one line each.
    std::string LibraryState() {
        return TDatabase(Catalogue())
            .Scalar("SELECT group_concat('id ' || id || ' flags ' || flags || ' forcerefresh ' || "
                    "forcerefresh || "
                    "' refreshed ' || refreshed || ' cycleid ' || cycleid, char(10)) FROM library");
    }

    // The first status a new client is told, or nothing when it was not served in time.
    static std::optional<TStatusSeen> StatusOfANewClient(int aTimeoutMs = 3000) {
        TTestClient client;
        if (!client.Connect() || !client.WaitStatuses(1, aTimeoutMs)) return std::nullopt;
        return client.Statuses().front();
    }

    std::string fRoot;
    bool fStatePrinted = false;
};

} // namespace slowtest
