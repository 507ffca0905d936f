// The QZ step of the generalized eigensolver of linalg/decompositions.h.
#include "linalg/decompositions.h"

template Eigen::RealQZ<linstab::linalg::RealN>&
Eigen::RealQZ<linstab::linalg::RealN>::compute(const linstab::linalg::RealN&, const linstab::linalg::RealN&, bool);
