// The derivative build-up stages (THRUST, ACCEL, VELCAL, ANGVEL, SHIP) and
// the change to body axes (XZD), each run on its own against a flight
// condition set directly and deck records held in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/buildup/buildup.h"
#include "kernel/eom/eom.h"
#include "deck/read.h"

namespace linstab {
namespace {

constexpr double kDtr = 3.14159265358979323846 / 180.0;

// The values of one stage test: the deck as read, the analysis state and
// the stages' private values.
struct StageValues : RunContext {
  using RunContext::RunContext;
  Deck deck;
  State s;
  ThrustData thrust;
  AccelData accel;
  VelcalData velcal;
  AngvelData angvel;
};

// Each stage as the batch run does it: its records read (and echoed), then
// its arithmetic.
void THRUST(StageValues& v) {
  read_thrust(v, v.deck);
  THRUST(v.deck, v.s, v.thrust);
}
void SHIP(StageValues& v) {
  read_ship(v, v.deck);
  SHIP(v.deck, v.s);
}
void ACCEL(StageValues& v, Vec6& DU, Vec6& DV, Vec6& DW, Vec6& DP, Vec6& DQ, Vec6& DR) {
  read_accel(v, v.deck);
  ACCEL(v.deck, v.s, v.accel, DU, DV, DW, DP, DQ, DR);
}
void VELCAL(StageValues& v) {
  read_velcal(v, v.deck);
  VELCAL(v.deck, v.s, v.velcal);
}
void ANGVEL(StageValues& v) {
  read_angvel(v, v.deck);
  ANGVEL(v.deck, v.s, v.angvel);
}
void XZD(StageValues& v, Vec6& U, Vec6& V, Vec6& W, Vec6& P, Vec6& Q, Vec6& R) {
  XZD(v.s, U, V, W, P, Q, R);
}

// A run whose units hold the given deck records and write to memory.
struct StageRun {
  std::ostringstream console;
  StageValues run;
  explicit StageRun(const std::string& records) : run(&console) {
    run.unit4.open_memory(4, records, "navion.dat");
    run.unit6.open_memory(6, "STAB6.DAT");
    run.unit8.open_memory(8, "STAB8.DAT");
  }
  State& s() { return run.s; }
  // The records written to STAB6.DAT, without their line ends.
  std::vector<std::string> echo() const {
    std::vector<std::string> out;
    const std::string& m = run.unit6.memory();
    for (std::size_t pos = 0; pos < m.size();) {
      std::size_t e = m.find("\r\n", pos);
      out.push_back(m.substr(pos, e - pos));
      pos = e + 2;
    }
    return out;
  }
};

// The reference condition as SETUP and ANGLE leave it: speed, flow angles
// (degrees), their trigonometry, body velocity and the flow-angle partials.
void set_flight(State& s, double alpha_deg, double beta_deg, double vt, int idata) {
  s.VT = vt;
  flow_angles(s, alpha_deg * kDtr, beta_deg * kDtr, true);
  s.IDATA = idata;
  s.B = 33.4;
  s.CBAR = 5.7;
  s.S = 184.0;
  s.QBAR = 36.8;
  s.EM = 0.158;
  ANGLE(s);
}

// Flow angles and speed of a body velocity (u, v, w).
struct Flow {
  double alpha, beta, vt;
};
Flow flow(double u, double v, double w) {
  const double vt = std::sqrt(u * u + v * v + w * w);
  return {std::atan2(w, u), std::asin(v / vt), vt};
}

// Relative closeness for derivatives of very different sizes.
void expect_close(double actual, double expected, double rel, const std::string& what) {
  EXPECT_NEAR(actual, expected, rel * (std::fabs(expected) + 1e-9)) << what;
}

std::string row(const std::vector<double>& v) {
  std::ostringstream o;
  o.precision(17);
  for (double x : v) o << x << ' ';
  o << '\n';
  return o.str();
}

// ---------------------------------------------------------------------------
// THRUST

// The thrust as a function of the body velocity, about the reference
// condition: T = QBAR (VT/VT0)^2 S (CTE + CTV dVT/VT0 + CTA dALPHA + CTB dBETA).
// Its numerical derivatives must equal DTDU, DTDV, DTDW.
TEST(Thrust, VelocityDerivativesAreThoseOfTheThrustModel) {
  StageRun r("-0.12 0.35 -0.8 0.4 -0.6 0.25\n1.5 -0.5 2.0\n");
  State& s = r.s();
  set_flight(s, 7.0, -4.0, 160.0, 1);
  s.CTE = 0.06;
  THRUST(r.run);

  EXPECT_EQ(r.console.str(), " ENTER THRUST HERE\n");
  ASSERT_EQ(r.echo().size(), 2u);  // the label and two values, then the third
  EXPECT_EQ(r.echo()[0].rfind("  CTV, CTA, CTB=", 0), 0u) << r.echo()[0];
  EXPECT_EQ(s.CTV, -0.12);
  EXPECT_EQ(s.CTA, 0.35);
  EXPECT_EQ(s.CTB, -0.8);
  EXPECT_EQ(s.XT, 1.5);
  EXPECT_EQ(s.YT, -0.5);
  EXPECT_EQ(s.ZT, 2.0);

  const Flow f0 = flow(s.U, s.V, s.W);
  auto thrust = [&](double u, double v, double w) {
    const Flow f = flow(u, v, w);
    const double q = s.QBAR * (f.vt / f0.vt) * (f.vt / f0.vt);
    return q * s.S *
           (s.CTE + s.CTV * (f.vt - f0.vt) / f0.vt + s.CTA * (f.alpha - f0.alpha) +
            s.CTB * (f.beta - f0.beta));
  };
  const double h = 1e-3;
  const double U = s.U, V = s.V, W = s.W;
  expect_close(s.DTDU, (thrust(U + h, V, W) - thrust(U - h, V, W)) / (2 * h), 1e-7, "DTDU");
  expect_close(s.DTDV, (thrust(U, V + h, W) - thrust(U, V - h, W)) / (2 * h), 1e-7, "DTDV");
  expect_close(s.DTDW, (thrust(U, V, W + h) - thrust(U, V, W - h)) / (2 * h), 1e-7, "DTDW");

  // Rates: the roll and yaw rates normalised by the span, pitch by the chord.
  const double qs = s.QBAR * s.S;
  expect_close(s.DTDP, qs * 0.4 * s.B / (2 * s.VT), 1e-14, "DTDP");
  expect_close(s.DTDQ, qs * -0.6 * s.CBAR / (2 * s.VT), 1e-14, "DTDQ");
  expect_close(s.DTDR, qs * 0.25 * s.B / (2 * s.VT), 1e-14, "DTDR");
}

TEST(Thrust, ReferenceCoefficientAloneGivesTheDynamicPressureTerm) {
  StageRun r("0 0 0 0 0 0\n0 0 0\n");
  State& s = r.s();
  set_flight(s, 0.0, 0.0, 176.0, 1);
  s.CTE = 0.05;
  THRUST(r.run);
  const double qs = s.S * s.QBAR;
  expect_close(s.DTDU, qs * 2 * 0.05 * s.U / (s.VT * s.VT), 1e-15, "DTDU");
  EXPECT_EQ(s.DTDV, 0.0);
  EXPECT_EQ(s.DTDW, 0.0);
  EXPECT_EQ(s.DTDP, 0.0);
  EXPECT_EQ(s.DTDQ, 0.0);
  EXPECT_EQ(s.DTDR, 0.0);
}

// ---------------------------------------------------------------------------
// SHIP

TEST(Ship, ReadsAndEchoesTheBuoyancyWithoutLeadingBlankInTheLabel) {
  StageRun r("520.5 -1.0 0.0 -8.0 extra values ignored\n");
  SHIP(r.run);
  EXPECT_EQ(r.console.str(), " ENTER SHIP HERE\n");
  EXPECT_EQ(r.s().SMW, 520.5);
  EXPECT_EQ(r.s().XCB, -1.0);
  EXPECT_EQ(r.s().YCB, 0.0);
  EXPECT_EQ(r.s().ZCB, -8.0);
  ASSERT_EQ(r.echo().size(), 2u);
  EXPECT_EQ(r.echo()[0].rfind(" SMW, XCB, YCB, ZCB =", 0), 0u) << r.echo()[0];
}

// ---------------------------------------------------------------------------
// ACCEL

const std::string kAccelRecords =
    row({0.11, -0.21, 1.7, 0.05, -4.36, 0.07}) +    // CALDOT
    row({-0.03, -0.45, 0.02, -0.09, 0.04, 0.13}) +  // CBEDOT
    row({0.01, 0.02, 0.03, -0.31, 0.05, 0.06}) +    // CPDOT
    row({0.07, 0.08, -0.9, 0.1, -1.2, 0.12}) +      // CQDOT
    row({0.13, 0.4, 0.15, 0.16, 0.17, -0.5}) +      // CRDOT
    row({12.0, 34.0, 56.0});                        // ADMASS

// The force-axes matrix of the data axes at flight angles a, b (rad).
Mat3 data_axes(double a, double b) {
  Mat3 t;
  t(1, 1) = -std::cos(b) * std::cos(a);
  t(1, 2) = -std::sin(b) * std::cos(a);
  t(1, 3) = std::sin(a);
  t(2, 1) = -std::sin(b);
  t(2, 2) = std::cos(b);
  t(3, 1) = -std::cos(b) * std::sin(a);
  t(3, 2) = -std::sin(b) * std::sin(a);
  t(3, 3) = -std::cos(a);
  return t;
}

struct AxesCase {
  int idata;
  bool keeps_alpha;  // TMAT still turns with the angle of attack
  bool keeps_beta;   // TMAT still turns with the sideslip
};

// The axes switch: what ACCEL leaves in the shared trigonometry and TMAT,
// and that the acceleration derivatives are the dimensional ones turned by
// TMAT (forces) or left as they are (moments).
TEST(Accel, AxesSwitchSettlesTmatAndTheFlowAngleTrigonometry) {
  const AxesCase cases[] = {{1, true, true},  {0, true, true},   {-2, true, true},
                            {2, true, true},  {3, false, false}, {4, true, false},
                            {9, true, false}};
  const double a = 6.0 * kDtr, b = 3.0 * kDtr;
  for (const AxesCase& c : cases) {
    SCOPED_TRACE("IDATA = " + std::to_string(c.idata));
    StageRun r(kAccelRecords);
    State& s = r.s();
    set_flight(s, 6.0, 3.0, 150.0, c.idata);
    const State before = s;
    Vec6 DU, DV, DW, DP, DQ, DR;
    ACCEL(r.run, DU, DV, DW, DP, DQ, DR);

    EXPECT_EQ(s.SINA, c.keeps_alpha ? before.SINA : 0.0);
    EXPECT_EQ(s.COSA, c.keeps_alpha ? before.COSA : 1.0);
    EXPECT_EQ(s.SINB, c.keeps_beta ? before.SINB : 0.0);
    EXPECT_EQ(s.COSB, c.keeps_beta ? before.COSB : 1.0);
    EXPECT_EQ(s.TANA, before.TANA);
    EXPECT_EQ(s.TANB, before.TANB);
    EXPECT_EQ(s.DALDU, before.DALDU);
    EXPECT_EQ(s.DBEDW, before.DBEDW);

    const Mat3 t = data_axes(c.keeps_alpha ? a : 0.0, c.keeps_beta ? b : 0.0);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) EXPECT_NEAR(s.TMAT(i, j), t(i, j), 1e-15) << i << "," << j;

    const AccelData& g = r.run.accel;
    const std::pair<const Vec6*, const Vec6*> arrays[] = {
        {&DU, &g.GUD}, {&DV, &g.GVD}, {&DW, &g.GWD}, {&DP, &g.GPD}, {&DQ, &g.GQD}, {&DR, &g.GRD}};
    for (const auto& [out, work] : arrays) {
      for (int i = 1; i <= 3; ++i) {
        const double body = t(i, 1) * (*work)(1) + t(i, 2) * (*work)(2) + t(i, 3) * (*work)(3);
        EXPECT_NEAR((*out)(i), body, 1e-12 * (std::fabs(body) + 1.0));
      }
      for (int i = 4; i <= 6; ++i) EXPECT_EQ((*out)(i), (*work)(i));
    }
    EXPECT_EQ(s.ADMASS(1), 12.0);
    EXPECT_EQ(s.ADMASS(3), 56.0);
  }
}

// The dimensional acceleration derivatives before the change of axes: the
// alpha-dot and beta-dot coefficients reach u-dot, v-dot, w-dot through the
// flow-angle partials, CBAR normalising alpha-dot and B beta-dot, and every
// moment carries its own reference length on top.
TEST(Accel, DimensionalDerivativesFollowTheFlowAngleRates) {
  StageRun r(kAccelRecords);
  State& s = r.s();
  set_flight(s, 6.0, 3.0, 150.0, 1);
  Vec6 DU, DV, DW, DP, DQ, DR;
  ACCEL(r.run, DU, DV, DW, DP, DQ, DR);

  // Partials of ALPHA = atan2(w, u) and BETA = asin(v / VT), from u, v, w.
  const double u = s.U, v = s.V, w = s.W, vt = s.VT;
  const double uw2 = u * u + w * w, uw = std::sqrt(uw2);
  const double a_u = -w / uw2, a_w = u / uw2;
  const double b_u = -u * v / (vt * vt * uw), b_v = uw / (vt * vt), b_w = -w * v / (vt * vt * uw);

  const double caldot[6] = {0.11, -0.21, 1.7, 0.05, -4.36, 0.07};
  const double cbedot[6] = {-0.03, -0.45, 0.02, -0.09, 0.04, 0.13};
  const double cpdot[6] = {0.01, 0.02, 0.03, -0.31, 0.05, 0.06};
  const double cqdot[6] = {0.07, 0.08, -0.9, 0.1, -1.2, 0.12};
  const double crdot[6] = {0.13, 0.4, 0.15, 0.16, 0.17, -0.5};
  const double reflen[6] = {1.0, 1.0, 1.0, s.B, s.CBAR, s.B};
  const AccelData& g = r.run.accel;
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const double f = s.QBAR * s.S * reflen[i - 1];
    const double ka = f * s.CBAR / (2 * vt) * caldot[i - 1];  // per alpha-dot
    const double kb = f * s.B / (2 * vt) * cbedot[i - 1];     // per beta-dot
    expect_close(g.GUD(i), ka * a_u + kb * b_u, 1e-13, "GUD");
    expect_close(g.GVD(i), kb * b_v, 1e-13, "GVD");
    expect_close(g.GWD(i), ka * a_w + kb * b_w, 1e-13, "GWD");
    expect_close(g.GPD(i), f * s.B / (2 * vt) * cpdot[i - 1], 1e-13, "GPD");
    expect_close(g.GQD(i), f * s.CBAR / (2 * vt) * cqdot[i - 1], 1e-13, "GQD");
    expect_close(g.GRD(i), f * s.B / (2 * vt) * crdot[i - 1], 1e-13, "GRD");
  }
}

// IDATA = 2 gives the side force in body axes: every working array, the
// angular-acceleration ones included, gets the cross-wind entry before the
// change of axes; without sideslip nothing changes.
TEST(Accel, BodySideForceBecomesCrossWindForce) {
  for (double beta : {0.0, 5.0}) {
    SCOPED_TRACE("BETA = " + std::to_string(beta));
    StageRun wind(kAccelRecords), body(kAccelRecords);
    set_flight(wind.s(), 4.0, beta, 150.0, 1);
    set_flight(body.s(), 4.0, beta, 150.0, 2);
    Vec6 w[6], b[6];
    ACCEL(wind.run, w[0], w[1], w[2], w[3], w[4], w[5]);
    ACCEL(body.run, b[0], b[1], b[2], b[3], b[4], b[5]);
    const AccelData& gw = wind.run.accel;
    const AccelData& gb = body.run.accel;
    const double sb = std::sin(beta * kDtr), cb = std::cos(beta * kDtr);
    const std::pair<const Vec6*, const Vec6*> arrays[] = {{&gw.GUD, &gb.GUD}, {&gw.GVD, &gb.GVD},
                                                          {&gw.GWD, &gb.GWD}, {&gw.GPD, &gb.GPD},
                                                          {&gw.GQD, &gb.GQD}, {&gw.GRD, &gb.GRD}};
    for (const auto& [pw, pb] : arrays) {
      for (int i = 1; i <= 6; ++i) {
        if (i == 2) {
          EXPECT_NEAR((*pb)(2), ((*pw)(1) * sb + (*pw)(2)) / cb, 1e-12 * (std::fabs((*pw)(2)) + 1));
          if (beta == 0.0) {
            EXPECT_EQ((*pb)(2), (*pw)(2));
          }
        } else {
          EXPECT_EQ((*pb)(i), (*pw)(i));
        }
      }
    }
    EXPECT_EQ(body.s().SINB, sb);  // IDATA = 2 keeps the flight angles
  }
}

// ---------------------------------------------------------------------------
// VELCAL

const std::string kVelcalRecords = row({0.05, 0.02, 0.41, 0.003, -0.02, 0.001}) +  // COEFF
                                   row({0.33, 0.01, 4.44, -0.02, -0.683, 0.015}) +  // CALPHA
                                   row({0.04, -0.564, 0.03, -0.074, 0.02, 0.071}) +  // CBETA
                                   row({0.1, 0.03, -0.2, 0.004, -0.05, 0.002}) +    // CMACH
                                   row({0.2, 0.05, 0.3, 0.01, 0.04, -0.03});        // CCTH

// Entry i of the data-axes force and moment model at body velocity (u, v,
// w): QBAR (VT/VT0)^2 S REFL times the coefficient expanded about the
// reference in ALPHA, BETA, the Mach number (proportional to VT) and the
// thrust coefficient (which follows CTV, CTA, CTB).
struct ForceModel {
  const State& s0;
  const VelcalData& c;
  Flow f0;
  double operator()(int i, double u, double v, double w) const {
    const Flow f = flow(u, v, w);
    const double da = f.alpha - f0.alpha, db = f.beta - f0.beta, dv = (f.vt - f0.vt) / f0.vt;
    const double dct = s0.CTV * dv + s0.CTA * da + s0.CTB * db;
    const double coef = s0.COEFF(i) + c.CALPHA(i) * da + c.CBETA(i) * db +
                        c.CMACH(i) * s0.EM * dv + c.CCTH(i) * dct;
    const double refl = (i == 4 || i == 6) ? s0.B : (i == 5 ? s0.CBAR : 1.0);
    return s0.QBAR * (f.vt / f0.vt) * (f.vt / f0.vt) * s0.S * refl * coef;
  }
};

// DFDU, DFDV, DFDW are the velocity derivatives of the coefficient model,
// the moments carrying their reference length; FORCE is the reference force.
TEST(Velcal, VelocityDerivativesAreThoseOfTheCoefficientModel) {
  StageRun r(kVelcalRecords);
  State& s = r.s();
  set_flight(s, 8.0, -5.0, 170.0, 1);
  s.CTV = -0.1;
  s.CTA = 0.2;
  s.CTB = -0.3;
  VELCAL(r.run);

  EXPECT_EQ(r.console.str(), " ENTER VECAL HERE\n");
  const double qs = s.S * s.QBAR;
  EXPECT_EQ(s.FORCE(1), 0.05 * qs);
  EXPECT_EQ(s.FORCE(2), 0.02 * qs);
  EXPECT_EQ(s.FORCE(3), 0.41 * qs);

  const ForceModel model{s, r.run.velcal, flow(s.U, s.V, s.W)};
  const double h = 1e-3, U = s.U, V = s.V, W = s.W;
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    expect_close(s.DFDU(i), (model(i, U + h, V, W) - model(i, U - h, V, W)) / (2 * h), 1e-6, "u");
    expect_close(s.DFDV(i), (model(i, U, V + h, W) - model(i, U, V - h, W)) / (2 * h), 1e-6, "v");
    expect_close(s.DFDW(i), (model(i, U, V, W + h) - model(i, U, V, W - h)) / (2 * h), 1e-6, "w");
  }
}

// IDATA = 2 without sideslip: the reference side force is the data's, u and
// w leave the side force alone, and v adds (drag - side force)/VT.  With
// sideslip the cross-wind conversion and its turning terms apply.
TEST(Velcal, CrossWindConversionOfTheSideForce) {
  for (double beta : {0.0, 4.0}) {
    SCOPED_TRACE("BETA = " + std::to_string(beta));
    StageRun wind(kVelcalRecords), body(kVelcalRecords);
    set_flight(wind.s(), 5.0, beta, 170.0, 1);
    set_flight(body.s(), 5.0, beta, 170.0, 2);
    VELCAL(wind.run);
    VELCAL(body.run);
    const State& w = wind.s();
    const State& b = body.s();
    const double sb = b.SINB, cb = b.COSB;
    EXPECT_EQ(b.FORCE(1), w.FORCE(1));
    EXPECT_EQ(b.FORCE(3), w.FORCE(3));
    expect_close(b.FORCE(2), (w.FORCE(1) * sb + w.FORCE(2)) / cb, 1e-14, "FORCE(2)");
    for (int i : {1, 3, 4, 5, 6}) {
      EXPECT_EQ(b.DFDU(i), w.DFDU(i));
      EXPECT_EQ(b.DFDV(i), w.DFDV(i));
      EXPECT_EQ(b.DFDW(i), w.DFDW(i));
    }
    if (beta == 0.0) {
      EXPECT_EQ(b.FORCE(2), w.FORCE(2));
      EXPECT_EQ(b.DFDU(2), w.DFDU(2));
      EXPECT_EQ(b.DFDW(2), w.DFDW(2));
      expect_close(b.DFDV(2), w.DFDV(2) + (w.FORCE(1) - w.FORCE(2)) / w.VT, 1e-14, "DFDV(2)");
    } else {
      const double turn[3] = {b.DBDU, b.DBDV, b.DBDW};
      const double dw[3] = {w.DFDU(2), w.DFDV(2), w.DFDW(2)};
      const double d1[3] = {w.DFDU(1), w.DFDV(1), w.DFDW(1)};
      const double got[3] = {b.DFDU(2), b.DFDV(2), b.DFDW(2)};
      for (int k = 0; k < 3; ++k) {
        const double want =
            (dw[k] + d1[k] * sb + turn[k] * cb * w.FORCE(1)) / cb - turn[k] * b.FORCE(2) / cb;
        expect_close(got[k], want, 1e-12, "side-force derivative " + std::to_string(k));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// ANGVEL

const std::string kAngvelRecords = row({0.01, 0.02, 0.03, -0.41, 0.05, -0.0575}) +  // CWRTP
                                   row({0.06, 0.07, 3.8, 0.08, -9.96, 0.09}) +      // CWRTQ
                                   row({0.1, 0.11, 0.12, 0.107, 0.13, -0.125});     // CWRTR

// Each entry: the rate normalised by its own length (B for p and r, CBAR for
// q), the moments scaled by their reference length on top.
TEST(Angvel, RateDerivativesCarryTheirReferenceLengths) {
  StageRun r(kAngvelRecords);
  State& s = r.s();
  set_flight(s, 3.0, 2.0, 176.0, 1);
  ANGVEL(r.run);
  EXPECT_EQ(r.console.str(), " ENTER ANGVEL HERE\n");

  const double qs2v = s.S * s.QBAR / (2 * s.VT);
  const double p[6] = {0.01, 0.02, 0.03, -0.41, 0.05, -0.0575};
  const double q[6] = {0.06, 0.07, 3.8, 0.08, -9.96, 0.09};
  const double rr[6] = {0.1, 0.11, 0.12, 0.107, 0.13, -0.125};
  const double refl[6] = {1, 1, 1, s.B, s.CBAR, s.B};
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    expect_close(s.DFDP(i), s.B * refl[i - 1] * qs2v * p[i - 1], 1e-14, "DFDP");
    expect_close(s.DFDQ(i), s.CBAR * refl[i - 1] * qs2v * q[i - 1], 1e-14, "DFDQ");
    expect_close(s.DFDR(i), s.B * refl[i - 1] * qs2v * rr[i - 1], 1e-14, "DFDR");
  }
}

TEST(Angvel, CrossWindEntryOnlyForBodySideForceData) {
  struct Case {
    int idata;
    double beta;
    bool converts;
  };
  for (const Case& c : {Case{1, 4.0, false}, Case{2, 0.0, false}, Case{2, 4.0, true},
                        Case{3, 4.0, false}, Case{4, 4.0, false}}) {
    SCOPED_TRACE("IDATA = " + std::to_string(c.idata) + ", BETA = " + std::to_string(c.beta));
    StageRun ref(kAngvelRecords), r(kAngvelRecords);
    set_flight(ref.s(), 3.0, c.beta, 176.0, 1);
    set_flight(r.s(), 3.0, c.beta, 176.0, c.idata);
    ANGVEL(ref.run);
    ANGVEL(r.run);
    const State& a = ref.s();
    const State& b = r.s();
    const double sb = std::sin(c.beta * kDtr), cb = std::cos(c.beta * kDtr);
    const std::pair<const Vec6*, const Vec6*> arrays[] = {
        {&a.DFDP, &b.DFDP}, {&a.DFDQ, &b.DFDQ}, {&a.DFDR, &b.DFDR}};
    for (const auto& [pa, pb] : arrays) {
      for (int i = 1; i <= 6; ++i) {
        if (i == 2 && c.converts) {
          expect_close((*pb)(2), ((*pa)(1) * sb + (*pa)(2)) / cb, 1e-14, "entry 2");
        } else {
          EXPECT_EQ((*pb)(i), (*pa)(i)) << "entry " << i;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// XZD

// Wind-axis data at ALPHA = BETA = 0 with only a reference drag D and lift
// L: the velocity derivatives are the turning of D and L with the flow
// angles alone.
TEST(Xzd, WindAxesTurnTheReferenceForceWithTheFlowAngles) {
  StageRun r("");
  State& s = r.s();
  set_flight(s, 0.0, 0.0, 100.0, 1);
  s.TMAT = data_axes(0.0, 0.0);
  const double D = 250.0, L = 2750.0;
  s.FORCE(1) = D;
  s.FORCE(3) = L;
  Vec6 U, V, W, P, Q, R;
  XZD(r.run, U, V, W, P, Q, R);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(U(i), 0.0) << i;
    EXPECT_EQ(P(i), 0.0) << i;
    EXPECT_EQ(Q(i), 0.0) << i;
    EXPECT_EQ(R(i), 0.0) << i;
  }
  EXPECT_EQ(W(1), L * 0.01);
  EXPECT_EQ(W(2), 0.0);
  EXPECT_EQ(W(3), -D * 0.01);
  EXPECT_EQ(V(1), 0.0);
  EXPECT_EQ(V(2), -D * 0.01);
  EXPECT_EQ(V(3), 0.0);
}

// The axes rule of the data: body-axis data get no reference-force term at
// all and lose the first-set partials; stability axes lose the sideslip
// terms only.  Moments pass unchanged, the rate derivatives never see FORCE.
TEST(Xzd, AxesRuleOfTheDataAndMomentsPassingThrough) {
  for (int idata : {1, 3, 4}) {
    SCOPED_TRACE("IDATA = " + std::to_string(idata));
    StageRun r("");
    State& s = r.s();
    set_flight(s, 6.0, 3.0, 150.0, idata);
    const State before = s;
    const bool keeps_alpha = idata != 3, keeps_beta = idata < 3;
    if (!keeps_alpha) s.SINA = 0.0, s.COSA = 1.0;
    if (!keeps_beta) s.SINB = 0.0, s.COSB = 1.0;
    s.TMAT = data_axes(keeps_alpha ? 6.0 * kDtr : 0.0, keeps_beta ? 3.0 * kDtr : 0.0);
    s.FORCE(1) = 300.0;
    s.FORCE(2) = -40.0;
    s.FORCE(3) = 2700.0;
    Vec6* in[6] = {&s.DFDU, &s.DFDV, &s.DFDW, &s.DFDP, &s.DFDQ, &s.DFDR};
    for (int k = 0; k < 6; ++k)
      for (int i = 1; i <= 6; ++i) (*in[k])(i) = 0.1 * (k + 1) - 0.37 * i + 0.01 * i * i * k;
    Vec6 out[6];
    XZD(r.run, out[0], out[1], out[2], out[3], out[4], out[5]);

    for (int k = 0; k < 6; ++k) {
      for (int i = 1; i <= 3; ++i) {
        double plain = 0.0;
        for (int j = 1; j <= 3; ++j) plain += s.TMAT(i, j) * (*in[k])(j);
        if (k >= 3 || idata == 3) {
          EXPECT_NEAR(out[k](i), plain, 1e-13) << "array " << k << " entry " << i;
        }
      }
      for (int i = 4; i <= 6; ++i) EXPECT_EQ(out[k](i), (*in[k])(i));
    }
    EXPECT_EQ(s.DADU, keeps_alpha ? before.DADU : 0.0);
    EXPECT_EQ(s.DADW, keeps_alpha ? before.DADW : 0.0);
    EXPECT_EQ(s.DBDU, keeps_beta ? before.DBDU : 0.0);
    EXPECT_EQ(s.DBDV, keeps_beta ? before.DBDV : 0.0);
    EXPECT_EQ(s.DBDW, keeps_beta ? before.DBDW : 0.0);
    EXPECT_EQ(s.TDBDV, before.TDBDV);  // the copy set is never touched
  }
}

// VELCAL and XZD together: for wind, stability and body-axis data the
// body-axis force derivatives are those of the body force TMAT(ALPHA, BETA)
// times the data-axes force model, differentiated numerically.
TEST(Xzd, BodyForceDerivativesOfTheWholeVelocityChain) {
  for (int idata : {1, 3, 4}) {
    SCOPED_TRACE("IDATA = " + std::to_string(idata));
    StageRun r(kVelcalRecords);
    State& s = r.s();
    set_flight(s, 8.0, -5.0, 170.0, idata);
    s.CTV = -0.1;
    s.CTA = 0.2;
    s.CTB = -0.3;
    const State s0 = s;
    VELCAL(r.run);
    const ForceModel model{s, r.run.velcal, flow(s0.U, s0.V, s0.W)};
    // As ACCEL leaves the axes.
    if (idata >= 3) s.SINB = 0.0, s.COSB = 1.0;
    if (idata == 3) s.SINA = 0.0, s.COSA = 1.0;
    s.TMAT = data_axes(std::atan2(s.SINA, s.COSA), std::atan2(s.SINB, s.COSB));
    Vec6 BU, BV, BW, BP, BQ, BR;
    XZD(r.run, BU, BV, BW, BP, BQ, BR);

    auto body = [&](int i, double u, double v, double w) {
      if (i > 3) return model(i, u, v, w);
      const Flow f = flow(u, v, w);
      const Mat3 t = data_axes(idata == 3 ? 0.0 : f.alpha, idata >= 3 ? 0.0 : f.beta);
      return t(i, 1) * model(1, u, v, w) + t(i, 2) * model(2, u, v, w) +
             t(i, 3) * model(3, u, v, w);
    };
    const double h = 1e-3, U = s0.U, V = s0.V, W = s0.W;
    for (int i = 1; i <= 6; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      const double du = (body(i, U + h, V, W) - body(i, U - h, V, W)) / (2 * h);
      const double dv = (body(i, U, V + h, W) - body(i, U, V - h, W)) / (2 * h);
      const double dw = (body(i, U, V, W + h) - body(i, U, V, W - h)) / (2 * h);
      EXPECT_NEAR(BU(i), du, 1e-6 * (std::fabs(du) + 1.0));
      EXPECT_NEAR(BV(i), dv, 1e-6 * (std::fabs(dv) + 1.0));
      EXPECT_NEAR(BW(i), dw, 1e-6 * (std::fabs(dw) + 1.0));
    }
  }
}

TEST(Xzd, AllZeroInputsGiveZeroOutputs) {
  StageRun r("");
  set_flight(r.s(), 5.0, 2.0, 120.0, 2);
  Vec6 out[6];
  for (Vec6& o : out) o.a.fill(7.0);
  XZD(r.run, out[0], out[1], out[2], out[3], out[4], out[5]);
  for (const Vec6& o : out)
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(o(i), 0.0);
}

}  // namespace
}  // namespace linstab
