// A catalogue of a million fonts takes minutes to make: each size is made once by
// scripts/make-catalogue into a catalogue the service created and kept under .bench-cat/ in the
// source tree (not committed), then copied into the next runs' fresh catalogues. The vault's
// database goes with it, as the service checks that the two belong together.
#pragma once

#include "service/db/config.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

namespace detail {

// Through SQLite's backup, under its locks: a running service may hold the databases open.
inline void CopyDatabase(const std::string& aFrom, const std::string& aTo) {
    const std::string copy = "/usr/bin/python3 -c 'import sqlite3,sys; d=sqlite3.connect(sys.argv[2]); "
                             "sqlite3.connect(sys.argv[1]).backup(d); d.close()' '" +
                             aFrom + "' '" + aTo + "'";
    if (std::system(copy.c_str()) != 0) throw std::runtime_error("copying " + aFrom + " failed");
}

} // namespace detail

// Fills the catalogue of the current root (CORVANE_ROOT), before a service opens it, with aFonts
// fonts; aKind keeps apart the catalogues of different makers. (A running service does not start
// again on databases copied in under it: bench/lettrix fills its service's catalogue afresh.)
inline void FillBenchCatalogue(int aFonts, const std::string& aKind = "host") {
    namespace fs = std::filesystem;
    const std::string main = service::config::MainDatabasePath(), vault = service::config::VaultDatabasePath();
    const fs::path kept = fs::path(CORVANE_SOURCE_DIR) / ".bench-cat" / (aKind + "-" + std::to_string(aFonts));
    if (fs::exists(kept / "fonts.db3") && fs::exists(kept / "vault.vlt")) {
        detail::CopyDatabase((kept / "fonts.db3").string(), main);
        detail::CopyDatabase((kept / "vault.vlt").string(), vault);
        return;
    }
    const std::string fill = std::string("/usr/bin/python3 '") + CORVANE_SOURCE_DIR + "/scripts/make-catalogue' '" +
                             main + "' " + std::to_string(aFonts);
    if (std::system(fill.c_str()) != 0) throw std::runtime_error("scripts/make-catalogue failed");
    const fs::path part = kept.string() + ".part";
    fs::remove_all(part);
    fs::create_directories(part);
    detail::CopyDatabase(main, (part / "fonts.db3").string());
    detail::CopyDatabase(vault, (part / "vault.vlt").string());
    fs::remove_all(kept);
    fs::rename(part, kept);
}

} // namespace bench
