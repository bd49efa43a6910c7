// A desktop of a test's own: a temporary home, machine root, runtime and configuration folders, and
// a fontconfig configuration with two font folders of its own (plus the user's fonts folder and the
// include this system writes), so that nothing reaches the real user's fonts or configuration.
#pragma once

#include "platform/fonts.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform::testing {

// Lives as long as one test needs the desktop: the constructor redirects the environment and the
// destructor restores it. The environment belongs to the whole process, so two of these must not
// overlap unless they are destroyed in reverse order.
class TTestDesktop {
public:
    TTestDesktop() {
        char pattern[] = "/tmp/corvane-desktop-XXXXXX";
        fTop = mkdtemp(pattern);
        for (const char* folder : {"a", "b", "home", "config", "root", "runtime", "cache"})
            std::filesystem::create_directories(fTop + "/" + folder);
        Set("HOME", fTop + "/home");
        Set("XDG_CONFIG_HOME", fTop + "/config");
        // Unset rather than redirected, so that the default below HOME applies, which is already
        // the temporary one.
        Set("XDG_DATA_HOME", std::nullopt);
        Set("XDG_RUNTIME_DIR", fTop + "/runtime");
        Set("CORVANE_ROOT", fTop + "/root");
        Set("CORVANE_DESKTOP_FONTS", "1");
        Set("FONTCONFIG_PATH", std::nullopt);
        Set("FONTCONFIG_FILE", fTop + "/fonts.conf");
        // Written after the variables are set, so folder functions that consult them answer with
        // paths inside the temporary desktop. The unnamed stream closes at the end of the
        // statement, so the file is complete before anything loads it.
        std::ofstream(fTop + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
            << "<fontconfig>\n  <dir>" << FolderA() << "</dir>\n  <dir>" << FolderB() << "</dir>\n"
            << "  <dir>" << UserFontsFolder() << "</dir>\n  <cachedir>" << fTop << "/cache</cachedir>\n"
            << "  <include ignore_missing=\"yes\">" << FontconfigIncludePath() << "</include>\n"
            << "</fontconfig>\n";
    }
    ~TTestDesktop() {
        for (const auto& [name, value] : fSaved)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        // The error code versions do not throw on file system errors, which matters in a
        // destructor.
        std::error_code ignored;
        // A test may have taken away access to this folder, and its contents could not be deleted
        // without it.
        std::filesystem::permissions(FolderB(), std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(fTop, ignored);
    }
    // A copy would restore the variables and delete the folder a second time.
    TTestDesktop(const TTestDesktop&) = delete;
    TTestDesktop& operator=(const TTestDesktop&) = delete;

    std::string Top() const { return fTop; }
    std::string FolderA() const { return fTop + "/a"; }
    std::string FolderB() const { return fTop + "/b"; }

    // fc-list's lines in the format given, over the test's configuration.
    static std::vector<std::string> FcList(const std::string& aFormat) {
        std::vector<std::string> lines;
        // The shell command inherits the redirected environment and thus the test's configuration.
        // The format sits in single quotes and must not contain one itself. fc-list gets a
        // backslash and an n, which it turns into the line end.
        FILE* pipe = popen(("fc-list --format '" + aFormat + "\\n' 2>/dev/null").c_str(), "r");
        if (!pipe) return lines;
        std::string out;
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        pclose(pipe);
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }
    static bool FcListsFamily(const std::string& aFamily) {
        // A font may list several family names separated by commas. Commas around both sides make
        // only whole names match: ",Foo," is not found in ",Foo Sans,Bar,".
        for (const std::string& family : FcList("%{family}"))
            if (("," + family + ",").find("," + aFamily + ",") != std::string::npos) return true;
        return false;
    }

private:
    void Set(const std::string& aName, const std::optional<std::string>& aValue) {
        const char* old = std::getenv(aName.c_str());
        // Only the first call for a name saves the old value, so setting a variable twice still
        // restores what was there before the test.
        if (!fSaved.count(aName)) fSaved[aName] = old ? std::optional<std::string>(old) : std::nullopt;
        if (aValue)
            setenv(aName.c_str(), aValue->c_str(), 1);
        else
            unsetenv(aName.c_str());
    }

    std::string fTop;
    // An empty optional records that the variable did not exist, so it is removed again instead of
    // being set to an empty text.
    std::map<std::string, std::optional<std::string>> fSaved;
};

} // namespace platform::testing
