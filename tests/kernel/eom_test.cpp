// Equations of motion: flow-angle sensitivities, inertia and force
// matrices, and the transformation of the system matrix.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

#include "kernel/state/state.h"
#include "kernel/eom/eom.h"
#include "kernel/linalg/linalg.h"

namespace linstab {
namespace {

constexpr double kG = 32.174;  // ft/s^2

// The analysis state a stage works on.
struct StageState {
  State s;
};

// Reference condition of a deck given by speed and flow angles, as SETUP
// derives it: body velocity and the flow-angle trigonometry.
void set_flight(State& s, double VT, double alpha, double beta) {
  s.VT = VT;
  flow_angles(s, alpha, beta, true);
}

// ---------------------------------------------------------------------------
// ANGLE

TEST(Angle, ZeroFlowAngles) {
  State s;
  set_flight(s, 100.0, 0.0, 0.0);
  ANGLE(s);
  const double first[5] = {s.DADU, s.DADW, s.DBDU, s.DBDV, s.DBDW};
  const double copy[5] = {s.TDADU, s.TDADW, s.TDBDU, s.TDBDV, s.TDBDW};
  const double second[5] = {s.DALDU, s.DALDW, s.DBEDU, s.DBEDV, s.DBEDW};
  const double want[5] = {0.0, 0.01, 0.0, 0.01, 0.0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(first[k], want[k]) << "first set, value " << k + 1;
    EXPECT_EQ(copy[k], want[k]) << "copy set, value " << k + 1;
    EXPECT_EQ(second[k], want[k]) << "second set, value " << k + 1;
  }
}

TEST(Angle, PartialsOfTheFlowAngles) {
  // ALPHA = atan2(w, u), BETA = asin(v / VT): central differences about a
  // general condition; both sets must give them.
  State s;
  set_flight(s, 180.0, 0.21, -0.13);
  ANGLE(s);
  const double u = s.U, v = s.V, w = s.W;
  auto alpha = [](double uu, double, double ww) { return std::atan2(ww, uu); };
  auto beta = [](double uu, double vv, double ww) {
    return std::asin(vv / std::sqrt(uu * uu + vv * vv + ww * ww));
  };
  const double h = 1e-3;
  const double dadu = (alpha(u + h, v, w) - alpha(u - h, v, w)) / (2 * h);
  const double dadw = (alpha(u, v, w + h) - alpha(u, v, w - h)) / (2 * h);
  const double dbdu = (beta(u + h, v, w) - beta(u - h, v, w)) / (2 * h);
  const double dbdv = (beta(u, v + h, w) - beta(u, v - h, w)) / (2 * h);
  const double dbdw = (beta(u, v, w + h) - beta(u, v, w - h)) / (2 * h);
  const double tol = 1e-9;
  EXPECT_NEAR(s.DADU, dadu, tol);
  EXPECT_NEAR(s.DADW, dadw, tol);
  EXPECT_NEAR(s.DBDU, dbdu, tol);
  EXPECT_NEAR(s.DBDV, dbdv, tol);
  EXPECT_NEAR(s.DBDW, dbdw, tol);
  EXPECT_NEAR(s.DALDU, dadu, tol);
  EXPECT_NEAR(s.DALDW, dadw, tol);
  EXPECT_NEAR(s.DBEDU, dbdu, tol);
  EXPECT_NEAR(s.DBEDV, dbdv, tol);
  EXPECT_NEAR(s.DBEDW, dbdw, tol);
  EXPECT_EQ(s.TDADU, s.DADU);
  EXPECT_EQ(s.TDBDW, s.DBDW);
}

TEST(Angle, EachSetKeepsItsOwnFormOffTheConsistentCondition) {
  // Values that do not satisfy U = VT COSA COSB: the two forms part.
  State s;
  s.VT = 100.0;
  s.U = 50.0;
  s.W = 10.0;
  s.SINA = 0.6;
  s.COSA = 0.8;
  s.SINB = 0.3;
  s.COSB = 0.9;
  s.TANB = 0.25;
  ANGLE(s);
  const std::pair<double, double> cases[] = {
      {s.DADU, -0.0096},   {s.DADW, 0.0128},   {s.DBDU, -0.00125},
      {s.DBDV, 0.009},     {s.DBDW, -0.00025}, {s.DALDU, -0.0096},
      {s.DALDW, 0.0128},   {s.DBEDU, -0.0024}, {s.DBEDV, 0.01296},
      {s.DBEDW, -0.0018},  {s.TDBDV, 0.009},   {s.TDBDU, -0.00125},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_DOUBLE_EQ(cases[k].first, cases[k].second) << "value " << k + 1;
  }
}

// ---------------------------------------------------------------------------
// T2MAT

// The force-axes matrix from data axes (drag, side force, lift) to body axes.
Mat3 tmat(double alpha, double beta) {
  const double sa = std::sin(alpha), ca = std::cos(alpha);
  const double sb = std::sin(beta), cb = std::cos(beta);
  Mat3 t;
  t(1, 1) = -cb * ca;
  t(1, 2) = -sb * ca;
  t(1, 3) = sa;
  t(2, 1) = -sb;
  t(2, 2) = cb;
  t(2, 3) = 0.0;
  t(3, 1) = -cb * sa;
  t(3, 2) = -sb * sa;
  t(3, 3) = -ca;
  return t;
}

TEST(T2mat, WindAxesChangeIsTheDerivativeOfTheAxesMatrix) {
  const double alpha = 0.3, beta = -0.2, dalf = 0.7, dbet = -1.3;
  for (std::int32_t idata : {1, 2, 0}) {
    State s;
    set_flight(s, 150.0, alpha, beta);
    s.IDATA = idata;
    double DALF = dalf, DBET = dbet;
    Mat3 dt;
    T2MAT(s, DALF, DBET, dt);
    EXPECT_EQ(DALF, dalf);
    EXPECT_EQ(DBET, dbet);
    const double h = 1e-5;
    const Mat3 ap = tmat(alpha + h, beta), am = tmat(alpha - h, beta);
    const Mat3 bp = tmat(alpha, beta + h), bm = tmat(alpha, beta - h);
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) {
        const double want =
            dalf * (ap(i, j) - am(i, j)) / (2 * h) + dbet * (bp(i, j) - bm(i, j)) / (2 * h);
        EXPECT_NEAR(dt(i, j), want, 1e-9) << "IDATA " << idata << " (" << i << "," << j << ")";
      }
    }
  }
}

TEST(T2mat, AxesRule) {
  State s;
  set_flight(s, 150.0, 0.3, -0.2);

  // Body-axis data: both changes zeroed in the caller's variables, no change.
  s.IDATA = 3;
  double DALF = 0.5, DBET = 0.4;
  Mat3 dt;
  for (double& x : dt.a) x = 99.0;
  T2MAT(s, DALF, DBET, dt);
  EXPECT_EQ(DALF, 0.0);
  EXPECT_EQ(DBET, 0.0);
  for (double x : dt.a) EXPECT_EQ(x, 0.0);

  // Stability axes: the BETA change is dropped, the ALPHA part stays.
  for (std::int32_t idata : {4, 7}) {
    s.IDATA = idata;
    DALF = 0.5;
    DBET = 0.4;
    Mat3 stab;
    T2MAT(s, DALF, DBET, stab);
    EXPECT_EQ(DALF, 0.5);
    EXPECT_EQ(DBET, 0.0);
    s.IDATA = 1;
    double a_only = 0.5, b_none = 0.0;
    Mat3 ref;
    T2MAT(s, a_only, b_none, ref);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(stab(2, j), 0.0) << "IDATA " << idata;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(stab.a[k], ref.a[k]) << "IDATA " << idata;
  }
}

TEST(T2mat, UnitAlphaChangeAtZeroAngles) {
  for (std::int32_t idata : {1, 2}) {
    State s;
    set_flight(s, 100.0, 0.0, 0.0);
    s.IDATA = idata;
    double DALF = 1.0, DBET = 0.0;
    Mat3 dt;
    T2MAT(s, DALF, DBET, dt);
    const double rows[3][3] = {{0, 0, 1}, {0, 0, 0}, {-1, 0, 0}};
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(dt(i, j), rows[i - 1][j - 1]);
    }
  }
}

// ---------------------------------------------------------------------------
// EMATRX

struct Accel {
  Vec6 UD, VD, WD, PD, QD, RD;  // acceleration derivatives, X Y Z L M N
};

State rigid_vehicle() {
  State s;
  s.AM = 80.0;
  s.XXI = 1100.0;
  s.YYI = 3000.0;
  s.ZZI = 3600.0;
  s.XYI = 12.0;
  s.XZI = 95.0;
  s.YZI = -7.0;
  return s;
}

TEST(Ematrx, RigidBodyMassAndInertia) {
  StageState run;
  run.s = rigid_vehicle();
  Accel a;
  Mat8 E;
  EMATRX(run.s, E, a.UD, a.VD, a.WD, a.PD, a.QD, a.RD);

  Mat8 want;
  want(1, 1) = want(2, 2) = want(5, 5) = 80.0;
  want(6, 6) = 1100.0;
  want(3, 3) = 3000.0;
  want(7, 7) = 3600.0;
  want(3, 6) = want(6, 3) = -12.0;
  want(3, 7) = want(7, 3) = 7.0;
  want(6, 7) = want(7, 6) = -95.0;
  want(4, 4) = want(8, 8) = 1.0;
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) EXPECT_EQ(E(i, j), want(i, j)) << "(" << i << "," << j << ")";
  }
}

TEST(Ematrx, SingleInputsReachOnlyTheirElement) {
  struct Case {
    const char* what;
    std::function<void(State&, Accel&)> set;  // sets the input to 2.5
    int row, col;
    double change;  // E(row, col) - rigid-body value
  };
  const Case cases[] = {
      {"DFDWD(5)", [](State&, Accel& a) { a.WD(5) = 2.5; }, 3, 2, -2.5},
      {"DFDUD(1)", [](State&, Accel& a) { a.UD(1) = 2.5; }, 1, 1, -2.5},
      {"DFDUD(3)", [](State&, Accel& a) { a.UD(3) = 2.5; }, 2, 1, -2.5},
      {"DFDVD(2)", [](State&, Accel& a) { a.VD(2) = 2.5; }, 5, 5, -2.5},
      {"DFDPD(6)", [](State&, Accel& a) { a.PD(6) = 2.5; }, 7, 6, -2.5},
      {"DFDQD(4)", [](State&, Accel& a) { a.QD(4) = 2.5; }, 6, 3, -2.5},
      {"DFDRD(2)", [](State&, Accel& a) { a.RD(2) = 2.5; }, 5, 7, -2.5},
      {"ADMASS(1)", [](State& s, Accel&) { s.ADMASS(1) = 2.5; }, 1, 1, -2.5},
      {"ADMASS(2)", [](State& s, Accel&) { s.ADMASS(2) = 2.5; }, 5, 5, -2.5},
      {"ADMASS(3)", [](State& s, Accel&) { s.ADMASS(3) = 2.5; }, 2, 2, -2.5},
  };
  StageState base_run;
  base_run.s = rigid_vehicle();
  Accel zero;
  Mat8 base;
  EMATRX(base_run.s, base, zero.UD, zero.VD, zero.WD, zero.PD, zero.QD, zero.RD);
  for (const Case& c : cases) {
    StageState run;
    run.s = rigid_vehicle();
    Accel a;
    c.set(run.s, a);
    Mat8 E;
    EMATRX(run.s, E, a.UD, a.VD, a.WD, a.PD, a.QD, a.RD);
    for (int i = 1; i <= 8; ++i) {
      for (int j = 1; j <= 8; ++j) {
        const double want = base(i, j) + ((i == c.row && j == c.col) ? c.change : 0.0);
        EXPECT_EQ(E(i, j), want) << c.what << " at (" << i << "," << j << ")";
      }
    }
  }
}

TEST(Ematrx, RowsTakeTheirEntryAndColumnsTheirRate) {
  // Every derivative distinct: row r takes entry k(r) of the array of the
  // column's state rate, with a minus sign.
  StageState run;
  Accel a;
  Vec6* arrays[6] = {&a.UD, &a.WD, &a.QD, &a.VD, &a.PD, &a.RD};  // columns 1 2 3 5 6 7
  for (int c = 0; c < 6; ++c) {
    for (int k = 1; k <= 6; ++k) (*arrays[c])(k) = 10.0 * (c + 1) + k;
  }
  Mat8 E;
  EMATRX(run.s, E, a.UD, a.VD, a.WD, a.PD, a.QD, a.RD);
  const int cols[6] = {1, 2, 3, 5, 6, 7};
  const int rows[6] = {1, 2, 3, 5, 6, 7};
  const int entry[6] = {1, 3, 5, 2, 4, 6};  // X, Z, M, Y, L, N
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      EXPECT_EQ(E(rows[r], cols[c]), -(*arrays[c])(entry[r])) << "(" << rows[r] << "," << cols[c] << ")";
    }
  }
}

// ---------------------------------------------------------------------------
// ZMATRX

struct BodyDerivs {
  Vec6 U, V, W, P, Q, R;  // body-axis derivatives, X Y Z L M N
};

TEST(Zmatrx, StraightWingsLevelFlight) {
  StageState run;
  run.s.AM = 75.0;
  set_flight(run.s, 176.0, 0.0, 0.0);
  run.s.CTLONA = run.s.CTLATA = 1.0;
  BodyDerivs b;
  Mat8 Z;
  ZMATRX(run.s, Z, b.U, b.V, b.W, b.P, b.Q, b.R);

  Mat8 want;
  want(1, 4) = -(75.0 * kG);
  want(5, 8) = 75.0 * kG;
  want(2, 3) = 176.0 * 75.0;
  want(5, 7) = -(176.0 * 75.0);
  want(4, 3) = 1.0;
  want(8, 6) = 1.0;
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) EXPECT_EQ(Z(i, j), want(i, j)) << "(" << i << "," << j << ")";
  }
}

TEST(Zmatrx, NeutralBuoyancyRemovesGravityButKeepsBuoyancyMoments) {
  StageState run;
  State& s = run.s;
  s.AM = s.SMW = 40.0;
  s.XCB = 0.8;
  s.YCB = -0.3;
  s.ZCB = 1.1;
  s.THETA = 0.15;
  s.PHI = 0.25;
  set_flight(s, 30.0, 0.1, 0.05);
  BodyDerivs b;
  Mat8 Z;
  ZMATRX(run.s, Z, b.U, b.V, b.W, b.P, b.Q, b.R);
  for (auto [i, j] : {std::pair{1, 4}, {2, 4}, {2, 8}, {5, 4}, {5, 8}}) {
    EXPECT_EQ(Z(i, j), 0.0) << "(" << i << "," << j << ")";
  }
  for (auto [i, j] : {std::pair{3, 4}, {3, 8}, {6, 8}, {7, 8}}) {
    EXPECT_NE(Z(i, j), 0.0) << "(" << i << "," << j << ")";
  }
  EXPECT_EQ(Z(6, 4), 0.0);
  EXPECT_EQ(Z(7, 4), 0.0);
}

// The buoyant weight SMW*G acts upwards (against the body-axis gravity
// direction) at the centre of buoyancy; its moment about the reference
// point, differentiated in theta and phi, must give the buoyancy elements of
// the moment rows.  A centre of buoyancy above the centre of mass is a
// pendulum: restoring in pitch and in roll alike.
TEST(Zmatrx, BuoyancyMomentsAreThoseOfTheBuoyantWeight) {
  struct Case {
    double theta, phi, xcb, ycb, zcb;
  };
  const Case cases[] = {{0.0, 0.0, 0.0, 0.0, -6.0},
                        {0.0, 0.3, 2.0, 0.0, -5.0},
                        {0.2, 0.0, -1.5, 0.0, -4.0},
                        {0.25, 0.35, 1.0, 0.0, 3.0}};
  for (const Case& c : cases) {
    StageState run;
    State& s = run.s;
    s.AM = 100.0;
    s.SMW = 98.0;
    s.XCB = c.xcb;
    s.YCB = c.ycb;
    s.ZCB = c.zcb;
    s.THETA = c.theta;
    s.PHI = c.phi;
    set_flight(s, 30.0, 0.0, 0.0);
    BodyDerivs b;
    Mat8 Z;
    ZMATRX(run.s, Z, b.U, b.V, b.W, b.P, b.Q, b.R);
    // Moment (L, M, N) of the buoyant weight at attitude (th, ph).
    auto moment = [&](double th, double ph) {
      const double w = s.SMW * kG;
      const double fx = w * std::sin(th), fy = -w * std::sin(ph) * std::cos(th),
                   fz = -w * std::cos(ph) * std::cos(th);
      return std::array<double, 3>{c.ycb * fz - c.zcb * fy, c.zcb * fx - c.xcb * fz,
                                   c.xcb * fy - c.ycb * fx};
    };
    const double h = 1e-6;
    const auto tp = moment(c.theta + h, c.phi), tm = moment(c.theta - h, c.phi);
    const auto pp = moment(c.theta, c.phi + h), pm = moment(c.theta, c.phi - h);
    const int row[3] = {6, 3, 7};  // L, M, N equations
    for (int k = 0; k < 3; ++k) {
      const double dth = (tp[k] - tm[k]) / (2 * h), dph = (pp[k] - pm[k]) / (2 * h);
      // The rolling and yawing moments carry no buoyancy term in the theta
      // column; it vanishes when the attitude is level in pitch or in bank.
      if (row[k] == 3 || c.theta == 0.0 || c.phi == 0.0) {
        EXPECT_NEAR(Z(row[k], 4), dth, 1e-5 * (1 + std::fabs(dth))) << "row " << row[k];
      }
      EXPECT_NEAR(Z(row[k], 8), dph, 1e-5 * (1 + std::fabs(dph))) << "row " << row[k];
    }
    if (c.zcb < 0 && c.xcb == 0.0) {
      EXPECT_LT(Z(3, 4), 0.0);  // restoring in pitch
      EXPECT_LT(Z(6, 8), 0.0);  // restoring in roll
    }
  }
}

// The body-axis equations of motion about the reference point, written
// independently of ZMATRX: x = (u, w, q, theta, v, p, r, phi) total values;
// returns the right-hand side of E xdot = F(x) with
//   m (Vdot + omega x V) = m g_b (1 - SMW/m) + aerodynamic + thrust force
//   I omegadot + omega x (I omega) = aerodynamic + thrust moment
// and the Euler-angle rates of theta and phi.  The aerodynamic and thrust
// terms are linear in the perturbation dx from the reference state.
struct Physics {
  State s;
  BodyDerivs b;
  std::vector<double> x0;

  std::vector<double> rhs(const std::vector<double>& x) const {
    const double u = x[0], w = x[1], q = x[2], th = x[3], v = x[4], p = x[5], r = x[6], ph = x[7];
    std::vector<double> dx(8);
    for (int k = 0; k < 8; ++k) dx[k] = x[k] - x0[k];
    const double du = dx[0], dw = dx[1], dq = dx[2], dv = dx[4], dp = dx[5], dr = dx[6];
    // aerodynamic entry e (1..6: X Y Z L M N)
    auto aero = [&](int e) {
      return b.U(e) * du + b.V(e) * dv + b.W(e) * dw + b.P(e) * dp + b.Q(e) * dq + b.R(e) * dr;
    };
    const double dT = s.DTDU * du + s.DTDV * dv + s.DTDW * dw + s.DTDP * dp + s.DTDQ * dq +
                      s.DTDR * dr;
    const double tx = s.CTLONA * s.CTLATA, ty = s.CTLONA * s.STLATA, tz = -s.STLONA;
    const double fx = tx * dT, fy = ty * dT, fz = tz * dT;
    const double mx = s.YT * fz - s.ZT * fy;  // thrust moment r_T x F
    const double my = s.ZT * fx - s.XT * fz;
    const double mz = s.XT * fy - s.YT * fx;

    const double wb = (s.AM - s.SMW) * kG;
    const double gx = -wb * std::sin(th);
    const double gy = wb * std::sin(ph) * std::cos(th);
    const double gz = wb * std::cos(ph) * std::cos(th);

    // inertia tensor times omega, (p, q, r) order
    const double hx = s.XXI * p - s.XYI * q - s.XZI * r;
    const double hy = -s.XYI * p + s.YYI * q - s.YZI * r;
    const double hz = -s.XZI * p - s.YZI * q + s.ZZI * r;

    std::vector<double> f(8);
    f[0] = -s.AM * (q * w - r * v) + gx + aero(1) + fx;                 // X
    f[1] = -s.AM * (p * v - q * u) + gz + aero(3) + fz;                 // Z
    f[2] = -(r * hx - p * hz) + aero(5) + my;                           // M
    f[3] = q * std::cos(ph) - r * std::sin(ph);                         // thetadot
    f[4] = -s.AM * (r * u - p * w) + gy + aero(2) + fy;                 // Y
    f[5] = -(q * hz - r * hy) + aero(4) + mx;                           // L
    f[6] = -(p * hy - q * hx) + aero(6) + mz;                           // N
    f[7] = p + (q * std::sin(ph) + r * std::cos(ph)) * std::tan(th);    // phidot
    return f;
  }
};

TEST(Zmatrx, IsTheJacobianOfTheRigidBodyEquations) {
  StageState run;
  State& s = run.s;
  s = rigid_vehicle();
  s.SMW = 9.0;  // buoyancy at the reference point: weight reduced, no moment
  set_flight(s, 210.0, 0.12, -0.07);
  s.P = 0.31;
  s.Q = -0.17;
  s.R = 0.23;
  s.THETA = 0.28;
  s.PHI = -0.41;
  const double tlona = 0.09, tlata = -0.05;
  s.STLONA = std::sin(tlona);
  s.CTLONA = std::cos(tlona);
  s.STLATA = std::sin(tlata);
  s.CTLATA = std::cos(tlata);
  s.XT = -2.5;
  s.YT = 0.7;
  s.ZT = 0.4;
  s.DTDU = -3.1;
  s.DTDV = 0.6;
  s.DTDW = 1.7;
  s.DTDP = 2.2;
  s.DTDQ = -4.4;
  s.DTDR = 0.9;

  Physics ph;
  Vec6* arrays[6] = {&ph.b.U, &ph.b.V, &ph.b.W, &ph.b.P, &ph.b.Q, &ph.b.R};
  for (int a = 0; a < 6; ++a) {
    for (int k = 1; k <= 6; ++k) (*arrays[a])(k) = std::sin(1.0 + 7.0 * a + 3.0 * k) * 50.0;
  }
  ph.s = s;
  ph.x0 = {s.U, s.W, s.Q, s.THETA, s.V, s.P, s.R, s.PHI};

  Mat8 Z;
  ZMATRX(run.s, Z, ph.b.U, ph.b.V, ph.b.W, ph.b.P, ph.b.Q, ph.b.R);

  const double h = 1e-4;
  for (int j = 1; j <= 8; ++j) {
    std::vector<double> xp = ph.x0, xm = ph.x0;
    xp[j - 1] += h;
    xm[j - 1] -= h;
    const std::vector<double> fp = ph.rhs(xp), fm = ph.rhs(xm);
    for (int i = 1; i <= 8; ++i) {
      const double want = (fp[i - 1] - fm[i - 1]) / (2 * h);
      EXPECT_NEAR(Z(i, j), want, 1e-6 * std::max(1.0, std::fabs(want)))
          << "(" << i << "," << j << ")";
    }
  }
}

// ---------------------------------------------------------------------------
// TRANS and the system matrix

TEST(Trans, DiagonalTransformAtZeroFlowAngles) {
  State s;
  set_flight(s, 125.0, 0.0, 0.0);
  ANGLE(s);
  Mat8 ASYS;
  for (int j = 1; j <= 8; ++j) {
    for (int i = 1; i <= 8; ++i) ASYS(i, j) = std::cos(1.0 * i + 3.0 * j) * (i + j);
  }
  const Mat8 asys_in = ASYS;
  Mat8 ATRANS, T;
  TRANS(s, ASYS, ATRANS, T);
  const double d[8] = {1.0, 1.0 / 125.0, 1.0, 1.0, 1.0 / 125.0, 1.0, 1.0, 1.0};
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      const double want = d[i - 1] * ASYS(i, j) / d[j - 1];
      EXPECT_NEAR(ATRANS(i, j), want, 1e-13 * std::max(1.0, std::fabs(want)))
          << "(" << i << "," << j << ")";
      EXPECT_EQ(ASYS(i, j), asys_in(i, j));
      // T is left holding its inverse: diag(1, U, 1, 1, VT, 1, 1, 1)
      EXPECT_NEAR(T(i, j), i == j ? 1.0 / d[i - 1] : 0.0, 1e-12) << "T(" << i << "," << j << ")";
    }
  }
}

TEST(Trans, GeneralConditionMapsBodyRatesToFlowAngleRates) {
  // y = T x with T the Jacobian of (VT, ALPHA, BETA): for a motion
  // xdot = ASYS x the reported rates are ydot = ATRANS y, checked on one x.
  State s;
  set_flight(s, 140.0, 0.17, 0.11);
  ANGLE(s);
  // With body-axis data the change of axes leaves the first set at zero;
  // the transformation works from the copies.
  s.DADU = s.DADW = s.DBDU = s.DBDV = s.DBDW = 0.0;
  Mat8 ASYS;
  for (int j = 1; j <= 8; ++j) {
    for (int i = 1; i <= 8; ++i) ASYS(i, j) = std::sin(2.0 * i - 1.3 * j);
  }
  Mat8 ATRANS, T;
  TRANS(s, ASYS, ATRANS, T);
  const double x[8] = {1.5, -0.4, 0.02, 0.01, 0.8, -0.03, 0.05, 0.02};
  // y and ydot from the flow-angle functions directly
  auto flow = [&](const double* xx, double* y) {
    const double u = s.U + xx[0], w = s.W + xx[1], v = s.V + xx[4];
    const double vt = std::sqrt(u * u + v * v + w * w);
    y[0] = vt - s.VT;
    y[1] = std::atan2(w, u) - std::atan2(s.W, s.U);
    y[4] = std::asin(v / vt) - std::asin(s.V / s.VT);
    for (int k : {2, 3, 5, 6, 7}) y[k] = xx[k];
  };
  double xdot[8] = {};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) xdot[i] += ASYS(i + 1, j + 1) * x[j];
  }
  // linear parts: scale the motion down so the second-order terms vanish
  const double eps = 1e-6;
  double xs[8], xsd[8], y[8], yd[8];
  for (int k = 0; k < 8; ++k) {
    xs[k] = eps * x[k];
    xsd[k] = eps * xdot[k];
  }
  flow(xs, y);
  flow(xsd, yd);
  for (int i = 0; i < 8; ++i) {
    double want = 0.0;
    for (int j = 0; j < 8; ++j) want += ATRANS(i + 1, j + 1) * y[j];
    EXPECT_NEAR(yd[i] / eps, want / eps, 1e-5) << "row " << i + 1;
  }
}

// System matrix of a rigid vehicle without aerodynamics or thrust, formed
// as the driver does: E^-1 by GMINV, ASYS = E^-1 Z, then TRANS.
Mat8 free_body_system(State st) {
  StageState run;
  run.s = st;
  ANGLE(run.s);
  Accel a;
  BodyDerivs b;
  Mat8 E, Z, ASYS, ATRANS, T;
  EMATRX(run.s, E, a.UD, a.VD, a.WD, a.PD, a.QD, a.RD);
  ZMATRX(run.s, Z, b.U, b.V, b.W, b.P, b.Q, b.R);
  std::int32_t irow[8], icol[8];
  double det = 0.0;
  GMINV(E.data(), 8, 8, 8, irow, icol, det);
  GMPRD(E.data(), Z.data(), ASYS.data(), 8, 8, 8);
  TRANS(run.s, ASYS, ATRANS, T);
  return ATRANS;
}

std::vector<std::complex<double>> eigenvalues(const Mat8& m) {
  Eigen::Matrix<double, 8, 8> a;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) a(i, j) = m(i + 1, j + 1);
  }
  Eigen::EigenSolver<Eigen::Matrix<double, 8, 8>> es(a, false);
  std::vector<std::complex<double>> ev(es.eigenvalues().data(), es.eigenvalues().data() + 8);
  std::sort(ev.begin(), ev.end(), [](auto x, auto y) { return std::abs(x) < std::abs(y); });
  return ev;
}

TEST(FreeBody, StraightLevelFlightHasOnlyKinematicCoupling) {
  // No aerodynamic force: the speed changes only by the gravity component
  // along the path, Vdot = -g theta; the flow angles turn with the body,
  // alphadot = q and betadot = -r + (g / VT) phi; the rates stay constant.
  // Every eigenvalue is zero (characteristic polynomial lambda^8).
  State s = rigid_vehicle();
  const double VT = 160.0;
  set_flight(s, VT, 0.0, 0.0);
  s.CTLONA = s.CTLATA = 1.0;
  const Mat8 A = free_body_system(s);
  Mat8 want;
  want(1, 4) = -kG;
  want(2, 3) = 1.0;
  want(4, 3) = 1.0;
  want(5, 7) = -1.0;
  want(5, 8) = kG / VT;
  want(8, 6) = 1.0;
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      EXPECT_NEAR(A(i, j), want(i, j), 1e-13 * std::max(1.0, std::fabs(want(i, j))))
          << "(" << i << "," << j << ")";
    }
  }
  for (const auto& ev : eigenvalues(A)) EXPECT_LT(std::abs(ev), 1e-6);
}

TEST(FreeBody, SteadyRollGivesRotatingFrameAndTorqueFreeNutation) {
  // A vehicle rolling steadily at P about its body x axis (a principal
  // axis), pitch attitude equal to the angle of attack, no aerodynamics.
  // The body-axis translation spins at P: eigenvalues +-iP.  Euler's
  // equations for q, r give lambda^2 = (ZZI-XXI)(XXI-YYI) P^2 / (YYI ZZI):
  // a nutation about the minor axis, a divergence about the intermediate.
  // The four remaining eigenvalues are zero.
  struct Case {
    double XXI, YYI, ZZI;
  };
  const double P = 0.5, alpha = 0.09;
  for (const Case& c : {Case{1000.0, 3000.0, 3500.0}, Case{2000.0, 1000.0, 3000.0}}) {
    State s;
    s.AM = 90.0;
    s.XXI = c.XXI;
    s.YYI = c.YYI;
    s.ZZI = c.ZZI;
    s.P = P;
    s.THETA = alpha;
    set_flight(s, 220.0, alpha, 0.0);
    s.CTLONA = s.CTLATA = 1.0;
    const std::vector<std::complex<double>> ev = eigenvalues(free_body_system(s));

    const double lam2 = (c.ZZI - c.XXI) * (c.XXI - c.YYI) * P * P / (c.YYI * c.ZZI);
    std::vector<std::complex<double>> want = {{0, 0}, {0, 0}, {0, 0}, {0, 0},
                                              {0, P},  {0, -P}};
    if (lam2 < 0) {
      want.push_back({0, std::sqrt(-lam2)});
      want.push_back({0, -std::sqrt(-lam2)});
    } else {
      want.push_back({std::sqrt(lam2), 0});
      want.push_back({-std::sqrt(lam2), 0});
    }
    // match every expected eigenvalue to a distinct computed one
    std::vector<bool> used(8, false);
    for (const auto& w : want) {
      int best = -1;
      for (int k = 0; k < 8; ++k) {
        if (!used[k] && (best < 0 || std::abs(ev[k] - w) < std::abs(ev[best] - w))) best = k;
      }
      used[best] = true;
      const double tol = std::abs(w) == 0.0 ? 1e-6 : 1e-12;
      EXPECT_LT(std::abs(ev[best] - w), tol) << "XXI " << c.XXI << " expected " << w
                                             << " got " << ev[best];
    }
  }
}

}  // namespace
}  // namespace linstab
