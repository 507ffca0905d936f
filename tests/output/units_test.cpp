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
#include <charconv>
#include <cmath>
#include <complex>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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
    EXPECT_EQ(unit_key(u.us), u.us_key);
    EXPECT_EQ(unit_key(u.si), u.si_key);
  }
  EXPECT_EQ(unit_key("1/(m s)"), "per_m_s");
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


namespace study_units {

std::string shortest(double x) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(',', from)) != std::string::npos; from = at + 1)
    out.push_back(line.substr(from, at - from));
  out.push_back(line.substr(from));
  return out;
}

// The rows of a CSV table, each split at every comma (the notes, which may
// hold quoted commas, come last and are not compared).
std::vector<std::vector<std::string>> rows_of(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::size_t from = 0;
  for (std::size_t at; (at = csv.find('\n', from)) != std::string::npos; from = at + 1)
    rows.push_back(fields(csv.substr(from, at - from)));
  return rows;
}

bool close(double a, double b, double rel) { return std::abs(a - b) <= rel * std::max(1.0, std::abs(a)); }

}  // namespace study_units

// A study under --units si takes and shows its varied and perturbed values
// in SI, each value whose unit changes with its SI unit in its name: the
// same cases as the foot-slug-second study of the same values, on a deck
// and on a foot-slug-second derivatives file.
TEST(Units, SiStudiesTakeAndShowValuesInSi) {
  using namespace study_units;
  const testing::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "out");
  const std::string deck = testing::navion_deck().string();
  ASSERT_EQ(testing::run_linstab(dir.path(), "-q --derivatives-out navion.json '" + deck + "'").status, 0);
  constexpr double ft = 0.3048, slug = 14.593902937206364, lb = 4.4482216152605;
  struct Varied {
    const char* name;
    std::vector<double> us;  // the values in the input's foot-slug-second units
    double factor;           // to SI
    const char* si_column;
  };
  const struct {
    const char* input;
    std::vector<Varied> vary;
  } cases[] = {
      {"deck",
       {{"X3", {150, 200}, ft, "X3_m_s"},
        {"AM", {80, 90}, slug, "AM_kg"},
        {"QBAR", {30, 40}, lb / (ft * ft), "QBAR_N_m2"},
        {"CALPHA(5)", {-0.9, -0.7}, 1.0, "CALPHA(5)"},   // no unit
        {"CWRTQ(5)", {-12}, 1.0, "CWRTQ(5)"}}},
      {"file", {{"speed", {150, 200}, ft, "speed_m_s"}, {"Ixx", {1000, 1100}, slug * ft * ft, "Ixx_kg_m2"},
                {"Mq", {-2.5, -2}, 1.0, "Mq"}, {"Zq", {-5}, ft, "Zq_m_s"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string us_args, si_args;
    for (const Varied& v : c.vary) {
      std::string u, s;
      for (double x : v.us) {
        if (!u.empty()) {
          u += ',';
          s += ',';
        }
        u += shortest(x);
        s += shortest(x * v.factor);
      }
      us_args += " --vary '" + std::string(v.name) + "=" + u + "'";
      si_args += " --vary '" + std::string(v.name) + "=" + s + "'";
    }
    const std::string input =
        std::string(c.input) == "deck" ? "-o out '" + deck + "'" : "--derivatives navion.json";
    const auto table = [&](const std::string& units, const std::string& vary) {
      const testing::ProcessOutput p =
          testing::run_linstab(dir.path(), "-q --units " + units + vary + " --table - " + input);
      EXPECT_EQ(p.status, 0) << p.err;
      return rows_of(p.out);
    };
    const auto us = table("us", us_args), si = table("si", si_args);
    ASSERT_EQ(us.size(), si.size());
    ASSERT_GT(us.size(), 1u);
    const std::size_t n = c.vary.size();
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(us[0][1 + k], c.vary[k].name);
      EXPECT_EQ(si[0][1 + k], c.vary[k].si_column);
    }
    const std::size_t re = 1 + n + 3;  // case, the values, mode, track, kind, re, im
    ASSERT_EQ(si[0][re], "re");
    for (std::size_t r = 1; r < us.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      ASSERT_EQ(us[r][1 + n], si[r][1 + n]);  // the mode
      for (std::size_t k = 0; k < n; ++k)
        EXPECT_TRUE(close(std::stod(us[r][1 + k]) * c.vary[k].factor, std::stod(si[r][1 + k]), 1e-15))
            << us[r][1 + k] << " " << si[r][1 + k];
      for (std::size_t k = re; k < re + 4; ++k)  // re, im, wn, zeta
        EXPECT_TRUE(close(std::stod(us[r][k]), std::stod(si[r][k]), 1e-11)) << us[r][k] << " " << si[r][k];
    }
  }

  // A Monte Carlo study: the perturbation in the value's SI unit, the JSON
  // Lines keys, the summary and the locus named in SI too.
  const auto mc = [&](const std::string& units, const std::string& perturb) {
    const testing::ProcessOutput p =
        testing::run_linstab(dir.path(), "-q -o out --summary --units " + units + " --monte-carlo 3 --seed 4 "
                                         "--perturb " + perturb + " --table t.jsonl --locus l.svg '" + deck + "'");
    EXPECT_EQ(p.status, 0) << p.err;
    return std::pair{p.out, testing::read_file(dir.path() / "t.jsonl") + testing::read_file(dir.path() / "l.svg")};
  };
  const auto [us_summary, us_files] = mc("us", "AM=normal:4");
  const auto [si_summary, si_files] = mc("si", "AM=normal:" + shortest(4 * slug));
  EXPECT_NE(us_summary.find("seed 4: AM normal:4"), std::string::npos) << us_summary;
  EXPECT_NE(si_summary.find("seed 4: AM_kg normal:58.376"), std::string::npos) << si_summary;
  EXPECT_EQ(si_files.find("\"AM\":"), std::string::npos);
  std::istringstream us_lines(us_files), si_lines(si_files);
  int rows = 0;
  for (std::string u, s; std::getline(us_lines, u) && std::getline(si_lines, s) && u.starts_with("{"); ++rows) {
    const Json a = Json::parse(u), b = Json::parse(s);
    EXPECT_TRUE(close(a["AM"].get<double>() * slug, b["AM_kg"].get<double>(), 1e-15)) << u << "\n" << s;
    EXPECT_TRUE(close(a["re"].get<double>(), b["re"].get<double>(), 1e-11)) << u << "\n" << s;
  }
  EXPECT_GE(rows, 3 * 4);
  EXPECT_NE(si_files.find("AM_kg"), std::string::npos);

  // --list-names gives the units the values are then taken in.
  const testing::ProcessOutput names = testing::run_linstab(dir.path(), "--list-names --units si");
  EXPECT_EQ(names.status, 0);
  for (const char* row : {"\nX3          m/s ", "\nAM          kg ", "\nDIRA1(1)    N s/m ", "\nDIRA4(4)    N m s/rad ",
                          "\nDIRC(1)     N ", "\nX1          deg or m/s ", "\nCALPHA(5)   1/rad "})
    EXPECT_NE(names.out.find(row), std::string::npos) << row;
}

// A throttle, a control with an X force only, drives the speed alone at
// first: its column of B is the thrust per unit mass in the V row, which
// converts by the foot, and so do the gain and steady-state gain of
// V/throttle (c b, the first Markov parameter).  The Navion flies at zero
// angle of attack with its thrust line along body x.
TEST(Units, ThrottleColumnOfBInTheSpeedRow) {
  const testing::ScratchDir dir;
  testing::write_file(dir.path() / "throttle.txt",
                      "2\n"
                      "'elevator'  'deg'\n"
                      "0.0  0.0  0.355  0.0  -0.923  0.0  /\n"
                      "'throttle'  '1'\n"
                      "0.0  0.0  0.0  0.0  0.0  0.0  0.05  /   CT per unit setting\n");
  const auto run = [&](const std::string& units) {
    const testing::ProcessOutput p = testing::run_linstab(
        dir.path(), "-q -o . --json - --units " + units + " --controls throttle.txt '" +
                        testing::navion_deck().string() + "'");
    EXPECT_EQ(p.status, 0) << p.err;
    return Json::parse(p.out);
  };
  const Json us = run("us"), si = run("si");
  constexpr double ft = 0.3048;
  const double thrust_per_mass = 0.05 * 36.8 * 184.0 / 85.4727;  // CT QBAR S / m, ft/s^2
  for (const auto& [doc, factor] : {std::pair{&us, 1.0}, std::pair{&si, ft}}) {
    const Json& ss = (*doc)["controls"]["state_space"];
    ASSERT_EQ(ss["inputs"][1], "throttle");
    EXPECT_NEAR(ss["B"][0][1].get<double>(), thrust_per_mass * factor, 1e-12 * thrust_per_mass);
    for (int row = 1; row < 8; ++row) EXPECT_EQ(ss["B"][row][1].get<double>(), 0.0) << row;
    const Json* tf = nullptr;
    for (const Json& t : (*doc)["controls"]["transfer_functions"])
      if (t["input"] == "throttle" && t["output"] == "V") tf = &t;
    ASSERT_NE(tf, nullptr);
    EXPECT_NEAR((*tf)["gain"].get<double>(), thrust_per_mass * factor, 1e-12 * thrust_per_mass);
  }
  // V/throttle keeps its zeros (the short-period pair and the origin);
  // THETA/throttle, an angle, keeps its steady-state gain.
  const auto tf = [](const Json& doc, const char* output) {
    for (const Json& t : doc["controls"]["transfer_functions"])
      if (t["input"] == "throttle" && t["output"] == output) return t;
    return Json();
  };
  const Json zu = tf(us, "V")["numerator"]["roots"];
  const Json zs = tf(si, "V")["numerator"]["roots"];
  ASSERT_EQ(zu.size(), 3u);
  ASSERT_EQ(zs.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    for (const char* part : {"re", "im"})
      EXPECT_NEAR(zs[k][part].get<double>(), zu[k][part].get<double>(), 1e-12) << k << part;
  const double theta = tf(us, "THETA")["steady_state_gain"].get<double>();
  EXPECT_GT(theta, 0.1);
  EXPECT_NEAR(tf(si, "THETA")["steady_state_gain"].get<double>(), theta, 1e-12 * theta);
}

}  // namespace
}  // namespace linstab
