// The check of the polynomial's roots against a backward-stable eigenvalue
// computation: kept where the root search works, replaced where it accepted
// a root too early, and left alone with legacy_roots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "run/driver.h"
#include "golden_util.h"
#include "kernel/linalg/linalg.h"
#include "modal/modal.h"
#include "modal/verify.h"
#include "modal_fixtures.h"
#include "records/recio.h"

namespace linstab {
namespace {

using testing::Cx;
using testing::MemoryRun;

const std::string kTitle = "VERIFY TEST         ";

enum class Family { Aircraft, Airship };

struct Fixture {
  std::string name;
  Family family;
  std::uint32_t seed;
};

Mat8 matrix_of(const Fixture& f) {
  return f.family == Family::Aircraft ? testing::plausible_aircraft(f.seed)
                                      : testing::plausible_airship(f.seed);
}

// E13.6 as the report renders it, and the same without its leading blanks.
std::string e13_6(double x) {
  char buf[13];
  recio::format_exponent(buf, x, 13, 6, 0, 'E');
  return std::string(buf, 13);
}
std::string trimmed(const std::string& s) { return s.substr(s.find_first_not_of(' ')); }

// The eigenvalue table of a report: the N lines after the heading.
std::vector<std::string> table_of(const std::string& report, int N) {
  std::vector<std::string> out;
  std::size_t pos = report.find("MATRIX EIGENVALUES\r\n");
  pos = report.find("\r\n", pos) + 2;
  for (int i = 0; i < N; ++i) {
    const std::size_t e = report.find("\r\n", pos);
    out.push_back(report.substr(pos, e - pos));
    pos = e + 2;
  }
  return out;
}

// Matrices on which the root search accepts roots far from the eigenvalues,
// found by searching the seeds of the two families: light aircraft whose
// phugoid comes out as two real roots, and buoyant vehicles whose crowded
// slow modes come out shifted (airship_14999 is off by only 1e-3 relative
// and caught by the backward-error test alone).
const std::vector<Fixture> kFailing{
    {"aircraft_299", Family::Aircraft, 299},   {"aircraft_1093", Family::Aircraft, 1093},
    {"aircraft_1685", Family::Aircraft, 1685}, {"airship_5297", Family::Airship, 5297},
    {"airship_14999", Family::Airship, 14999}, {"airship_16366", Family::Airship, 16366}};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

class FailingSearch : public ::testing::TestWithParam<Fixture> {};

TEST_P(FailingSearch, LegacyRootsGiveTheSearchsReport) {
  const Mat8 A = matrix_of(GetParam());
  MemoryRun run(true);
  EIGVEC(run, 8, A, kTitle, 0);
  const ModalResults& m = run.modal;
  EXPECT_FALSE(m.corrected);
  EXPECT_TRUE(run.warnings.empty());
  // The fixture still fails the check.
  EXPECT_FALSE(check_roots(8, A, m.COEF, m.ROOTR, m.ROOTI).agree);

  // The table is what the root search gives for the same polynomial.
  double coef[9], re[8], im[8];
  for (int i = 0; i < 9; ++i) coef[i] = m.COEF[i];
  ASSERT_TRUE(POLRT(coef, 8, re, im));
  const std::vector<std::string> table = table_of(run.unit8.memory(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(table[i], " REAL PART = " + e13_6(re[i]) + " IMAG PART = " + e13_6(im[i]));
    EXPECT_EQ(m.EIGR[i], re[i]);
    EXPECT_EQ(m.EIGI[i], im[i]);
  }
}

TEST_P(FailingSearch, ReportsTheBackwardStableEigenvalues) {
  const Mat8 A = matrix_of(GetParam());
  MemoryRun legacy(true);
  EIGVEC(legacy, 8, A, kTitle, 0);
  MemoryRun run;
  EIGVEC(run, 8, A, kTitle, 0);
  const ModalResults& m = run.modal;
  ASSERT_TRUE(m.corrected);

  // The search's roots are kept as found.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(m.ROOTR[i], legacy.modal.ROOTR[i]);
    EXPECT_EQ(m.ROOTI[i], legacy.modal.ROOTI[i]);
  }

  // Reported values agree with Eigen's to the printed precision (within
  // one unit of the last printed digit, for values on a rounding boundary).
  std::vector<Cx> found;
  for (int i = 0; i < 8; ++i) found.emplace_back(m.EIGR[i], m.EIGI[i]);
  const std::vector<Cx> ref = testing::eigen_values(A);
  const std::vector<int> match = testing::match_values(found, ref);
  for (int i = 0; i < 8; ++i) {
    EXPECT_LE(std::abs(found[i] - ref[match[i]]), 1e-6 * std::abs(ref[match[i]]))
        << GetParam().name << " eigenvalue " << i + 1;
  }
  // Storage order: pairs adjacent with the positive imaginary part first,
  // real values exactly real.
  for (int i = 0; i < 8; ++i) {
    if (m.EIGI[i] > 0) {
      ASSERT_LT(i, 7);
      EXPECT_EQ(m.EIGR[i + 1], m.EIGR[i]);
      EXPECT_EQ(m.EIGI[i + 1], -m.EIGI[i]);
      ++i;
    } else {
      EXPECT_EQ(m.EIGI[i], 0.0) << "eigenvalue " << i + 1;
    }
  }

  // The warning names every eigenvalue whose printed value changed, with
  // the search's value and the reported one.
  const std::vector<std::string> before = table_of(legacy.unit8.memory(), 8);
  const std::vector<std::string> after = table_of(run.unit8.memory(), 8);
  ASSERT_GE(run.warnings.size(), 2u);
  EXPECT_NE(run.warnings[0].message.find("backward-stable"), std::string::npos);
  std::size_t named = 0;
  for (int i = 0; i < 8; ++i) {
    if (before[i] == after[i]) continue;
    ++named;
    const std::string head = "eigenvalue " + std::to_string(i + 1) + " corrected";
    bool seen = false;
    for (const Warning& warning : run.warnings) {
      const std::string& w = warning.message;
      if (w.rfind(head, 0) != 0) continue;
      seen = true;
      EXPECT_NE(w.find(trimmed(e13_6(m.ROOTR[i]))), std::string::npos) << w;
      EXPECT_NE(w.find(trimmed(e13_6(m.EIGR[i]))), std::string::npos) << w;
    }
    EXPECT_TRUE(seen) << head;
  }
  EXPECT_GE(named, 1u);
  EXPECT_EQ(run.warnings.size(), 1 + named);

  // The eigenvectors are built on the corrected values.
  ASSERT_EQ(m.vectors, 8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_LE(testing::eigenvector_residual(A, m, k), 1e-9) << GetParam().name << " k " << k;
  }
  // The layout is unchanged: as many records as the search's report.
  EXPECT_EQ(std::count(run.unit8.memory().begin(), run.unit8.memory().end(), '\n'),
            std::count(legacy.unit8.memory().begin(), legacy.unit8.memory().end(), '\n'));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FailingSearch, ::testing::ValuesIn(kFailing),
                         [](const auto& info) { return info.param.name; });

// Where the search works, the check keeps its roots: the report is byte for
// byte that of legacy_roots and no warning is raised.
TEST(VerifyRoots, WorkingSearchKeepsTheReport) {
  int checked = 0;
  for (const Family family : {Family::Aircraft, Family::Airship}) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
      const Fixture f{"", family, seed};
      const Mat8 A = matrix_of(f);
      MemoryRun legacy(true);
      EIGVEC(legacy, 8, A, kTitle, 0);
      if (!check_roots(8, A, legacy.modal.COEF, legacy.modal.ROOTR, legacy.modal.ROOTI).agree)
        continue;  // one of the rare failing seeds
      ++checked;
      MemoryRun run;
      EIGVEC(run, 8, A, kTitle, 0);
      EXPECT_FALSE(run.modal.corrected) << seed;
      EXPECT_TRUE(run.warnings.empty()) << seed;
      EXPECT_EQ(run.unit8.memory(), legacy.unit8.memory()) << seed;
      EXPECT_EQ(run.unit6.memory(), legacy.unit6.memory()) << seed;
    }
  }
  EXPECT_GE(checked, 110);
}

// A triple eigenvalue of a diagonal matrix: the polynomial scatters it by
// about the cube root of its rounding (2E-3, with a spurious oscillation).
// The agreement test treats the three as one cluster and lets the scatter
// pass, but the scattered roots are no eigenvalues of any matrix near
// SYSMAT (backward error 1.9E-4): they are replaced by the exact -1.
TEST(VerifyRoots, ScatteredMultipleRootIsReplaced) {
  Mat8 A;
  const double d[8] = {-1.0, -1.0, -1.0, -2.5, -4.0, -6.0, 0.5, -9.0};
  for (int i = 1; i <= 8; ++i) A(i, i) = d[i - 1];
  MemoryRun legacy(true);
  EIGVEC(legacy, 8, A, kTitle, 0);
  const RootCheck rc =
      check_roots(8, A, legacy.modal.COEF, legacy.modal.ROOTR, legacy.modal.ROOTI);
  ASSERT_TRUE(rc.computed);
  for (int j = 0; j < 8; ++j) {
    const bool triple = std::abs(rc.W[j] + 1.0) < 1e-12;
    EXPECT_EQ(rc.CLUSTER[j], triple ? 3 : 1) << rc.W[j];
  }
  EXPECT_LE(rc.WORST, 1.0);
  EXPECT_GT(rc.WORST_BERR, kBackwardLimit);
  EXPECT_FALSE(rc.agree);

  MemoryRun run;
  EIGVEC(run, 8, A, kTitle, 0);
  ASSERT_TRUE(run.modal.corrected);
  int minus_one = 0;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(run.modal.EIGI[i], 0.0);
    minus_one += run.modal.EIGR[i] == -1.0;
  }
  EXPECT_EQ(minus_one, 3);
  // The other roots were right and keep their indices and printed values.
  const std::vector<std::string> before = table_of(legacy.unit8.memory(), 8);
  const std::vector<std::string> after = table_of(run.unit8.memory(), 8);
  for (int i = 0; i < 8; ++i) {
    if (legacy.modal.ROOTI[i] == 0.0 && std::abs(legacy.modal.ROOTR[i] + 1.0) > 0.1) {
      EXPECT_EQ(after[i], before[i]);
    }
  }
}

// A matrix holding a NaN has no backward-stable eigenvalues to compare with.
TEST(VerifyRoots, NonFiniteMatrixIsNotChecked) {
  Mat8 A = testing::plausible_aircraft(1);
  A(2, 2) = std::nan("");
  double coef[9] = {}, re[8] = {}, im[8] = {};
  EXPECT_FALSE(check_roots(8, A, coef, re, im).computed);
  MemoryRun run;
  EIGVEC(run, 8, A, kTitle, 0);
  EXPECT_FALSE(run.modal.corrected);
}

// The direct-input decks with their derivatives ignored: the search scatters the seven-fold zero root of
// the INFO2 = 2 deck into a cluster of radius 1.3E-4 (with spurious growing
// oscillations); the check reports zeros to rounding instead.  The exact
// zeros of the INFO2 = 3 deck, taken off by the zero-constant deflation,
// agree and are kept.
TEST(VerifyRoots, DirectInputZeroRoots) {
  const auto deck = [](const std::string& name) {
    return testing::read_file(testing::source_dir() / "examples" / "direct-input" / name);
  };
  const auto ignored = [](linstab::RunConfig cfg) {
    cfg.ignore_direct_input = true;
    return cfg;
  };
  for (const bool legacy : {true, false}) {
    linstab::Run run(ignored(testing::memory_config(deck("navion-uvw.dat"), legacy)));
    ASSERT_EQ(run_analysis(run), 0);
    int tiny = 0;
    for (int i = 0; i < 8; ++i) {
      const double mod = std::abs(run.modal->report_roots[static_cast<std::size_t>(i)]);
      if (mod < 1e-18) ++tiny;
    }
    EXPECT_EQ(run.modal->corrected, !legacy);
    EXPECT_EQ(tiny, legacy ? 0 : 7);

    linstab::Run run3(ignored(testing::memory_config(deck("navion-alpha-beta.dat"), legacy)));
    ASSERT_EQ(run_analysis(run3), 0);
    EXPECT_FALSE(run3.modal->corrected);
    int zeros = 0;
    for (int i = 0; i < 8; ++i) zeros += run3.modal->report_roots[static_cast<std::size_t>(i)] == Cx(0.0, 0.0);
    EXPECT_EQ(zeros, 7);
  }
}

}  // namespace
}  // namespace linstab
