// Throughput of a parameter study: a Monte Carlo study of the Navion's
// lateral derivatives (+-15 %, 100,000 cases) on one thread and on every
// core, against one 8 x 8 Eigen::EigenSolver call (eigenvalues and vectors)
// on the Navion's system matrix, the floor of the work of one case.  After
// the benchmarks the ratio of one case's cost to one solve is printed.
#include <benchmark/benchmark.h>

#include <Eigen/Eigenvalues>

#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "linstab/linstab.h"
#include "linstab/study.h"
#include "linstab/study_output.h"

namespace {

constexpr std::uint64_t kCases = 100000;

const linstab::Deck& navion() {
  static const linstab::Deck d = linstab::read_deck(LINSTAB_SOURCE_DIR "/examples/navion/navion.dat");
  return d;
}

linstab::StudyOptions lateral_monte_carlo(unsigned threads) {
  linstab::StudyOptions o;
  o.monte_carlo = kCases;
  o.seed = 1;
  o.threads = threads;
  for (const char* name : {"CBETA(2)", "CBETA(4)", "CBETA(6)", "CWRTP(4)", "CWRTP(6)", "CWRTR(4)", "CWRTR(6)"})
    o.perturb.push_back(linstab::percent_perturbation(name, 15));
  return o;
}

void BM_EigenSolver8(benchmark::State& state) {
  const linstab::Matrix8 A = linstab::build_model(navion()).A;
  for (auto _ : state) {
    Eigen::EigenSolver<linstab::Matrix8> es(A, true);
    benchmark::DoNotOptimize(es.eigenvalues()[0]);
  }
}

// The same solve without the eigenvectors: what one case is measured against.
void BM_EigenSolver8Values(benchmark::State& state) {
  const linstab::Matrix8 A = linstab::build_model(navion()).A;
  for (auto _ : state) {
    Eigen::EigenSolver<linstab::Matrix8> es(A, false);
    benchmark::DoNotOptimize(es.eigenvalues()[0]);
  }
}

// One Monte Carlo case in memory: values, deck, model, eigen-analysis,
// names, matching to the nominal (Study::evaluate_case does all but the
// matching; Study::run adds it).
void BM_OneCase(benchmark::State& state) {
  const linstab::Study study(navion(), lateral_monte_carlo(1));
  std::uint64_t n = 0;
  for (auto _ : state) {
    linstab::CaseResult c = study.evaluate_case(n);
    benchmark::DoNotOptimize(c.modal.eigenvalues.data());
    n = (n + 1) % kCases;
  }
}

// The whole study through Study::run; state.range(0) threads (0: every core).
void BM_MonteCarlo(benchmark::State& state) {
  const linstab::Study study(navion(), lateral_monte_carlo(static_cast<unsigned>(state.range(0))));
  std::uint64_t unstable = 0;
  for (auto _ : state)
    study.run([&](const linstab::CaseResult& c) { unstable += c.modal.modes.empty() ? 0 : 1; });
  benchmark::DoNotOptimize(unstable);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCases));
}

// The same with the CSV table written (to memory) as the command line
// writes it: each case's rows formatted on the worker threads, written in
// case order by the calling thread; state.range(0) threads (0: every core).
void BM_MonteCarloWithTable(benchmark::State& state) {
  const linstab::Study study(navion(), lateral_monte_carlo(static_cast<unsigned>(state.range(0))));
  for (auto _ : state) {
    std::ostringstream out;
    linstab::StudyTable table(out, linstab::TableFormat::Csv, study);
    study.run([&](const linstab::CaseResult& c, std::string& rows) { table.format(c, rows); },
              [&](const linstab::CaseResult& c) { table.write(c.formatted); });
    benchmark::DoNotOptimize(out.tellp());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCases));
}

BENCHMARK(BM_EigenSolver8);
BENCHMARK(BM_EigenSolver8Values);
BENCHMARK(BM_OneCase);
BENCHMARK(BM_MonteCarlo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_MonteCarloWithTable)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the real time per iteration of every run for the closing figures.
class Figures : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration)
        seconds[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  const auto& s = figures.seconds;
  const auto solve = s.find("BM_EigenSolver8");
  const auto values = s.find("BM_EigenSolver8Values");
  const auto single = s.find("BM_OneCase");
  if (values != s.end() && single != s.end())
    std::printf("\none case (evaluate_case) / values-only EigenSolver: %.2f us / %.2f us = %.2f (goal: at most 2)\n",
                single->second * 1e6, values->second * 1e6, single->second / values->second);
  const auto one = s.find("BM_MonteCarlo/1/min_time:2.000/real_time");
  const auto all = s.find("BM_MonteCarlo/0/min_time:2.000/real_time");
  if (solve == s.end() || one == s.end() || all == s.end()) return 0;
  const double case_one = one->second / static_cast<double>(kCases);
  const double case_all = all->second / static_cast<double>(kCases);
  std::printf("\n8x8 EigenSolver call:            %10.2f us\n", solve->second * 1e6);
  std::printf("one case, one thread:            %10.2f us  (%.0f cases/s)\n", case_one * 1e6, 1.0 / case_one);
  std::printf("one case, %2u threads:            %10.2f us  (%.0f cases/s, %.1fx)\n",
              std::thread::hardware_concurrency(), case_all * 1e6, 1.0 / case_all, case_one / case_all);
  std::printf("case cost / EigenSolver call:    %10.2f  (goal: at most 3)\n", case_one / solve->second);
  return 0;
}
