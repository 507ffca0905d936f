// Eigen-analysis of the system matrix: characteristic polynomial by the
// Faddeev-LeVerrier recursion, its Cayley-Hamilton residual, the eigenvalues
// as the polynomial's roots, and one scaled eigenvector per eigenvalue from
// the adjugate matrix, all printed to the report.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "linalg/linalg.h"
#include "modal/eigvec_steps.h"
#include "modal/modal.h"
#include "modal/verify.h"
#include "recio/recio.h"

namespace linstab {

namespace {

constexpr int NDIM = 8;                          // leading dimension of every matrix held here
constexpr double RTD = 57.295780181884766;       // radians to degrees, single-precision 57.29578
const std::span<const recio::Value> kNoValues{};  // list of a write that carries no value

// Working storage of the eigen-analysis (fixed size, on the stack of EIGVEC).
struct EigvecWork {
  Mat8 WORK;             // running matrix of the recursion
  double ROW[NDIM] = {}; // row buffer of the product WORK * SYSMAT
  Mat8 ADJ[NDIM + 1];    // ADJ(0) identity, ADJ(k) k-th matrix of the recursion
  double COEF[NDIM + 1] = {};  // COEF(i) at COEF[i-1]: characteristic polynomial, ascending
  double EIGR[NDIM] = {};      // eigenvalues, real parts
  double EIGI[NDIM] = {};      // eigenvalues, imaginary parts
  Mat8 CADJR;            // adjugate at the eigenvalue, real parts
  Mat8 CADJI;            // adjugate at the eigenvalue, imaginary parts
  Mat8 CMAG;             // moduli of the adjugate's elements
  double CSUM[NDIM] = {};  // column sums of CMAG
  double RMAG[NDIM] = {};  // relative modulus of each eigenvector component
  double ANGD[NDIM] = {};  // argument of each component, degrees
};

}  // namespace

// Residual warning: a blank record, the sum of squares in E13.4, an empty record.
void write_residual_lines(Run& run, double ERRSQ) {
  if (!residual_exceeds_limit(ERRSQ)) return;
  recio::write_layout(run.unit8, "1X,/,'SUM OF SQUARES OF ERROR MATRIX = ',E13.4,/", {ERRSQ});
}

// Eigen-analysis of the N x N system matrix SYSMAT (N <= 8, 8-row array,
// per second).  Prints the residual warning, the eigenvalue table under
// TITLE and, unless IOPT >= 1 and no eigenvalue has a positive real part,
// one eigenvector per eigenvalue (complex components scaled to a largest
// modulus of 1, with modulus and argument in degrees) to the report; the
// notice of a vanishing adjugate and the closing records go to unit 6.
void EIGVEC(Run& run, int N, const Mat8& SYSMAT, const std::string& TITLE, int IOPT) {
  EigvecWork w;
  Mat8& WORK = w.WORK;
  double* COEF = w.COEF;  // COEF(i) is COEF[i-1]
  double* EIGR = w.EIGR;
  double* EIGI = w.EIGI;
  ModalResults& out = run.modal;
  out = ModalResults{};
  out.computed = true;
  out.N = N;

  recio::write_free(run.console, {" ENTER EIGVEC HERE mod1"});
  recio::write_free(run.unit6, {" n, ndim = ", std::int32_t{N}, std::int32_t{NDIM}});

  // Start of the recursion: ADJ(0) = I, WORK = SYSMAT, leading coefficient 1.
  for (int i = 1; i <= N; ++i) {
    for (int j = 1; j <= N; ++j) {
      w.ADJ[0](i, j) = (i == j) ? 1.0 : 0.0;
      WORK(i, j) = SYSMAT(i, j);
    }
  }
  COEF[N] = 1.0;

  // Faddeev-LeVerrier: c_k = -trace(WORK)/k, ADJ(k) = WORK + c_k I,
  // WORK = ADJ(k) * SYSMAT for the next step.
  for (int k = 1; k <= N; ++k) {
    double t = 0.0;
    for (int i = 1; i <= N; ++i) t = t - WORK(i, i);
    t = t / k;
    COEF[N - k] = t;  // COEF(N+1-k)
    for (int i = 1; i <= N; ++i) WORK(i, i) = WORK(i, i) + t;
    for (int i = 1; i <= N; ++i) {
      for (int j = 1; j <= N; ++j) w.ADJ[k](i, j) = WORK(i, j);
    }
    if (k == N) break;
    for (int i = 1; i <= N; ++i) {
      for (int j = 1; j <= N; ++j) {
        double sum = 0.0;
        for (int l = 1; l <= N; ++l) sum = sum + WORK(i, l) * SYSMAT(l, j);
        w.ROW[j - 1] = sum;
      }
      for (int j = 1; j <= N; ++j) WORK(i, j) = w.ROW[j - 1];
    }
  }
  for (int i = 0; i <= N; ++i) out.COEF[i] = COEF[i];

  // Cayley-Hamilton residual: ADJ(N) vanishes in exact arithmetic.
  double ERRSQ = 0.0;
  for (int i = 1; i <= N; ++i) {
    for (int j = 1; j <= N; ++j) ERRSQ = ERRSQ + w.ADJ[N](i, j) * w.ADJ[N](i, j);
  }
  out.ERRSQ = ERRSQ;
  write_residual_lines(run, ERRSQ);

  // Eigenvalues: the roots of the characteristic polynomial (COEF destroyed).
  const bool converged = POLRT(COEF, N, EIGR, EIGI);
  out.roots_converged = converged;
  for (int i = 0; i < N; ++i) {
    out.ROOTR[i] = EIGR[i];
    out.ROOTI[i] = EIGI[i];
  }
  // The roots are checked against a backward-stable eigenvalue computation
  // and replaced where the search accepted a root too early.
  if (!run.config.legacy_roots) {
    out.corrected = verify_roots(run, N, SYSMAT, out.COEF, EIGR, EIGI);
  }
  if (!converged && !out.corrected) {
    run.warn(
        "the eigenvalue search did not converge (the system matrix holds values that are not "
        "finite numbers); the eigenvalues and eigenvectors reported are not meaningful");
  }
  for (int i = 0; i < N; ++i) {
    out.EIGR[i] = EIGR[i];
    out.EIGI[i] = EIGI[i];
  }

  recio::write_layout(run.unit8, "/,1X,A20,'MATRIX EIGENVALUES'", {TITLE});
  {
    recio::ValueList table;
    for (int i = 0; i < N; ++i) table.add(EIGR[i]).add(EIGI[i]);
    recio::write_layout(run.unit8, "' REAL PART = ',E13.6,' IMAG PART = ',E13.6", table);
  }

  // Stability gate: with IOPT >= 1 a system without a growing mode gets no
  // eigenvectors.
  if (IOPT >= 1) {
    bool unstable = false;
    for (int i = 0; i < N; ++i) {
      if (EIGR[i] > 0.0) unstable = true;
    }
    if (!unstable) return;
  }

  // One eigenvector per eigenvalue, from the adjugate of (lambda I - SYSMAT).
  for (int k = 1; k <= N; ++k) {
    const double CR = EIGR[k - 1];  // CLAM, real part
    const double CI = EIGI[k - 1];  // CLAM, imaginary part
    const double EMAG = std::sqrt(CR * CR + CI * CI);
    recio::write_layout(run.unit8,
                        "1X,'EIGENVECTOR',1X,I2,1X,'CORRESPONDING TO',1P,E13.4,' +I',E13.4,1X,"
                        "'(',E13.4,')'",
                        {std::int32_t{k}, CR, CI, EMAG});

    // adj(CLAM I - SYSMAT) = sum over p of CLAM^(N-1-p) ADJ(p), by Horner's
    // rule element by element.
    for (int q = 1; q <= N; ++q) {
      double sum = 0.0;
      for (int s = 1; s <= N; ++s) {
        double ar = w.ADJ[0](s, q);
        double ai = 0.0;
        for (int p = 1; p <= N - 1; ++p) {
          const double re = ar * CR - ai * CI;
          const double im = ar * CI + ai * CR;
          ar = re + w.ADJ[p](s, q);
          ai = im;
        }
        w.CADJR(s, q) = ar;
        w.CADJI(s, q) = ai;
        w.CMAG(s, q) = std::sqrt(ar * ar + ai * ai);
        sum = sum + w.CMAG(s, q);
      }
      w.CSUM[q - 1] = sum;
    }

    // The column of largest total modulus; of equal sums the lowest.
    double CSUMMX = w.CSUM[0];
    int JCOL = 1;
    for (int q = 1; q <= N; ++q) {
      if (CSUMMX < w.CSUM[q - 1]) {
        CSUMMX = w.CSUM[q - 1];
        JCOL = q;
      }
    }
    if (adjugate_vanishes(CSUMMX)) {
      recio::write_layout(run.unit6,
                          "1X,'EIGENVECTOR NOT CALCULATED, POSSIBLE REPEATED ROOT',/,1X,"
                          "'OR EIGENVALUE TOO SMALL'",
                          kNoValues);
      return;
    }

    // Scale the column so that its largest component has modulus 1.
    double BIG = w.CMAG(1, JCOL);
    for (int s = 1; s <= N; ++s) {
      if (BIG < w.CMAG(s, JCOL)) BIG = w.CMAG(s, JCOL);
    }
    for (int s = 1; s <= N; ++s) {
      w.RMAG[s - 1] = w.CMAG(s, JCOL) / BIG;
      w.CADJR(s, JCOL) = w.CADJR(s, JCOL) / BIG;
      w.CADJI(s, JCOL) = w.CADJI(s, JCOL) / BIG;
      const double vr = w.CADJR(s, JCOL);
      const double vi = w.CADJI(s, JCOL);
      w.ANGD[s - 1] = (vr == 0.0 && vi == 0.0) ? 0.0 : std::atan2(vi, vr) * RTD;
    }
    for (int s = 1; s <= N; ++s) {
      recio::write_layout(run.unit8, "1X,'COMP',I2,1P,E13.4,E13.4,'  OR',E13.4,'  AT',E13.4,' DEG.'",
                          {std::int32_t{s}, w.CADJR(s, JCOL), w.CADJI(s, JCOL), w.RMAG[s - 1],
                           w.ANGD[s - 1]});
      out.VECR[k - 1][s - 1] = w.CADJR(s, JCOL);
      out.VECI[k - 1][s - 1] = w.CADJI(s, JCOL);
      out.RMAG[k - 1][s - 1] = w.RMAG[s - 1];
      out.ANGD[k - 1][s - 1] = w.ANGD[s - 1];
    }
    out.vectors = k;
  }

  recio::write_layout(run.unit6, "/", kNoValues);
}

}  // namespace linstab
