// The LU factorisations of linalg/decompositions.h.
#include "linalg/decompositions.h"

template void Eigen::PartialPivLU<linstab::linalg::RealN>::compute();
template void Eigen::PartialPivLU<linstab::linalg::Complex8>::compute();
template void Eigen::PartialPivLU<linstab::linalg::ComplexUpTo8>::compute();
template void Eigen::PartialPivLU<linstab::linalg::ComplexN>::compute();
