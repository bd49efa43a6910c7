// The Debian package built from this build tree holds every program that exists, the systemd user
// unit, the autostart and desktop entries, the icon and the fontconfig include, each at its place.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The command's standard output, and its exit status.
std::string Output(const std::string& aCommand, int& aStatus) {
    std::string out;
    FILE* pipe = popen(aCommand.c_str(), "r");
    if (!pipe) {
        aStatus = -1;
        return out;
    }
    std::array<char, 4096> buffer;
    size_t n;
    // fread gives 0 at the end of the output, so text longer than the buffer is gathered over
    // several rounds.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    // Waits for the command to end; 0 stands for a normal exit with code 0.
    aStatus = pclose(pipe);
    return out;
}

// Single quotes keep spaces and shell characters literal. The text itself must hold no single
// quote.
std::string Quoted(const std::string& aText) {
    return "'" + aText + "'";
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time in separate directories.
        fOut = std::filesystem::temp_directory_path() / ("corvane_deb_" + std::to_string(::getpid()));
        std::filesystem::create_directories(fOut);
    }
    void TearDown() override {
        // With an error_code remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(fOut, ignored);
    }
    std::filesystem::path fOut;
};

TEST_F(PackageTest, DebianPackageLaysOutEveryFileAtItsPlace) {
    int status = 0;
    const std::string log = Output("cpack --config " + Quoted(CORVANE_CPACK_CONFIG) + " -G DEB -B " +
                                       Quoted(fOut.string()) + " 2>&1",
                                   status);
    ASSERT_EQ(status, 0) << log;
    std::filesystem::path deb;
    // The package's file name is not known here, so it is found by its extension, in the top
    // directory only.
    for (const auto& entry : std::filesystem::directory_iterator(fOut))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << log;

    const std::string listing = Output("dpkg-deb --contents " + Quoted(deb.string()), status);
    ASSERT_EQ(status, 0);
    std::set<std::string> files;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // The path is the last column; a link's target follows " -> ".
        std::string path = line.substr(line.find_last_of(' ') + 1);
        // For a line ending in " ./usr/bin/a -> b" the last column is b; the text between the
        // space before the path and the arrow gives ./usr/bin/a.
        if (size_t arrow = line.find(" -> "); arrow != std::string::npos)
            path = line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1);
        files.insert(path);
    }
    std::istringstream expected(CORVANE_PACKAGE_FILES);
    for (std::string path; std::getline(expected, path, '|');) {
        if (path.empty()) continue;
        // dpkg-deb lists paths with a leading "./", which the expected names lack.
        EXPECT_TRUE(files.count("./" + path)) << path << " missing from\n" << listing;
    }

    // Asked for two fields, dpkg-deb prints each with its name, which the first check below relies
    // on.
    const std::string control =
        Output("dpkg-deb --field " + Quoted(deb.string()) + " Package Depends", status);
    EXPECT_NE(control.find("Package: corvane"), std::string::npos) << control;
    EXPECT_NE(control.find("fontconfig"), std::string::npos) << control;
}

} // namespace
