// Mode tracking between two cases of a study: the eigenvalues of one case
// assigned to those of the other by continuity (eigenvalue distance and the
// modal assurance criterion of the weighted eigenvectors), and the tracks
// of the modes carried over, ended or begun from that assignment.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kernel/linalg/small_vector.h"

#include "linstab/model.h"
#include "linstab/study.h"

namespace linstab::study {

// The weighted unit eigenvector of every eigenvalue of `modal` (found from
// the system matrix where the analysis has none), into `out`.
void mode_shapes(const ModalAnalysis& modal, const LinearModel& model,
                 std::vector<std::array<std::complex<double>, 8>>& out);

// The cost of taking eigenvalue a (shape sa) of one case for eigenvalue b
// (shape sb) of another: relative eigenvalue distance plus 1 - MAC.
double match_cost(std::complex<double> a, const std::array<std::complex<double>, 8>& sa,
                  std::complex<double> b, const std::array<std::complex<double>, 8>& sb,
                  double floor);

// An assignment: entry i is the column (eigenvalue) given to row i, or -1.
using Assignment = SmallVector<int, 8>;

// The assignment of least total cost of a square cost matrix (n x n, row
// major): result[i] is the column of row i (Hungarian method).
Assignment least_cost_assignment(std::span<const double> cost, int n);

// For each eigenvalue of `from`, the eigenvalue of `to` it continues as.
// Both cases must hold eigenvalues; sizes may differ (extra ones unmatched, -1).
Assignment assign_eigenvalues(const CaseResult& from, const CaseResult& to);

// The index of the mode of `c` that holds eigenvalue `eigenvalue` (0-based), -1 if none.
int mode_of_eigenvalue(const CaseResult& c, int eigenvalue);

// Gives every mode of `c` a track of its own, numbered 10 n + k (n the
// case's number, k = 1, 2, ... in mode order): the tracks of a case that has
// no previous case.
void start_tracks(CaseResult& c, std::uint64_t n);

// Follows the tracks of `previous` into `c`: a mode whose eigenvalues all
// continue those of one mode of `previous` (and only those) keeps its track;
// every other mode begins a new track (10 n + k, k counting the new tracks of
// the case), its event naming the tracks it came from.
void follow_tracks(const CaseResult& previous, CaseResult& c);

// Monte Carlo: matches `c` to the nominal case.  A mode that continues one
// nominal mode takes its track; any other has track 0 and says why.
void match_nominal(const CaseResult& nominal, CaseResult& c);

}  // namespace linstab::study
