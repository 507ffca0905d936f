// Roll performance: the time to bank with a step of the roll control against
// an independent computation from the modes of the model, and the program's
// flight-phase and control verdicts on the Navion with its controls.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <Eigen/Eigenvalues>

#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>
#include <string>

#include "linstab/controls.h"
#include "linstab/linstab.h"
#include "linstab/response.h"
#include "output_util.h"

namespace linstab {
namespace {

namespace fs = std::filesystem;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct NavionAileron {
  Matrix8 A;
  Eigen::Matrix<double, 8, 1> b;  // per deg of aileron
};

NavionAileron navion_aileron() {
  const Deck deck = read_deck(testing::navion_deck());
  const ControlSet set = read_controls(testing::source_dir() / "examples/navion/controls.txt");
  const StateSpace ss = state_space(build_model(deck), build_inputs(deck, set));
  return {ss.A, ss.B.col(set.find("aileron"))};
}

// PHI(t) from rest for a step u, by the modes: x(t) = V diag((e^(lambda t) - 1)/lambda) V^-1 b u
// (A has no zero root here).
double bank_by_modes(const NavionAileron& m, double u, double t) {
  Eigen::EigenSolver<Matrix8> es(m.A);
  const Eigen::Matrix<std::complex<double>, 8, 8> V = es.eigenvectors();
  const Eigen::Matrix<std::complex<double>, 8, 1> c = V.inverse() * (m.b * u).cast<std::complex<double>>();
  std::complex<double> phi = 0;
  for (int k = 0; k < 8; ++k) {
    const std::complex<double> l = es.eigenvalues()(k);
    phi += V(7, k) * c(k) * (std::exp(l * t) - 1.0) / l;
  }
  return std::fabs(phi.real());
}

// The first crossing by a fine scan and bisection of the modal solution.
double time_by_modes(const NavionAileron& m, double u, double bank_rad, double horizon) {
  double lo = 0;
  for (double t = 1e-3; t <= horizon; t += 1e-3) {
    if (bank_by_modes(m, u, t) >= bank_rad) {
      double hi = t;
      for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (bank_by_modes(m, u, mid) >= bank_rad ? hi : lo) = mid;
      }
      return hi;
    }
    lo = t;
  }
  return std::numeric_limits<double>::infinity();
}

TEST(RollPerformance, TimeToBankMatchesTheModalSolution) {
  const NavionAileron m = navion_aileron();
  for (const auto& [u, bank_deg] : {std::pair{15.0, 60.0}, std::pair{-15.0, 30.0}, std::pair{5.0, 45.0}}) {
    SCOPED_TRACE(std::to_string(u) + " deg to " + std::to_string(bank_deg) + " deg");
    const double t = time_to_bank(m.A, m.b, u, bank_deg * kDeg, 10.0);
    ASSERT_TRUE(std::isfinite(t));
    EXPECT_NEAR(t, time_by_modes(m, u, bank_deg * kDeg, 10.0), 1e-7);
  }
  // Not reached within the horizon.
  EXPECT_EQ(time_to_bank(m.A, m.b, 0.01, 60 * kDeg, 3.0), std::numeric_limits<double>::infinity());
  Matrix8 bad = m.A;
  bad(0, 0) = std::nan("");
  EXPECT_THROW(time_to_bank(bad, m.b, 15, 1.0, 3.0), std::invalid_argument);
}

// The program: the phase in the verdicts, n/alpha from the elevator, the
// roll performance in the JSON equal to the library's time to bank.
TEST(RollPerformance, CommandLineVerdictsWithPhaseAndControls) {
  testing::ScratchDir dir;
  fs::copy_file(testing::navion_deck(), dir.path() / "navion.dat");
  fs::copy_file(testing::source_dir() / "examples/navion/controls.txt", dir.path() / "controls.dat");
  const testing::ProcessOutput p = testing::run_linstab(
      dir.path(), "-q --json - --class I --phase CO --controls controls.dat --roll-control aileron=15deg");
  ASSERT_EQ(p.status, 0) << p.err;
  const nlohmann::json j = nlohmann::json::parse(p.out);
  const nlohmann::json& f = j["flying_qualities"];
  EXPECT_EQ(f["phase"], "CO");
  EXPECT_EQ(f["conditions"], "Class I, Category A, air-to-air combat (CO)");
  const nlohmann::json& rp = f["roll_performance"];
  EXPECT_EQ(rp["bank_angle_deg"], 60.0);
  const NavionAileron m = navion_aileron();
  EXPECT_DOUBLE_EQ(rp["time_s"].get<double>(), time_to_bank(m.A, m.b, 15.0, 60 * kDeg, 5.2));
  EXPECT_EQ(rp["limits_s"], nlohmann::json::parse("[1.3, 1.7, 2.6]"));
  EXPECT_EQ(rp["level"], rp["time_s"].get<double>() <= 1.3 ? 1 : rp["time_s"].get<double>() <= 1.7 ? 2 : 3);
  for (const nlohmann::json& mode : j["modes"]) {
    if (mode["name"] != "short period") continue;
    for (const nlohmann::json& c : mode["flying_qualities"]["criteria"])
      if (c["quantity"] == "control_anticipation_parameter") {
        EXPECT_NE(c["note"].get<std::string>().find("step of the elevator"), std::string::npos) << c["note"];
      }
  }

  // What the flying-qualities options refuse, before anything is written.
  for (const char* args : {"--class I --phase PA --category A", "--class I --phase XX",
                           "--class I --category A --roll-control aileron=15deg",
                           "--roll-control aileron=15deg --controls controls.dat",
                           "--class I --category A --controls controls.dat --roll-control aileron"}) {
    SCOPED_TRACE(args);
    testing::ScratchDir bad;
    fs::copy_file(testing::navion_deck(), bad.path() / "navion.dat");
    fs::copy_file(testing::source_dir() / "examples/navion/controls.txt", bad.path() / "controls.dat");
    const testing::ProcessOutput q = testing::run_linstab(bad.path(), args);
    EXPECT_EQ(q.status, 2);
    EXPECT_FALSE(fs::exists(bad.path() / "STAB6.DAT"));
  }
}

}  // namespace
}  // namespace linstab
