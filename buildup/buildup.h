// Derivative build-up: thrust and buoyancy data, acceleration, velocity and
// angular-rate derivatives from the deck's coefficient data.
#pragma once

#include "driver/run.h"

namespace linstab {

// Reads the two thrust records, echoes CTV, CTA, CTB and forms DTDU .. DTDR.
void THRUST(Run& run);

// Reads the buoyancy record SMW, XCB, YCB, ZCB and echoes it.
void SHIP(Run& run);

// Reads the acceleration-derivative records and added masses, settles the
// force axes (TMAT, SINA/COSA/SINB/COSB overrides) and returns the body-axis
// acceleration derivatives.
void ACCEL(Run& run, Vec6& DFDUD, Vec6& DFDVD, Vec6& DFDWD, Vec6& DFDPD, Vec6& DFDQD, Vec6& DFDRD);

// Reads the reference coefficients and their angle, Mach and thrust
// derivatives; forms FORCE and DFDU, DFDV, DFDW in the data axes.
void VELCAL(Run& run);

// Reads the rate-derivative coefficients; forms DFDP, DFDQ, DFDR.
void ANGVEL(Run& run);

}  // namespace linstab
