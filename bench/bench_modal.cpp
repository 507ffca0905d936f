// Time of one eigen-analysis of a light aircraft's 8 x 8 system matrix:
// characteristic polynomial, roots, eigenvalue table and eight eigenvectors
// written to memory units.
#include <benchmark/benchmark.h>

#include "modal/modal.h"
#include "tests/modal_fixtures.h"

namespace {

void run_analysis(benchmark::State& state, bool legacy_roots) {
  const linstab::Mat8 A = linstab::testing::plausible_aircraft(2);
  const std::string title = "BENCH AIRCRAFT      ";
  for (auto _ : state) {
    linstab::testing::MemoryRun run(legacy_roots);
    linstab::EIGVEC(run, 8, A, title, 0);
    benchmark::DoNotOptimize(run.modal.EIGR[0]);
  }
}

// The eigen-analysis as the report prints it, roots checked.
void BM_Eigvec(benchmark::State& state) { run_analysis(state, false); }
// The same with the roots of the polynomial search reported unchecked.
void BM_EigvecLegacyRoots(benchmark::State& state) { run_analysis(state, true); }

BENCHMARK(BM_Eigvec);
BENCHMARK(BM_EigvecLegacyRoots);

}  // namespace

BENCHMARK_MAIN();
