// Roots of real monic polynomials: the closed-form passes, the iteration on
// degree-8 polynomials of known roots, and non-finite coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/linalg/linalg.h"
#include "kernel/linalg/polrt.h"

namespace linstab {
namespace {

using Cx = std::complex<double>;

// Ascending coefficients COEF(1..M) of the monic polynomial with the given roots.
std::vector<double> coefficients_of(const std::vector<Cx>& roots) {
  std::vector<Cx> c{1.0};
  for (const Cx z : roots) {
    std::vector<Cx> next(c.size() + 1, 0.0);
    for (std::size_t i = 0; i < c.size(); ++i) {
      next[i + 1] += c[i];
      next[i] -= z * c[i];
    }
    c = next;
  }
  std::vector<double> out;
  for (std::size_t i = 0; i + 1 < c.size(); ++i) out.push_back(c[i].real());
  return out;
}

struct ClosedFormCase {
  std::string name;
  std::vector<double> coef;    // COEF(1..M)
  std::vector<double> reroot;  // expected REROOT(1..M)
  std::vector<double> imroot;  // expected IMROOT(1..M)
};

void PrintTo(const ClosedFormCase& c, std::ostream* os) { *os << c.name; }

class PolrtClosedForm : public ::testing::TestWithParam<ClosedFormCase> {};

// Linear and quadratic remainders and the zero-constant deflation give exact
// values at their fixed indices.
TEST_P(PolrtClosedForm, ExactRootsAtTheirIndices) {
  const ClosedFormCase& c = GetParam();
  const int M = static_cast<int>(c.coef.size());
  std::vector<double> coef = c.coef;
  std::vector<double> re(M, 99.0), im(M, 99.0);
  EXPECT_TRUE(POLRT(coef.data(), M, re.data(), im.data()));
  for (int i = 0; i < M; ++i) {
    EXPECT_EQ(re[i], c.reroot[i]) << "REROOT(" << i + 1 << ")";
    EXPECT_EQ(im[i], c.imroot[i]) << "IMROOT(" << i + 1 << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolrtClosedForm,
    ::testing::Values(
        ClosedFormCase{"linear", {3.0}, {-3.0}, {0.0}},
        ClosedFormCase{"complex_pair", {5.0, 2.0}, {-1.0, -1.0}, {2.0, -2.0}},
        ClosedFormCase{"two_real_larger_on_top", {2.0, -3.0}, {1.0, 2.0}, {0.0, 0.0}},
        ClosedFormCase{"double_root", {4.0, -4.0}, {2.0, 2.0}, {0.0, 0.0}},
        ClosedFormCase{"x_squared", {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}},
        ClosedFormCase{"x_cubed", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        ClosedFormCase{"x_cubed_minus_x", {0.0, -1.0, 0.0}, {-1.0, 1.0, 0.0}, {0.0, 0.0, 0.0}},
        // Two zero roots deflated off the top, then x^2 + 2x + 5.
        ClosedFormCase{"deflate_twice", {0.0, 0.0, 5.0, 2.0},
                       {-1.0, -1.0, 0.0, 0.0}, {2.0, -2.0, 0.0, 0.0}}),
    [](const auto& info) { return info.param.name; });

// A constant term that is tiny but not zero is not deflated: the iteration
// finds the small root instead of an exact zero.
TEST(Polrt, TinyConstantGoesThroughTheIteration) {
  std::vector<double> coef{1.0e-20, -1.0, 0.0};  // x^3 - x + 1e-20
  double re[3], im[3];
  EXPECT_TRUE(POLRT(coef.data(), 3, re, im));
  std::vector<double> sorted(re, re + 3);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_NEAR(sorted[0], -1.0, 1e-6);
  EXPECT_NE(sorted[1], 0.0);
  EXPECT_NEAR(sorted[1], 1.0e-20, 1.0e-26);
  EXPECT_NEAR(sorted[2], 1.0, 1e-6);
  for (double v : im) EXPECT_EQ(v, 0.0);
}

struct Degree8Case {
  std::string name;
  std::vector<Cx> roots;
};

void PrintTo(const Degree8Case& c, std::ostream* os) { *os << c.name; }

class PolrtDegree8 : public ::testing::TestWithParam<Degree8Case> {};

// The search stops once both remainder terms are within 1.0E-6 (relative),
// or earlier by the stagnation rule, so roots come out to about 1e-6
// relative; on these tables the worst observed is 5.6e-7.  Each root must
// be found within 1e-5 of its modulus, conjugate pairs in adjacent indices
// with the positive imaginary part first, real roots with IMROOT exactly 0,
// and no factor search may come anywhere near the iteration bound.
TEST_P(PolrtDegree8, RootsToTheAccuracyOfTheMethod) {
  const Degree8Case& c = GetParam();
  std::vector<double> coef = coefficients_of(c.roots);
  double re[8], im[8];
  int iterations = 0;
  ASSERT_TRUE(polrt_counted(coef.data(), 8, re, im, iterations));
  EXPECT_LT(iterations, 200);

  std::vector<bool> used(8, false);
  for (const Cx z : c.roots) {
    int best = -1;
    double dist = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 8; ++i) {
      const double d = std::abs(Cx(re[i], im[i]) - z);
      if (!used[i] && d < dist) {
        dist = d;
        best = i;
      }
    }
    ASSERT_GE(best, 0);
    used[best] = true;
    EXPECT_LE(dist, 1e-5 * std::abs(z)) << "root " << z;
  }
  for (int i = 0; i < 8; ++i) {
    if (im[i] > 0.0) {
      ASSERT_LT(i + 1, 8);
      EXPECT_EQ(re[i + 1], re[i]);
      EXPECT_EQ(im[i + 1], -im[i]);
    }
    if (im[i] < 0.0) {
      ASSERT_GT(i, 0);
      EXPECT_EQ(im[i - 1], -im[i]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PolrtDegree8,
    ::testing::Values(
        Degree8Case{"separated_real",
                    {-0.5, -1.5, -3.0, -6.0, 2.0, 4.5, -10.0, 0.25}},
        Degree8Case{"complex_pairs",
                    {{-2, 3}, {-2, -3}, {-0.3, 2}, {-0.3, -2}, {-0.01, 0.2}, {-0.01, -0.2},
                     {1, 5}, {1, -5}}},
        Degree8Case{"aircraft_modes",
                    {{-2, 3}, {-2, -3}, {-0.02, 0.2}, {-0.02, -0.2}, {-0.3, 2}, {-0.3, -2},
                     -10.0, -0.01}},
        Degree8Case{"mixed",
                    {-1.0, 3.0, {-0.5, 1}, {-0.5, -1}, {2, 0.5}, {2, -0.5}, -7.0, 0.1}},
        Degree8Case{"wide_scale",
                    {-100.0, -0.001, {-5, 20}, {-5, -20}, {-0.05, 0.5}, {-0.05, -0.5}, 1.0,
                     -30.0}}),
    [](const auto& info) { return info.param.name; });

// A coefficient that is not a finite number makes every error measure NaN,
// which the stagnation rule never accepts: the bounded search gives up,
// stores M roots and says so.
TEST(Polrt, NonFiniteCoefficientReturnsFalse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {nan, inf}) {
    std::vector<double> coef{1.0, 2.0, bad, 4.0, 5.0, 6.0, 7.0, 8.0};
    double re[8], im[8];
    int iterations = 0;
    EXPECT_FALSE(polrt_counted(coef.data(), 8, re, im, iterations)) << bad;
    EXPECT_EQ(iterations, kPolrtIterationLimit);
  }
}

}  // namespace
}  // namespace linstab
