// Time of one whole run of an example deck, in process: from the deck text
// through the derivative build-up (or the direct input), the equations of
// motion and the system matrix to both report files, held in memory.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/example_deck.h"
#include "run/driver.h"

namespace {

using linstab::bench::example_deck;

void run_deck(benchmark::State& state, const std::string& deck) {
  if (deck.empty()) {
    state.SkipWithError("example deck not found");
    return;
  }
  for (auto _ : state) {
    linstab::RunConfig cfg;
    cfg.deck_in_memory = true;
    cfg.deck_text = deck;
    cfg.outputs_in_memory = true;
    linstab::Run run(cfg);
    const int status = linstab::run_analysis(run);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(run.unit8.memory().size());
  }
}

// The deck as shipped: build-up, system matrix and eigen-analysis.
void BM_NavionBuildUpRun(benchmark::State& state) { run_deck(state, example_deck("navion/navion.dat")); }

// The same deck without the eigen-analysis: build-up and system matrix only.
void BM_NavionBuildUpNoEigen(benchmark::State& state) {
  std::string deck = example_deck("navion/navion.dat");
  const std::size_t eol = deck.find('\n');
  if (eol != std::string::npos && deck.compare(eol + 1, 1, "T") == 0) deck[eol + 1] = 'F';
  run_deck(state, deck);
}

// The direct-input deck (INFO2 = 3) with its eigen-analysis.
void BM_DirectInputRun(benchmark::State& state) {
  run_deck(state, example_deck("direct-input/navion-alpha-beta.dat"));
}

BENCHMARK(BM_NavionBuildUpRun);
BENCHMARK(BM_DirectInputRun);
BENCHMARK(BM_NavionBuildUpNoEigen);

}  // namespace

BENCHMARK_MAIN();
