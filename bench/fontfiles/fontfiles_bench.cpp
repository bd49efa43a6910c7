// Reading the font information of every OpenType font file under /usr/share/fonts (the files the
// service reads), beside fc-scan over the same files in the same run. Both report files per second.
#include "service/fontfiles/fontinformation.h"
#include "service/fontfiles/ttcinformation.h"

#include "bench/support/machinefonts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace service;

namespace {

const std::vector<std::string>& SfntFiles() { return bench::MachineSfntFiles(); }

// What the indexer reads of one file: recognise, load, extract, normalise.
size_t ReadInformation(const std::string& aPath) {
    // Recognition needs the first 117 bytes at most (and the file's size only below that); the
    // font then reads the whole file once.
    uint8_t head[128];
    size_t got = 0;
    {
        int fd = open(aPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        ssize_t n = read(fd, head, sizeof head);
        got = n > 0 ? size_t(n) : 0;
        close(fd);
    }
    foundation::TByteReader stream(head, got);
    const TFontFormatClass* cls = TFontFormats::FindSuitableFormat(stream);
    if (!cls) return 0;
    std::unique_ptr<TFontFormat> font = cls->Create();
    size_t faces = 0;
    try {
        font->LoadFromFile(aPath, 0, lfCharacterCount);
        std::unique_ptr<TFontFormatInformation> info =
            TFontFormatInformationFactory::CreateInstance(cls->ClassName);
        if (!info) return 0;
        info->ExtractFromFont(font.get());
        info->Normalize();
        auto* ttc = dynamic_cast<TTTCInformation*>(info.get());
        faces = ttc ? ttc->FontInfo().size() : 1;
        benchmark::DoNotOptimize(info->fFamily.data());
    } catch (const EFontIntegrityException&) {
    }
    return faces;
}

void BM_ReadFontInformation(benchmark::State& state) {
    const auto& files = SfntFiles();
    size_t faces = 0;
    for (auto _ : state)
        for (const std::string& f : files)
            faces += ReadInformation(f);
    state.counters["files"] = double(files.size());
    state.counters["files_per_second"] =
        benchmark::Counter(double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["faces"] = double(faces) / double(state.iterations());
}

// fc-scan over the same files, its output drained through a pipe; the child is always reaped.
bool RunFcScan(const std::vector<std::string>& aFiles) {
    std::vector<std::string> args{"/usr/bin/fc-scan", "--format=%{file}\n"};
    args.insert(args.end(), aFiles.begin(), aFiles.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char buf[65536];
    if (rc == 0)
        while (read(fds[0], buf, sizeof buf) > 0) {
        }
    close(fds[0]);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status);
}

void BM_FcScan(benchmark::State& state) {
    const auto& files = SfntFiles();
    if (access("/usr/bin/fc-scan", X_OK) != 0) {
        state.SkipWithError("fc-scan is not installed");
        return;
    }
    for (auto _ : state)
        if (!RunFcScan(files)) state.SkipWithError("fc-scan failed");
    state.counters["files"] = double(files.size());
    state.counters["files_per_second"] =
        benchmark::Counter(double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ReadFontInformation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FcScan)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
