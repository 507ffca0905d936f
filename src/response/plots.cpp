// The pictures: the response against time in stacked panels, and one
// phasor (Argand) diagram per mode with its dimensionless eigenvector
// components as arrows.  Written directly as SVG text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "response/response.h"
#include "response/text.h"
#include "plot/plot.h"

namespace linstab::response {


namespace {

using plot::Doc;
using plot::coord;
std::string num(double x) { return coord(x); }

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

using plot::trimmed;

// ---------------------------------------------------------------------------
// The response plot

// One curve: a state (0..7), the flight-path angle (8) or the heading (9).
struct Curve {
  int source;
  const char* label;
  const char* colour;
};

struct PanelSpec {
  const char* title;
  const char* unit;
  std::vector<Curve> curves;
};

constexpr int kGamma = 8;
constexpr int kHeading = 9;

// Input j of a forced response is source kInput + j.
constexpr int kInput = 10;

double value(const Response& r, int source, std::size_t k, UnitSystem units) {
  if (source >= kInput) return r.inputs(source - kInput, static_cast<Eigen::Index>(k));
  if (source == kGamma) return r.flight_path_angle[k] * kRadToDeg;
  if (source == kHeading) return r.heading[k] * kRadToDeg;
  return r.states(source, static_cast<Eigen::Index>(k)) * shown_factor(source, units);
}

bool available(const Response& r, int source) {
  if (source >= kInput) return source - kInput < r.inputs.rows();
  if (source == kGamma) return !r.flight_path_angle.empty();
  if (source == kHeading) return !r.heading.empty();
  return true;
}

// The points of one curve in screen coordinates, at most two per pixel
// column (the lowest and the highest, in time order) so that a long
// response keeps its envelope in a small file.
std::string polyline_points(const Response& r, int source, double x0, double w, double t0, double t1,
                            double y0, double h, double lo, double hi, UnitSystem units) {
  const std::size_t n = r.times.size();
  const double span = t1 > t0 ? t1 - t0 : 1.0;
  auto sx = [&](double t) { return x0 + (t - t0) / span * w; };
  auto sy = [&](double v) { return y0 + (hi - v) / (hi - lo) * h; };
  std::string pts;
  pts.reserve(std::min<std::size_t>(n, 2 * static_cast<std::size_t>(w) + 2) * 16);
  auto add = [&](std::size_t k) {
    plot::append_coord(pts, sx(r.times[k]));
    pts += ',';
    plot::append_coord(pts, sy(value(r, source, k, units)));
    pts += ' ';
  };
  const bool thin = n > 2 * static_cast<std::size_t>(w);
  if (!thin) {
    for (std::size_t k = 0; k < n; ++k) add(k);
    return pts;
  }
  std::size_t k = 0;
  while (k < n) {
    const long column = static_cast<long>(std::floor(sx(r.times[k])));
    std::size_t lo_k = k, hi_k = k, end = k;
    while (end < n && static_cast<long>(std::floor(sx(r.times[end]))) == column) {
      if (value(r, source, end, units) < value(r, source, lo_k, units)) lo_k = end;
      if (value(r, source, end, units) > value(r, source, hi_k, units)) hi_k = end;
      ++end;
    }
    add(std::min(lo_k, hi_k));
    if (lo_k != hi_k) add(std::max(lo_k, hi_k));
    k = end;
  }
  return pts;
}

}  // namespace

std::string response_svg(const ResponseCase& c) {
  const Response& r = c.run.response;
  std::vector<PanelSpec> panels = {
      {"Longitudinal: speed", shown_unit(0, c.units).data(), {{0, "V  speed", plot::colour(0)}}},
      {"Longitudinal: angles", "deg",
       {{1, "\xce\xb1  angle of attack", plot::colour(1)},
        {3, "\xce\xb8  pitch attitude", plot::colour(2)},
        {kGamma, "\xce\xb3  flight-path angle", plot::colour(3)}}},
      {"Longitudinal: pitch rate", "deg/s", {{2, "q  pitch rate", plot::colour(4)}}},
      {"Lateral: angles", "deg",
       {{4, "\xce\xb2  sideslip", plot::colour(0)},
        {7, "\xcf\x86  bank angle", plot::colour(1)},
        {kHeading, "\xcf\x88  heading change", plot::colour(2)}}},
      {"Lateral: rates", "deg/s",
       {{5, "p  roll rate", plot::colour(3)}, {6, "r  yaw rate", plot::colour(4)}}},
  };
  // A forced response shows its inputs on top, one panel per unit.
  std::vector<std::string> input_labels(r.input_names.size());
  for (const char* unit : {"deg", "rad", "1"}) {
    PanelSpec inputs{"Inputs", unit, {}};
    for (std::size_t j = 0; j < r.input_names.size(); ++j)
      if (r.input_units[j] == unit) {
        input_labels[j] = r.input_names[j] + "  input";
        inputs.curves.push_back({kInput + static_cast<int>(j), input_labels[j].c_str(), plot::colour((5 + j) % 8)});
      }
    if (!inputs.curves.empty()) panels.insert(panels.begin(), std::move(inputs));
  }
  constexpr double kWidth = 1000, kLeft = 90, kPlotW = 690, kPanelH = 128, kStillH = 26, kTop = 124;
  constexpr double kGap = 42, kStillGap = 30;  // below a panel (strip): its time ticks, the next title

  // The value range of each panel: its curves and zero, with a margin; a
  // panel whose states all stay zero is drawn as a thin strip.
  struct Range {
    double lo = 0, hi = 0;
    bool still = false;
  };
  std::vector<Range> ranges(panels.size());
  double height = kTop + 40;
  for (std::size_t p = 0; p < panels.size(); ++p) {
    Range& rg = ranges[p];
    for (const Curve& cv : panels[p].curves) {
      if (!available(r, cv.source)) continue;
      for (std::size_t k = 0; k < r.times.size(); ++k) {
        const double v = value(r, cv.source, k, c.units);
        if (std::isfinite(v)) {
          rg.lo = std::min(rg.lo, v);
          rg.hi = std::max(rg.hi, v);
        }
      }
    }
    rg.still = !(rg.hi - rg.lo > 0.0);
    const double pad = 0.07 * (rg.hi - rg.lo);
    rg.lo -= pad;
    rg.hi += pad;
    height += rg.still ? kStillH + kStillGap : kPanelH + kGap;
  }
  const std::string title = trimmed(c.title);

  Doc g;
  g.s.reserve(65536);
  g.open(kWidth, height, (title.empty() ? std::string("linstab") : title) + " - time response");
  g.text(kWidth / 2, 32, title.empty() ? "(untitled deck)" : title,
         "id=\"plot-title\" text-anchor=\"middle\" font-size=\"20\" font-weight=\"bold\"");
  const bool forced = !r.input_names.empty();
  g.text(kWidth / 2, 56, (forced ? "Response to " : "Response from ") + c.run.description,
         "id=\"perturbation\" text-anchor=\"middle\" font-size=\"14\"");
  g.text(kWidth / 2, 76,
         "duration " + plot::number(c.run.duration, 4) + " s (" + c.run.duration_rule + "), step " +
             plot::number(c.run.dt, 4) + " s (" + c.run.step_rule + ")",
         "text-anchor=\"middle\" font-size=\"11\" fill=\"#555555\"");
  g.text(kWidth / 2, 92,
         forced ? "exact solution of x' = A x + B u for these piecewise-constant inputs; perturbations "
                  "from the reference flight condition"
                : "exact solution x(t) = exp(A t) x0 of the linear model; perturbations from the reference "
                  "flight condition",
         "text-anchor=\"middle\" font-size=\"11\" fill=\"#555555\"");

  const double t0 = r.times.front(), t1 = r.times.back();
  const double tstep = plot::nice_step((t1 - t0) / 10.0);
  // A forced response is drawn from a little before its start, where the
  // inputs are still zero, so that a step at the start shows as a step.
  const double tlo = forced && t1 > t0 ? t0 - 0.03 * (t1 - t0) : t0;
  auto sx = [&](double t) { return kLeft + (t1 > tlo ? (t - tlo) / (t1 - tlo) : 0.0) * kPlotW; };
  double y0 = kTop;
  for (std::size_t p = 0; p < panels.size(); ++p) {
    const PanelSpec& spec = panels[p];
    const Range& rg = ranges[p];
    const double ph = rg.still ? kStillH : kPanelH;
    g.s += "<g class=\"panel\">\n";
    g.text(kLeft, y0 - 8, spec.title, "class=\"panel-title\" font-size=\"13\" font-weight=\"bold\"");
    g.rect(kLeft, y0, kPlotW, ph, "fill=\"#ffffff\"");
    if (!rg.still) {
      auto sy = [&](double v) { return y0 + (rg.hi - v) / (rg.hi - rg.lo) * ph; };
      const double vstep = plot::nice_step((rg.hi - rg.lo) / 4.0);
      for (long k = static_cast<long>(std::ceil(rg.lo / vstep)); k * vstep <= rg.hi; ++k) {
        const double y = sy(k * vstep);
        g.line(kLeft, y, kLeft + kPlotW, y,
               std::string("class=\"grid\" stroke=\"") + (k == 0 ? "#999999" : "#efefef") + "\" stroke-width=\"1\"");
        g.line(kLeft - 5, y, kLeft, y, "stroke=\"#333333\"");
        g.text(kLeft - 8, y + 4, plot::tick_text(k * vstep, vstep),
               "class=\"tick-label\" text-anchor=\"end\" font-size=\"11\"");
      }
    }
    for (long k = static_cast<long>(std::ceil(t0 / tstep)); k * tstep <= t1 * (1 + 1e-12); ++k) {
      const double x = sx(k * tstep);
      g.line(x, y0, x, y0 + ph, "class=\"grid\" stroke=\"#efefef\" stroke-width=\"1\"");
      g.line(x, y0 + ph, x, y0 + ph + 5, "stroke=\"#333333\"");
      if (!rg.still)
        g.text(x, y0 + ph + 17, plot::tick_text(k * tstep, tstep),
               "class=\"tick-label\" text-anchor=\"middle\" font-size=\"11\"");
    }
    g.rect(kLeft, y0, kPlotW, ph, "fill=\"none\" stroke=\"#333333\" stroke-width=\"1\"");
    if (rg.still) {
      std::string names;
      for (const Curve& cv : spec.curves)
        if (available(r, cv.source))
          names += (names.empty() ? "" : ", ") + std::string(cv.label).substr(0, std::string(cv.label).find(' '));
      const bool one = names.find(',') == std::string::npos;
      g.rect(kLeft + 6, y0 + 5, 0.6 * 12 * (names.size() + 22), ph - 10, "fill=\"#ffffff\"");
      g.text(kLeft + 10, y0 + ph / 2 + 4, "no motion: " + names + (one ? " stays" : " stay") + " zero",
             "class=\"note\" font-size=\"12\" fill=\"#777777\"");
    }
    if (!rg.still) {
      const double mid = y0 + ph / 2;
      g.text(kLeft - 52, mid, spec.unit,
             "class=\"axis-label\" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 " +
                 num(kLeft - 52) + " " + num(mid) + ")\"");
      // The curves, then the legend beside the panel.
      double ly = y0 + 14;
      for (const Curve& cv : spec.curves) {
        const bool have = available(r, cv.source);
        const std::string label = cv.label;
        if (have)
          g.s += "<polyline class=\"curve\" data-state=\"" + plot::escape(label.substr(0, label.find(' '))) +
                 "\" fill=\"none\" stroke=\"" + cv.colour +
                 "\" stroke-width=\"1.8\" stroke-linejoin=\"round\" points=\"" +
                 (cv.source >= kInput && tlo < t0
                      ? num(sx(tlo)) + "," + num(y0 + rg.hi / (rg.hi - rg.lo) * ph) + " " + num(sx(t0)) + "," +
                            num(y0 + rg.hi / (rg.hi - rg.lo) * ph) + " "
                      : std::string()) +
                 polyline_points(r, cv.source, kLeft, kPlotW, tlo, t1, y0, ph, rg.lo, rg.hi, c.units) + "\"/>\n";
        const double lx = kLeft + kPlotW + 16;
        g.line(lx, ly - 4, lx + 22, ly - 4,
               std::string("stroke=\"") + cv.colour + "\" stroke-width=\"2.4\"" +
                   (have ? "" : " stroke-dasharray=\"2 3\""));
        g.text(lx + 28, ly, label + (have ? "" : " (not defined here)"),
               "class=\"legend-entry\" font-size=\"12\"");
        ly += 18;
      }
    }
    g.s += "</g>\n";
    y0 += rg.still ? ph + kStillGap : ph + kGap;
  }
  g.text(kLeft + kPlotW / 2, y0 - kGap + 36, "time (s)",
         "class=\"axis-label\" text-anchor=\"middle\" font-size=\"13\"");
  g.close();
  return g.s;
}

// ---------------------------------------------------------------------------
// The mode-shape diagrams

namespace {

// Labels of the dimensionless components in the diagrams.
constexpr const char* kComponentLabels[8] = {"V/VT",          "\xce\xb1", "q\xcc\x82", "\xce\xb8",
                                             "\xce\xb2",      "p\xcc\x82", "r\xcc\x82", "\xcf\x86"};
// Components shorter than this are neither drawn nor labelled, but listed.
constexpr double kDrawn = 0.02;


std::string mode_numbers(const ModeShape& s) {
  if (s.kind == ModeKind::Oscillatory) {
    std::string t = "\xcf\x89n " + plot::number(s.natural_frequency.value_or(0), 3) + " rad/s, \xce\xb6 " +
                    plot::number(s.damping_ratio.value_or(0), 3);
    return t + ", period " + plot::number(2.0 * 3.14159265358979323846 / std::fabs(s.eigenvalue.imag()), 3) + " s";
  }
  std::string t = "\xce\xbb " + plot::number(s.eigenvalue.real(), 4) + " rad/s";
  if (s.time_constant) t += ", \xcf\x84 " + plot::number(*s.time_constant, 3) + " s";
  return t;
}

std::string ratio_line(const AmplitudeRatios& r) {
  if (r.bank_to_sideslip)
    return "|\xcf\x86/\xce\xb2| = " + plot::number(*r.bank_to_sideslip, 3) + ", phase of \xcf\x86 to \xce\xb2 " +
           fmt("%+.0f", *r.bank_to_sideslip_phase_deg) + "\xc2\xb0";
  if (r.pitch_to_speed) return "|\xce\xb8/(V/VT)| = " + plot::number(*r.pitch_to_speed, 3);
  if (r.alpha_to_pitch) return "|\xce\xb1/\xce\xb8| = " + plot::number(*r.alpha_to_pitch, 3);
  return "";
}

void draw_phasors(Doc& g, const ModeShape& s, const std::string& name, double cx, double cy, double radius,
                  double top) {
  g.s += "<g class=\"mode-shape\" data-mode=\"" + plot::escape(name) + "\">\n";
  const std::string size = name.size() > 36 ? "12.5" : name.size() > 30 ? "14" : "15";
  g.text(cx, top, name,
         "class=\"mode-name\" text-anchor=\"middle\" font-size=\"" + size + "\" font-weight=\"bold\"");
  g.text(cx, top + 18, mode_numbers(s), "text-anchor=\"middle\" font-size=\"11.5\" fill=\"#444444\"");
  g.rect(cx - radius - 28, cy - radius - 28, 2 * radius + 56, 2 * radius + 56,
         "fill=\"#ffffff\" stroke=\"#cccccc\"");
  for (const double f : {0.5, 1.0})
    g.s += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(f * radius) +
           "\" fill=\"none\" stroke=\"" + (f == 1.0 ? "#9aa9c0" : "#d5dbe5") +
           "\" stroke-width=\"1\" stroke-dasharray=\"4 3\"/>\n";
  g.line(cx - radius - 20, cy, cx + radius + 20, cy, "class=\"axis\" stroke=\"#888888\"");
  g.line(cx, cy - radius - 20, cx, cy + radius + 20, "class=\"axis\" stroke=\"#888888\"");
  g.text(cx + radius + 18, cy - 4, "Re", "text-anchor=\"end\" font-size=\"10\" fill=\"#777777\"");
  g.text(cx + 4, cy - radius - 12, "Im", "font-size=\"10\" fill=\"#777777\"");
  g.text(cx + radius * 0.71 + 3, cy - radius * 0.71 - 3, "1", "font-size=\"10\" fill=\"#6a7a90\"");

  // Longest first, so that short arrows stay visible on top.
  std::vector<std::size_t> order;
  std::string small;
  for (std::size_t i = 0; i < 8; ++i) {
    if (std::abs(s.components[i]) >= kDrawn)
      order.push_back(i);
    else
      small += (small.empty() ? "" : ", ") + std::string(kComponentLabels[i]);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(s.components[a]) > std::abs(s.components[b]);
  });
  // The arrows first, then their labels: beyond the tip, beside the head or
  // beside the middle of the arrow, wherever clear of the other labels and
  // arrows.
  struct Arrow {
    std::size_t state;
    double ux, uy, sx, sy, tx, ty;  // direction, start and tip on the screen
  };
  // Arrows along one line (the components of a real mode lie at 0 or 180
  // degrees) are drawn side by side, 6 px apart across their direction, so
  // that none hides another.
  std::vector<std::pair<double, double>> dirs;
  for (std::size_t i : order) {
    const std::complex<double> z = s.components[i];
    dirs.push_back({z.real() / std::abs(z), -z.imag() / std::abs(z)});
  }
  std::vector<Arrow> arrows;
  for (std::size_t n = 0; n < order.size(); ++n) {
    const std::size_t i = order[n];
    const double len = std::abs(s.components[i]);
    const auto [ux, uy] = dirs[n];
    std::size_t along = 0, rank = 0;
    for (std::size_t m = 0; m < order.size(); ++m)
      if (dirs[m].first * ux + dirs[m].second * uy > 0.9986) {  // within 3 degrees
        if (m < n) ++rank;
        ++along;
      }
    const double off = (static_cast<double>(rank) - 0.5 * static_cast<double>(along - 1)) * 6.0;
    const double sx = cx - uy * off, sy = cy + ux * off;
    const double tx = sx + ux * len * radius, ty = sy + uy * len * radius;
    const std::string colour = plot::colour(i);
    const double head = std::min(9.0, 0.45 * len * radius);
    const double bx = tx - ux * head, by = ty - uy * head;
    g.line(sx, sy, bx, by, "class=\"phasor\" stroke=\"" + colour + "\" stroke-width=\"2.2\"");
    g.s += "<polygon fill=\"" + colour + "\" points=\"" + num(tx) + "," + num(ty) + " " +
           num(bx - uy * head * 0.45) + "," + num(by + ux * head * 0.45) + " " + num(bx + uy * head * 0.45) +
           "," + num(by - ux * head * 0.45) + "\"/>\n";
    arrows.push_back({i, ux, uy, sx, sy, tx, ty});
  }
  auto crosses = [&](const plot::Box& b, const Arrow& a) {
    for (int k = 0; k <= 24; ++k) {
      const double x = a.sx + (a.tx - a.sx) * k / 24.0, y = a.sy + (a.ty - a.sy) * k / 24.0;
      if (x > b.x0 - 1 && x < b.x1 + 1 && y > b.y0 - 1 && y < b.y1 + 1) return true;
    }
    return false;
  };
  // The axis labels, the "1" of the unit circle and the origin are kept clear.
  plot::Layout placed;
  placed.take({cx + radius - 2, cy - 14, cx + radius + 20, cy - 1});
  placed.take({cx + 2, cy - radius - 22, cx + 18, cy - radius - 9});
  placed.take({cx - 7, cy - 7, cx + 7, cy + 7});
  constexpr double kLabelSize = 13;
  for (const Arrow& a : arrows) {
    const char* label = kComponentLabels[a.state];
    const double tw = 1.1 * plot::text_width(label, kLabelSize);
    // Label centres: beyond the tip, then around it, then beside the arrow.
    std::vector<std::pair<double, double>> spots;
    for (const double d : {12.0, 24.0, 38.0}) {
      for (const double turn : {0.0, 0.6, -0.6, 1.2, -1.2, 1.9, -1.9}) {
        const double rx = a.ux * std::cos(turn) - a.uy * std::sin(turn);
        const double ry = a.uy * std::cos(turn) + a.ux * std::sin(turn);
        spots.push_back({a.tx + (d + 0.5 * tw) * rx, a.ty + (d + 4) * ry});
      }
    }
    for (const double side : {1.0, -1.0})
      spots.push_back({a.sx + (a.tx - a.sx) * 0.55 - a.uy * side * 13, a.sy + (a.ty - a.sy) * 0.55 + a.ux * side * 13});
    plot::Box best{};
    double lx = 0, ly = 0;
    bool found = false;
    for (const auto& [x, y] : spots) {
      const plot::Box b{x - tw / 2, y - 8, x + tw / 2, y + 6};
      bool clash = !placed.clear(b);
      for (const Arrow& o : arrows) clash = clash || crosses(b, o);
      if (!found || !clash) {
        best = b;
        lx = x;
        ly = y + 5;
        found = true;
      }
      if (!clash) break;
    }
    placed.take(best);
    g.text(lx, ly, label,
           std::string("class=\"phasor-label\" text-anchor=\"middle\" font-size=\"13\" font-weight=\"bold\" fill=\"") +
               plot::colour(a.state) + "\"");
  }
  double ny = cy + radius + 44;
  const std::string ratios = ratio_line(s.amplitude_ratios);
  if (!ratios.empty()) {
    g.text(cx, ny, ratios, "class=\"ratio\" text-anchor=\"middle\" font-size=\"12.5\" font-weight=\"bold\"");
    ny += 16;
  }
  if (!small.empty())
    g.text(cx, ny, "below 2 %: " + small, "text-anchor=\"middle\" font-size=\"11\" fill=\"#777777\"");
  g.s += "</g>\n";
}

}  // namespace

std::string mode_shapes_svg(const std::string& title_text, const std::vector<ModeShape>& shapes,
                            int not_shown) {
  constexpr double kWidth = 1000, kCell = 330, kCellH = 370, kTop = 96, kRadius = 105;
  const int columns = 3;
  const int rows = std::max(1, (static_cast<int>(shapes.size()) + columns - 1) / columns);
  const double height = kTop + rows * kCellH + 70;
  const std::string title = trimmed(title_text);
  Doc g;
  g.s.reserve(32768);
  g.open(kWidth, height, (title.empty() ? std::string("linstab") : title) + " - mode shapes");
  g.text(kWidth / 2, 32, title.empty() ? "(untitled deck)" : title,
         "id=\"plot-title\" text-anchor=\"middle\" font-size=\"20\" font-weight=\"bold\"");
  g.text(kWidth / 2, 56, "Mode shapes: eigenvector components as phasors, referred to the largest (length 1, phase 0)",
         "text-anchor=\"middle\" font-size=\"13\" fill=\"#555555\"");
  g.text(kWidth / 2, 74,
         "V/VT; \xce\xb1, \xce\xb8, \xce\xb2, \xcf\x86 in rad; q\xcc\x82 = q c\xcc\x84/(2 VT); "
         "p\xcc\x82 = p b/(2 VT); r\xcc\x82 = r b/(2 VT); a counter-clockwise angle is a phase lead",
         "text-anchor=\"middle\" font-size=\"12\" fill=\"#555555\"");
  const double x_first = (kWidth - columns * kCell) / 2 + kCell / 2;
  for (std::size_t m = 0; m < shapes.size(); ++m) {
    const int col = static_cast<int>(m) % columns, row = static_cast<int>(m) / columns;
    const double cx = x_first + col * kCell;
    const double top = kTop + row * kCellH + 10;
    // A name two modes share is numbered in both, as in the s-plane plot.
    int same = 0, nth = 0;
    for (std::size_t k = 0; k < shapes.size(); ++k)
      if (shapes[k].name == shapes[m].name) {
        ++same;
        if (k <= m) ++nth;
      }
    const std::string name = same > 1 ? shapes[m].name + " " + std::to_string(nth) : shapes[m].name;
    draw_phasors(g, shapes[m], name, cx, top + 40 + 28 + kRadius, kRadius, top);
  }
  std::string note;
  if (shapes.empty()) note = "No mode shapes: no mode with an eigenvector to show.";
  if (not_shown > 0)
    note += std::string(note.empty() ? "" : " ") + std::to_string(not_shown) +
            (not_shown == 1 ? " root (zero or not finite) is" : " roots (zero or not finite) are") + " not shown.";
  if (!note.empty())
    g.text(kWidth / 2, height - 30, note, "class=\"note\" text-anchor=\"middle\" font-size=\"12\" fill=\"#555555\"");
  g.close();
  return g.s;
}

}  // namespace linstab::response
