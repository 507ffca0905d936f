// The modes of motion: grouping of the eigenvalues, their characteristics,
// and their names for the example vehicles and for system matrices built to
// show one rule each.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "linstab/run.h"
#include "kernel/linalg/eigen_bridge.h"
#include "kernel/linalg/matrix.h"
#include "output/output.h"
#include "output_util.h"

namespace linstab {
namespace {


RunResult run_example(const std::string& rel, bool ignore_direct_input = false) {
  RunOptions opt;
  opt.reports_in_memory = true;
  opt.ignore_direct_input = ignore_direct_input;
  return run_deck(testing::source_dir() / "examples" / rel, opt);
}

const Mode* find_mode(const std::vector<Mode>& modes, const std::string& name) {
  for (const Mode& m : modes)
    if (m.name == name) return &m;
  return nullptr;
}

// The Navion in level flight has the five textbook modes, decoupled,
// all stable, with the frequencies ordered as the conventions say.
TEST(Modes, NavionHasTheTextbookModes) {
  const RunResult r = run_example("navion/navion.dat");
  ASSERT_TRUE(r.complete) << r.diagnostics;
  ASSERT_EQ(r.modal->modes.size(), 5u);
  const std::map<std::string, std::pair<ModeKind, ModeGroup>> expected = {
      {"short period", {ModeKind::Oscillatory, ModeGroup::Longitudinal}},
      {"phugoid", {ModeKind::Oscillatory, ModeGroup::Longitudinal}},
      {"Dutch roll", {ModeKind::Oscillatory, ModeGroup::Lateral}},
      {"roll subsidence", {ModeKind::Real, ModeGroup::Lateral}},
      {"spiral", {ModeKind::Real, ModeGroup::Lateral}},
  };
  for (const auto& [name, kg] : expected) {
    SCOPED_TRACE(name);
    const Mode* m = find_mode(r.modal->modes, name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, kg.first);
    EXPECT_EQ(m->group, kg.second);
    EXPECT_EQ(m->stability, Stability::Stable);
    EXPECT_FALSE(m->coupled);
    EXPECT_EQ(m->note, "");
    EXPECT_EQ(m->eigenvalues.size(), kg.first == ModeKind::Oscillatory ? 2u : 1u);
  }
  EXPECT_GT(*find_mode(r.modal->modes, "short period")->natural_frequency,
            10 * *find_mode(r.modal->modes, "phugoid")->natural_frequency);
  EXPECT_GT(*find_mode(r.modal->modes, "roll subsidence")->natural_frequency,
            100 * *find_mode(r.modal->modes, "spiral")->natural_frequency);
  // Rows: longitudinal first, fastest first within each motion.
  EXPECT_EQ(r.modal->modes[0].name, "short period");
  EXPECT_EQ(r.modal->modes[1].name, "phugoid");
  EXPECT_EQ(r.modal->modes[2].name, "roll subsidence");
}

// Frequency, damping, period and time to half amplitude follow from the
// eigenvalue; every eigenvalue belongs to exactly one mode.
TEST(Modes, CharacteristicsFollowFromTheEigenvalue) {
  const RunResult r = run_example("navion/navion.dat");
  ASSERT_TRUE(r.complete);
  std::vector<int> seen(r.modal->eigenvalues.size(), 0);
  for (const Mode& m : r.modal->modes) {
    SCOPED_TRACE(m.name);
    for (int i : m.eigenvalues) ++seen[static_cast<std::size_t>(i - 1)];
    const double re = m.eigenvalue.real(), im = m.eigenvalue.imag();
    const std::complex<double> first = r.modal->eigenvalues[static_cast<std::size_t>(m.eigenvalues[0] - 1)];
    EXPECT_EQ(std::fabs(first.imag()), std::fabs(im));
    EXPECT_DOUBLE_EQ(*m.natural_frequency, std::hypot(re, im));
    EXPECT_DOUBLE_EQ(*m.damping_ratio, -re / std::hypot(re, im));
    EXPECT_DOUBLE_EQ(*m.time_to_half, std::log(2.0) / -re);
    EXPECT_FALSE(m.time_to_double);
    if (m.kind == ModeKind::Oscillatory) {
      EXPECT_GT(im, 0.0);
      EXPECT_DOUBLE_EQ(*m.damped_period, 2 * M_PI / im);
      EXPECT_FALSE(m.time_constant);
    } else {
      EXPECT_EQ(im, 0.0);
      EXPECT_DOUBLE_EQ(*m.time_constant, -1.0 / re);
      EXPECT_FALSE(m.damped_period);
    }
  }
  for (int n : seen) EXPECT_EQ(n, 1);
}

// The buoyant example gets plain descriptions, one per mode, never an
// aeroplane's mode name.
TEST(Modes, AirshipGetsPlainDescriptions) {
  const std::filesystem::path deck =
      testing::source_dir() / "examples" / "airship" / "airship.dat";
  ASSERT_TRUE(std::filesystem::exists(deck)) << deck << ": the airship example is missing";
  const RunResult r = run_example("airship/airship.dat");
  ASSERT_TRUE(r.complete) << r.diagnostics;
  ASSERT_FALSE(r.modal->modes.empty());
  for (const Mode& m : r.modal->modes) {
    SCOPED_TRACE(m.name);
    for (const char* aircraft : {"short period", "phugoid", "Dutch roll", "roll subsidence", "spiral"})
      EXPECT_NE(m.name, aircraft);
    if (m.kind == ModeKind::Oscillatory || m.kind == ModeKind::Real) {
      EXPECT_EQ(m.name.rfind(m.kind == ModeKind::Oscillatory ? "oscillatory, " : "real, ", 0), 0u);
    }
  }
  // A long name continues on the next line under its column: compare with
  // the runs of blanks and line breaks taken as one blank.
  std::string summary;
  for (const char c : output::mode_summary(r)) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank || summary.empty() || summary.back() != ' ') summary += blank ? ' ' : c;
  }
  for (const Mode& m : r.modal->modes) EXPECT_NE(summary.find(m.name), std::string::npos);
}

// System matrices over V, ALPHA, Q, THETA, BETA, P, R, PHI built from
// small blocks, each to show one naming rule; the eigenvalues are given
// and the vectors found from the matrix.
struct Synthetic {
  Mat8 A;
  std::vector<std::complex<double>> eig;
};

std::vector<Mode> name(const Synthetic& s, bool aircraft = true) {
  ModeScales sc;
  sc.speed_ft_s = 100;
  sc.span_ft = 30;
  sc.chord_ft = 5;
  sc.aircraft = aircraft;
  return name_modes(s.eig, std::vector<const Eigenvector*>(s.eig.size(), nullptr), to_eigen(s.A), sc);
}

// A 2 x 2 block [a b; c d] on states i, j (1-based) with its eigenvalues.
void block(Synthetic& s, int i, int j, double a, double b, double c, double d) {
  s.A(i, i) = a;
  s.A(i, j) = b;
  s.A(j, i) = c;
  s.A(j, j) = d;
  const double tr = a + d, det = a * d - b * c, disc = tr * tr / 4 - det;
  if (disc < 0) {
    s.eig.push_back({tr / 2, std::sqrt(-disc)});
    s.eig.push_back({tr / 2, -std::sqrt(-disc)});
  } else {
    s.eig.push_back({tr / 2 + std::sqrt(disc), 0});
    s.eig.push_back({tr / 2 - std::sqrt(disc), 0});
  }
}

void diagonal(Synthetic& s, int i, double d) {
  s.A(i, i) = d;
  s.eig.push_back({d, 0});
}

// A lone longitudinal pair is named by its shape: speed and pitch attitude
// (V/VT over ALPHA) make a phugoid, angle of attack and pitch rate a short
// period.  Real lateral roots: the fastest roll subsidence, the slowest
// spiral; an unstable one has a time to double; exact zero roots are listed
// plainly; a lone real lateral root with yaw rate is a spiral.
TEST(Modes, NamesFollowTheConventions) {
  {
    Synthetic s;
    block(s, 1, 4, 0.0, -32.174, 0.0064, 0.0);  // V, THETA: a lightly damped speed exchange
    diagonal(s, 2, 0.0);
    diagonal(s, 3, 0.0);
    diagonal(s, 5, -3.0);   // BETA
    diagonal(s, 6, -6.0);   // P: fastest real lateral
    diagonal(s, 7, -0.5);   // R
    diagonal(s, 8, 0.02);   // PHI: slowest, growing
    const std::vector<Mode> m = name(s);
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0].name, "phugoid");
    EXPECT_EQ(m[0].group, ModeGroup::Longitudinal);
    EXPECT_EQ(m[1].name, "roll subsidence");
    EXPECT_EQ(m[1].dominant_state, "P");
    EXPECT_EQ(m[2].name, "real, lateral (sideslip)");
    EXPECT_EQ(m[3].name, "real, lateral (yaw rate)");
    EXPECT_EQ(m[4].name, "spiral");
    EXPECT_EQ(m[4].stability, Stability::Unstable);
    EXPECT_DOUBLE_EQ(*m[4].time_to_double, std::log(2.0) / 0.02);
    EXPECT_FALSE(m[4].time_to_half);
    EXPECT_EQ(m[5].name, "zero root");
    EXPECT_EQ(m[5].kind, ModeKind::Zero);
    EXPECT_EQ(m[5].stability, Stability::Neutral);
    EXPECT_FALSE(m[5].natural_frequency);
    EXPECT_EQ(m[6].name, "zero root");
  }
  {
    Synthetic s;
    block(s, 2, 3, -2.0, 1.0, -8.0, -3.0);  // ALPHA, Q
    diagonal(s, 1, -0.02);                  // V: real, longitudinal
    diagonal(s, 4, -0.001);                 // THETA
    block(s, 5, 7, -0.3, -1.0, 4.0, -0.3);  // BETA, R: lateral pair
    diagonal(s, 6, -0.7);                   // P alone: roll subsidence
    diagonal(s, 8, -1e-12);                 // PHI: below the zero floor
    const std::vector<Mode> m = name(s);
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].name, "short period");
    EXPECT_EQ(m[1].name, "real, longitudinal (speed)");
    EXPECT_EQ(m[2].name, "real, longitudinal (pitch attitude)");
    EXPECT_EQ(m[3].name, "Dutch roll");
    EXPECT_EQ(m[4].name, "roll subsidence");
    EXPECT_EQ(m[5].name, "zero root");  // far below the fastest root
  }
}

// A vehicle without aerodynamic stiffness has a sevenfold zero root, which
// the arithmetic may spread into a ring of small roots: zero roots all the
// same, not a slow Dutch roll or spiral.  A slow, lightly damped pair of a
// real vehicle is no such ring.
TEST(Modes, MultipleZeroRootSpreadByRoundingIsListedAsZero) {
  const RunResult r = run_example("direct-input/navion-uvw.dat", true);
  ASSERT_TRUE(r.complete) << r.diagnostics;
  ASSERT_EQ(r.modal->modes.size(), 8u);
  EXPECT_EQ(r.modal->modes[0].name, "real, longitudinal (speed)");
  for (std::size_t i = 1; i < r.modal->modes.size(); ++i) EXPECT_EQ(r.modal->modes[i].name, "zero root") << i;

  Synthetic ring;
  diagonal(ring, 1, -0.09);
  for (int k = 0; k < 7; ++k) {
    const double a = 2 * M_PI * k / 7 + 0.3;
    ring.eig.push_back({1.27e-4 * std::cos(a), 1.27e-4 * std::sin(a)});
  }
  const std::vector<Mode> m = name(ring);
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0].name, "real, longitudinal (speed)");
  for (std::size_t i = 1; i < m.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m[i].kind, ModeKind::Zero);
    EXPECT_EQ(m[i].note, "multiple zero root, spread by rounding to |lambda| = 0.000127");
  }

  Synthetic s;
  block(s, 2, 3, -2.0, 1.0, -8.0, -3.0);
  block(s, 1, 4, -0.0001, -32.174, 0.00001, 0.0);  // phugoid, 0.018 rad/s, zeta 0.003
  const std::vector<Mode> slow = name(s);
  ASSERT_EQ(slow.size(), 2u);
  EXPECT_EQ(slow[1].name, "phugoid");
}

// A pair that moves ALPHA and BETA alike is coupled and gets no
// conventional name; a weaker coupling keeps the name with a warning note.
TEST(Modes, CoupledMotionIsFlagged) {
  {
    Synthetic s;
    block(s, 2, 5, -1.0, 2.0, -2.0, -1.0);  // ALPHA and BETA equally
    const std::vector<Mode> m = name(s);
    ASSERT_GE(m.size(), 1u);
    EXPECT_EQ(m[0].group, ModeGroup::Coupled);
    EXPECT_TRUE(m[0].coupled);
    EXPECT_EQ(m[0].name.rfind("oscillatory, coupled (", 0), 0u) << m[0].name;
    EXPECT_NE(m[0].note.find("strongly coupled: longitudinal 50 %, lateral 50 %"),
              std::string::npos)
        << m[0].note;
  }
  {
    Synthetic s;
    block(s, 2, 5, -1.0, 4.0, -1.0, -1.0);  // BETA half of ALPHA in amplitude
    const std::vector<Mode> m = name(s);
    ASSERT_GE(m.size(), 1u);
    EXPECT_EQ(m[0].group, ModeGroup::Longitudinal);
    EXPECT_TRUE(m[0].coupled);
    EXPECT_EQ(m[0].name, "short period");
    EXPECT_NE(m[0].note.find("coupled: lateral 20 %, name uncertain"), std::string::npos)
        << m[0].note;
  }
}

// A buoyant vehicle's modes are described, not given aeroplane names.
TEST(Modes, BuoyantVehicleGetsDescriptions) {
  Synthetic s;
  block(s, 3, 4, -0.1, -0.05, 1.0, 0.0);  // Q, THETA: a pitch pendulum
  diagonal(s, 1, -0.05);
  const std::vector<Mode> m = name(s, false);
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[0].name, "oscillatory, longitudinal (pitch attitude)");
  EXPECT_EQ(m[1].name, "real, longitudinal (speed)");
}

}  // namespace
}  // namespace linstab
