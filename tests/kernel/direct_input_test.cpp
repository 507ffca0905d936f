// Direct-input decks that take effect: a build-up deck's XZD inputs written
// out as an INFO2 = 2 deck, and its body-axis derivatives as an INFO2 = 3
// deck, give the build-up's matrices; ignored values keep out of the
// matrices; the values without a meaning are named.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "golden_util.h"
#include "kernel/eom/eom.h"
#include "kernel/linalg/eigen_bridge.h"
#include "kernel/model/model.h"
#include "linstab/linstab.h"

namespace linstab {
namespace {

// Records 1 to 10 of a deck at 4 deg angle of attack and 3 deg sideslip,
// with thrust, an inclined thrust line, a product of inertia, a pitch
// attitude and a bank angle.
std::string head(int info2, int idata) {
  return "DIRECT ROUND TRIP\nT\n33.4 5.7 184.0 85.4727 0.05\n1048 3000 3530 0 120 0\n"
         "0 0 0\n1 4.0 3.0 176.0\n" +
         std::to_string(info2) + " 2.0 1.0 36.8 0.158 2.0 1.0\n" + std::to_string(idata) +
         "\n-0.1 0.2 0.05 0 0 0\n0.5 0 -0.3\n";
}

// The build-up records of the Navion deck (records 11 on) after that head,
// with the acceleration derivatives and added masses zeroed: the direct
// forms give none.
Deck build_up(int idata) {
  const std::string navion = testing::read_file(testing::source_dir() / "examples/navion/navion.dat");
  std::size_t at = 0;
  for (int line = 0; line < 10; ++line) at = navion.find('\n', at) + 1;
  Deck d = read_deck_text(head(1, idata) + navion.substr(at));
  d.c_alpha_dot = d.c_beta_dot = d.c_roll_acc = d.c_pitch_acc = d.c_yaw_acc = {};
  d.added_mass_slug = {};
  return d;
}

std::string line_of(const double* v, int n) {
  std::string out;
  char buf[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%.17g", i == 0 ? "" : " ", v[i]);
    out += buf;
  }
  return out + "\n";
}

double relative_difference(const Matrix8& a, const Matrix8& b) {
  return (a - b).cwiseAbs().maxCoeff() / a.cwiseAbs().maxCoeff();
}

// Every axes system of the force data.  For IDATA = 2 the deck gives the
// body side force, which the build-up turns into the cross-wind force
// before XZD: the values written are those of the same data in wind axes
// (IDATA = 1), before that turning.
TEST(DirectInput, Read2IsTheDataAxesDerivativesAndReferenceForces) {
  for (int idata : {1, 2, 3, 4}) {
    SCOPED_TRACE(idata);
    Analysis a;
    build_analysis(build_up(idata == 2 ? 1 : idata), a);
    std::string text = head(2, idata);
    for (const Vec6* v : {&a.s.DFDU, &a.s.DFDV, &a.s.DFDW, &a.s.DFDP, &a.s.DFDQ, &a.s.DFDR})
      text += line_of(v->a.data(), 6);
    text += "0 0 0 0 0 0\n" + line_of(a.s.FORCE.a.data(), 3);
    const LinearModel want = build_model(build_up(idata));
    const LinearModel got = build_model(read_deck_text(text));
    EXPECT_LE(relative_difference(want.E, got.E), 1e-12);
    EXPECT_LE(relative_difference(want.Z, got.Z), 1e-12);
    EXPECT_LE(relative_difference(want.A, got.A), 1e-12);
    EXPECT_TRUE(got.warnings.empty()) << got.warnings.front().message;
  }
}

// The body-axis Z, L, M, N derivatives; the X and Y entries, which this
// form does not give, are left out of the build-up compared with.
TEST(DirectInput, Read3IsTheBodyAxisZLMNDerivatives) {
  const Deck deck = build_up(1);
  Analysis a;
  build_analysis(deck, a);
  std::string text = head(3, 1) + "0 0 0 0 0 0 0 0 0 0 0 0\n";
  ModelData& d = a.d;
  for (const Vec6* v : {&d.BDERU, &d.BDERV, &d.BDERW, &d.BDERP, &d.BDERQ, &d.BDERR})
    text += line_of(v->a.data() + 2, 4);
  text += "0 0 0 0 0 0 0\n0 0 0\n";
  for (Vec6* v : {&d.BDERU, &d.BDERV, &d.BDERW, &d.BDERP, &d.BDERQ, &d.BDERR}) (*v)(1) = (*v)(2) = 0.0;
  Mat8 Z;
  ZMATRX(a.s, Z, d.BDERU, d.BDERV, d.BDERW, d.BDERP, d.BDERQ, d.BDERR);
  const LinearModel got = build_model(read_deck_text(text));
  EXPECT_LE(relative_difference(to_eigen(Z), got.Z), 1e-12);
  EXPECT_LE(relative_difference(build_model(deck).E, got.E), 1e-12);
  EXPECT_TRUE(got.warnings.empty()) << got.warnings.front().message;
}

// Ignored, the values change nothing (the matrices are those of a deck with
// none) and the warning says so; applied, the values without a meaning are
// named, those that are zero left out.
TEST(DirectInput, IgnoredOrWithoutMeaning) {
  const std::string derivatives = "-0.05 0 -0.4 0 0 0\n0 -0.5 0 -0.07 0 0.07\n-0.3 0 -4.4 0 -0.7 0\n"
                                  "0 0 0 -0.4 0 -0.06\n0 0 -3.8 0 -9.9 0\n0 0 0 0.1 0 -0.12\n";
  Deck deck = read_deck_text(head(2, 1) + derivatives + "-4.36 0 0 0 1.5 0\n100 0 800\n");
  const LinearModel applied = build_model(deck);
  ASSERT_EQ(applied.warnings.size(), 1u);
  EXPECT_EQ(applied.warnings[0].message,
            "the directly given values DIRB1(3) = -4.36, DIRB2(2) = 1.5 (INFO2 = 2) are read but "
            "not applied: they have no meaning in the matrices");
  deck.direct.apply = false;
  const LinearModel ignored = build_model(deck);
  ASSERT_EQ(ignored.warnings.size(), 1u);
  EXPECT_EQ(ignored.warnings[0].message,
            "the directly given derivatives (INFO2 = 2) were read but are not applied to the "
            "matrices: the system matrix holds no aerodynamic derivatives");
  EXPECT_NE(ignored.Z, applied.Z);
  EXPECT_EQ(ignored.E, applied.E);
  Deck none = deck;
  none.direct = {};
  EXPECT_EQ(build_model(none).Z, ignored.Z);
  EXPECT_EQ(build_model(none).A, ignored.A);

  const std::string read3 = head(3, 1) + "1 0 0 0 2 0 0 0 0 0 0 3\n"
                            "0 0 0 0 -0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                            "-0.683 0 0 0 0 0.25 0\n0 7 0\n";
  const LinearModel r3 = build_model(read_deck_text(read3));
  ASSERT_EQ(r3.warnings.size(), 1u);
  EXPECT_EQ(r3.warnings[0].message,
            "the directly given values DIRS1 = 1, DIRS8 = 2, DIRS12 = 3, DIRB1(3) = -0.683, "
            "DIRB2(5) = 0.25, DIRC(2) = 7 (INFO2 = 3) are read but not applied: they have no "
            "meaning in the matrices");
}

}  // namespace
}  // namespace linstab
