// Every test of this program runs under a temporary machine root unless its caller chose one, so
// that error reports stored by failing threads and other machine-wide state never reach the real
// home folder, whichever test caused them.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

class TProcessRoot {
public:
    TProcessRoot() {
        // Tests that want the desktop's fonts followed or linked say so, with folders of their own.
        setenv("CORVANE_DESKTOP_FONTS", "0", 0);
        if (!std::getenv("CORVANE_ROOT")) {
            std::string path = "/tmp/corvane_tests_XXXXXX";
            if (!mkdtemp(path.data())) return;
            fPath = path;
            setenv("CORVANE_ROOT", fPath.c_str(), 1);
            // Qt, fontconfig and anything else that finds its files through the home folder or
            // the XDG folders (settings, user fonts, fontconfig includes, caches) stays inside this
            // root as well. A caller that chose the root (a test that starts itself again) has
            // already chosen these.
            const std::string home = fPath + "/home";
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
            setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
            // Temporary files too (TMPDIR, and GoogleTest's TempDir()): many tests name theirs
            // after the process or not at all, which other runs of the suite at the same time, or
            // files a killed run left behind, would meet in the shared /tmp.
            const std::string temp = fPath + "/tmp";
            if (mkdir(temp.c_str(), 0700) == 0) {
                setenv("TMPDIR", temp.c_str(), 1);
                setenv("TEST_TMPDIR", temp.c_str(), 1);
            }
        }
        // Session fonts are linked into the runtime folder: never the real user's.
        setenv("XDG_RUNTIME_DIR", (std::string(std::getenv("CORVANE_ROOT")) + "/runtime").c_str(), 1);
    }
    ~TProcessRoot() {
        if (fPath.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }

private:
    std::string fPath;
};

TProcessRoot gProcessRoot;

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps its caches until the process ends; Qt asks it from every widget test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
