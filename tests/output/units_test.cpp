// The outputs in SI (--units si): one run of a vehicle shown in both unit
// systems gives the same eigenvalues, each value that has a length, mass or
// force its SI name and factor, matrices that are the same system in other
// units; the control analysis and the time response show the speed in m/s.
// That the SI documents hold to the schema is checked by
// Json.ExamplesHoldToTheSchema.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <string_view>
#include <vector>

#include "linstab/units.h"
#include "output_util.h"

namespace linstab {
namespace {

using Json = nlohmann::json;

TEST(Units, KeysTakeTheLongestUnitEnding) {
  const struct {
    std::string_view us;
    std::string_view si;
  } cases[] = {
      {"speed_ft_s", "speed_m_s"},
      {"span_ft", "span_m"},
      {"area_ft2", "area_m2"},
      {"dynamic_pressure_lb_ft2", "dynamic_pressure_N_m2"},  // not ..._lb_m2
      {"Ixx_slug_ft2", "Ixx_kg_m2"},                         // not ..._slug_m2
      {"buoyancy_mass_slug", "buoyancy_mass_kg"},
      {"V_ft_s", "V_m_s"},
      {"alpha_rad", "alpha_rad"},  // no length, mass or force
      {"mach", "mach"},
      {"ft", "ft"},  // a bare unit is not a name that ends in one
      {"left", "left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_in(c.us, UnitSystem::SI), c.si) << c.us;
    EXPECT_EQ(key_in(c.us, UnitSystem::US), c.us) << c.us;
  }
  // Every SI unit reads back to its foot-slug-second factor.
  for (const UnitConversion& u : kUnitConversions) {
    EXPECT_EQ(convert(u.us, UnitSystem::SI).unit, u.si);
    EXPECT_EQ(factor_to_si(u.si), u.factor) << u.si;
  }
  EXPECT_EQ(convert("rad/s", UnitSystem::SI).factor, 1.0);
  EXPECT_DOUBLE_EQ(kKilogramsPerSlug, kNewtonsPerPoundForce / kMetresPerFoot);
}

// The JSON results of one run of the Navion with `args`.
Json run_json(const std::string& args) {
  const testing::ScratchDir dir;
  const std::string deck = (testing::source_dir() / "examples" / "navion" / "navion.dat").string();
  const testing::ProcessOutput p =
      testing::run_linstab(dir.path(), "-q --json - --derivatives-table " + args + " '" + deck + "'");
  EXPECT_EQ(p.status, 0) << p.err;
  return Json::parse(p.out);
}

std::vector<std::complex<double>> eigenvalues_of(const Json& doc) {
  std::vector<std::complex<double>> z;
  for (const Json& e : doc["eigen_analysis"]["eigenvalues"]) z.emplace_back(e["re"].get<double>(), e["im"].get<double>());
  return z;
}

// The eigenvalues of a matrix of the JSON, largest real part first.
std::vector<std::complex<double>> matrix_eigenvalues(const Json& m) {
  Eigen::Matrix<double, 8, 8> a;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) a(i, j) = m["rows"][i][j].get<double>();
  Eigen::EigenSolver<Eigen::Matrix<double, 8, 8>> es(a, false);
  std::vector<std::complex<double>> z(es.eigenvalues().data(), es.eigenvalues().data() + 8);
  std::sort(z.begin(), z.end(), [](auto x, auto y) { return x.real() != y.real() ? x.real() > y.real() : x.imag() > y.imag(); });
  return z;
}

TEST(Units, SiRunNamesAndScalesEveryDimensionalValue) {
  const Json us = run_json("--units us");
  const Json si = run_json("--units si");
  EXPECT_EQ(us["units"], "us");
  EXPECT_EQ(si["units"], "si");

  // The same eigenvalues: the model is one, only the writers change.
  const auto zu = eigenvalues_of(us), zs = eigenvalues_of(si);
  ASSERT_EQ(zu.size(), 8u);
  ASSERT_EQ(zs.size(), zu.size());
  for (std::size_t k = 0; k < zu.size(); ++k) {
    EXPECT_LE(std::abs(zs[k] - zu[k]), 1e-12 * std::abs(zu[k])) << k;
  }

  // (US path, SI path, factor from the US value to the SI one).
  constexpr double ft = 0.3048, slug = 14.593902937206364, lb = 4.4482216152605;
  const struct {
    const char* us;
    const char* si;
    double factor;
  } table[] = {
      {"/vehicle/span_ft", "/vehicle/span_m", ft},
      {"/vehicle/chord_ft", "/vehicle/chord_m", ft},
      {"/vehicle/area_ft2", "/vehicle/area_m2", ft * ft},
      {"/vehicle/mass_slug", "/vehicle/mass_kg", slug},
      {"/flight_condition/as_read/dynamic_pressure_lb_ft2", "/flight_condition/as_read/dynamic_pressure_N_m2",
       lb / (ft * ft)},
      {"/flight_condition/as_read/velocity_3", "/flight_condition/as_read/velocity_3", 1.0},  // the deck's value
      {"/flight_condition/derived/speed_ft_s", "/flight_condition/derived/speed_m_s", ft},
      {"/flight_condition/derived/u_ft_s", "/flight_condition/derived/u_m_s", ft},
      {"/flight_condition/derived/w_ft_s", "/flight_condition/derived/w_m_s", ft},
      {"/flight_condition/derived/alpha_rad", "/flight_condition/derived/alpha_rad", 1.0},
      // E: U equation (lb) per U rate (ft/s^2) is the mass; Q equation (ft lb)
      // per Q rate the moment of inertia; Z: X force per unit pitch angle.
      {"/matrices/inertia/rows/0/0", "/matrices/inertia/rows/0/0", lb / ft},
      {"/matrices/inertia/rows/2/2", "/matrices/inertia/rows/2/2", lb * ft},
      {"/matrices/force/rows/0/3", "/matrices/force/rows/0/3", lb},
      {"/matrices/force/rows/2/1", "/matrices/force/rows/2/1", lb * ft / ft},
      // A: V rate per ALPHA (ft/s^2), ALPHA rate per V (1/ft), Q rate per Q.
      {"/matrices/system/rows/0/1", "/matrices/system/rows/0/1", ft},
      {"/matrices/system/rows/1/0", "/matrices/system/rows/1/0", 1 / ft},
      {"/matrices/system/rows/2/2", "/matrices/system/rows/2/2", 1.0},
      {"/matrices/body_system/rows/0/2", "/matrices/body_system/rows/0/2", ft},
      {"/modes/0/natural_frequency_rad_s", "/modes/0/natural_frequency_rad_s", 1.0},
      {"/derivatives/speed", "/derivatives/speed", ft},
      {"/derivatives/derivatives/Xu", "/derivatives/derivatives/Xu", 1.0},
      {"/derivatives/derivatives/Zwdot", "/derivatives/derivatives/Zwdot", 1.0},
      {"/derivatives/derivatives/Mw", "/derivatives/derivatives/Mw", 1 / ft},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.si);
    const Json::json_pointer pu(row.us), ps(row.si);
    ASSERT_TRUE(us.contains(pu));
    ASSERT_TRUE(si.contains(ps));
    if (std::string_view(row.us) != row.si) {
      EXPECT_FALSE(si.contains(pu));
    }
    const double x = us[pu].get<double>(), y = si[ps].get<double>();
    if (x == 0.0) {  // the Navion flies at zero alpha: its w and alpha are names only
      EXPECT_EQ(y, 0.0);
      continue;
    }
    EXPECT_NEAR(y, x * row.factor, 1e-14 * std::abs(x * row.factor));
  }
  EXPECT_EQ(si["/matrices/system/units/0"_json_pointer], "m/s");
  EXPECT_EQ(si["/matrices/inertia/units/4"_json_pointer], "m/s");
  EXPECT_EQ(si["/eigen_analysis/eigenvectors/0/components/0/unit"_json_pointer], "m/s");

  // The matrices in SI are the same system: the same eigenvalues.
  for (const char* m : {"system", "body_system"}) {
    const auto a = matrix_eigenvalues(us["matrices"][m]), b = matrix_eigenvalues(si["matrices"][m]);
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_LE(std::abs(a[k] - b[k]), 1e-12 * std::abs(a[k])) << m << " " << k;
    }
  }

  // Each eigenvector is one of the SI system matrix, scaled to its largest
  // component, which is 1.
  const Json& a = si["matrices"]["system"];
  for (const Json& v : si["eigen_analysis"]["eigenvectors"]) {
    const std::complex<double> lambda(v["eigenvalue"]["re"].get<double>(), v["eigenvalue"]["im"].get<double>());
    std::vector<std::complex<double>> c;
    double most = 0;
    for (const Json& x : v["components"]) {
      c.emplace_back(x["re"].get<double>(), x["im"].get<double>());
      most = std::max(most, x["relative_modulus"].get<double>());
    }
    EXPECT_DOUBLE_EQ(most, 1.0);
    for (int i = 0; i < 8; ++i) {
      std::complex<double> r = -lambda * c[static_cast<std::size_t>(i)];
      for (int j = 0; j < 8; ++j) r += a["rows"][i][j].get<double>() * c[static_cast<std::size_t>(j)];
      EXPECT_LE(std::abs(r), 1e-9 * (1 + std::abs(lambda))) << v["index"] << " row " << i;
    }
  }
}

// The control analysis and the time response of the Navion in both unit
// systems: (output, key or column) -> (US name, SI name, factor).
TEST(Units, SiControlsAndResponsesScaleTheSpeed) {
  const testing::ScratchDir dir;
  const std::string navion = (testing::source_dir() / "examples" / "navion").string();
  // The initial speed is given in the other system in each run: the
  // response starts from the same state.
  const auto run = [&](const std::string& units, const std::string& v0) {
    const std::string args = "-q -o . --json run.json --units " + units + " --controls '" + navion +
                             "/controls.txt' --statespace ss.py --bode-pairs elevator/V --bode bode.svg"
                             " --input elevator=step:1deg --response V=" + v0 +
                             " --duration 2 --dt 0.5 --response-table r.csv '" + navion + "/navion.dat'";
    const testing::ProcessOutput p = testing::run_linstab(dir.path(), args);
    EXPECT_EQ(p.status, 0) << p.err;
    struct Out {
      Json json;
      std::string csv, py;
    };
    return Out{Json::parse(testing::read_file(dir.path() / "run.json")), testing::read_file(dir.path() / "r.csv"),
               testing::read_file(dir.path() / "ss.py")};
  };
  const auto us = run("us", "1.524m/s"), si = run("si", "5ft/s");

  constexpr double ft = 0.3048;
  const struct {
    const char* us;
    const char* si;
    double factor;
  } table[] = {
      {"/controls/state_space/A/0/3", "/controls/state_space/A/0/3", ft},  // V rate per THETA: g
      {"/controls/state_space/A/1/0", "/controls/state_space/A/1/0", 1 / ft},
      {"/controls/state_space/A/2/2", "/controls/state_space/A/2/2", 1.0},
      {"/controls/state_space/B/1/0", "/controls/state_space/B/1/0", 1.0},  // the V row is zero here
      {"/controls/state_space/B/2/0", "/controls/state_space/B/2/0", 1.0},
      {"/controls/transfer_functions/0/gain", "/controls/transfer_functions/0/gain", ft},  // V/elevator
      {"/controls/transfer_functions/0/steady_state_gain", "/controls/transfer_functions/0/steady_state_gain", ft},
      {"/controls/transfer_functions/0/numerator/roots/0/re", "/controls/transfer_functions/0/numerator/roots/0/re",
       1.0},
      {"/controls/transfer_functions/2/gain", "/controls/transfer_functions/2/gain", 1.0},  // Q/elevator
      {"/responses/0/initial_state/V_ft_s", "/responses/0/initial_state/V_m_s", ft},
      {"/responses/0/series/V_ft_s/4", "/responses/0/series/V_m_s/4", ft},
      {"/responses/0/series/THETA_deg/4", "/responses/0/series/THETA_deg/4", 1.0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.si);
    const Json::json_pointer pu(row.us), ps(row.si);
    ASSERT_TRUE(us.json.contains(pu));
    ASSERT_TRUE(si.json.contains(ps));
    const double x = us.json[pu].get<double>(), y = si.json[ps].get<double>();
    ASSERT_NE(x, 0.0);
    EXPECT_NEAR(y, x * row.factor, 1e-9 * std::abs(x * row.factor));
  }
  EXPECT_EQ(us.json["/controls/transfer_functions/0/output_unit"_json_pointer], "ft/s");
  EXPECT_EQ(si.json["/controls/transfer_functions/0/output_unit"_json_pointer], "m/s");
  EXPECT_EQ(si.json["/controls/frequency_responses/0/magnitude_unit"_json_pointer], "dB of m/s per deg");
  // The magnitude of V/elevator moves by 20 log10(0.3048) dB at every frequency.
  const Json& mu = us.json["/controls/frequency_responses/0/magnitude_db"_json_pointer];
  const Json& ms = si.json["/controls/frequency_responses/0/magnitude_db"_json_pointer];
  ASSERT_EQ(mu.size(), ms.size());
  for (std::size_t k = 0; k < mu.size(); k += 97)
    EXPECT_NEAR(ms[k].get<double>() - mu[k].get<double>(), 20 * std::log10(ft), 1e-9) << k;

  // The table's speed column and the state-space script's units.
  EXPECT_EQ(us.csv.substr(0, us.csv.find(',', 7)), "time_s,V_ft_s");
  EXPECT_EQ(si.csv.substr(0, si.csv.find(',', 7)), "time_s,V_m_s");
  const auto first_speed = [](const std::string& csv) {
    const std::size_t row = csv.find('\n') + 1, at = csv.find(',', row) + 1;
    return std::stod(csv.substr(at, csv.find(',', at) - at));
  };
  EXPECT_NEAR(first_speed(us.csv), 5.0, 1e-12);
  EXPECT_NEAR(first_speed(si.csv), 1.524, 1e-12);
  EXPECT_NE(us.py.find("state_units = [\"ft/s\","), std::string::npos);
  EXPECT_NE(si.py.find("state_units = [\"m/s\","), std::string::npos);
  EXPECT_NE(si.py.find("(m/s, rad, rad/s)"), std::string::npos);
}

}  // namespace
}  // namespace linstab
