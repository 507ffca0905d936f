// Control inputs: the controls file and its diagnostics, the input matrix
// against the textbook dimensional control derivatives of the Navion and
// against a finite-difference derivative of independently written
// nonlinear equations of motion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "golden_util.h"
#include "linstab/controls.h"
#include "linstab/linstab.h"

namespace linstab {
namespace {

using testing::read_file;
using testing::source_dir;

const std::string& navion_deck() {
  static const std::string t = read_file(source_dir() / "examples/navion/navion.dat");
  return t;
}
const std::string& navion_controls() {
  static const std::string t = read_file(source_dir() / "examples/navion/controls.txt");
  return t;
}

TEST(ControlsFile, ReadsTheNavionExample) {
  const ControlSet c = read_controls(source_dir() / "examples/navion/controls.txt");
  ASSERT_EQ(c.controls.size(), 3u);
  EXPECT_EQ(c.controls[0].name, "elevator");
  EXPECT_EQ(c.controls[0].unit, "deg");
  EXPECT_EQ(c.controls[0].derivatives[2], 0.355);
  EXPECT_EQ(c.controls[0].derivatives[4], -0.923);
  EXPECT_EQ(c.controls[0].thrust_derivative, 0.0);  // '/' after six values
  EXPECT_EQ(c.controls[2].derivatives[1], 0.157);
  EXPECT_EQ(c.find("RUDDER"), 2);
  EXPECT_EQ(c.find("flap"), -1);
}

TEST(ControlsFile, RecordRulesOfTheDeck) {
  // Repeats, comma separators, a record over two lines, D exponents, the
  // unit in capitals, a thrust value, trailing remarks.
  const ControlSet c = read_controls_text(
      "2  remark\n"
      "'throttle', '1'\n"
      "6*0.0 0.25D0\n"
      "\"flap_1\" 'RAD'\n"
      "0.1 0.0\n"
      "1.5 3*0 , /  remark\n");
  ASSERT_EQ(c.controls.size(), 2u);
  EXPECT_EQ(c.controls[0].unit, "1");
  EXPECT_EQ(c.controls[0].thrust_derivative, 0.25);
  EXPECT_EQ(c.controls[1].name, "flap_1");
  EXPECT_EQ(c.controls[1].unit, "rad");
  EXPECT_EQ(c.controls[1].derivatives[0], 0.1);
  EXPECT_EQ(c.controls[1].derivatives[2], 1.5);
  EXPECT_EQ(c.controls[1].thrust_derivative, 0.0);
  EXPECT_DOUBLE_EQ(c.controls[1].radians_per_unit(), 1.0);
  EXPECT_DOUBLE_EQ((Control{"e", "deg", {}, 0}.radians_per_unit()), std::acos(-1.0) / 180.0);
}

TEST(ControlsFile, BadFilesNameLineAndField) {
  struct Case {
    const char* text;
    int error;
    long line;
    const char* detail;  // part of the detail line
  };
  const Case cases[] = {
      {"", 3, 0, "controls file ended after line 0 while reading NCONTROLS"},
      {"0\n", 4, 1, "expected the number of controls, 1 to 32, for NCONTROLS"},
      {"33\n", 4, 1, "1 to 32"},
      {"1.5\n", 4, 1, "field 1 '1.5': expected an integer for NCONTROLS"},
      {"1\n'elevator' deg\n", 4, 2, "field 2 'deg': expected a quoted text for UNIT of control 1"},
      {"1\n'elevator' 'inch'\n", 4, 2, "'inch'': expected 'deg', 'rad' or '1' for UNIT of control 1"},
      {"1\n'ele vator' 'deg'\n", 4, 2, "expected a name of 1 to 32 letters"},
      {"1\n'' 'deg'\n", 4, 2, "expected a name"},
      {"2\n'e' 'deg'\n7*0\n'E' 'rad'\n", 4, 4, "already taken by an earlier control, for NAME of control 2"},
      {"1\n'e' 'deg'\n0 0 0.3 0 -0.9 0\n", 3, 3,
       "controls file ended after line 3 while reading CT of control 1 (e): 6 of 7 values read"},
      {"2\n'e' 'deg'\n0 0 0.3 0 -0.9 0\n'a' 'deg'\n", 4, 4,
       "field 1 ''a'': expected a real number for CT of control 1 (e)"},
      {"1\n'e' 'deg'\n0 0 x 0 0 0 /\n", 4, 3, "expected a real number for CL of control 1 (e)"},
      {"1\n'e' 'deg'\n0 0 1E999 0 0 0 /\n", 4, 3, "overflows a double"},
      {"1\n'e 'deg'\n", 4, 2, "field 1 ''e 'deg'': expected a quoted text for NAME of control 1"},
      {"1\n'elevator\n", 4, 2, "unterminated quoted text for NAME of control 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read_controls_text(c.text, "bad.dat");
      ADD_FAILURE() << "no error";
    } catch (const DeckError& e) {
      EXPECT_EQ(e.error_number(), c.error);
      EXPECT_EQ(e.unit(), kControlsUnit);
      EXPECT_EQ(e.file(), "bad.dat");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(e.diagnostic().detail.find(c.detail), std::string::npos) << e.diagnostic().detail;
    }
  }
}

TEST(ControlsFile, MissingFileIsError1) {
  try {
    read_controls(source_dir() / "no-such-controls.dat");
    FAIL() << "no error";
  } catch (const DeckError& e) {
    EXPECT_EQ(e.error_number(), 1);
    EXPECT_NE(e.file().find("no-such-controls.dat"), std::string::npos);
  }
}

// The Navion's dimensional control derivatives as the textbook tabulates
// them, per rad: Z_de = -28.17 ft/s^2, M_de = -11.88 1/s^2, L_da = -28.98,
// N_da = -0.224, Y_dr = 12.4 ft/s^2 (C_Y_dr Q S / m), L_dr = 2.548,
// N_dr = -4.597 1/s^2; X_de = 0 (no drag change).  Within the rounding of
// the textbook's own mass and dynamic pressure (0.5 %).
TEST(InputMatrix, NavionTextbookControlDerivatives) {
  const Deck deck = read_deck_text(navion_deck());
  const InputMatrix in = build_inputs(deck, read_controls_text(navion_controls()));
  ASSERT_EQ(in.names, (std::vector<std::string>{"elevator", "aileron", "rudder"}));
  const double m = deck.mass_slug, Ix = deck.Ixx_slug_ft2, Iy = deck.Iyy_slug_ft2,
               Iz = deck.Izz_slug_ft2;
  struct Case {
    const char* name;
    int control, entry;  // entry 0..5: X, Y, Z, L, M, N
    double scale, textbook;
  };
  const Case cases[] = {
      {"Z_de", 0, 2, m, -28.17},  {"M_de", 0, 4, Iy, -11.88},  {"L_da", 1, 3, Ix, -28.98},
      {"N_da", 1, 5, Iz, -0.224}, {"Y_dr", 2, 1, m, 12.4},     {"L_dr", 2, 3, Ix, 2.548},
      {"N_dr", 2, 5, Iz, -4.597},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double value = in.derivatives[static_cast<std::size_t>(c.control)]
                             .body[static_cast<std::size_t>(c.entry)] / c.scale;
    EXPECT_NEAR(value, c.textbook, 0.005 * std::fabs(c.textbook));
  }
  EXPECT_EQ(in.derivatives[0].body[0], 0.0);  // X_de
  // Every entry that the data leaves zero is zero (no coupling by rounding).
  EXPECT_EQ(in.derivatives[0].body[1], 0.0);
  EXPECT_EQ(in.derivatives[1].body[2], 0.0);
  // G is per degree: the body derivative times pi/180, in the row of the
  // equation it belongs to (rows U, W, Q, THETA, V, P, R, PHI).
  const double dtr = std::acos(-1.0) / 180.0;
  EXPECT_EQ(in.G(1, 0), in.derivatives[0].body[2] * dtr);
  EXPECT_EQ(in.G(2, 0), in.derivatives[0].body[4] * dtr);
  EXPECT_EQ(in.G(5, 1), in.derivatives[1].body[3] * dtr);
  EXPECT_EQ(in.G(6, 2), in.derivatives[2].body[5] * dtr);
  EXPECT_EQ(in.G(3, 0), 0.0);
  EXPECT_EQ(in.G(7, 1), 0.0);
}

TEST(InputMatrix, IsEInverseGCarriedByTheStateTransformation) {
  const Deck deck = read_deck_text(navion_deck());
  const LinearModel model = build_model(deck);
  const InputMatrix in = build_inputs(deck, read_controls_text(navion_controls()));
  const Eigen::MatrixXd B_body = model.E.fullPivLu().solve(Eigen::MatrixXd(in.G));
  EXPECT_LT((B_body - in.B_body).norm(), 1e-12 * in.B_body.norm());
  // The transformation carries Q, THETA, P, R, PHI over unchanged; at zero
  // flow angles ALPHA = w / U, BETA = v / VT and V = u.
  for (int i : {2, 3, 5, 6, 7})
    for (int j = 0; j < 3; ++j) EXPECT_EQ(in.B(i, j), in.B_body(i, j));
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(in.B(1, j), in.B_body(1, j) / 176.0, 1e-15);
    EXPECT_NEAR(in.B(4, j), in.B_body(4, j) / 176.0, 1e-15);
    EXPECT_NEAR(in.B(0, j), in.B_body(0, j), 1e-15);
  }
}

TEST(InputMatrix, NoControlsGiveNoColumns) {
  const Deck deck = read_deck_text(navion_deck());
  const InputMatrix in = build_inputs(deck, ControlSet{});
  EXPECT_EQ(in.B.cols(), 0);
  const StateSpace ss = state_space(build_model(deck), in);
  EXPECT_EQ(ss.B.cols(), 0);
  EXPECT_EQ(ss.D.cols(), 0);
  EXPECT_TRUE(ss.C.isIdentity());
}

// ---------------------------------------------------------------------------
// Independent nonlinear equations of motion of a rigid aircraft with
// coefficient aerodynamics, written from the physics: the aerodynamic force
// from drag, side and lift forces in the axes IDATA names, the thrust along
// its line at its point, the rigid-body equations with the full inertia
// tensor and added masses, and the flow-angle rates entering through the
// alpha-dot and beta-dot derivatives.

using Vec3 = Eigen::Vector3d;

struct Body {
  Deck deck;
  std::vector<Control> controls;
};

// Body acceleration (u, v, w, p, q, r)-dot at the reference velocity and
// rates of the deck with the controls at `delta` (rad), by fixed-point
// iteration on the acceleration terms of the aerodynamics.
Eigen::Matrix<double, 6, 1> accelerations(const Body& b, const std::vector<double>& delta) {
  const Deck& d = b.deck;
  const double pi = std::acos(-1.0);
  const double a0 = d.velocity_1 * pi / 180, b0 = d.velocity_2 * pi / 180, VT = d.velocity_3;
  const Vec3 vel(VT * std::cos(a0) * std::cos(b0), VT * std::sin(b0), VT * std::sin(a0) * std::cos(b0));
  const double u = vel(0), v = vel(1), w = vel(2);
  const double alpha = std::atan2(w, u), beta = std::asin(v / VT);
  const double ca = std::cos(alpha), sa = std::sin(alpha), cb = std::cos(beta), sb = std::sin(beta);
  const Vec3 omega(d.roll_rate_rad_s, d.pitch_rate_rad_s, d.yaw_rate_rad_s);
  const double th = d.pitch_attitude_deg * pi / 180, ph = d.bank_angle_deg * pi / 180;
  const double g = 32.174, m = d.mass_slug, QS = d.dynamic_pressure_lb_ft2 * d.area_ft2;
  Eigen::Matrix3d J;
  J << d.Ixx_slug_ft2, -d.Ixy_slug_ft2, -d.Ixz_slug_ft2, -d.Ixy_slug_ft2, d.Iyy_slug_ft2,
      -d.Iyz_slug_ft2, -d.Ixz_slug_ft2, -d.Iyz_slug_ft2, d.Izz_slug_ft2;
  const Vec3 xw(ca * cb, sb, sa * cb), yw(-ca * sb, cb, -sa * sb), zw(-sa, 0, ca);
  const Vec3 xb(1, 0, 0), yb(0, 1, 0), zb(0, 0, 1), xs(ca, 0, sa), zs(-sa, 0, ca);
  const Vec3 weight = m * g * Vec3(-std::sin(th), std::cos(th) * std::sin(ph), std::cos(th) * std::cos(ph));

  Eigen::Matrix<double, 6, 1> acc = Eigen::Matrix<double, 6, 1>::Zero();
  for (int iter = 0; iter < 200; ++iter) {
    const Vec3 vdot = acc.head<3>();
    const double adot = (u * vdot(2) - w * vdot(0)) / (u * u + w * w);
    const double Vdot = vel.dot(vdot) / VT;
    const double bdot = (VT * vdot(1) - v * Vdot) / (VT * VT * cb);
    double dCT = 0;
    for (std::size_t k = 0; k < b.controls.size(); ++k) dCT += b.controls[k].thrust_derivative * delta[k];
    double C[6];
    for (int i = 0; i < 6; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      C[i] = d.c_reference[ui] + d.c_thrust[ui] * dCT + d.c_alpha_dot[ui] * adot * d.chord_ft / (2 * VT) +
             d.c_beta_dot[ui] * bdot * d.span_ft / (2 * VT);
      for (std::size_t k = 0; k < b.controls.size(); ++k) C[i] += b.controls[k].derivatives[ui] * delta[k];
    }
    const double D = QS * C[0], Y = QS * C[1], L = QS * C[2];
    Vec3 F;
    if (d.force_axes == 2) {
      F = -D * xw + ((Y + D * sb) / cb) * yw - L * zw;  // side force along body y
    } else if (d.force_axes == 3) {
      F = -D * xb + Y * yb - L * zb;  // axial force, side force, normal force
    } else if (d.force_axes >= 4) {
      F = -D * xs + Y * yb - L * zs;  // stability axes
    } else {
      F = -D * xw + Y * yw - L * zw;  // wind axes
    }
    Vec3 M(QS * d.span_ft * C[3], QS * d.chord_ft * C[4], QS * d.span_ft * C[5]);
    const double la = d.thrust_angle_xz_deg * pi / 180, mu = d.thrust_angle_xy_deg * pi / 180;
    const Vec3 thrust = QS * (d.thrust_coefficient + dCT) *
                        Vec3(std::cos(la) * std::cos(mu), std::cos(la) * std::sin(mu), -std::sin(la));
    const Vec3 at(d.thrust_x_ft, d.thrust_y_ft, d.thrust_z_ft);
    F += thrust;
    M += at.cross(thrust);
    // Added masses: X_udot u-dot, Y_vdot v-dot, Z_wdot w-dot.
    for (int i = 0; i < 3; ++i) F(i) += d.added_mass_slug[static_cast<std::size_t>(i)] * vdot(i);
    Eigen::Matrix<double, 6, 1> next;
    next.head<3>() = (F + weight) / m - omega.cross(vel);
    next.tail<3>() = J.ldlt().solve(M - omega.cross(J * omega));
    if ((next - acc).norm() == 0.0) break;
    acc = next;
  }
  return acc;
}

// d(V, ALPHA, Q, THETA, BETA, P, R, PHI)-dot / d(control k) by central
// differences of the independent equations.
Eigen::Matrix<double, 8, 1> fd_column(const Body& b, std::size_t k) {
  const Deck& d = b.deck;
  const double pi = std::acos(-1.0);
  const double a0 = d.velocity_1 * pi / 180, b0 = d.velocity_2 * pi / 180, VT = d.velocity_3;
  const double u = VT * std::cos(a0) * std::cos(b0), v = VT * std::sin(b0), w = VT * std::sin(a0) * std::cos(b0);
  const double h = 1e-4;
  std::vector<double> plus(b.controls.size(), 0.0), minus(b.controls.size(), 0.0);
  plus[k] = h;
  minus[k] = -h;
  const Eigen::Matrix<double, 6, 1> da = (accelerations(b, plus) - accelerations(b, minus)) / (2 * h);
  Eigen::Matrix<double, 8, 1> out = Eigen::Matrix<double, 8, 1>::Zero();
  const double Vdot = (u * da(0) + v * da(1) + w * da(2)) / VT;
  out(0) = Vdot;
  out(1) = (u * da(2) - w * da(0)) / (u * u + w * w);
  out(4) = (VT * da(1) - v * Vdot) / (VT * std::sqrt(VT * VT - v * v));
  out(2) = da(4);
  out(5) = da(3);
  out(6) = da(5);
  return out;
}

// A deck that exercises every path of the input matrix: flow angles, a
// tilted and offset thrust line, products of inertia, added masses and the
// flow-angle rate derivatives.
Deck rich_deck(int idata, int source) {
  Deck d = read_deck_text(navion_deck());
  d.force_axes = idata;
  d.derivative_source = source;
  d.velocity_1 = 6.0;
  d.velocity_2 = 4.0;
  d.pitch_attitude_deg = 5.0;
  d.bank_angle_deg = 10.0;
  d.thrust_angle_xz_deg = 3.0;
  d.thrust_angle_xy_deg = -2.0;
  d.thrust_x_ft = 4.0;
  d.thrust_y_ft = 0.5;
  d.thrust_z_ft = 0.8;
  d.Ixz_slug_ft2 = 120.0;
  d.Ixy_slug_ft2 = 15.0;
  d.Iyz_slug_ft2 = -8.0;
  d.c_reference = {0.05, 0.02, 0.41, 0.0, 0.0, 0.0};
  d.c_thrust = {0.0, 0.0, 0.2, 0.0, -0.1, 0.0};
  if (source != 1) {
    // Direct input: the build-up data do not enter the equations.
    d.c_alpha_dot = d.c_beta_dot = d.c_thrust = Coefficients{};
  } else {
    d.c_alpha_dot = {0.3, 0.0, 1.7, 0.0, -4.36, 0.0};
    d.c_beta_dot = {0.0, 0.2, 0.0, 0.05, 0.0, -0.1};
    d.added_mass_slug = {-2.0, -3.0, -5.0};
  }
  return d;
}

std::vector<Control> rich_controls() {
  return {
      {"elevator", "rad", {0.02, 0.0, 0.355, 0.0, -0.923, 0.0}, 0.0},
      {"aileron", "rad", {0.01, 0.03, 0.0, -0.134, 0.004, -0.0035}, 0.0},
      {"rudder", "rad", {0.005, 0.157, 0.0, 0.0118, 0.0, -0.072}, 0.0},
      {"throttle", "1", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 0.08},
  };
}

TEST(InputMatrix, FiniteDifferenceOfIndependentEquations) {
  struct Case {
    int idata, source;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 1}, Case{7, 1}, Case{2, 3}}) {
    SCOPED_TRACE("IDATA " + std::to_string(c.idata) + ", INFO2 " + std::to_string(c.source));
    Body b{rich_deck(c.idata, c.source), rich_controls()};
    ControlSet set;
    set.controls = b.controls;
    const InputMatrix in = build_inputs(b.deck, set);
    for (std::size_t k = 0; k < b.controls.size(); ++k) {
      SCOPED_TRACE(b.controls[k].name);
      const Eigen::Matrix<double, 8, 1> fd = fd_column(b, k);
      const Eigen::Matrix<double, 8, 1> col = in.B.col(static_cast<Eigen::Index>(k));
      EXPECT_LT((fd - col).norm(), 1e-7 * col.norm()) << "B:\n" << col.transpose() << "\nFD:\n" << fd.transpose();
      EXPECT_EQ(col(3), 0.0);
      EXPECT_EQ(col(7), 0.0);
    }
  }
}

}  // namespace
}  // namespace linstab
