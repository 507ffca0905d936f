// Check of the roots of the characteristic polynomial against the
// eigenvalues of the system matrix from the real Schur method, and their
// replacement where the root search went wrong.
//
// Why a check is needed.  The root search accepts a trial factor once its
// growing threshold passes the error measure, whether or not the factor has
// converged; on a small share of plausible vehicles it accepts a root far
// from the true one, and the deflation carries the error into every later
// root.  The real Schur method is backward stable: its eigenvalues are the
// exact eigenvalues of SYSMAT + E with ||E|| of the order N u ||SYSMAT||.
//
// The agreement tolerance.  When the search works, each accepted factor
// leaves remainder terms within 1.0E-6 of the polynomial's low coefficients
// (now and then a little more, by the stagnation rule), and the deflation
// passes such remainders on to the later factors.  The roots found are then
// exact roots of a polynomial whose coefficients differ from COEF by a small
// relative amount delta.  By first-order perturbation of a simple root w of
// p(x) = prod (x - w_i), a relative change delta of every coefficient moves
// w by at most
//     t = delta * sum_k |c_k| |w|^k / |p'(w)|,  p'(w) = prod_{i != j} (w - w_i),
// which is relative for a well-separated root (t ~ delta |w| K, K the root's
// condition number) and grows as neighbours close in.  Where two or more of
// these discs overlap, the roots cannot be told apart at that level: for a
// cluster S of m eigenvalues around its centre c, the m roots of the
// perturbed polynomial lie within
//     r = (delta * sum_k |c_k| |c|^k / prod_{i not in S} |c - w_i|)^(1/m)
// of c (the m-th-root law of multiple roots), so each member gets the
// cluster's diameter plus r.  To this comes the backward-stable method's own
// uncertainty for an eigenvalue near zero, N^2 u ||SYSMAT||.
//
// delta = 4.0E-4.  Measured on 60000 plausible aircraft and buoyant-vehicle
// matrices, the largest ratio of a root's error to t computed with 1.0E-6
// was 34 where the search works, while where it fails the ratio was 13000
// and more (aircraft) and 2500 and more (buoyant vehicles): 400 times the
// acceptance level lies in the gap with a margin of ten on the working side.
//
// A multiple zero eigenvalue (the direct-input decks) is a cluster at c = 0:
// its tolerance is set by the rounding noise in the low coefficients times
// delta to the power 1/m, while the root search reports the roots of that
// very noise, a factor delta^(-1/m) (three or more for m <= 7) further out.
// Such a scattered cluster is therefore replaced by the eigenvalues of the
// real Schur method, which are zero to rounding; exact zeros of the
// zero-constant deflation agree with them and are kept.
#include "modal/verify.h"

#include <Eigen/Eigenvalues>
#include <Eigen/LU>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "recio/recio.h"

namespace linstab {

namespace {

using Cx = std::complex<double>;
// Matrices of at most 8 x 8, held without allocation.
using SmallMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, 8, 8>;
using SmallCMat = Eigen::Matrix<Cx, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, 8, 8>;

constexpr double kUnitRoundoff = DBL_EPSILON / 2.0;  // u of IEEE double
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kPolishSteps = 3;  // Newton steps tried on a replaced eigenvalue

// sum_k |COEF(k)| r^k with the leading 1: the scale of the polynomial's terms at |x| = r.
double abs_poly(const double* COEF, int N, double r) {
  double acc = 1.0;
  for (int k = N - 1; k >= 0; --k) acc = acc * r + std::fabs(COEF[k]);
  return acc;
}

// The characteristic polynomial and its derivative at z, by Horner's rule.
void eval_poly(const double* COEF, int N, Cx z, Cx& p, Cx& dp) {
  p = 1.0;
  dp = 0.0;
  for (int k = N - 1; k >= 0; --k) {
    dp = dp * z + p;
    p = p * z + COEF[k];
  }
}

// The same in real arithmetic, so that a real eigenvalue stays exactly real.
void eval_poly(const double* COEF, int N, double x, double& p, double& dp) {
  p = 1.0;
  dp = 0.0;
  for (int k = N - 1; k >= 0; --k) {
    dp = dp * x + p;
    p = p * x + COEF[k];
  }
}

double frobenius(const Mat8& A, int N) {
  double s = 0.0;
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) s += A(i, j) * A(i, j);
  return std::sqrt(s);
}

// Agreement tolerance of each eigenvalue W[0..N) (see the head of this file).
void tolerances(int N, const Cx* W, const double* COEF, double floor_abs, double* TOL,
                int* CLUSTER) {
  double t[8];
  for (int j = 0; j < N; ++j) {
    double d = 1.0;
    for (int i = 0; i < N; ++i)
      if (i != j) d *= std::abs(W[j] - W[i]);
    const double v = kRootAgreement * abs_poly(COEF, N, std::abs(W[j])) / d;
    t[j] = (v >= 0.0) ? v : kInf;  // a zero distance gives an infinite radius
  }
  double R[8];
  for (int j = 0; j < N; ++j) R[j] = t[j];
  int comp[8];
  for (int pass = 0; pass < N; ++pass) {
    // Clusters: eigenvalues whose discs overlap, transitively.
    for (int j = 0; j < N; ++j) comp[j] = j;
    bool merged = true;
    while (merged) {
      merged = false;
      for (int a = 0; a < N; ++a)
        for (int b = a + 1; b < N; ++b)
          if (comp[a] != comp[b] && !(std::abs(W[a] - W[b]) > R[a] + R[b])) {
            const int from = std::max(comp[a], comp[b]), to = std::min(comp[a], comp[b]);
            for (int k = 0; k < N; ++k)
              if (comp[k] == from) comp[k] = to;
            merged = true;
          }
    }
    // Radius of each cluster by the m-th-root law.
    bool changed = false;
    for (int s = 0; s < N; ++s) {
      int m = 0;
      Cx c = 0.0;
      for (int k = 0; k < N; ++k)
        if (comp[k] == s) {
          ++m;
          c += W[k];
        }
      if (m == 0) continue;
      for (int k = 0; k < N; ++k)
        if (comp[k] == s) CLUSTER[k] = m;
      if (m == 1) continue;
      c /= static_cast<double>(m);
      double outside = 1.0, diam = 0.0;
      for (int k = 0; k < N; ++k) {
        if (comp[k] == s) {
          for (int l = 0; l < N; ++l)
            if (comp[l] == s) diam = std::max(diam, std::abs(W[k] - W[l]));
        } else {
          outside *= std::abs(c - W[k]);
        }
      }
      double r = std::pow(kRootAgreement * abs_poly(COEF, N, std::abs(c)) / outside, 1.0 / m);
      if (!(r >= 0.0)) r = kInf;
      const double radius = diam + r;
      for (int k = 0; k < N; ++k)
        if (comp[k] == s && R[k] != radius) {
          R[k] = radius;
          changed = true;
        }
    }
    if (!changed) break;  // no new overlap can arise
  }
  for (int j = 0; j < N; ++j) TOL[j] = R[j] + floor_abs;
}

// Optimal one-to-one matching of roots to eigenvalues for the costs
// cost[i][j]: the smallest possible largest cost, then among those matchings
// the smallest sum (dynamic programming over the subsets of eigenvalues).
double match(int N, const double cost[8][8], int* MATCH) {
  const int full = (1 << N) - 1;
  double worst[256];
  worst[0] = 0.0;
  for (int mask = 1; mask <= full; ++mask) {
    const int i = __builtin_popcount(static_cast<unsigned>(mask)) - 1;  // root taking the last pick
    double best = kInf;
    for (int j = 0; j < N; ++j)
      if (mask & (1 << j)) best = std::min(best, std::max(worst[mask ^ (1 << j)], cost[i][j]));
    worst[mask] = best;
  }
  const double limit = worst[full];
  double sum[256];
  int pick[256];
  sum[0] = 0.0;
  for (int mask = 1; mask <= full; ++mask) {
    const int i = __builtin_popcount(static_cast<unsigned>(mask)) - 1;
    double best = kInf;
    int bj = -1;
    for (int j = 0; j < N; ++j) {
      if (!(mask & (1 << j)) || cost[i][j] > limit) continue;
      const double v = sum[mask ^ (1 << j)] + std::min(cost[i][j], 1.0e300);
      if (bj < 0 || v < best) {
        best = v;
        bj = j;
      }
    }
    sum[mask] = bj < 0 ? kInf : best;
    pick[mask] = bj;
  }
  int mask = full;
  for (int i = N - 1; i >= 0; --i) {
    int j = pick[mask];
    if (j < 0) {  // only with costs that are not numbers: take any free eigenvalue
      for (j = 0; !(mask & (1 << j)); ++j) {
      }
    }
    MATCH[i] = j;
    mask ^= 1 << j;
  }
  return limit;
}

// E13.6 of the report, leading blanks removed.
std::string e13_6(double x) {
  char buf[13];
  recio::format_exponent(buf, x, 13, 6, 0, 'E');
  std::string s(buf, 13);
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

}  // namespace

RootCheck check_roots(int N, const Mat8& SYSMAT, const double* COEF, const double* EIGR,
                      const double* EIGI) {
  RootCheck rc;
  rc.N = N;
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i)
      if (!std::isfinite(SYSMAT(i, j))) return rc;  // nothing to compare with
  SmallMat A(N, N);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) A(i - 1, j - 1) = SYSMAT(i, j);
  Eigen::EigenSolver<SmallMat> es(A, false);
  if (es.info() != Eigen::Success) return rc;
  rc.computed = true;
  for (int j = 0; j < N; ++j) rc.W[j] = es.eigenvalues()(j);

  const double floor_abs = N * N * kUnitRoundoff * frobenius(SYSMAT, N);
  tolerances(N, rc.W, COEF, floor_abs, rc.TOL, rc.CLUSTER);

  double cost[8][8];
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      const double c = std::abs(Cx(EIGR[i], EIGI[i]) - rc.W[j]) / rc.TOL[j];
      cost[i][j] = (c >= 0.0) ? c : kInf;  // a root that is not a number matches nothing
    }
  rc.WORST = match(N, cost, rc.MATCH);
  rc.agree = rc.WORST <= 1.0;
  return rc;
}

bool verify_roots(Run& run, int N, const Mat8& SYSMAT, const double* COEF, double* EIGR,
                  double* EIGI) {
  const RootCheck rc = check_roots(N, SYSMAT, COEF, EIGR, EIGI);
  if (!rc.computed || rc.agree) return false;

  // Eigenvalue condition numbers kappa_j = ||x_j|| ||y_j|| / |y_j^H x_j| from
  // the right eigenvectors X and the left ones, the rows of X^-1.
  SmallMat A(N, N);
  for (int j = 1; j <= N; ++j)
    for (int i = 1; i <= N; ++i) A(i - 1, j - 1) = SYSMAT(i, j);
  Eigen::EigenSolver<SmallMat> es(A, true);
  double kappa[8];
  {
    const SmallCMat X = es.eigenvectors();
    const SmallCMat Y = X.partialPivLu().inverse();
    for (int j = 0; j < N; ++j) {
      const double k = X.col(j).norm() * Y.row(j).norm();
      kappa[j] = (k >= 1.0) ? k : kInf;  // kappa >= 1; otherwise X was singular
    }
  }
  // The same eigenvalues as the check (same matrix, same method).
  Cx W[8];
  for (int j = 0; j < N; ++j) W[j] = es.eigenvalues()(j);
  const double uncertainty = N * kUnitRoundoff * frobenius(SYSMAT, N);

  // Newton polish on the characteristic polynomial: a step is kept while it
  // lowers |p|, which makes the adjugate column a better eigenvector, and
  // while it stays within the backward-stable value's own uncertainty
  // kappa N u ||SYSMAT||.  Members of a cluster are left as they are: there
  // the polynomial is the worse-conditioned form.
  for (int j = 0; j < N; ++j) {
    if (rc.CLUSTER[j] != 1 || W[j].imag() < 0.0) continue;
    const double bound = kappa[j] * uncertainty;
    if (W[j].imag() == 0.0) {
      double x = W[j].real(), p, dp;
      eval_poly(COEF, N, x, p, dp);
      for (int step = 0; step < kPolishSteps && dp != 0.0; ++step) {
        const double y = x - p / dp;
        double py, dpy;
        eval_poly(COEF, N, y, py, dpy);
        if (!(std::fabs(py) < std::fabs(p)) || !(std::fabs(y - W[j].real()) <= bound)) break;
        x = y;
        p = py;
        dp = dpy;
      }
      W[j] = Cx(x, 0.0);
    } else {
      Cx z = W[j], p, dp;
      eval_poly(COEF, N, z, p, dp);
      for (int step = 0; step < kPolishSteps && dp != 0.0; ++step) {
        const Cx y = z - p / dp;
        Cx py, dpy;
        eval_poly(COEF, N, y, py, dpy);
        if (!(std::abs(py) < std::abs(p)) || !(std::abs(y - W[j]) <= bound) || !(y.imag() > 0.0))
          break;
        z = y;
        p = py;
        dp = dpy;
      }
      W[j] = z;
    }
  }
  // The partner of each eigenvalue with a positive imaginary part is its
  // exact conjugate.
  int partner[8];
  for (int j = 0; j < N; ++j) partner[j] = -1;
  for (int j = 0; j < N; ++j) {
    if (!(rc.W[j].imag() > 0.0)) continue;
    for (int k = 0; k < N; ++k)
      if (k != j && partner[k] < 0 && rc.W[k] == std::conj(rc.W[j])) {
        partner[j] = k;
        partner[k] = j;
        W[k] = std::conj(W[j]);
        break;
      }
  }

  // Storage order: every eigenvalue at the index of the root it was matched
  // to; a conjugate pair as one unit at the lower of its two indices, the
  // positive imaginary part first, and the units laid out in index order.
  int pos[8];
  for (int i = 0; i < N; ++i) pos[rc.MATCH[i]] = i;
  int unit_key[8], unit_first[8], units = 0;
  for (int j = 0; j < N; ++j) {
    if (partner[j] >= 0 && rc.W[j].imag() < 0.0) continue;  // placed with its partner
    unit_key[units] = partner[j] >= 0 ? std::min(pos[j], pos[partner[j]]) : pos[j];
    unit_first[units] = j;
    ++units;
  }
  int order[8];
  for (int u = 0; u < units; ++u) order[u] = u;
  std::sort(order, order + units, [&](int a, int b) { return unit_key[a] < unit_key[b]; });
  double NEWR[8], NEWI[8];
  int at = 0;
  for (int u = 0; u < units; ++u) {
    const int j = unit_first[order[u]];
    NEWR[at] = W[j].real();
    NEWI[at] = W[j].imag();
    ++at;
    if (partner[j] >= 0) {
      NEWR[at] = W[partner[j]].real();
      NEWI[at] = W[partner[j]].imag();
      ++at;
    }
  }

  run.warn(
      "the root search of the characteristic polynomial accepted roots that are not eigenvalues "
      "of the system matrix; the eigenvalues and eigenvectors are reported from a backward-stable "
      "eigenvalue computation instead (--legacy-roots reports the search's roots)");
  for (int i = 0; i < N; ++i) {
    const std::string was = e13_6(EIGR[i]) + " +I " + e13_6(EIGI[i]);
    const std::string now = e13_6(NEWR[i]) + " +I " + e13_6(NEWI[i]);
    if (was != now) {
      run.warn("eigenvalue " + std::to_string(i + 1) + " corrected: the root search gave " + was +
               ", reported " + now);
    }
    EIGR[i] = NEWR[i];
    EIGI[i] = NEWI[i];
  }
  return true;
}

}  // namespace linstab
