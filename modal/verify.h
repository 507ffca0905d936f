// Check of the eigenvalues found as roots of the characteristic polynomial
// against a backward-stable eigenvalue computation of the system matrix.
#pragma once

#include "driver/run.h"

namespace linstab {

// Compares the N roots EIGR/EIGI of the characteristic polynomial COEF
// (ascending, COEF[N] = 1) with the eigenvalues of SYSMAT.  Keeps them
// unchanged when every root agrees with its match; otherwise replaces them
// in place by the checked eigenvalues, warns naming each corrected value,
// and returns true.
bool verify_roots(Run& run, int N, const Mat8& SYSMAT, const double* COEF, double* EIGR,
                  double* EIGI);

}  // namespace linstab
