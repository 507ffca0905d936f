// The plot toolkit's rules (numbers, ordinals, ticks, XML text, label
// layout), and a title of bad bytes through every picture writer and the
// HTML report: each stays strictly well-formed XML.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "controls/report.h"
#include "fuzz/xml_check.h"
#include "golden_util.h"
#include "linstab/controls.h"
#include "linstab/linstab.h"
#include "linstab/study.h"
#include "linstab/study_output.h"
#include "output/html.h"
#include "plot/plot.h"
#include "records/text.h"
#include "response/response.h"
#include "response_util.h"

namespace linstab {
namespace {

TEST(PlotToolkit, NumbersTicksAndOrdinals) {
  struct Tick {
    double v, step;
    const char* text;
  };
  for (const Tick& t : std::vector<Tick>{{0.0, 1.0, "0"},      {-1e-17, 0.1, "0"},     {0.30000000000000004, 0.1, "0.3"},
                                         {-2.5, 0.5, "-2.5"},  {12000, 2000, "12000"}, {20e-6, 10e-6, "20e-6"},
                                         {3e5, 1e5, "300e3"},  {0.004, 0.002, "0.004"}})
    EXPECT_EQ(plot::tick_text(t.v, t.step), t.text) << t.v << " at " << t.step;
  for (const auto& [n, text] : std::vector<std::pair<std::uint64_t, const char*>>{
           {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"}, {13, "13th"},
           {21, "21st"}, {102, "102nd"}, {111, "111th"}})
    EXPECT_EQ(plot::ordinal(n), text);
  EXPECT_EQ(plot::coord(-0.001), "0.00");
  EXPECT_EQ(plot::coord(std::numeric_limits<double>::quiet_NaN()), "0.00");
  EXPECT_EQ(plot::coord(1.005), "1.00");  // 1.005 is 1.00499999999999989...
  EXPECT_EQ(plot::coord(2.675), "2.67");
  EXPECT_EQ(plot::number(2.4), "2.4");
  EXPECT_EQ(plot::number(std::numeric_limits<double>::infinity()), "Infinity");
  const std::vector<double> ticks = plot::ticks(-0.35, 0.2, 0.1);
  ASSERT_EQ(ticks.size(), 6u);
  for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_NEAR(ticks[k], -0.3 + 0.1 * static_cast<double>(k), 1e-15);
  EXPECT_EQ(ticks[3], 0.0);
  EXPECT_TRUE(plot::ticks(0, 1e300, 1e-300).empty());  // no endless tick loop
  EXPECT_TRUE(plot::ticks(1e300, 1e300, 1.0).empty());  // no step count past a long
  EXPECT_EQ(plot::mode_colour("Dutch roll"), std::string(plot::kPalette[3]));
  EXPECT_EQ(plot::mode_colour("real, lateral"), nullptr);
}

// Every one of 32 series has a look of its own (colour, dashes, marker); the
// first eight are solid lines with circles, as the palette alone drew them.
TEST(PlotToolkit, SeriesPastThePaletteAreToldApart) {
  std::set<std::tuple<std::string, std::string, plot::Marker>> looks;
  for (std::size_t k = 0; k < 4 * plot::kPaletteSize; ++k) {
    EXPECT_TRUE(looks.insert({plot::colour(k), plot::dash(k), plot::marker(k)}).second) << k;
    if (k < plot::kPaletteSize) {
      EXPECT_EQ(plot::dash_attribute(k), "");
      EXPECT_EQ(plot::marker(k), plot::Marker::Circle);
    }
  }
  EXPECT_EQ(plot::dash_attribute(9), " stroke-dasharray=\"7 3\"");
  std::string s;
  plot::append_marker(s, plot::Marker::Circle, 10, 20, 3, "fill=\"red\"");
  plot::append_marker(s, plot::Marker::Diamond, 10, 20, 2, "fill=\"red\"");
  EXPECT_EQ(s, "<circle cx=\"10.00\" cy=\"20.00\" r=\"3.00\" fill=\"red\"/>\n"
               "<polygon points=\"10.00,17.50 12.50,20.00 10.00,22.50 7.50,20.00\" fill=\"red\"/>\n");
}

TEST(PlotToolkit, LayoutPlacesTheFirstClearCandidate) {
  plot::Layout l;
  l.take({0, 0, 10, 10});
  const plot::Box area{0, 0, 100, 100};
  EXPECT_EQ(l.place({{5, 5, 15, 15}, {-5, 20, 5, 30}, {20, 0, 30, 10}}, area), std::optional<std::size_t>(2));
  EXPECT_EQ(l.place({{22, 2, 28, 8}}, area), std::nullopt);  // on the one just taken
  const plot::Box b = plot::text_box(100, 50, "abc", 10, plot::Anchor::End);
  EXPECT_DOUBLE_EQ(b.x1, 100);
  EXPECT_GT(b.x1 - b.x0, 10);
  EXPECT_LT(b.y0, 50);
}

// Bad bytes in a title: every kind that XML 1.0 cannot carry.  A row added
// here goes through every writer below.
struct BadTitle {
  const char* what;
  std::string bytes;
};
const std::vector<BadTitle>& bad_titles() {
  static const std::vector<BadTitle> t = {
      {"invalid UTF-8 (a lone continuation byte, a cut sequence)", "A\x80" "B\xE2\x82"},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF"},
      {"a surrogate (ED A0 80) and a pair of them", "\xED\xA0\x80 \xED\xA0\xBD\xED\xB8\x80"},
      {"over-long encodings of '/' and NUL", "\xC0\xAF\xE0\x80\xAF\xC0\x80"},
      {"past U+10FFFF and bytes F5 to FF", "\xF4\x90\x80\x80\xF5\xFF"},
      {"control characters", std::string("a\x01\x1B[2J\x7F\x0C\x0B\t\r\nb", 14) + '\0' + "c"},
      {"markup characters", "<svg>&amp;\"quoted\" 'single' ]]>"},
      {"blank padding only", "                    "},
  };
  return t;
}

// The writers, each from a title.
struct Writer {
  const char* what;
  std::function<std::string(const std::string& title)> write;
};
std::vector<Writer> writers() {
  static const testing::ExampleModel m = testing::example_model("navion/navion.dat");
  static const Deck deck =
      read_deck_text(testing::read_file(testing::source_dir() / "examples" / "navion" / "navion.dat"));
  static const LinearModel model = build_model(deck);
  static const ControlSet set =
      read_controls(testing::source_dir() / "examples" / "navion" / "controls.txt");
  const auto study_plot = [](StudyOptions o, const std::string& title) {
    const Study study(deck, o);
    StudyLocus locus(study, title);
    study.run([&](const CaseResult& c) { locus.add(c, find_crossings(study, c)); });
    return locus.svg();
  };
  return {
      {"s-plane plot",
       [](const std::string& t) {
         RunResult r = m.results;
         r.deck.title = t;
         return output::splane_svg(r);
       }},
      {"time response",
       [](const std::string& t) {
         response::ResponseCase c = response::response_case(m.model, "BETA=1deg", 2.0);
         c.title = t;
         return response::response_svg(c);
       }},
      {"mode shapes",
       [](const std::string& t) {
         return response::mode_shapes_svg(t, response::mode_shapes(m.model.modes, m.model.reference), 0);
       }},
      {"Bode plot",
       [](const std::string& t) {
         const controls::ControlAnalysis a =
             controls::analyse_controls(model, build_inputs(deck, set), {}, {{"short period", 3.57}}, t, "c.dat");
         return controls::bode_svg(a, controls::frequency_responses(a, controls::bode_pairs(a.ss, "")));
       }},
      {"locus of a sweep",
       [&](const std::string& t) {
         StudyOptions o;
         o.vary.push_back(linear_range("QBAR", 20, 40, 3));
         return study_plot(o, t);
       }},
      {"locus of a grid",
       [&](const std::string& t) {
         StudyOptions o;
         o.vary.push_back(linear_range("QBAR", 20, 40, 2));
         o.vary.push_back(linear_range("CWRTR(6)", -0.2, -0.1, 2));
         return study_plot(o, t);
       }},
      {"HTML report",
       [](const std::string& t) {
         RunResult r = m.results;
         r.deck.title = t;
         r.warnings = {Warning{WarningSource::FlightCondition, "warning about " + t}};
         return output::html_report(r, nullptr, {{t, output::splane_svg(r)}}, "study of " + t);
       }},
  };
}

TEST(PlotToolkit, BadTitleBytesThroughEveryWriter) {
  const std::vector<Writer> ws = writers();
  for (const BadTitle& title : bad_titles())
    for (const Writer& w : ws) {
      SCOPED_TRACE(std::string(w.what) + ", " + title.what);
      const std::string doc = w.write(title.bytes);
      EXPECT_EQ(fuzz::xml_fault(doc), "");
      // Nothing XML cannot carry, not even as text libxml2 would let by.
      EXPECT_EQ(recio::xml_text(doc), doc);
      EXPECT_EQ(doc.find('\0'), std::string::npos);
    }
  // The rule of recio::xml_text: a byte that starts no allowed character
  // is one U+FFFD.
  EXPECT_EQ(plot::escape("A\x80" "B"), "A\xEF\xBF\xBD" "B");
  EXPECT_EQ(plot::escape("\xED\xA0\x80"), recio::xml_text("\xED\xA0\x80"));
  EXPECT_EQ(plot::escape("x<y & \"z\"\tw"), "x&lt;y &amp; &quot;z&quot; w");
  EXPECT_EQ(plot::escape_lines("a\nb\r\n"), "a\nb \n");
}

}  // namespace
}  // namespace linstab
