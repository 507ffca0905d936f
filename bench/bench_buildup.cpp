// Time of one whole build-up run of the Navion example deck, in process:
// from the deck text through the derivative build-up, the equations of
// motion and the system matrix to both report files, held in memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "driver/driver.h"

namespace {

std::string navion_deck() {
  std::ifstream f(std::string(LINSTAB_SOURCE_DIR) + "/examples/navion/navion.dat",
                  std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void run_deck(benchmark::State& state, const std::string& deck) {
  if (deck.empty()) {
    state.SkipWithError("examples/navion/navion.dat not found");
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
void BM_NavionBuildUpRun(benchmark::State& state) { run_deck(state, navion_deck()); }

// The same deck without the eigen-analysis: build-up and system matrix only.
void BM_NavionBuildUpNoEigen(benchmark::State& state) {
  std::string deck = navion_deck();
  const std::size_t eol = deck.find('\n');
  if (eol != std::string::npos && deck.compare(eol + 1, 1, "T") == 0) deck[eol + 1] = 'F';
  run_deck(state, deck);
}

BENCHMARK(BM_NavionBuildUpRun);
BENCHMARK(BM_NavionBuildUpNoEigen);

}  // namespace

BENCHMARK_MAIN();
