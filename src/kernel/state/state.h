// The shared analysis state: the named values the stages hand to one another,
// one instance per run, zero at start.  Units are foot-slug-second, forces in
// pounds, angles in radians (the deck gives degrees; SETUP converts).
//
// Six-entry arrays follow the entry order of the derivative build-up:
// 1 drag, 2 side force, 3 lift (in the data axes named by IDATA), 4 rolling
// moment, 5 pitching moment, 6 yawing moment.
#pragma once

#include <cstdint>

#include "kernel/linalg/matrix.h"

namespace linstab {

struct State {
  // Geometry and mass (SETUP)
  double B = 0;     // ft, wing span; reference length of rolling and yawing entries
  double CBAR = 0;  // ft, mean aerodynamic chord; reference length of the pitching entry
  double S = 0;     // ft^2, reference area
  double AM = 0;    // slug, mass

  // Flight condition (SETUP)
  double QBAR = 0;  // lb/ft^2, dynamic pressure
  double EM = 0;    // Mach number
  double CTE = 0;   // reference thrust coefficient (thrust = CTE * QBAR * S)

  // Inertia (SETUP), slug ft^2
  double XXI = 0;  // moment of inertia about body x
  double YYI = 0;  // moment of inertia about body y
  double ZZI = 0;  // moment of inertia about body z
  double XYI = 0;  // product of inertia xy
  double XZI = 0;  // product of inertia xz
  double YZI = 0;  // product of inertia yz

  // Body rates of the reference motion (SETUP), rad/s
  double P = 0;  // roll rate
  double Q = 0;  // pitch rate
  double R = 0;  // yaw rate

  // Attitude (SETUP), rad
  double THETA = 0;  // pitch attitude
  double PHI = 0;    // bank angle

  // Velocity (SETUP), ft/s
  double VT = 0;  // total speed
  double U = 0;   // body x component
  double V = 0;   // body y component
  double W = 0;   // body z component

  // Flow-angle trigonometry (SETUP; ACCEL overrides the first four by IDATA)
  double SINA = 0;  // sin(ALPHA)
  double SINB = 0;  // sin(BETA)
  double COSA = 0;  // cos(ALPHA)
  double COSB = 0;  // cos(BETA)
  double TANA = 0;  // tan(ALPHA)
  double TANB = 0;  // tan(BETA)
  std::int32_t IDATA = 0;  // axes of the force entries of the coefficient data

  // Thrust-line trigonometry (SETUP)
  double STLONA = 0;  // sin(TLONA)
  double STLATA = 0;  // sin(TLATA)
  double CTLONA = 0;  // cos(TLONA)
  double CTLATA = 0;  // cos(TLATA)

  // Flow-angle partials, first set (ANGLE; T2MAT may zero them in place), rad per ft/s
  double DADU = 0;  // dALPHA/du
  double DADW = 0;  // dALPHA/dw
  double DBDU = 0;  // dBETA/du
  double DBDV = 0;  // dBETA/dv
  double DBDW = 0;  // dBETA/dw

  // Transform partials: copies of the first set taken by ANGLE, read by TRANS
  double TDADU = 0;  // dALPHA/du
  double TDADW = 0;  // dALPHA/dw
  double TDBDU = 0;  // dBETA/du
  double TDBDV = 0;  // dBETA/dv
  double TDBDW = 0;  // dBETA/dw

  // Acceleration partials, second form (ANGLE), read by ACCEL
  double DALDU = 0;  // dALPHA/du
  double DALDW = 0;  // dALPHA/dw
  double DBEDU = 0;  // dBETA/du
  double DBEDV = 0;  // dBETA/dv
  double DBEDW = 0;  // dBETA/dw

  // Thrust (THRUST)
  double DTDU = 0;  // lb per ft/s, thrust derivative with u
  double DTDV = 0;  // lb per ft/s, thrust derivative with v
  double DTDW = 0;  // lb per ft/s, thrust derivative with w
  double DTDP = 0;  // lb per rad/s, thrust derivative with p
  double DTDQ = 0;  // lb per rad/s, thrust derivative with q
  double DTDR = 0;  // lb per rad/s, thrust derivative with r
  double CTV = 0;   // thrust-coefficient derivative with speed, times VT
  double CTA = 0;   // per rad, thrust-coefficient derivative with angle of attack
  double CTB = 0;   // per rad, thrust-coefficient derivative with sideslip
  double XT = 0;    // ft, body x of the thrust point
  double YT = 0;    // ft, body y of the thrust point
  double ZT = 0;    // ft, body z of the thrust point

  // Added mass (ACCEL), slug along body x, y, z
  Vec3 ADMASS;
  // Sideslip-rate coefficients (ACCEL), per beta-dot*B/(2 VT)
  Vec6 CBEDOT;
  // Angle-of-attack-rate coefficients (ACCEL), per alpha-dot*CBAR/(2 VT)
  Vec6 CALDOT;
  // Force-axes transformation (ACCEL): data-axes force entries to body X, Y, Z
  Mat3 TMAT;

  // Reference coefficients of the flight condition (VELCAL)
  Vec6 COEFF;
  // Reference drag, side force and lift in the data axes (VELCAL), lb
  Vec3 FORCE;
  // Velocity derivatives in the data axes (VELCAL), force or moment per ft/s
  Vec6 DFDU;
  Vec6 DFDV;
  Vec6 DFDW;
  // Rate derivatives in the data axes (ANGVEL), force or moment per rad/s
  Vec6 DFDP;
  Vec6 DFDQ;
  Vec6 DFDR;

  // Buoyancy (SHIP)
  double SMW = 0;  // slug, buoyancy expressed as a mass
  double XCB = 0;  // ft, body x of the centre of buoyancy
  double YCB = 0;  // ft, body y of the centre of buoyancy
  double ZCB = 0;  // ft, body z of the centre of buoyancy
};

// SETUP's flow-angle step: the sines, cosines and tangents of ALPHA and BETA
// (rad) and, for a flight condition given as speed and flow angles
// (`speed_given`), the body velocity U, V, W of the speed VT along them.
void flow_angles(State& s, double ALPHA, double BETA, bool speed_given);

}  // namespace linstab
