// Iteration bound of the polynomial root search, and a form of POLRT that
// also tells how many iterations the longest factor search took.
#pragma once

namespace linstab {

// Iterations allowed in one factor search.  A polynomial with finite
// coefficients is accepted within a few hundred iterations by the
// stagnation rule; only non-finite values can run into this bound.
inline constexpr int kPolrtIterationLimit = 100000;

// POLRT (see linalg.h), with max_iterations set to the largest number of
// iterations used by one factor search (0 when none was needed).
bool polrt_counted(double* COEF, int M, double* REROOT, double* IMROOT, int& max_iterations);

}  // namespace linstab
