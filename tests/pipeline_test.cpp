// The pipeline of plain values: read_deck, Deck::get/set by deck name,
// build_model and analyze_modes against the batch run, and the structured
// diagnostics of a deck that does not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "linstab/run.h"
#include "output/output.h"
#include "golden_util.h"
#include "linstab/linstab.h"

namespace linstab {
namespace {

std::string navion_text() {
  return testing::read_file(testing::source_dir() / "examples" / "navion" / "navion.dat");
}

// The model and modes of an in-memory deck are those of the batch run, to
// the last bit, for every example deck.
TEST(Pipeline, ValuesAreThoseOfTheBatchRun) {
  for (const char* ex : {"navion/navion.dat", "airship/airship.dat", "direct-input/navion-uvw.dat", "direct-input/navion-alpha-beta.dat"}) {
    SCOPED_TRACE(ex);
    const std::string text =
        testing::read_file(testing::source_dir() / "examples" / ex);
    RunOptions opt;
    opt.reports_in_memory = true;
    const RunResult batch = run_deck_text(text, opt);
    ASSERT_TRUE(batch.has_modes());

    const LinearModel model = build_model(read_deck_text(text));
    const ModalAnalysis modes = analyze_modes(model);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(model.A(i, j), batch.model->A(i, j));
        EXPECT_EQ(model.E(i, j), batch.model->E(i, j));
      }
    ASSERT_EQ(modes.eigenvalues.size(), batch.modal->eigenvalues.size());
    for (std::size_t k = 0; k < modes.eigenvalues.size(); ++k) {
      EXPECT_EQ(modes.eigenvalues[k].real(), batch.modal->eigenvalues[k].real());
      EXPECT_EQ(modes.eigenvalues[k].imag(), batch.modal->eigenvalues[k].imag());
    }
    ASSERT_EQ(modes.modes.size(), batch.modal->modes.size());
    for (std::size_t k = 0; k < modes.modes.size(); ++k)
      EXPECT_EQ(modes.modes[k].name, batch.modal->modes[k].name);
    std::vector<std::string> warnings, shown;
    for (const Warning& w : model.warnings) warnings.push_back(w.message);
    for (const Warning& w : modes.warnings) warnings.push_back(w.message);
    for (const Warning& w : batch.warnings) shown.push_back(w.message);
    EXPECT_EQ(warnings, shown);
  }
}

// The solver's eigenpairs of every example deck: A v = lambda v to
// rounding, the largest component exactly 1, conjugate pairs exactly
// conjugate, the same eigenvalues to the last bit without vectors and
// without the report's roots, and each within rounding of a report root.
TEST(Pipeline, SolverEigenpairsAndTheReportRoots) {
  for (const char* ex : {"navion/navion.dat", "airship/airship.dat", "direct-input/navion-uvw.dat", "direct-input/navion-alpha-beta.dat"}) {
    SCOPED_TRACE(ex);
    const LinearModel model = build_model(read_deck_text(
        testing::read_file(testing::source_dir() / "examples" / ex)));
    const ModalAnalysis m = analyze_modes(model);
    ASSERT_TRUE(m.solved);
    ASSERT_EQ(m.eigenvectors.size(), 8u);
    const double norm = model.A.norm();
    for (const Eigenvector& v : m.eigenvectors) {
      const std::complex<double> lambda = m.eigenvalues[static_cast<std::size_t>(v.index - 1)];
      EXPECT_EQ(v.eigenvalue, lambda);
      Eigen::Matrix<std::complex<double>, 8, 1> x;
      double largest = 0;
      for (int i = 0; i < 8; ++i) {
        x(i) = v.components[static_cast<std::size_t>(i)];
        largest = std::max(largest, std::abs(x(i)));
      }
      EXPECT_EQ(largest, 1.0);
      EXPECT_LE((model.A.cast<std::complex<double>>() * x - lambda * x).norm(), 1e-13 * norm) << v.index;
      if (lambda.imag() != 0.0) {
        int partners = 0;
        for (const Eigenvector& w : m.eigenvectors)
          partners += w.eigenvalue == std::conj(lambda) && w.components[0] == std::conj(v.components[0]);
        EXPECT_EQ(partners, 1) << v.index;
      }
    }
    ModalOptions bare;
    bare.report_roots = false;
    bare.vectors = false;
    const ModalAnalysis values = analyze_modes(model, bare);
    EXPECT_TRUE(values.report_roots.empty() && values.eigenvectors.empty());
    std::vector<std::complex<double>> a = m.eigenvalues, b = values.eigenvalues;
    const auto by_parts = [](std::complex<double> x, std::complex<double> y) {
      return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
    };
    std::sort(a.begin(), a.end(), by_parts);
    std::sort(b.begin(), b.end(), by_parts);
    EXPECT_EQ(a, b);
    ASSERT_EQ(m.report_roots.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k)
      EXPECT_LE(std::abs(m.eigenvalues[k] - m.report_roots[k]), 1e-5 * std::max(norm, 1.0)) << k;
  }
}

// The studies' model, by LU solves, is the report's to rounding on every
// example deck and off the straight and level (sideslip, bank, rates).
TEST(Pipeline, SolvedModelAgreesWithTheReportsInverse) {
  std::vector<Deck> decks;
  for (const char* ex : {"navion/navion.dat", "airship/airship.dat", "direct-input/navion-uvw.dat", "direct-input/navion-alpha-beta.dat"})
    decks.push_back(read_deck_text(
        testing::read_file(testing::source_dir() / "examples" / ex)));
  Deck turning = decks.front();
  turning.set("X2", 4.0);
  turning.set("PHI", 30.0);
  turning.set("R", 0.05);
  turning.set("Q", 0.02);
  decks.push_back(turning);
  for (const Deck& deck : decks) {
    const LinearModel report = build_model(deck);
    const LinearModel solved = build_model(deck, Inversion::Solve);
    EXPECT_EQ(solved.E, report.E);
    EXPECT_EQ(solved.Z, report.Z);
    EXPECT_LE((solved.ASYS - report.ASYS).norm(), 1e-13 * report.ASYS.norm());
    EXPECT_LE((solved.A - report.A).norm(), 1e-13 * report.A.norm());
    EXPECT_NEAR(solved.det_E, report.det_E, 1e-13 * std::fabs(report.det_E));
    EXPECT_EQ(solved.warnings.size(), report.warnings.size());
  }
}

// A value set by name gives the model of the deck text edited by hand.
TEST(Pipeline, SetByNameEqualsTheEditedDeck) {
  struct Case {
    const char* name;
    double value;
    const char* from;  // the deck line as shipped
    const char* to;    // the same line with the value changed
  };
  const Case cases[] = {
      {"CALPHA(5)", -1.2, "0.33  0.0  4.44  0.0  -0.683  0.0 ", "0.33  0.0  4.44  0.0  -1.2  0.0 "},
      {"cbar", 6.25, "33.4  5.7  184.0", "33.4  6.25  184.0"},
      {"X3", 150.0, "1  0.0  0.0  176.0", "1  0.0  0.0  150.0"},
      {"ADMASS(3)", -3.5, "0.0  0.0  0.0                                   ADMASS",
       "0.0  0.0  -3.5                                  ADMASS"},
  };
  const std::string text = navion_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited = text;
    const std::size_t at = edited.find(c.from);
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, std::string(c.from).size(), c.to);
    RunOptions opt;
    opt.reports_in_memory = true;
    const RunResult batch = run_deck_text(edited, opt);
    ASSERT_TRUE(batch.complete);

    Deck deck = read_deck_text(text);
    deck.set(c.name, c.value);
    EXPECT_EQ(deck.get(c.name), c.value);
    // The name looked up once reaches the same value.
    const DeckField field = Deck::field(c.name);
    EXPECT_EQ(field.get(deck), c.value);
    Deck by_field = read_deck_text(text);
    field.set(by_field, c.value);
    EXPECT_EQ(by_field.get(c.name), c.value);
    const LinearModel model = build_model(deck);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(model.A(i, j), batch.model->A(i, j)) << i << "," << j;
        EXPECT_EQ(model.Z(i, j), batch.model->Z(i, j)) << i << "," << j;
      }
  }
}

// Every name reaches its own value: distinct values set by name come back
// by name, and the ones the reader fills land in the members it fills.
TEST(Deck, EveryNameHasItsOwnValue) {
  Deck deck;
  const std::vector<std::string>& names = Deck::names();
  EXPECT_EQ(names.size(), 32u + 13u * 6u + 3u + 4u + 12u + 6u * 6u + 8u + 8u + 3u);
  for (std::size_t i = 0; i < names.size(); ++i) deck.set(names[i], 1.0 + double(i));
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(deck.get(names[i]), 1.0 + double(i)) << names[i];

  const Deck navion = read_deck_text(navion_text());
  EXPECT_EQ(navion.get("CALPHA(5)"), -0.683);
  EXPECT_EQ(navion.c_alpha[4], -0.683);
  EXPECT_EQ(navion.get("CWRTQ(3)"), 3.8);
  EXPECT_EQ(navion.get("AM"), 85.4727);
  EXPECT_EQ(navion.get("QBAR"), 36.8);
  EXPECT_EQ(navion.title, "NAVION LEVEL FLIGHT ");
  EXPECT_TRUE(navion.eigen_analysis);
  EXPECT_EQ(navion.derivative_source, 1);
}

TEST(Deck, NamesThatAreNotValuesAreRefused) {
  struct Case {
    const char* name;
    const char* says;  // part of the message
  };
  const Case cases[] = {
      {"CALPHA(7)", "CALPHA(1) to CALPHA(6)"},
      {"CALPHA(0)", "CALPHA(1) to CALPHA(6)"},
      {"CALPHA(x)", "CALPHA(1) to CALPHA(6)"},
      {"CALPHA", "is an array"},
      {"CALPHA(5", "NAME(i)"},
      {"B(1)", "takes no index"},
      {"SPAN", "not a deck name"},
      {"", "not a deck name"},
      {"INFO2", "Deck::derivative_source"},
      {"ieig", "Deck::eigen_analysis"},
      {"INFO1", "Deck::velocity_form"},
      {"IDATA", "Deck::force_axes"},
  };
  Deck deck;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      deck.set(c.name, 1.0);
      ADD_FAILURE() << "set accepted " << c.name;
    } catch (const DeckFieldError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)deck.get(c.name), DeckFieldError);
  }
}

// Each switch of the table reads and sets its own member and no other, and
// is found by its name in any case.
TEST(Deck, SwitchesReadAndSetTheirOwnMembers) {
  struct Case {
    const char* name;
    const char* member;
    bool flag;
    std::int32_t value;  // set through the table
    std::int32_t (*read)(const Deck&);
  };
  const Case cases[] = {
      {"IEIG", "eigen_analysis", true, 1, [](const Deck& d) { return std::int32_t{d.eigen_analysis}; }},
      {"INFO1", "velocity_form", false, 7, [](const Deck& d) { return d.velocity_form; }},
      {"INFO2", "derivative_source", false, -3, [](const Deck& d) { return d.derivative_source; }},
      {"IDATA", "force_axes", false, 4, [](const Deck& d) { return d.force_axes; }},
  };
  const std::vector<DeckSwitch>& table = deck_switches();
  ASSERT_EQ(table.size(), std::size(cases));
  for (std::size_t k = 0; k < table.size(); ++k) {
    const Case& c = cases[k];
    const DeckSwitch& s = table[k];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.member, c.member);
    EXPECT_EQ(s.flag, c.flag);
    std::string lower = c.name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(find_switch(lower), &s);
    Deck d;
    s.set(d, c.value);
    for (const Case& other : cases) EXPECT_EQ(other.read(d), &other == &c ? c.value : 0) << other.name;
    EXPECT_EQ(s.get(d), c.value);
  }
  EXPECT_EQ(find_switch("CBAR"), nullptr);
  EXPECT_EQ(find_switch("IEIG(1)"), nullptr);
}

// A member's deck name is the name get reads that member by.
TEST(Deck, MembersAreNamedAsGetReadsThem) {
  const std::pair<double Deck::*, const char*> cases[] = {
      {&Deck::span_ft, "B"},
      {&Deck::dynamic_pressure_lb_ft2, "QBAR"},
      {&Deck::mach, "EM"},
      {&Deck::velocity_3, "X3"},
      {&Deck::thrust_angle_xy_deg, "TLATA"},
      {&Deck::buoyancy_mass_slug, "SMW"},
      {&Deck::buoyancy_z_ft, "ZCB"},
  };
  for (const auto& [member, name] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(deck_name(member), name);
    Deck d;
    d.*member = 42.5;
    EXPECT_EQ(d.get(deck_name(member)), 42.5);
  }
}

// A deck that does not read throws DeckError with the fields of the
// diagnostic the command line shows.
TEST(Deck, ReadFailuresCarryTheirDiagnostic) {
  struct Case {
    std::string text;
    int error;
    long line;
    const char* field;
  };
  std::string text = navion_text();
  std::string bad_info2 = text;
  bad_info2.replace(bad_info2.find("1  0.0  0.0  36.8"), 1, "1.5");
  const Case cases[] = {
      {text.substr(0, text.find("\n0.0  0.0  0.0                                   XT") + 1), 3, 9,
       "XT"},
      {bad_info2, 4, 7, "INFO2"},
      {"", 3, 0, "title"},
  };
  for (const Case& c : cases) {
    try {
      (void)read_deck_text(c.text, "case.dat");
      ADD_FAILURE() << "read without failure";
    } catch (const DeckError& e) {
      EXPECT_EQ(e.error_number(), c.error);
      EXPECT_EQ(e.unit(), 4);
      EXPECT_EQ(e.file(), "case.dat");
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.field(), c.field) << e.what();
    }
  }
  try {
    (void)read_deck("/nonexistent/folder/navion.dat");
    ADD_FAILURE() << "a missing deck read";
  } catch (const DeckError& e) {
    EXPECT_EQ(e.error_number(), 1);
    EXPECT_EQ(e.unit(), 4);
  }
}

// build_model and analyze_modes share nothing between calls: many threads
// give the values of one thread.
TEST(Pipeline, ThreadsGiveTheSameValues) {
  const Deck deck = read_deck_text(navion_text());
  const ModalAnalysis ref = analyze_modes(build_model(deck));
  std::vector<std::thread> threads;
  std::vector<int> same(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      bool ok = true;
      for (int k = 0; k < 50; ++k) ok = ok && analyze_modes(build_model(deck)).eigenvalues == ref.eigenvalues;
      same[static_cast<std::size_t>(t)] = ok;
    });
  for (std::thread& th : threads) th.join();
  for (int ok : same) EXPECT_TRUE(ok);
}

// The API example of docs/architecture.md is the example program the build compiles and
// runs, word for word.
TEST(Pipeline, ArchitecturePageShowsTheApiExample) {
  const std::string readme =
      testing::read_file(testing::source_dir() / "docs" / "architecture.md");
  const std::string example =
      testing::read_file(testing::source_dir() / "examples" / "api" / "pitch_stiffness.cpp");
  EXPECT_NE(readme.find("```cpp\n" + example + "```\n"), std::string::npos);
}

}  // namespace
}  // namespace linstab
