// A catalogue of a million fonts takes minutes to make: each size is made once by
// scripts/make-catalogue into a catalogue the service created and kept under .bench-cat/ in the
// source tree (not committed), then copied into the next runs' fresh catalogues.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

// A catalogue copied in under a running service is not one it starts on again (the end-to-end
// benchmark in bench/lettrix fills its service's catalogue afresh).
inline void FillBenchCatalogue(const std::string& aPath, int aFonts, const std::string& aKind = "fonts") {
    namespace fs = std::filesystem;
    const fs::path kept =
        fs::path(CORVANE_SOURCE_DIR) / ".bench-cat" / (aKind + "-" + std::to_string(aFonts) + ".db3");
    if (fs::exists(kept)) {
        // Through SQLite's backup, under its locks: the service may hold the catalogue open.
        const std::string copy = "/usr/bin/python3 -c 'import sqlite3,sys; d=sqlite3.connect(sys.argv[2]); "
                                 "sqlite3.connect(sys.argv[1]).backup(d); d.close()' '" +
                                 kept.string() + "' '" + aPath + "'";
        if (std::system(copy.c_str()) != 0) throw std::runtime_error("copying " + kept.string() + " failed");
        return;
    }
    const std::string fill = std::string("/usr/bin/python3 '") + CORVANE_SOURCE_DIR +
                             "/scripts/make-catalogue' '" + aPath + "' " + std::to_string(aFonts);
    if (std::system(fill.c_str()) != 0) throw std::runtime_error("scripts/make-catalogue failed");
    fs::create_directories(kept.parent_path());
    const fs::path part = kept.string() + ".part";
    fs::copy_file(aPath, part, fs::copy_options::overwrite_existing);
    fs::rename(part, kept);
}

} // namespace bench
