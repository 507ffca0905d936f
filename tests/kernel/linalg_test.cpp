// Matrix product, storage conversion and Gauss-Jordan inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/linalg/linalg.h"
#include "kernel/linalg/matrix.h"
#include "kernel/linalg/small_vector.h"

namespace linstab {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// SmallVector: in place up to its capacity, on the heap beyond it

TEST(SmallVector, KeepsItsElementsInOrderWhenItOutgrowsItsPlace) {
  SmallVector<std::string, 3> v;
  for (int k = 0; k < 7; ++k) v.push_back(std::string(20, static_cast<char>('a' + k)));
  ASSERT_EQ(v.size(), 7u);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], std::string(20, static_cast<char>('a' + k)));
  v.clear();
  v.push_back("x");  // back in place after clear: no stale element shows
  EXPECT_EQ(v.size(), 1u);
  EXPECT_EQ(v.back(), "x");
  for (std::size_t n : {2u, 3u, 5u}) {
    const SmallVector<int, 3> w(n, -1);
    EXPECT_EQ(std::vector<int>(w.begin(), w.end()), std::vector<int>(n, -1)) << n;
  }
}

TEST(SmallVector, InsertionSortKeepsEqualElementsInOrder) {
  std::vector<std::pair<int, int>> v = {{2, 0}, {1, 1}, {2, 2}, {0, 3}, {1, 4}, {2, 5}};
  stable_insertion_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::vector<std::pair<int, int>> want = {{0, 3}, {1, 1}, {1, 4}, {2, 0}, {2, 2}, {2, 5}};
  EXPECT_EQ(v, want);
}

// ---------------------------------------------------------------------------
// MINV

TEST(Minv, EmptyOrderLeavesMatrixAndGivesUnitDeterminant) {
  for (int n : {0, -3}) {
    double a[2] = {7.0, -2.0};
    std::int32_t irow[2] = {0, 0}, icol[2] = {0, 0};
    double det = -9.0;
    MINV(a, n, det, irow, icol);
    EXPECT_EQ(det, 1.0) << "N = " << n;
    EXPECT_EQ(a[0], 7.0);
    EXPECT_EQ(a[1], -2.0);
  }
}

TEST(Minv, OrderOne) {
  struct Case {
    double a;
    double det;
    double inv;  // NaN: the element must stay as it was
  };
  const Case cases[] = {
      {4.0, 4.0, 0.25},
      {-0.5, -0.5, -2.0},
      {0.0, 0.0, 0.0},    // singular: DET = 0, element left at zero
      {kNaN, 0.0, kNaN},  // an unordered pivot counts as zero
  };
  for (const Case& c : cases) {
    double a = c.a;
    std::int32_t irow = 0, icol = 0;
    double det = -1.0;
    MINV(&a, 1, det, &irow, &icol);
    EXPECT_EQ(det, c.det) << "a = " << c.a;
    if (std::isnan(c.inv)) {
      EXPECT_TRUE(std::isnan(a));
    } else {
      EXPECT_EQ(a, c.inv) << "a = " << c.a;
    }
    EXPECT_EQ(irow, 1);
    EXPECT_EQ(icol, 1);
  }
}

TEST(Minv, PermutationTakesFirstMaximumByColumnAndInvertsToItself) {
  // rows (0, 1), (1, 0); column-by-column storage
  double a[4] = {0.0, 1.0, 1.0, 0.0};
  std::int32_t irow[2], icol[2];
  double det = 0.0;
  MINV(a, 2, det, irow, icol);
  EXPECT_EQ(det, -1.0);
  EXPECT_EQ(irow[0], 2);  // (2, 1) wins over (1, 2): it lies in an earlier column
  EXPECT_EQ(icol[0], 1);
  EXPECT_EQ(irow[1], 2);
  EXPECT_EQ(icol[1], 2);
  EXPECT_EQ(a[0], 0.0);
  EXPECT_EQ(a[1], 1.0);
  EXPECT_EQ(a[2], 1.0);
  EXPECT_EQ(a[3], 0.0);
}

TEST(Minv, DiagonalMatrices) {
  struct Case {
    std::vector<double> diag;
    double det;
    std::vector<std::int32_t> irow;  // = icol for a diagonal matrix
  };
  const Case cases[] = {
      // entries not growing in magnitude: no interchange, DET in diagonal order
      {{4.0, -2.0, 0.5}, -4.0, {1, 2, 3}},
      // the larger entry 5 is brought forward through one row and one column
      // interchange; the result is still diag(1, 0.2)
      {{1.0, 5.0}, 5.0, {2, 2}},
      {{1.0, 3.0, -8.0}, -24.0, {3, 2, 3}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.diag.size());
    std::vector<double> a(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i + n * i)] = c.diag[static_cast<std::size_t>(i)];
    std::vector<std::int32_t> irow(static_cast<std::size_t>(n)), icol(static_cast<std::size_t>(n));
    double det = 0.0;
    MINV(a.data(), n, det, irow.data(), icol.data());
    EXPECT_EQ(det, c.det) << "N = " << n;
    EXPECT_EQ(irow, c.irow);
    EXPECT_EQ(icol, c.irow);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const double want = i == j ? 1.0 / c.diag[static_cast<std::size_t>(i)] : 0.0;
        EXPECT_EQ(a[static_cast<std::size_t>(i + n * j)], want) << "(" << i + 1 << "," << j + 1 << ")";
      }
    }
  }
}

TEST(Minv, SingularTrailingBlockStopsWithZeroDeterminant) {
  // rows (1, 2), (2, 4): pivot 4 at (2, 2), then the remaining element is 0.
  double a[4] = {1.0, 2.0, 2.0, 4.0};
  std::int32_t irow[2], icol[2];
  double det = 1.0;
  MINV(a, 2, det, irow, icol);
  EXPECT_EQ(det, 0.0);
  EXPECT_EQ(irow[0], 2);
  EXPECT_EQ(icol[0], 2);
  EXPECT_EQ(irow[1], 2);
  EXPECT_EQ(icol[1], 2);
  // Partly eliminated: step 1 done on the interchanged (negated) matrix, no
  // undoing of the interchanges.
  EXPECT_EQ(a[0], 0.25);
  EXPECT_EQ(a[1], 0.5);
  EXPECT_EQ(a[2], -0.5);
  EXPECT_EQ(a[3], 0.0);
}

TEST(Minv, NaNInTrailingBlockIsNotPickedAndZeroPivotStops) {
  // A NaN never compares larger, so with a zero diagonal and NaN elsewhere
  // the pivot stays the zero diagonal element: singular at step 1.
  double a[4] = {0.0, kNaN, kNaN, kNaN};
  std::int32_t irow[2], icol[2];
  double det = 1.0;
  MINV(a, 2, det, irow, icol);
  EXPECT_EQ(det, 0.0);
  EXPECT_EQ(irow[0], 1);
  EXPECT_EQ(icol[0], 1);
  EXPECT_EQ(a[0], 0.0);
}

// ---------------------------------------------------------------------------
// ARRAY

TEST(Array, FullHeightConversionLeavesEveryElement) {
  double a[6] = {1, 2, 3, 4, 5, 6};
  ARRAY(2, 3, 2, 3, 2, a, a);
  ARRAY(1, 3, 2, 3, 2, a, a);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], k + 1.0);
}

TEST(Array, InPlacePackAndUnpackOfPartialBlock) {
  // 2 x 2 block (11, 21 / 12, 22) in an array of 3 rows; 31, 32 below it.
  double a[6] = {11, 21, 31, 12, 22, 32};
  ARRAY(2, 2, 2, 3, 2, a, a);
  const double packed[6] = {11, 21, 12, 22, 22, 32};  // first 4 entries written only
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], packed[k]) << "entry " << k + 1;
  ARRAY(1, 2, 2, 3, 2, a, a);
  // The block is restored; row 3 of column 1 keeps element (1, 2) of the
  // packed vector, row 3 of column 2 is not written.
  const double unpacked[6] = {11, 21, 12, 12, 22, 32};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], unpacked[k]) << "entry " << k + 1;
}

TEST(Array, ExpandIntoSeparateArrayWritesOnlyTheBlock) {
  const double vec[4] = {1, 2, 3, 4};
  double vcopy[4] = {1, 2, 3, 4};
  double mat[9];
  for (double& m : mat) m = -1.0;
  ARRAY(0, 2, 2, 3, 3, vcopy, mat);  // any MODE <= 1 expands
  const double want[9] = {1, 2, -1, 3, 4, -1, -1, -1, -1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(mat[k], want[k]) << "entry " << k + 1;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(vcopy[k], vec[k]);
}

// ---------------------------------------------------------------------------
// GMPRD

TEST(Gmprd, RectangularProduct) {
  // LEFT 2 x 3 rows (1, 2, 3), (4, 5, 6); RIGHT 3 x 2 rows (7, 8), (9, 10), (11, 12)
  const double left[6] = {1, 4, 2, 5, 3, 6};
  const double right[6] = {7, 9, 11, 8, 10, 12};
  double prod[4];
  GMPRD(left, right, prod, 2, 3, 2);
  EXPECT_EQ(prod[0], 58.0);
  EXPECT_EQ(prod[1], 139.0);
  EXPECT_EQ(prod[2], 64.0);
  EXPECT_EQ(prod[3], 154.0);
}

TEST(Gmprd, SumsInIncreasingInnerIndex) {
  // (1e16 + 1) - 1e16 in double is 0; (1e16 - 1e16) + 1 is 1: the order shows.
  const double left[3] = {1e16, 1.0, -1e16};
  const double right[3] = {1.0, 1.0, 1.0};
  double prod = -7.0;
  GMPRD(left, right, &prod, 1, 3, 1);
  EXPECT_EQ(prod, 0.0);
}

TEST(Gmprd, EmptyDimensions) {
  const double one[4] = {1, 1, 1, 1};
  double prod[4] = {5, 5, 5, 5};
  GMPRD(one, one, prod, 2, 0, 2);  // no inner terms: every element zero
  for (double p : prod) EXPECT_EQ(p, 0.0);

  double untouched[4] = {5, 5, 5, 5};
  GMPRD(one, one, untouched, 0, 2, 2);
  GMPRD(one, one, untouched, 2, 2, -1);
  for (double p : untouched) EXPECT_EQ(p, 5.0);
}

// ---------------------------------------------------------------------------
// GMINV

TEST(Gminv, BlockInLargerArray) {
  // rows (2, 1), (1, 1) in a 3 x 3 array; inverse rows (1, -1), (-1, 2).
  double a[9] = {2, 1, 90, 1, 1, 91, 92, 93, 94};
  std::int32_t irow[2], icol[2];
  double det = 0.0;
  GMINV(a, 2, 3, 3, irow, icol, det);
  EXPECT_DOUBLE_EQ(det, 1.0);
  EXPECT_DOUBLE_EQ(a[0], 1.0);
  EXPECT_DOUBLE_EQ(a[1], -1.0);
  EXPECT_DOUBLE_EQ(a[3], -1.0);
  EXPECT_DOUBLE_EQ(a[4], 2.0);
  EXPECT_EQ(a[2], a[3]);  // row 3 of column 1 keeps the packed element (1, 2)
  EXPECT_EQ(a[5], 91.0);  // rest of the array not written
  EXPECT_EQ(a[6], 92.0);
  EXPECT_EQ(a[7], 93.0);
  EXPECT_EQ(a[8], 94.0);
}

// Determinant by LU decomposition with partial pivoting, independent of MINV.
double lu_determinant(Mat8 a) {
  double det = 1.0;
  for (int k = 1; k <= 8; ++k) {
    int piv = k;
    for (int i = k + 1; i <= 8; ++i) {
      if (std::fabs(a(i, k)) > std::fabs(a(piv, k))) piv = i;
    }
    if (piv != k) {
      for (int j = 1; j <= 8; ++j) std::swap(a(k, j), a(piv, j));
      det = -det;
    }
    det *= a(k, k);
    for (int i = k + 1; i <= 8; ++i) {
      const double f = a(i, k) / a(k, k);
      for (int j = k; j <= 8; ++j) a(i, j) -= f * a(k, j);
    }
  }
  return det;
}

TEST(Gminv, RandomMatricesInvertAndGiveTheirDeterminant) {
  std::mt19937 gen(20240611u);
  auto uniform = [&gen] { return static_cast<double>(gen()) / 4294967296.0 * 2.0 - 1.0; };
  for (int trial = 0; trial < 50; ++trial) {
    Mat8 a;
    for (double& x : a.a) x = uniform();
    // Keep the matrices well conditioned without making the diagonal the
    // natural pivot: a moderate shift on a permuted diagonal.
    for (int i = 1; i <= 8; ++i) a(i, (i + trial) % 8 + 1) += 4.0 * (i % 2 ? 1.0 : -1.0);

    Mat8 inv = a;
    std::int32_t irow[8], icol[8];
    double det = 0.0;
    GMINV(inv.data(), 8, 8, 8, irow, icol, det);

    Mat8 prod;
    GMPRD(a.data(), inv.data(), prod.data(), 8, 8, 8);
    for (int j = 1; j <= 8; ++j) {
      for (int i = 1; i <= 8; ++i) {
        EXPECT_NEAR(prod(i, j), i == j ? 1.0 : 0.0, 1e-12) << "trial " << trial;
      }
    }
    const double ref = lu_determinant(a);
    EXPECT_NEAR(det, ref, 1e-12 * std::fabs(ref)) << "trial " << trial;
  }
}

}  // namespace
}  // namespace linstab
