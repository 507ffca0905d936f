// Time of the time responses and mode shapes against a whole run of the
// Navion example: one 600-step response from the model in memory (the
// exact stepping alone, and with the mode start, the modal participation and
// the default grid), the mode shapes with their amplitude ratios, and the
// table and plot written from a response.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "linstab/run.h"
#include "response/response.h"

namespace {

using namespace linstab;

std::string navion_deck() {
  std::ifstream f(std::string(LINSTAB_SOURCE_DIR) + "/examples/navion/navion.dat", std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

RunOptions in_memory() {
  RunOptions opt;
  opt.reports_in_memory = true;
  return opt;
}

response::RunModel navion_model() {
  const RunResult r = run_deck_text(navion_deck(), in_memory());
  return response::run_model(*r.model, &*r.modal, r.deck.title);
}

std::vector<double> grid_600() {
  std::vector<double> t(601);
  for (int k = 0; k <= 600; ++k) t[static_cast<std::size_t>(k)] = k * 0.02;
  return t;
}

// The whole run: deck text to named modes, reports in memory.
void BM_WholeRun(benchmark::State& state) {
  const std::string deck = navion_deck();
  for (auto _ : state) {
    RunResult r = run_deck_text(deck, in_memory());
    benchmark::DoNotOptimize(r.modal->modes.size());
  }
}
BENCHMARK(BM_WholeRun);

// One 600-step response from a sideslip: discretisation, stepping, the
// check against the direct exponential, the derived outputs.
void BM_Response600Steps(benchmark::State& state) {
  const response::RunModel m = navion_model();
  response::StateVector x0 = response::StateVector::Zero();
  x0(4) = 0.0174533;
  const std::vector<double> t = grid_600();
  for (auto _ : state) {
    response::Response r = response::simulate(m.A, x0, t, m.reference);
    benchmark::DoNotOptimize(r.states.data());
  }
}
BENCHMARK(BM_Response600Steps);

// The same with what the command line adds: the Dutch-roll start, the
// modal participation and the default grid (405 steps for this start).
void BM_ResponseFromMode(benchmark::State& state) {
  const response::RunModel m = navion_model();
  for (auto _ : state) {
    response::ResponseCase c = response::response_case(m, "mode:dutch-roll");
    benchmark::DoNotOptimize(c.run.response.states.data());
  }
}
BENCHMARK(BM_ResponseFromMode);

// The mode shapes and amplitude ratios of the five modes.
void BM_ModeShapes(benchmark::State& state) {
  const response::RunModel m = navion_model();
  for (auto _ : state) {
    std::vector<response::ModeShape> s = response::mode_shapes(m.modes, m.reference);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_ModeShapes);

// The CSV table and the SVG plot of a 600-step response.
void BM_ResponseTableAndPlot(benchmark::State& state) {
  const response::RunModel m = navion_model();
  response::ResponseCase c;
  c.title = m.title;
  c.run.x0(4) = 0.0174533;
  c.run.description = response::describe_state(c.run.x0);
  c.run.duration = 12;
  c.run.dt = 0.02;
  c.run.steps = 600;
  c.run.response = response::simulate(m.A, c.run.x0, grid_600(), m.reference);
  for (auto _ : state) {
    std::string csv = response::response_csv(c);
    std::string svg = response::response_svg(c);
    benchmark::DoNotOptimize(csv.data());
    benchmark::DoNotOptimize(svg.data());
  }
}
BENCHMARK(BM_ResponseTableAndPlot);

}  // namespace

BENCHMARK_MAIN();
