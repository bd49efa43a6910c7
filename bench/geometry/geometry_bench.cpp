// Curve-curve crossings and tight curve bounds over the property-table cases of the geometry
// tests, beside fontTools' bezierTools on the same cases in the same run. Each reports the time
// of one pass over all cases.
#include "fontengine/geometry/intersecting.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace fontengine;

namespace {

struct TCases {
    std::vector<std::pair<TBezierCubic, TBezierCubic>> Pairs;
    std::vector<TBezierQuadratic> Quadratics;
    std::vector<TBezierCubic> Cubics;
};

// The file is parsed once, on the first call, and kept for the rest of the run. The benchmarks
// call this before their timed loops, so reading and parsing stay out of the measured time.
const TCases& Cases() {
    static const TCases cases = [] {
        TCases c;
        std::ifstream file(GEOMETRY_CASES);
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            std::string kind, word;
            in >> kind;
            std::vector<double> v;
            // Numbers end at a lone "|" or at the end of the line; whatever follows the bar is
            // ignored.
            while (in >> word && word != "|")
                v.push_back(std::stod(word));
            // The index counts numbers, not points: p(2) is the point (v[2], v[3]). It isn't
            // range-checked, so a "cc" line must bring 16 numbers before the bar, "qb" 6 and "cb"
            // 8.
            auto p = [&](size_t i) { return CoordinatePoint(v[i], v[i + 1]); };
            if (kind == "cc") {
                c.Pairs.push_back({{p(0), p(2), p(4), p(6)}, {p(8), p(10), p(12), p(14)}});
                // Both curves of a pair also serve as bounds cases: 3 "cc" lines and 2 "cb" lines
                // give 3 pairs and 8 cubics.
                c.Cubics.push_back(c.Pairs.back().first);
                c.Cubics.push_back(c.Pairs.back().second);
            } else if (kind == "qb") {
                c.Quadratics.push_back({p(0), p(2), p(4)});
            } else if (kind == "cb") {
                c.Cubics.push_back({p(0), p(2), p(4), p(6)});
            }
        }
        return c;
    }();
    return cases;
}

void BM_CurveCurveCrossings(benchmark::State& state) {
    const TCases& c = Cases();
    for (auto _ : state)
        for (const auto& [a, b] : c.Pairs)
            benchmark::DoNotOptimize(TIntersecting::IntersectingBeziersCubic(a, b, 0, {}, {}));
    state.counters["pairs"] = double(c.Pairs.size());
}

void BM_TightBounds(benchmark::State& state) {
    const TCases& c = Cases();
    for (auto _ : state) {
        for (const auto& q : c.Quadratics)
            benchmark::DoNotOptimize(TIntersecting::MakeBoundingBoxFromQuadratic(q));
        for (const auto& k : c.Cubics)
            benchmark::DoNotOptimize(
                TIntersecting::MakeBoundingBoxFromCubic(k.PointA, k.PointB, k.PointC, k.PointD));
    }
    state.counters["segments"] = double(c.Quadratics.size() + c.Cubics.size());
}

// Runs the fontTools script and returns the seconds of one pass it reports, or -1.
double RunFontTools(const char* aKind, int aPasses) {
    std::string passes = std::to_string(aPasses);
    std::vector<std::string> args{"/usr/bin/python3", FONTTOOLS_SCRIPT, GEOMETRY_CASES, aKind, passes};
    // These pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps both pipe descriptors out of the script. The duplicate made on
    // descriptor 1 doesn't carry the flag, so it survives as the script's standard output.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading: while it stays open the pipe never
    // reports end of file, and the read loop would hang after the script exits.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n = 0;
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    if (rc == 0)
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait, so it is retried; other failures end the loop and leave
    // status at 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A script killed by a signal, a non-zero exit code and an exit without output all count as
    // failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return -1;
    return std::stod(out);
}

void FontToolsBenchmark(benchmark::State& state, const char* aKind, int aPasses) {
    if (access("/usr/bin/python3", X_OK) != 0) {
        state.SkipWithError("python3 is not installed");
        return;
    }
    for (auto _ : state) {
        const double seconds = RunFontTools(aKind, aPasses);
        if (seconds < 0) {
            state.SkipWithError("fontTools is not available");
            return;
        }
        // The script's own figure becomes the iteration's time, so process start and pipe reading
        // don't count. This needs UseManualTime at the registration.
        state.SetIterationTime(seconds);
    }
}

void BM_FontToolsCurveCurveCrossings(benchmark::State& state) {
    FontToolsBenchmark(state, "crossings", 1);
}
void BM_FontToolsTightBounds(benchmark::State& state) {
    // The script is asked for 20 passes here and 1 for the crossings; the value it returns is
    // still taken as the time of a single pass.
    FontToolsBenchmark(state, "bounds", 20);
}

} // namespace

BENCHMARK(BM_CurveCurveCrossings)->Unit(benchmark::kMillisecond);
// The count is fixed because each iteration starts a Python process; otherwise the library would
// go on adding iterations until enough manual time had built up.
BENCHMARK(BM_FontToolsCurveCurveCrossings)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TightBounds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FontToolsTightBounds)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
