// The JSON results against their schema (schema/results.schema.json): the
// documents of unusual runs (ended early, no eigen-analysis, verdicts with a
// phase and a roll performance, corrected roots, values not finite) hold to
// it, the values read back to the run's own, and schema 2 holds what schema 1
// holds under its new names.  Every example deck is checked against the
// schema by Json.ExamplesHoldToTheSchema (json_schema_check.py).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "linstab/derivatives.h"
#include "linstab/run.h"
#include "output/output.h"
#include "output_util.h"

namespace linstab {
namespace {

using Json = nlohmann::json;

// The documents of one test checked against schema/results.schema.json
// with the Debian-packaged validator, all in one run of it: each fault
// comes back as "<document>: <path>: <message>".
class SchemaCheck {
 public:
  void add(const std::string& name, const Json& doc) {
    const std::filesystem::path file = dir_.path() / (std::to_string(files_.size()) + ".json");
    testing::write_file(file, doc.dump());
    files_.push_back(file.string());
    names_.push_back(name);
  }
  // "" when every document holds to the schema.
  std::string faults() const {
    std::string cmd = std::string("'") + LINSTAB_PYTHON + "' '" + (testing::source_dir() / "tests" / "output" / "json_schema_check.py").string() +
                      "' '" + (testing::source_dir() / "schema" / "results.schema.json").string() + "' --files";
    for (const std::string& f : files_) cmd += " '" + f + "'";
    const testing::ProcessOutput p = testing::run_captured(cmd);
    if (p.status == 0) return "";
    std::string text = p.out + p.err;
    for (std::size_t k = 0; k < files_.size(); ++k)
      for (std::size_t at; (at = text.find(files_[k] + ":")) != std::string::npos;)
        text.replace(at, files_[k].size(), names_[k]);
    return "status " + std::to_string(p.status) + ":\n" + text;
  }

 private:
  testing::ScratchDir dir_;
  std::vector<std::string> files_, names_;
};

RunResult navion() {
  RunOptions opt;
  opt.reports_in_memory = true;
  return run_deck(testing::navion_deck(), opt);
}

TEST(Json, CompleteRunHoldsToTheSchema) {
  const RunResult r = navion();
  ASSERT_TRUE(r.complete);
  const Json j = Json::parse(output::results_json(r, {.schema = 1}));
  SchemaCheck schema;
  schema.add("schema 1", j);
  schema.add("schema 2", Json::parse(output::results_json(r)));
  EXPECT_EQ(schema.faults(), "");
  EXPECT_EQ(j["schema_version"], 1);
  EXPECT_EQ(j["title"].get<std::string>().size(), 20u);
  EXPECT_EQ(j["eigen_analysis"]["eigenvalues"].size(), 8u);
  EXPECT_EQ(j["eigen_analysis"]["eigenvectors"].size(), 8u);
  EXPECT_EQ(j["eigen_analysis"]["characteristic_polynomial"].size(), 9u);
  EXPECT_TRUE(j["eigen_analysis"]["search_roots"].is_null());
  EXPECT_TRUE(j["eigen_analysis"]["eigenvectors_missing_from"].is_null());
}

// Numbers read back to the very doubles of the run; rows are rows.
TEST(Json, ValuesReadBackExactly) {
  const RunResult r = navion();
  const Json j = Json::parse(output::results_json(r, {.schema = 1}));
  for (int i = 1; i <= 8; ++i)
    for (int k = 1; k <= 8; ++k) {
      EXPECT_EQ(j["matrices"]["ATRANS"]["rows"][i - 1][k - 1].get<double>(), r.model->A(i - 1, k - 1));
      EXPECT_EQ(j["matrices"]["E"]["rows"][i - 1][k - 1].get<double>(), r.model->E(i - 1, k - 1));
    }
  EXPECT_EQ(j["matrices"]["ATRANS"]["states"][1], "ALPHA");
  EXPECT_EQ(j["matrices"]["Z"]["states"][1], "W");
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(j["eigen_analysis"]["eigenvalues"][k]["re"].get<double>(), r.modal->eigenvalues[k].real());
    EXPECT_EQ(j["eigen_analysis"]["eigenvalues"][k]["im"].get<double>(), r.modal->eigenvalues[k].imag());
    const Json& comp = j["eigen_analysis"]["eigenvectors"][k]["components"];
    for (std::size_t s = 0; s < 8; ++s) {
      EXPECT_EQ(comp[s]["state"], std::string(kStates[s]));
      EXPECT_EQ(comp[s]["re"].get<double>(), r.modal->eigenvectors[k].components[s].real());
      EXPECT_EQ(comp[s]["angle_deg"].get<double>(), r.modal->eigenvectors[k].angle_deg[s]);
    }
  }
  EXPECT_EQ(j["flight_condition"]["derived"]["speed_ft_s"].get<double>(), 176.0);
  EXPECT_EQ(j["modes"][0]["name"], "short period");
}

// A run that ended early, a deck without eigen-analysis, a corrected root
// set and values that are not finite: still the documented fields.
TEST(Json, IncompleteAndUnusualRunsHoldToTheSchema) {
  SchemaCheck schema;
  // Both layouts of a run's document.
  const auto add = [&schema](const std::string& what, const RunResult& r, const output::FlyingQualities* f = nullptr) {
    schema.add(what + ", schema 1", Json::parse(output::results_json(r, {.schema = 1, .verdicts = f})));
    schema.add(what + ", schema 2", Json::parse(output::results_json(r, {.schema = 2, .verdicts = f})));
  };
  {
    SCOPED_TRACE("failed run");
    RunOptions opt;
    opt.reports_in_memory = true;
    const RunResult r = run_deck_text("TITLE ONLY\n", opt);
    ASSERT_FALSE(r.complete);
    const Json j = Json::parse(output::results_json(r, {.schema = 1}));
    add("failed run", r);
    EXPECT_EQ(j["exit_status"], 1);
    EXPECT_NE(j["diagnostics"].get<std::string>().find("end-of-file during read"),
              std::string::npos);
    for (const char* k : {"title", "switches", "flight_condition", "matrices", "eigen_analysis",
                          "modes"})
      EXPECT_TRUE(j[k].is_null()) << k;
  }
  {
    SCOPED_TRACE("no eigen-analysis, with warnings");
    RunOptions opt;
    opt.reports_in_memory = true;
    const RunResult r =
        run_deck(testing::source_dir() / "tests" / "decks" / "read3_noeig.dat", opt);
    ASSERT_TRUE(r.complete);
    const Json j = Json::parse(output::results_json(r, {.schema = 1}));
    add("no eigen-analysis", r);
    EXPECT_TRUE(j["eigen_analysis"].is_null());
    EXPECT_TRUE(j["modes"].empty());
    EXPECT_FALSE(j["warnings"].empty());
  }
  {
    SCOPED_TRACE("flying-qualities verdicts, aircraft and buoyant");
    const RunResult r = navion();
    const output::FlyingQualities f = output::assess(r, fq::AircraftClass::IV, fq::Category::A, 1);
    add("verdicts in Class IV", r, &f);
    // With a phase and the roll performance, assessed and not.
    output::FlyingQualitiesRequest q;
    q.aircraft_class = fq::AircraftClass::I;
    q.phase = fq::FlightPhase::CO;
    output::FlyingQualities p = output::assess(r, q);
    p.assessment.roll_performance =
        fq::assess_roll_performance("aileron", 15, "deg", 1.5, 5.2, fq::AircraftClass::I, fq::Category::A);
    const Json pj = Json::parse(output::results_json(r, {.schema = 1, .verdicts = &p}));
    add("a phase and a roll performance", r, &p);
    EXPECT_EQ(pj["flying_qualities"]["phase"], "CO");
    EXPECT_EQ(pj["flying_qualities"]["roll_performance"]["level"], 2);
    p.assessment.roll_performance =
        fq::assess_roll_performance("aileron", 15, "deg", 1.5, 0, fq::AircraftClass::IV, fq::Category::A);
    add("a roll performance not assessed", r, &p);
    RunOptions opt;
    opt.reports_in_memory = true;
    const RunResult ship =
        run_deck(testing::source_dir() / "examples" / "airship" / "airship.dat", opt);
    const output::FlyingQualities g = output::assess(ship, fq::AircraftClass::II, fq::Category::B);
    add("buoyant vehicle with verdicts", ship, &g);
  }
  {
    SCOPED_TRACE("title not in UTF-8");
    RunResult r = navion();
    r.deck.title = "A\xe9RONEF            ";
    const Json j = Json::parse(output::results_json(r, {.schema = 1}));
    EXPECT_EQ(j["title"], "A\xef\xbf\xbdRONEF            ");
  }
  {
    SCOPED_TRACE("corrected roots, missing vectors, values not finite");
    RunResult r = navion();
    r.modal->corrected = true;
    r.modal->eigenvectors.resize(3);
    r.model->A(0, 0) = std::numeric_limits<double>::quiet_NaN();
    r.modal->eigenvalues[0].real(std::numeric_limits<double>::infinity());
    const Json j = Json::parse(output::results_json(r, {.schema = 1}));
    add("corrected roots, values not finite", r);
    EXPECT_TRUE(j["matrices"]["ATRANS"]["rows"][0][0].is_null());
    EXPECT_TRUE(j["eigen_analysis"]["eigenvalues"][0]["re"].is_null());
    EXPECT_EQ(j["eigen_analysis"]["search_roots"].size(), 8u);
    EXPECT_EQ(j["eigen_analysis"]["eigenvectors_missing_from"], 4);
  }
  EXPECT_EQ(schema.faults(), "");
}

// The members schema 2 renamed, schema 1 -> schema 2 (docs/outputs.md,
// "JSON schema 1 to schema 2").
const std::pair<const char*, const char*> kRenamed[] = {
      {"switches.IEIG", "switches.eigen_analysis"},
      {"switches.INFO1", "switches.velocity_form"},
      {"switches.INFO2", "switches.derivative_source"},
      {"switches.IDATA", "switches.force_axes"},
      {"vehicle.B_ft", "vehicle.span_ft"},
      {"vehicle.CBAR_ft", "vehicle.chord_ft"},
      {"vehicle.S_ft2", "vehicle.area_ft2"},
      {"flight_condition.as_read.INFO1", "flight_condition.as_read.velocity_form"},
      {"flight_condition.as_read.X1", "flight_condition.as_read.velocity_1"},
      {"flight_condition.as_read.X2", "flight_condition.as_read.velocity_2"},
      {"flight_condition.as_read.X3", "flight_condition.as_read.velocity_3"},
      {"flight_condition.as_read.THETA_deg", "flight_condition.as_read.pitch_attitude_deg"},
      {"flight_condition.as_read.PHI_deg", "flight_condition.as_read.bank_angle_deg"},
      {"flight_condition.as_read.P_rad_s", "flight_condition.as_read.roll_rate_rad_s"},
      {"flight_condition.as_read.Q_rad_s", "flight_condition.as_read.pitch_rate_rad_s"},
      {"flight_condition.as_read.R_rad_s", "flight_condition.as_read.yaw_rate_rad_s"},
      {"flight_condition.as_read.QBAR_lb_ft2", "flight_condition.as_read.dynamic_pressure_lb_ft2"},
      {"flight_condition.derived.TLONA_rad", "flight_condition.derived.thrust_angle_xz_rad"},
      {"flight_condition.derived.TLATA_rad", "flight_condition.derived.thrust_angle_xy_rad"},
      {"matrices.E", "matrices.inertia"},
      {"matrices.Z", "matrices.force"},
      {"matrices.ASYS", "matrices.body_system"},
      {"matrices.ATRANS", "matrices.system"},
};

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> segs;
  std::istringstream in(path);
  for (std::string seg; std::getline(in, seg, '.');) segs.push_back(seg);
  return segs;
}

// The member at a dotted path.
const Json& member(const Json& j, const std::string& path) {
  const Json* v = &j;
  for (const std::string& seg : split_path(path)) v = &v->at(seg);
  return *v;
}

// Every renamed member of schema 2 holds what its schema-1 member holds.
TEST(JsonSchema2, RenamedMembersHoldTheSameValues) {
  const RunResult r = navion();
  const Json j2 = Json::parse(output::results_json(r, {.schema = 2}));
  EXPECT_EQ(j2["schema_version"], 2);
  const Json j1 = Json::parse(output::results_json(r, {.schema = 1}));
  for (const auto& [from, to] : kRenamed) {
    SCOPED_TRACE(std::string(from) + " -> " + to);
    const Json& v1 = member(j1, from);
    const Json& v2 = member(j2, to);
    if (v1.is_object()) {  // a matrix: the same states and rows
      EXPECT_EQ(v1["states"], v2["states"]);
      EXPECT_EQ(v1["rows"], v2["rows"]);
    } else {
      EXPECT_EQ(v1, v2);
    }
  }
  EXPECT_EQ(j2["vehicle"]["span_ft"], j1["vehicle"]["B_ft"]);
  EXPECT_EQ(j2["vehicle"]["deck_names"]["span_ft"], "B");
  EXPECT_EQ(j2["matrices"]["system"]["rows"], j1["matrices"]["ATRANS"]["rows"]);
  EXPECT_EQ(j2["matrices"]["system"]["units"][1], "rad");
  EXPECT_EQ(j2["eigen_analysis"]["eigenvectors"][0]["components"][0]["unit"], "ft/s");
}

// `direct_input` says what became of the derivatives a deck gives directly:
// applied, ignored on request, or none to apply (a build-up deck, a
// derivatives file); null for a run that ended early, absent in schema 1.
TEST(Json, DirectInputSaysWhetherTheDirectDerivativesWereApplied) {
  const std::filesystem::path examples = testing::source_dir() / "examples";
  RunOptions opt;
  opt.reports_in_memory = true;
  RunOptions ignore = opt;
  ignore.ignore_direct_input = true;
  const RunResult navion_run = navion();
  const std::string file = derivatives_json(derivatives_of(*navion_run.model));
  const struct {
    const char* name;
    RunResult run;
    Json want;
  } cases[] = {
      {"build-up deck", navion_run, "none"},
      {"INFO2 = 2", run_deck(examples / "direct-input" / "navion-uvw.dat", opt), "applied"},
      {"INFO2 = 3", run_deck(examples / "direct-input" / "navion-alpha-beta.dat", opt), "applied"},
      {"INFO2 = 2, --direct-input=ignore", run_deck(examples / "direct-input" / "navion-uvw.dat", ignore), "ignored"},
      {"INFO2 = 3, --direct-input=ignore", run_deck(examples / "direct-input" / "navion-alpha-beta.dat", ignore),
       "ignored"},
      {"derivatives file", run_derivatives_text(file, opt), "none"},
      {"ended early", run_deck_text("TOO SHORT\n", opt), nullptr},
  };
  SchemaCheck schema;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json j = Json::parse(output::results_json(c.run));
    EXPECT_EQ(j.at("direct_input"), c.want);
    EXPECT_FALSE(Json::parse(output::results_json(c.run, {.schema = 1})).contains("direct_input"));
    schema.add(c.name, j);
  }
  EXPECT_EQ(schema.faults(), "");
}

// The fields the command line adds (a response, a forced response's inputs,
// the controls) hold to the schema in both layouts, and a plain run's
// document is what the writer makes of the run alone, byte for byte.
TEST(Json, AddedFieldsHoldToTheSchemaAndTheRestIsUnchanged) {
  SchemaCheck check;
  testing::ScratchDir dir;
  std::filesystem::copy_file(testing::navion_deck(), dir.path() / "navion.dat");
  std::filesystem::copy_file(testing::source_dir() / "examples" / "navion" / "controls.txt",
                             dir.path() / "controls.dat");
  RunOptions opt;
  opt.reports_in_memory = true;
  const RunResult r = run_deck(dir.path() / "navion.dat", opt);
  for (const int schema : {1, 2}) {
    SCOPED_TRACE(schema);
    const std::string layout = " --json-schema " + std::to_string(schema);
    const testing::ProcessOutput plain = testing::run_linstab(dir.path(), "-q --json -" + layout);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The mode shapes are part of the run's own document.
    const std::string alone = output::results_json(r, {.schema = schema});
    ASSERT_NE(plain.out.find(",\n  \"mode_shapes\": ["), std::string::npos);
    EXPECT_TRUE(plain.out == alone) << plain.out.substr(0, 300);

    for (const char* args : {"--response mode:dutch-roll", "--controls controls.dat --input elevator=step:1deg"}) {
      SCOPED_TRACE(args);
      const testing::ProcessOutput with = testing::run_linstab(
          dir.path(), std::string("-q --duration 1 --dt 0.5 --json - ") + args + layout);
      ASSERT_EQ(with.status, 0) << with.err;
      const Json j = Json::parse(with.out);
      ASSERT_TRUE(j.contains("mode_shapes") && j.contains("responses"));
      EXPECT_EQ(j["responses"][0].contains("inputs"), j.contains("controls"));
      check.add(std::string(args) + layout, j);
    }
  }
  EXPECT_EQ(check.faults(), "");
}

}  // namespace
}  // namespace linstab
