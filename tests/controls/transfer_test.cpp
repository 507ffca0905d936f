// Transfer functions and transmission zeros: a closed-form system, the
// Navion's elevator-to-pitch-rate and aileron-to-roll-rate transfer
// functions against hand-derived short-period and roll-mode
// approximations, and properties every transfer function must have (its
// polynomials give the state space's G(s); each zero makes the Rosenbrock
// matrix singular; the numerator is det(sI - A + b c) - det(sI - A)).
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <complex>
#include <string>

#include "controls/report.h"
#include "golden_util.h"
#include "linstab/controls.h"
#include "linstab/linstab.h"

namespace linstab {
namespace {

using cd = std::complex<double>;

cd horner(const std::vector<double>& c, cd s) {
  cd v = 0.0;
  for (std::size_t k = c.size(); k-- > 0;) v = v * s + c[k];
  return v;
}

StateSpace navion_ss(const Deck& deck, const char* unit = "rad") {
  ControlSet set = read_controls(testing::source_dir() / "examples/navion/controls.txt");
  for (Control& c : set.controls) c.unit = unit;
  return state_space(build_model(deck), build_inputs(deck, set));
}

Deck navion() { return read_deck(testing::source_dir() / "examples/navion/navion.dat"); }

// A two-state block: x1' = -x1 + 2 x2 + u, x2' = -3 x2 + u; y = x1 gives
// (s + 5) / ((s + 1)(s + 3)); with u on x2 only, 2 / ((s + 1)(s + 3)).
TEST(TransferFunction, ClosedFormTwoStateSystem) {
  StateSpace ss;
  ss.A(0, 0) = -1;
  ss.A(0, 1) = 2;
  ss.A(1, 1) = -3;
  ss.B = InputColumns::Zero(8, 2);
  ss.B(0, 0) = ss.B(1, 0) = 1;
  ss.B(1, 1) = 1;
  ss.inputs = {"u", "w"};
  ss.input_units = {"rad", "1"};
  const TransferFunction a = transfer_function(ss, 0, 0);
  EXPECT_EQ(a.states, (std::vector<int>{0, 1}));
  EXPECT_EQ(a.relative_degree, 1);
  EXPECT_NEAR(a.numerator.gain, 1.0, 1e-15);
  ASSERT_EQ(a.numerator.roots.size(), 1u);
  EXPECT_NEAR(a.numerator.roots[0].real(), -5.0, 1e-12);
  ASSERT_EQ(a.denominator.roots.size(), 2u);
  EXPECT_NEAR(a.denominator.roots[0].real(), -3.0, 1e-12);
  EXPECT_NEAR(a.denominator.roots[1].real(), -1.0, 1e-12);
  EXPECT_NEAR(*a.steady_state_gain, 5.0 / 3.0, 1e-14);
  EXPECT_EQ(controls::factored(a.numerator), "(s + 5)");
  EXPECT_EQ(controls::factored(a.denominator), "(s + 3) (s + 1)");
  const TransferFunction b = transfer_function(ss, 1, 0);
  EXPECT_EQ(b.relative_degree, 2);
  EXPECT_TRUE(b.numerator.roots.empty());
  EXPECT_NEAR(b.numerator.gain, 2.0, 1e-15);
  EXPECT_EQ(controls::factored(b.numerator), "2");
  // Not reached: the input acts on x1 and x2 only.
  EXPECT_TRUE(transfer_function(ss, 0, 4).zero);
  EXPECT_THROW(transfer_function(ss, 2, 0), std::out_of_range);
  EXPECT_THROW(transfer_function(ss, 0, 8), std::out_of_range);
}

// A subsystem holding a value that is not a finite number has poles and
// zeros that are not numbers, the same on every call (the solvers' results
// are not read when they fail).
TEST(TransferFunction, NonFiniteSubsystemGivesNaNRoots) {
  StateSpace ss;
  ss.A(0, 0) = -1;
  ss.A(0, 1) = INFINITY;
  ss.A(1, 0) = 1;
  ss.A(1, 1) = -3;
  ss.B = InputColumns::Zero(8, 1);
  ss.B(0, 0) = ss.B(1, 0) = 1;
  ss.inputs = {"u"};
  ss.input_units = {"rad"};
  const TransferFunction a = transfer_function(ss, 0, 0);
  ASSERT_EQ(a.denominator.roots.size(), 2u);
  for (const auto& p : a.denominator.roots) EXPECT_TRUE(std::isnan(p.real())) << p;
  const TransferFunction b = transfer_function(ss, 0, 0);
  EXPECT_EQ(controls::factored(a.denominator), controls::factored(b.denominator));
  EXPECT_EQ(controls::factored(a.numerator), controls::factored(b.numerator));
}

// Hand-derived short-period approximation of q/de from the Navion's
// coefficient data (Z_w, M_alpha, M_alphadot, M_q, Z_de, M_de), against the
// full model's fast pair and its zero near -1.9: within the approximation's
// accuracy (2 %).  The full model's gain is exactly M_de + M_alphadot Z_de / u0.
TEST(TransferFunction, NavionPitchRateAgainstTheShortPeriodApproximation) {
  const Deck d = navion();
  const double u0 = 176.0, QS = 36.8 * 184.0, m = d.mass_slug, Iy = d.Iyy_slug_ft2, c = d.chord_ft;
  const double Zw = -(4.44 + 0.05) * QS / (m * u0), Za = u0 * Zw;
  const double Ma = -0.683 * QS * c / Iy, Mad = -4.36 * (c / (2 * u0)) * QS * c / Iy;
  const double Mq = -9.96 * (c / (2 * u0)) * QS * c / Iy;
  const double Zde = -0.355 * QS / m, Mde = -0.923 * QS * c / Iy;
  // (a s + b) / (s^2 + p s + q)
  const double a = Mde + Mad * Zde / u0, b = Ma * Zde / u0 - Mde * Za / u0;
  const double p = -(Mq + Mad + Za / u0), q = Za * Mq / u0 - Ma;
  const double wn = std::sqrt(q), zeta = p / (2 * wn);

  const TransferFunction tf = transfer_function(navion_ss(d), 0, 2);
  EXPECT_EQ(tf.output_unit, "rad/s");
  EXPECT_EQ(tf.states, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_NEAR(tf.numerator.gain, a, 1e-9 * std::fabs(a));
  ASSERT_EQ(tf.numerator.roots.size(), 3u);
  EXPECT_NEAR(tf.numerator.roots[0].real(), -b / a, 0.02 * std::fabs(b / a));  // -1.92
  EXPECT_EQ(tf.numerator.roots[2], cd(0.0));  // q = s theta
  const cd fast = tf.denominator.roots[0];
  EXPECT_NEAR(std::abs(fast), wn, 0.02 * wn);
  EXPECT_NEAR(-fast.real() / std::abs(fast), zeta, 0.02 * zeta);
  // The slow zero near the phugoid: -0.052.
  EXPECT_NEAR(tf.numerator.roots[1].real(), -0.0522, 0.0005);
  EXPECT_EQ(*tf.steady_state_gain, 0.0);
}

// Roll-mode approximation p/da = L_da / (s - L_p): the gain is L_da, the
// real pole near L_p, and the full model's numerator quadratic nearly
// cancels the Dutch roll, its zero at the origin the spiral.
TEST(TransferFunction, NavionRollRateAgainstTheRollModeApproximation) {
  const Deck d = navion();
  const double u0 = 176.0, QS = 36.8 * 184.0, Ix = d.Ixx_slug_ft2, b = d.span_ft;
  const double Lda = -0.134 * QS * b / Ix, Lp = -0.410 * (b / (2 * u0)) * QS * b / Ix;
  const TransferFunction tf = transfer_function(navion_ss(d), 1, 5);
  EXPECT_EQ(tf.states, (std::vector<int>{4, 5, 6, 7}));
  EXPECT_NEAR(tf.numerator.gain, Lda, 1e-12 * std::fabs(Lda));
  EXPECT_NEAR(tf.denominator.roots[0].real(), Lp, 0.01 * std::fabs(Lp));
  ASSERT_EQ(tf.numerator.roots.size(), 3u);
  EXPECT_EQ(tf.numerator.roots[2], cd(0.0));
  const cd dutch = tf.denominator.roots[1], zero = tf.numerator.roots[0];
  EXPECT_NEAR(std::abs(zero), std::abs(dutch), 0.1 * std::abs(dutch));
  // Above the Dutch roll the approximation and the full model agree.
  for (double w : {5.0, 10.0, 30.0}) {
    const cd approx = Lda / (cd(0, w) - Lp);
    EXPECT_NEAR(std::abs(tf(cd(0, w))), std::abs(approx), 0.05 * std::abs(approx)) << w;
  }
}

// Every transfer function of the Navion and of a sideslipping, banked
// Navion (all eight states coupled) obeys the identities.
TEST(TransferFunction, PolynomialsZerosAndStateSpaceAgree) {
  Deck coupled = navion();
  coupled.velocity_2 = 5.0;
  coupled.bank_angle_deg = 20.0;
  coupled.yaw_rate_rad_s = 0.05;
  for (const Deck& d : {navion(), coupled}) {
    const StateSpace ss = navion_ss(d, "deg");
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 8; ++i) {
        const TransferFunction tf = transfer_function(ss, j, i);
        SCOPED_TRACE(tf.output + "/" + tf.input);
        if (tf.zero) {
          EXPECT_EQ(std::abs(tf(cd(0, 1))), 0.0);
          continue;
        }
        const auto n = tf.A.rows();
        EXPECT_EQ(static_cast<Eigen::Index>(tf.numerator.roots.size()), n - tf.relative_degree);
        for (double w : {0.03, 0.7, 4.0, 40.0}) {
          const cd s(0.0, w);
          const cd g = tf(s);
          const cd poly = horner(tf.numerator.coefficients, s) / horner(tf.denominator.coefficients, s);
          EXPECT_LT(std::abs(poly - g), 1e-8 * std::abs(g) + 1e-13) << w;
          // c adj(sI - A) b = det(sI - A + b c) - det(sI - A)
          Eigen::MatrixXcd M = -tf.A.cast<cd>();
          M.diagonal().array() += s;
          const Eigen::MatrixXcd bc = (tf.b * tf.c).cast<cd>();
          const cd num = (M + bc).determinant() - M.determinant();
          const cd polyn = horner(tf.numerator.coefficients, s);
          EXPECT_LT(std::abs(num - polyn), 1e-8 * std::abs(num) + 1e-10) << w;
        }
        for (const cd& z : tf.numerator.roots) {
          Eigen::MatrixXcd R = Eigen::MatrixXcd::Zero(n + 1, n + 1);
          R.topLeftCorner(n, n) = -tf.A.cast<cd>();
          R.topLeftCorner(n, n).diagonal().array() += z;
          R.topRightCorner(n, 1) = -tf.b.cast<cd>();
          R.bottomLeftCorner(1, n) = tf.c.cast<cd>();
          const Eigen::JacobiSVD<Eigen::MatrixXcd> svd(R);
          const auto& sv = svd.singularValues();
          EXPECT_LT(sv(n), 1e-9 * sv(0)) << z;
        }
      }
  }
}

// A "deg" input gives the same numbers as a "rad" input: its outputs are
// in degrees too.
TEST(TransferFunction, DegreeInputsShowDegreeOutputs) {
  const Deck d = navion();
  const TransferFunction r = transfer_function(navion_ss(d, "rad"), 0, 3);
  const TransferFunction g = transfer_function(navion_ss(d, "deg"), 0, 3);
  EXPECT_EQ(g.output_unit, "deg");
  EXPECT_NEAR(g.numerator.gain, r.numerator.gain, 1e-12 * std::fabs(r.numerator.gain));
  const TransferFunction v = transfer_function(navion_ss(d, "deg"), 0, 0);
  EXPECT_EQ(v.output_unit, "ft/s");  // per deg: pi/180 of the per-rad value
  EXPECT_NEAR(v.numerator.gain, transfer_function(navion_ss(d, "rad"), 0, 0).numerator.gain * std::acos(-1.0) / 180,
              1e-12);
}

TEST(TransferFunction, DefaultOutputsFollowTheInputsMotion) {
  const Deck d = navion();
  const StateSpace ss = navion_ss(d);
  const LinearModel model = build_model(d);
  EXPECT_EQ(default_outputs(ss, 0, model.scales), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(default_outputs(ss, 1, model.scales), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(default_outputs(ss, 2, model.scales), (std::vector<int>{4, 5, 6, 7}));
}

}  // namespace
}  // namespace linstab
