// Modal analysis: characteristic polynomial, eigenvalues and eigenvectors of
// the system matrix, and their report.
#pragma once

#include <string>

#include "driver/run.h"

namespace linstab {

// Eigen-analysis of the N x N system matrix SYSMAT (8-row array): writes the
// eigenvalue table under TITLE and one scaled eigenvector per eigenvalue to
// unit 8, notices to unit 6.  IOPT >= 1 skips the eigenvectors of a stable
// system.  Results are also kept in run.modal.
void EIGVEC(Run& run, int N, const Mat8& SYSMAT, const std::string& TITLE, int IOPT);

}  // namespace linstab
