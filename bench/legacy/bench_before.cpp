// The steps of the batch run as the sources before the pipeline split ran
// them, timed as closely as their structure allows: the whole run, the run
// without its eigen-analysis (reading and building), and EIGVEC with the
// naming of the modes on the Navion's system matrix (the analysis).  Built
// against those sources by scripts/bench_before_after.sh, not by CMake here.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "run/driver.h"
#include "output/api.h"
#include "modal/modal.h"

namespace {

std::string example_deck(const char* rel) {
  std::ifstream f(std::string(LINSTAB_SOURCE_DIR) + "/examples/" + rel,
                  std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

linstab::RunConfig config(const std::string& deck) {
  linstab::RunConfig cfg;
  cfg.deck_in_memory = true;
  cfg.deck_text = deck;
  cfg.outputs_in_memory = true;
  return cfg;
}

void BM_Before_WholeRun(benchmark::State& state) {
  const std::string deck = example_deck("navion/navion.dat");
  for (auto _ : state) {
    linstab::Run run(config(deck));
    benchmark::DoNotOptimize(linstab::run_analysis(run));
  }
}

void BM_Before_ReadAndBuild(benchmark::State& state) {
  std::string deck = example_deck("navion/navion.dat");
  deck[deck.find('\n') + 1] = 'F';
  for (auto _ : state) {
    linstab::Run run(config(deck));
    benchmark::DoNotOptimize(linstab::run_analysis(run));
  }
}

void BM_Before_Analyze(benchmark::State& state) {
  linstab::Run ref(config(example_deck("navion/navion.dat")));
  linstab::run_analysis(ref);
  for (auto _ : state) {
    linstab::Run run(config(""));
    run.s = ref.s;
    run.unit6.open_memory(6, "STAB6.DAT");
    run.unit8.open_memory(8, "STAB8.DAT");
    linstab::EIGVEC(run, 8, ref.d.ATRANS, ref.d.TITLE, 0);
    benchmark::DoNotOptimize(linstab::api::collect(run, 0).modes.size());
  }
}

// The run as the command line makes it: the batch run and the results of
// the run (mode summary, JSON and plot are built from them).
void BM_Before_WholeRunWithResults(benchmark::State& state) {
  const std::string deck = example_deck("navion/navion.dat");
  linstab::api::RunOptions options;
  options.reports_in_memory = true;
  for (auto _ : state) {
    linstab::api::Results r = linstab::api::run_deck_text(deck, options);
    benchmark::DoNotOptimize(r.modes.size());
  }
}

BENCHMARK(BM_Before_ReadAndBuild);
BENCHMARK(BM_Before_Analyze);
BENCHMARK(BM_Before_WholeRun);
BENCHMARK(BM_Before_WholeRunWithResults);

}  // namespace

BENCHMARK_MAIN();
