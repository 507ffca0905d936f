// Frequency responses of chosen input/output pairs: the log-spaced grid,
// G(i w) from the state space itself, and the Bode plot (magnitude and phase against frequency, the modes' natural
// frequencies marked).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "controls/report.h"
#include "plot/plot.h"

namespace linstab::controls {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int state_index(const std::string& name) {
  for (int i = 0; i < 8; ++i)
    if (lower(std::string(kStates[static_cast<std::size_t>(i)])) == lower(name)) return i;
  return -1;
}

}  // namespace
}  // namespace linstab::controls

namespace linstab {

using controls::lower;
using controls::state_index;

std::vector<BodePair> bode_pairs(const StateSpace& ss, const std::string& spec) {
  std::vector<BodePair> pairs;
  const int m = static_cast<int>(ss.B.cols());
  if (spec.empty()) {
    for (int j = 0; j < m; ++j) {
      int best = 2;
      for (int i : {5, 6})
        if (std::fabs(ss.B(i, j)) > std::fabs(ss.B(best, j))) best = i;
      pairs.push_back({j, best});
    }
    return pairs;
  }
  std::size_t from = 0;
  while (from <= spec.size()) {
    const std::size_t to = std::min(spec.find(',', from), spec.size());
    const std::string item = spec.substr(from, to - from);
    const std::size_t slash = item.find('/');
    if (slash == std::string::npos)
      throw std::invalid_argument("'" + item + "': expected INPUT/OUTPUT, e.g. elevator/Q");
    const std::string in = item.substr(0, slash), out = item.substr(slash + 1);
    int j = -1;
    for (int k = 0; k < m; ++k)
      if (lower(ss.inputs[static_cast<std::size_t>(k)]) == lower(in)) j = k;
    if (j < 0) {
      std::string names;
      for (const auto& n : ss.inputs) names += (names.empty() ? "" : ", ") + n;
      throw std::invalid_argument("'" + in + "' is not an input (the inputs are: " +
                                  (names.empty() ? std::string("none") : names) + ")");
    }
    const int i = state_index(out);
    if (i < 0)
      throw std::invalid_argument("'" + out + "' is not an output (V, ALPHA, Q, THETA, BETA, P, R, PHI)");
    pairs.push_back({j, i});
    from = to + 1;
  }
  return pairs;
}

std::vector<FrequencyResponse> frequency_responses(const StateSpace& ss,
                                                   const std::vector<BodePair>& pairs) {
  using controls::kPi;
  std::vector<FrequencyResponse> out;
  double lo = HUGE_VAL, hi = 0.0;
  for (const BodePair& p : pairs) {
    FrequencyResponse r;
    r.tf = transfer_function(ss, p.input, p.output);
    for (const auto* roots : {&r.tf.denominator.roots, &r.tf.numerator.roots})
      for (const auto& z : *roots) {
        const double w = std::abs(z);
        if (w > 1e-9 && std::isfinite(w)) {
          lo = std::min(lo, w);
          hi = std::max(hi, w);
        }
      }
    out.push_back(std::move(r));
  }
  if (!(hi > 0.0)) lo = hi = 1.0;
  // A decade beyond the slowest and the fastest root, whole decades.
  const double d0 = std::floor(std::log10(lo) - 0.5), d1 = std::ceil(std::log10(hi) + 0.5);
  const int per_decade = 200;
  const int n = static_cast<int>((d1 - d0) * per_decade) + 1;
  for (FrequencyResponse& r : out) {
    double previous = 0.0;
    for (int k = 0; k < n; ++k) {
      const double w = std::pow(10.0, d0 + static_cast<double>(k) / per_decade);
      const std::complex<double> g = r.tf(std::complex<double>(0.0, w));
      r.frequency.push_back(w);
      r.magnitude_db.push_back(20.0 * std::log10(std::abs(g)));
      double ph = std::arg(g) * 180.0 / kPi;
      if (k > 0) ph += 360.0 * std::round((previous - ph) / 360.0);  // continuous
      r.phase_deg.push_back(ph);
      previous = ph;
    }
  }
  return out;
}

}  // namespace linstab

namespace linstab::controls {

std::vector<FrequencyResponse> frequency_responses(const ControlAnalysis& a,
                                                   const std::vector<BodePair>& pairs) {
  return linstab::frequency_responses(a.ss, pairs);
}

std::string bode_svg(const ControlAnalysis& a, const std::vector<FrequencyResponse>& rs) {
  using plot::coord;
  const auto num = [](double x) { return coord(x); };
  constexpr double kWidth = 1000, kLeft = 90, kPlotW = 640, kTop = 96, kPanelH = 260, kGap = 70;
  const double height = kTop + 2 * kPanelH + kGap + 70;
  const std::string title = plot::trimmed(a.title);

  plot::Doc g;
  g.open(kWidth, height, (title.empty() ? std::string("linstab") : title) + " - frequency response");
  g.text(kWidth / 2, 32, title.empty() ? "(untitled deck)" : title,
         "id=\"plot-title\" text-anchor=\"middle\" font-size=\"20\" font-weight=\"bold\"");
  g.text(kWidth / 2, 56, "Frequency response of the linear model, G(i\xcf\x89) = C (i\xcf\x89 I - A)\xe2\x81\xbb\xc2\xb9 B",
         "text-anchor=\"middle\" font-size=\"14\"");
  if (rs.empty() || rs.front().frequency.empty()) {
    g.text(kWidth / 2, kTop + 40, "no input/output pair to show", "class=\"note\" text-anchor=\"middle\" font-size=\"14\"");
    g.close();
    return g.s;
  }
  const std::vector<double>& w = rs.front().frequency;
  const double l0 = std::log10(w.front()), l1 = std::log10(w.back());
  auto sx = [&](double f) { return kLeft + (std::log10(f) - l0) / (l1 - l0) * kPlotW; };

  // Value ranges: magnitude in steps of 20 dB, phase in steps of 45 or 90 deg.
  double mlo = HUGE_VAL, mhi = -HUGE_VAL, plo = HUGE_VAL, phi = -HUGE_VAL;
  for (const FrequencyResponse& r : rs)
    for (std::size_t k = 0; k < r.frequency.size(); ++k) {
      if (std::isfinite(r.magnitude_db[k])) {
        mlo = std::min(mlo, r.magnitude_db[k]);
        mhi = std::max(mhi, r.magnitude_db[k]);
      }
      if (std::isfinite(r.phase_deg[k])) {
        plo = std::min(plo, r.phase_deg[k]);
        phi = std::max(phi, r.phase_deg[k]);
      }
    }
  if (!(mhi >= mlo)) mlo = -20, mhi = 20;
  if (!(phi >= plo)) plo = -90, phi = 90;
  const double mstep = (mhi - mlo) > 120 ? 40.0 : 20.0;
  mlo = mstep * std::floor(mlo / mstep);
  mhi = mstep * std::ceil(mhi / mstep);
  if (mhi - mlo < mstep) mhi = mlo + mstep;
  const double pstep = (phi - plo) > 360 ? 90.0 : 45.0;
  plo = pstep * std::floor(plo / pstep);
  phi = pstep * std::ceil(phi / pstep);
  if (phi - plo < pstep) phi = plo + pstep;

  struct Panel {
    const char* name;
    const char* unit;
    double lo, hi, step;
    bool magnitude;
  };
  const Panel panels[2] = {{"Magnitude", "dB", mlo, mhi, mstep, true}, {"Phase", "deg", plo, phi, pstep, false}};
  for (int p = 0; p < 2; ++p) {
    const Panel& pn = panels[p];
    const double y0 = kTop + p * (kPanelH + kGap);
    auto sy = [&](double v) { return y0 + (pn.hi - v) / (pn.hi - pn.lo) * kPanelH; };
    g.s += "<g class=\"panel\" id=\"" + std::string(pn.magnitude ? "magnitude" : "phase") + "\">\n";
    g.text(kLeft, y0 - 10, pn.name, "class=\"panel-title\" font-size=\"13\" font-weight=\"bold\"");
    g.rect(kLeft, y0, kPlotW, kPanelH, "fill=\"#ffffff\"");
    for (double v = pn.lo; v <= pn.hi + 1e-9; v += pn.step) {
      g.line(kLeft, sy(v), kLeft + kPlotW, sy(v), std::string("class=\"grid\" stroke=\"") + (v == 0.0 ? "#999999" : "#e4e4e4") + "\"");
      g.text(kLeft - 8, sy(v) + 4, plot::tick_text(v, pn.step), "class=\"tick-label\" text-anchor=\"end\" font-size=\"11\"");
    }
    for (int d = static_cast<int>(std::lround(l0)); d <= static_cast<int>(std::lround(l1)); ++d) {
      for (int k = 1; k < 10; ++k) {
        const double f = k * std::pow(10.0, d);
        if (f < w.front() * (1 - 1e-9) || f > w.back() * (1 + 1e-9)) continue;
        g.line(sx(f), y0, sx(f), y0 + kPanelH,
               k == 1 ? "class=\"grid\" stroke=\"#cfcfcf\"" : "class=\"grid\" stroke=\"#f0f0f0\"");
        if (k == 1)
          g.text(sx(f), y0 + kPanelH + 17, plot::tick_text(f, f), "class=\"tick-label\" text-anchor=\"middle\" font-size=\"11\"");
      }
    }
    // The natural frequencies of the modes the pairs' poles belong to: a
    // dashed line each, and in the magnitude panel a label placed clear of
    // the lines, the other labels and (where it can) the curves.
    std::vector<std::pair<double, std::string>> marks;
    for (const ModeMark& mk : a.modes) {
      if (!(mk.frequency >= w.front() && mk.frequency <= w.back())) continue;
      bool shown = false;
      for (const FrequencyResponse& r : rs)
        for (const auto& p : r.tf.denominator.roots)
          shown = shown || std::fabs(std::abs(p) - mk.frequency) <= 1e-6 * mk.frequency;
      if (!shown) continue;
      const double x = sx(mk.frequency);
      g.line(x, y0, x, y0 + kPanelH, "class=\"mode-mark\" stroke=\"#888888\" stroke-dasharray=\"5 4\"");
      marks.push_back({x, mk.name + " " + plot::number(mk.frequency)});
    }
    if (pn.magnitude) {
      plot::Layout apart, clear;  // apart: from the lines and labels; clear: from the curves too
      for (const auto& [x, text] : marks) {
        apart.take({x - 1.5, y0, x + 1.5, y0 + kPanelH});
        clear.take({x - 1.5, y0, x + 1.5, y0 + kPanelH});
      }
      for (const FrequencyResponse& r : rs)
        for (std::size_t k = 0; k < r.frequency.size(); k += 2)
          if (std::isfinite(r.magnitude_db[k]))
            clear.take({sx(r.frequency[k]) - 1.5, sy(r.magnitude_db[k]) - 1.5, sx(r.frequency[k]) + 1.5,
                        sy(r.magnitude_db[k]) + 1.5});
      // Each label reads upwards along its line, beside it (the lines of
      // close modes leave no room across), moved down past the curves.
      const plot::Box area{kLeft + 2, y0 + 2, kLeft + kPlotW - 2, y0 + kPanelH - 2};
      for (const auto& [x, text] : marks) {
        const double len = plot::text_width(text, 10);
        std::vector<plot::Box> spots;
        std::vector<double> baselines;
        for (int step = 0; step < 24; ++step)
          for (const double side : {1.0, -1.0}) {
            const double base = side > 0 ? x + 11 : x - 3;  // the glyphs lie left of the rotated baseline
            const double top = y0 + 4 + 8 * step;
            spots.push_back({base - 8.5, top, base + 2, top + len});
            baselines.push_back(base);
          }
        std::optional<std::size_t> k = clear.place(spots, area);
        if (k) apart.take(spots[*k]);
        else if ((k = apart.place(spots, area))) clear.take(spots[*k]);
        const std::size_t at = k.value_or(0);
        g.add("<text class=\"mode-label\" x=\"", plot::Num{baselines[at]}, "\" y=\"", plot::Num{spots[at].y0},
              "\" text-anchor=\"end\" transform=\"rotate(-90 ", plot::Num{baselines[at]}, " ", plot::Num{spots[at].y0},
              ")\" font-size=\"10\" fill=\"#555555\">");
        g.escaped(text);
        g.s += "</text>\n";
      }
    }
    for (std::size_t c = 0; c < rs.size(); ++c) {
      const FrequencyResponse& r = rs[c];
      const std::vector<double>& v = pn.magnitude ? r.magnitude_db : r.phase_deg;
      std::string pts;
      for (std::size_t k = 0; k < r.frequency.size(); ++k)
        if (std::isfinite(v[k])) pts += num(sx(r.frequency[k])) + "," + num(sy(v[k])) + " ";
      g.s += "<polyline class=\"curve\" data-pair=\"" + plot::escape(r.tf.output + "/" + r.tf.input) +
             "\" fill=\"none\" stroke=\"" + plot::colour(c) + "\"" + plot::dash_attribute(c) +
             " stroke-width=\"1.8\" points=\"" + pts + "\"/>\n";
    }
    g.rect(kLeft, y0, kPlotW, kPanelH, "fill=\"none\" stroke=\"#333333\"");
    const double mid = y0 + kPanelH / 2;
    g.text(kLeft - 52, mid, pn.unit,
           "class=\"axis-label\" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 " + num(kLeft - 52) + " " + num(mid) + ")\"");
    g.text(kLeft + kPlotW / 2, y0 + kPanelH + 36, "frequency (rad/s)", "class=\"axis-label\" text-anchor=\"middle\" font-size=\"12\"");
    g.s += "</g>\n";
  }
  // The legend: each pair with its units and its transfer function's gain.
  double ly = kTop + 14;
  for (std::size_t c = 0; c < rs.size(); ++c) {
    const TransferFunction& tf = rs[c].tf;
    const double lx = kLeft + kPlotW + 20;
    g.line(lx, ly - 4, lx + 22, ly - 4,
           std::string("stroke=\"") + plot::colour(c) + "\"" + plot::dash_attribute(c) + " stroke-width=\"2.4\"");
    g.text(lx + 28, ly, tf.output + "/" + tf.input, "class=\"legend-entry\" font-size=\"12\"");
    g.text(lx + 28, ly + 14, "(" + tf.output_unit + " per " + tf.input_unit + ")",
           "class=\"legend-entry\" font-size=\"10\" fill=\"#555555\"");
    ly += 36;
  }
  ly += 10;
  g.text(kLeft + kPlotW + 20, ly, "dashed: natural frequencies", "font-size=\"10\" fill=\"#555555\"");
  g.text(kLeft + kPlotW + 20, ly + 13, "of the modes (rad/s)", "font-size=\"10\" fill=\"#555555\"");
  g.close();
  return g.s;
}

}  // namespace linstab::controls
