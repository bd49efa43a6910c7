// The font tree at 100,000 fonts (or CORVANE_BENCH_FONTS): a catalogue filled by
// scripts/make-catalogue through the real tables, its view serialised by the service's own view
// generator. Building the tree, re-sorting by another column, the incremental search and the
// rebuild for a quick-search result, beside the floor: reading the two result sets the tree is
// built from.
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/tests/viewfixture.h"
#include "bench/support/benchcatalogue.h"
#include "platform/system.h"
#include "service/db/dbmgr.h"
#include "service/db/virtualset.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>

namespace {

int Fonts() {
    const char* count = std::getenv("CORVANE_BENCH_FONTS");
    return count ? std::atoi(count) : 100000;
}

using app::testing::TViewBytes;

class TCatalogue {
public:
    TCatalogue() {
        bench::FillBenchCatalogue(Fonts());
        All = fView.View("[fields]\n");
        // The quick search writes a view definition on the family name; its result is a new view.
        Search = fView.View("[fields]\nfamily=Family 7\nfamilyop=like\n");
    }
    TViewBytes All, Search;

private:
    app::testing::TViewFixture fView;
};

TCatalogue& Catalogue() {
    static TCatalogue catalogue;
    return catalogue;
}

QApplication& Application() {
    static int argc = 1;
    static char name[] = "fontlist_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *application;
}

struct TSets {
    std::unique_ptr<app::TFontDataSet> Data;
    std::unique_ptr<app::TFontInfoSet> Info;
};

TSets Read(const TViewBytes& aBytes) {
    auto data = std::make_unique<app::TFontDataSet>();
    auto info = std::make_unique<app::TFontInfoSet>();
    // As the view generator module reads a reply.
    if (!app::ReadFontView(aBytes.FontData.data(), aBytes.FontData.size(), aBytes.FontInfo.data(),
                           aBytes.FontInfo.size(), *data, *info))
        throw std::runtime_error("font data");
    return {std::move(data), std::move(info)};
}

// Replaced sets go to the garbage collector in the program, freed off the call: here they wait
// until the benchmark ends.
std::vector<TSets>& Discarded() {
    static std::vector<TSets> discarded;
    return discarded;
}

void Quiet(app::TVirtualFontTreeView& aTree) {
    aTree.OnDiscardSets = [](std::unique_ptr<app::TFontDataSet> aData,
                             std::unique_ptr<app::TFontInfoSet> aInfo) {
        Discarded().push_back({std::move(aData), std::move(aInfo)});
    };
}

// The floor: both result sets read from the bytes the service sent.
void BM_DeserialiseRows(benchmark::State& state) {
    const TViewBytes& bytes = Catalogue().All;
    for (auto _ : state) {
        TSets sets = Read(bytes);
        benchmark::DoNotOptimize(sets.Data->RowCount());
    }
    state.counters["rows"] = double(Read(bytes).Data->RowCount());
}
BENCHMARK(BM_DeserialiseRows)->Unit(benchmark::kMillisecond);

// Building the tree from the sets: flat (0), by family (1), by weight and family (2).
void BM_BuildTree(benchmark::State& state) {
    const TViewBytes& bytes = Catalogue().All;
    app::TVirtualFontTreeView tree;
    Quiet(tree);
    tree.SetFamilyGrouping(state.range(0) >= 1);
    tree.SetCategory(state.range(0) == 2 ? app::ckWeight : app::ckNone);
    for (auto _ : state) {
        state.PauseTiming();
        Discarded().clear();
        TSets sets = Read(bytes);
        state.ResumeTiming();
        tree.SetViewData(std::move(sets.Data), std::move(sets.Info));
    }
    state.counters["fonts"] = tree.FontCount();
}
BENCHMARK(BM_BuildTree)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same through the widget: the tree, the model reset and the view's layout of the rows.
void BM_BuildTreeWidget(benchmark::State& state) {
    Application();
    const TViewBytes& bytes = Catalogue().All;
    app::TFontTreeWidget widget;
    Quiet(widget.Tree());
    widget.resize(800, 600);
    widget.show();
    for (auto _ : state) {
        state.PauseTiming();
        Discarded().clear();
        TSets sets = Read(bytes);
        state.ResumeTiming();
        widget.Tree().SetViewData(std::move(sets.Data), std::move(sets.Info));
        QImage image(widget.size(), QImage::Format_ARGB32);
        widget.render(&image);
    }
}
BENCHMARK(BM_BuildTreeWidget)->Unit(benchmark::kMillisecond);

// A header click on another column re-sorts every font row.
void BM_ResortByColumn(benchmark::State& state) {
    TSets sets = Read(Catalogue().All);
    app::TVirtualFontTreeView tree;
    Quiet(tree);
    tree.SetViewData(std::move(sets.Data), std::move(sets.Info));
    const int columns[] = {app::ctFoundry, app::ctWeight, app::ctFullFontName, app::ctCreated, app::ctRating};
    size_t next = 0;
    for (auto _ : state) {
        tree.HeaderClick(columns[next++ % 5]);
    }
}
BENCHMARK(BM_ResortByColumn)->Unit(benchmark::kMillisecond);

// The first sort by a text column of a new view, which ranks the column's texts once; the next
// sorts by it compare the ranks (BM_ResortByColumn).
void BM_FirstSortByName(benchmark::State& state) {
    app::TVirtualFontTreeView tree;
    Quiet(tree);
    for (auto _ : state) {
        state.PauseTiming();
        Discarded().clear();
        TSets sets = Read(Catalogue().All);
        tree.SetViewData(std::move(sets.Data), std::move(sets.Info));
        state.ResumeTiming();
        tree.HeaderClick(app::ctFullFontName);
    }
}
BENCHMARK(BM_FirstSortByName)->Unit(benchmark::kMillisecond);

// Typing a name: the incremental search over every row to a font near the end.
void BM_IncrementalSearch(benchmark::State& state) {
    TSets sets = Read(Catalogue().All);
    app::TVirtualFontTreeView tree;
    Quiet(tree);
    tree.SetViewData(std::move(sets.Data), std::move(sets.Info));
    const std::string last = "Generated Family " + std::to_string(Fonts() / 4 - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.IncrementalSearch(last));
    }
}
BENCHMARK(BM_IncrementalSearch)->Unit(benchmark::kMillisecond);

// The quick search's result replaces the view of all fonts, keeping selection and focus.
void BM_QuickSearchFilter(benchmark::State& state) {
    app::TVirtualFontTreeView tree;
    Quiet(tree);
    size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Discarded().clear();
        TSets all = Read(Catalogue().All);
        tree.SetViewData(std::move(all.Data), std::move(all.Info));
        TSets found = Read(Catalogue().Search);
        state.ResumeTiming();
        tree.UpdateViewData(std::move(found.Data), std::move(found.Info));
        shown = tree.FontCount();
    }
    state.counters["fonts"] = double(shown);
}
BENCHMARK(BM_QuickSearchFilter)->Unit(benchmark::kMillisecond);

// The floor as the program reads a reply: its allocator maps every large block fresh (the fixed
// thresholds it sets at start), so the read takes a page fault per page it fills; the sets are
// freed outside the time, as the program's collector frees them. Last, as the thresholds stay.
void BM_DeserialiseRowsFreshBlocks(benchmark::State& state) {
    platform::LimitRetainedMemory();
    const TViewBytes& bytes = Catalogue().All;
    for (auto _ : state) {
        TSets sets = Read(bytes);
        benchmark::DoNotOptimize(sets.Data->RowCount());
        state.PauseTiming();
        sets = {};
        state.ResumeTiming();
    }
    const TSets sets = Read(bytes);
    state.counters["columns"] = sets.Data->ColumnCount();
    state.counters["filled_mb"] = double(sets.Data->Footprint()) / (1 << 20);
    state.counters["grid_mb"] = double(bytes.FontData.size()) / (1 << 20);
}
BENCHMARK(BM_DeserialiseRowsFreshBlocks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
