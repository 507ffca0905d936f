// Time of each step of the pipeline on the Navion deck: read_deck (deck
// text to Deck, echoes to memory), build_model (Deck to LinearModel),
// analyze_modes (LinearModel to ModalAnalysis with named modes), the two
// together on an in-memory deck (what a parameter study calls), the whole
// batch run to both reports in memory (with and without the eigen-analysis)
// and the run with its results as the command line makes it.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/example_deck.h"
#include "run/driver.h"
#include "linstab/run.h"
#include "output/output.h"
#include "linstab/linstab.h"

namespace {

using linstab::bench::example_deck;

const std::string& navion() {
  static const std::string text = example_deck("navion/navion.dat");
  return text;
}

void BM_ReadDeck(benchmark::State& state) {
  for (auto _ : state) {
    linstab::Deck deck = linstab::read_deck_text(navion());
    benchmark::DoNotOptimize(deck.mass_slug);
  }
}

void BM_BuildModel(benchmark::State& state) {
  const linstab::Deck deck = linstab::read_deck_text(navion());
  for (auto _ : state) {
    linstab::LinearModel model = linstab::build_model(deck);
    benchmark::DoNotOptimize(model.A(0, 0));
  }
}

void BM_AnalyzeModes(benchmark::State& state) {
  const linstab::LinearModel model = linstab::build_model(linstab::read_deck_text(navion()));
  for (auto _ : state) {
    linstab::ModalAnalysis modes = linstab::analyze_modes(model);
    benchmark::DoNotOptimize(modes.eigenvalues.data());
  }
}

// One point of a parameter study: a changed value, the model and its modes.
void BM_BuildAndAnalyze(benchmark::State& state) {
  linstab::Deck deck = linstab::read_deck_text(navion());
  double cma = -0.683;
  for (auto _ : state) {
    cma = cma == -0.683 ? -0.7 : -0.683;
    deck.set("CALPHA(5)", cma);
    linstab::ModalAnalysis modes = linstab::analyze_modes(linstab::build_model(deck));
    benchmark::DoNotOptimize(modes.eigenvalues.data());
  }
}

void whole_run(benchmark::State& state, const std::string& deck) {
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

void BM_WholeRun(benchmark::State& state) { whole_run(state, navion()); }

// The batch run without the eigen-analysis: read, build, echo and the
// system-matrix block.
void BM_WholeRunNoEigen(benchmark::State& state) {
  std::string deck = navion();
  deck[deck.find('\n') + 1] = 'F';
  whole_run(state, deck);
}

// The run as the command line makes it: the batch run and the results of
// the run (mode summary, JSON and plot are built from them).
void BM_WholeRunWithResults(benchmark::State& state) {
  const std::string deck = example_deck("navion/navion.dat");
  linstab::RunOptions options;
  options.reports_in_memory = true;
  for (auto _ : state) {
    linstab::RunResult r = linstab::run_deck_text(deck, options);
    benchmark::DoNotOptimize(r.modal->modes.size());
  }
}

BENCHMARK(BM_ReadDeck);
BENCHMARK(BM_BuildModel);
BENCHMARK(BM_AnalyzeModes);
BENCHMARK(BM_BuildAndAnalyze);
BENCHMARK(BM_WholeRunNoEigen);
BENCHMARK(BM_WholeRun);
BENCHMARK(BM_WholeRunWithResults);

}  // namespace

BENCHMARK_MAIN();
