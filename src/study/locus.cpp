// The root locus of a study as SVG: the upper half of the s-plane (the
// conjugate roots mirror it), the unstable half shaded.  A sweep joins each
// track's roots in case order, colours them along the parameter and marks
// where a track crosses into (or out of) the right half-plane; a grid or
// Monte Carlo study is a scatter of its roots in the colours of their
// tracks.  Tracks much slower than the fastest are drawn again in an inset.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linstab/study_output.h"
#include "plot/plot.h"
#include "study/text.h"

namespace linstab {
namespace {

constexpr double kWidth = 1100;
constexpr double kHeight = 720;
// Most cases whose points are kept: joined tracks, scatter.
constexpr std::uint64_t kSweepPoints = 2000;
constexpr std::uint64_t kScatterCases = 20000;
// A track slower than this fraction of the fastest root goes into the inset.
constexpr double kSlowFraction = 0.12;
constexpr std::size_t kLegendRows = 12;
// A scatter is drawn as cells of this size (pixels): one dot for the
// cases of a track in a cell, darker for more.
constexpr double kCell = 3.0;

using plot::coord;
using plot::escape;
std::string num(double x) { return coord(x); }

std::string clip(std::string s, std::size_t n) {
  if (s.size() > n) s = s.substr(0, n - 3) + "...";
  return s;
}

// A tick step for the range lo..hi over `pixels` whose labels at `size`
// fit between two ticks with room to spare.
double fitting_step(double lo, double hi, double pixels, double size) {
  double step = plot::nice_step((hi - lo) / 6.0);
  for (int pass = 0; pass < 8; ++pass) {
    double widest = 0.0;
    for (double t : plot::ticks(lo, hi, step))
      widest = std::max(widest, plot::text_width(plot::tick_text(t, step), size));
    if (widest + 10.0 <= step / (hi - lo) * pixels) break;
    step = plot::nice_step(2.0 * step);
  }
  return step;
}

struct Box {
  double x, y, w, h;  // on the page
};
struct Bounds {
  double re0, re1, im0, im1;  // in the s-plane
};

// The bounds that hold the points, with a margin, the origin included.
Bounds bounds_of(const std::vector<std::pair<double, double>>& pts) {
  double re0 = 0, re1 = 0, im0 = 0, im1 = 0;
  for (const auto& [re, im] : pts) {
    re0 = std::min(re0, re);
    re1 = std::max(re1, re);
    im1 = std::max(im1, im);
  }
  const double dre = std::max(re1 - re0, 1e-6), dim = std::max(im1 - im0, 1e-6);
  re0 -= 0.06 * dre;
  re1 += 0.06 * dre;
  if (re1 < 0.08 * dre) re1 = 0.08 * dre;  // some room on the unstable side
  im0 -= 0.06 * dim;
  im1 += 0.10 * dim;
  return {re0, re1, im0, im1};
}

class Panel {
 public:
  Panel(Box box, Bounds b) : box_(box), b_(b) {}
  double x(double re) const { return box_.x + (re - b_.re0) / (b_.re1 - b_.re0) * box_.w; }
  double y(double im) const { return box_.y + box_.h - (im - b_.im0) / (b_.im1 - b_.im0) * box_.h; }
  bool inside(double re, double im) const {
    return re >= b_.re0 && re <= b_.re1 && im >= b_.im0 && im <= b_.im1;
  }

  // Frame, shading, axes and ticks; opens a clipped group for the content.
  void open(std::string& s, const std::string& id, bool labels) const {
    s += "<clipPath id=\"" + id + "\"><rect x=\"" + num(box_.x) + "\" y=\"" + num(box_.y) + "\" width=\"" +
         num(box_.w) + "\" height=\"" + num(box_.h) + "\"/></clipPath>\n";
    s += "<rect x=\"" + num(box_.x) + "\" y=\"" + num(box_.y) + "\" width=\"" + num(box_.w) +
         "\" height=\"" + num(box_.h) + "\" fill=\"white\" stroke=\"#444\"/>\n";
    const double x0 = std::clamp(x(0.0), box_.x, box_.x + box_.w);
    s += "<rect x=\"" + num(x0) + "\" y=\"" + num(box_.y) + "\" width=\"" + num(box_.x + box_.w - x0) +
         "\" height=\"" + num(box_.h) + "\" fill=\"" + std::string(plot::kUnstableFill) + "\"/>\n";
    if (labels && box_.x + box_.w - x0 > 60)
      s += "<text x=\"" + num(box_.x + box_.w - 6) + "\" y=\"" + num(box_.y + 16) +
           "\" text-anchor=\"end\" font-size=\"12\" fill=\"#b03030\">unstable</text>\n";
    const int font = labels ? 11 : 9;
    const double xstep = fitting_step(b_.re0, b_.re1, box_.w, font);
    const double ystep = fitting_step(b_.im0, b_.im1, box_.h, font);
    for (double t : plot::ticks(b_.re0, b_.re1, xstep)) {
      s += "<line x1=\"" + num(x(t)) + "\" y1=\"" + num(box_.y) + "\" x2=\"" + num(x(t)) + "\" y2=\"" +
           num(box_.y + box_.h) + "\" stroke=\"#e4e4e4\"/>\n";
      s += "<text x=\"" + num(x(t)) + "\" y=\"" + num(box_.y + box_.h + font + 3) +
           "\" text-anchor=\"middle\" font-size=\"" + std::to_string(font) + "\">" + plot::tick_text(t, xstep) +
           "</text>\n";
    }
    for (double t : plot::ticks(b_.im0, b_.im1, ystep)) {
      s += "<line x1=\"" + num(box_.x) + "\" y1=\"" + num(y(t)) + "\" x2=\"" + num(box_.x + box_.w) +
           "\" y2=\"" + num(y(t)) + "\" stroke=\"#e4e4e4\"/>\n";
      s += "<text x=\"" + num(box_.x - 4) + "\" y=\"" + num(y(t) + 4) + "\" text-anchor=\"end\" font-size=\"" +
           std::to_string(font) + "\">" + plot::tick_text(t, ystep) + "</text>\n";
    }
    s += "<g clip-path=\"url(#" + id + ")\">\n";
    s += "<line x1=\"" + num(x(0)) + "\" y1=\"" + num(box_.y) + "\" x2=\"" + num(x(0)) + "\" y2=\"" +
         num(box_.y + box_.h) + "\" stroke=\"#222\"/>\n";
    s += "<line x1=\"" + num(box_.x) + "\" y1=\"" + num(y(0)) + "\" x2=\"" + num(box_.x + box_.w) +
         "\" y2=\"" + num(y(0)) + "\" stroke=\"#222\"/>\n";
  }
  static void close(std::string& s) { s += "</g>\n"; }
  const Box& box() const { return box_; }

 private:
  Box box_;
  Bounds b_;
};

double modulus(const StudyLocus::Point& p) { return std::hypot(p.re, p.im); }

}  // namespace

StudyLocus::StudyLocus(const Study& study, std::string title) : study_(study), title_(std::move(title)) {
  const StudyKind k = study.kind();
  sweep_ = k == StudyKind::Sweep || k == StudyKind::Decks || k == StudyKind::Single;
  grid_ = k == StudyKind::Grid && study.options().vary.size() >= 2;
  const std::uint64_t n = study.case_count();
  const std::uint64_t most = sweep_ ? kSweepPoints : kScatterCases;
  stride_ = n > most ? (n + most - 1) / most : 1;
  if (k == StudyKind::Sweep || grid_) {
    const Variation& along = study.options().vary[grid_ ? 1 : 0];
    p_first_ = along.front();
    p_last_ = along.back();
  }
}

StudyLocus::Track& StudyLocus::track(std::int64_t id, const std::string& name) {
  const auto key = std::make_pair(id, name);
  auto it = index_.find(key);
  if (it == index_.end()) {
    it = index_.emplace(key, tracks_.size()).first;
    Track t;
    t.id = id;
    t.name = name;
    tracks_.push_back(t);
  }
  return tracks_[it->second];
}

void StudyLocus::add(const CaseResult& c, const CaseCrossings& crossings) {
  ++cases_;
  const std::uint64_t n = study_.case_count();
  if (c.index == 0) first_label_ = c.label;
  last_label_ = c.label;
  if (c.failed) {
    ++failed_;
    return;
  }
  const bool keep = c.index % stride_ == 0 || c.index + 1 == n;
  double t = n > 1 ? static_cast<double>(c.index) / static_cast<double>(n - 1) : 0.0;
  std::uint64_t group = 0;
  if (grid_) {
    // The colour along the second variable; the curve, of the others' values.
    // The case's index along each variable, from its number (the first
    // variable varies slowest).
    const auto& vary = study_.options().vary;
    std::vector<std::uint64_t> index(vary.size());
    std::uint64_t left = c.index;
    for (std::size_t i = vary.size(); i-- > 0;) {
      index[i] = left % vary[i].size();
      left /= vary[i].size();
    }
    for (std::size_t i = 0; i < vary.size() && i < c.values.size(); ++i) {
      const std::uint64_t size = vary[i].size(), at = index[i];
      if (i == 1)
        t = size > 1 ? static_cast<double>(at) / static_cast<double>(size - 1) : 0.0;
      else
        group = group * (size + 1) + at;
    }
  }
  for (std::size_t m = 0; m < c.modal.modes.size(); ++m) {
    const Mode& md = c.modal.modes[m];
    const ModeTrack& mt = c.tracks[m];
    // Joined tracks are told apart by number; scattered ones by the name too (track 0).
    Track& tr = track(mt.id, sweep_ && mt.id != 0 ? std::string() : mt.name);
    if (tr.name.empty()) tr.name = mt.name;
    if (tr.cases == 0) tr.event = mt.event;
    ++tr.cases;
    if (md.stability == Stability::Unstable) ++tr.unstable;
    const Point p{md.eigenvalue.real(), std::fabs(md.eigenvalue.imag()), t, group};
    if (!std::isfinite(p.re) || !std::isfinite(p.im)) continue;
    const bool first = tr.points.empty() && !tr.last;
    if (keep || first) {
      tr.points.push_back(p);
      tr.last.reset();
    } else {
      tr.last = p;
    }
  }
  for (const auto& [m, cross] : crossings) {
    if (!cross || !sweep_ || marks_.size() >= 40) continue;
    const ModeTrack& mt = c.tracks[m];
    const auto key = std::make_pair(mt.id, sweep_ && mt.id != 0 ? std::string() : mt.name);
    marks_.push_back({cross->eigenvalue.real(), std::fabs(cross->eigenvalue.imag()),
                      study::values_text(study_.columns(), cross->values), index_.at(key)});
  }
}

std::string StudyLocus::svg() const {
  const std::string what = sweep_ ? "Root locus" : grid_ ? "Root loci over a grid" : "Scatter of the roots";
  const std::string title = plot::trimmed(title_);
  plot::Doc doc;
  doc.open(kWidth, kHeight, what + (title.empty() ? std::string() : ": " + title));
  std::string& s = doc.s;
  s += "<text x=\"20\" y=\"26\" font-size=\"17\" font-weight=\"bold\">" + escape(what) +
       (title.empty() ? std::string() : ": " + escape(title)) + "</text>\n";
  // Under the title: the study and its cases (set smaller when long, to end
  // inside the picture), then for a scatter how it is drawn.
  std::string line = describe_study(study_) + "; " + std::to_string(cases_) + " cases" +
                     (failed_ ? ", " + std::to_string(failed_) + " failed" : "");
  if (stride_ > 1) line += "; points of every " + plot::ordinal(stride_) + " case drawn";
  const double room = kWidth - 40;
  doc.text(20, 43, line,
           "font-size=\"" + num(std::min(12.0, 12.0 * room / plot::text_width(line, 12))) + "\"");
  if (!sweep_ && !grid_)
    doc.text(20, 58, "each dot: the cases of a track in a " + plot::number(kCell) + " px cell, darker for more",
             "font-size=\"11\" fill=\"#555555\"");

  // Every drawn point of every track, for the bounds and the slow tracks.
  std::vector<std::vector<Point>> all(tracks_.size());
  double fastest = 0.0;
  for (std::size_t k = 0; k < tracks_.size(); ++k) {
    all[k] = tracks_[k].points;
    if (tracks_[k].last) all[k].push_back(*tracks_[k].last);
    for (const Point& p : all[k]) fastest = std::max(fastest, modulus(p));
  }
  std::vector<bool> slow(tracks_.size(), false);
  std::vector<std::pair<double, double>> pts, slow_pts;
  bool any_slow = false;
  for (std::size_t k = 0; k < tracks_.size(); ++k) {
    double top = 0.0;
    for (const Point& p : all[k]) top = std::max(top, modulus(p));
    slow[k] = !all[k].empty() && top < kSlowFraction * fastest;
    for (const Point& p : all[k]) {
      pts.emplace_back(p.re, p.im);
      if (slow[k]) slow_pts.emplace_back(p.re, p.im);
    }
    any_slow = any_slow || slow[k];
  }
  for (const Mark& m : marks_) {
    pts.emplace_back(m.re, m.im);
    if (slow[m.track]) slow_pts.emplace_back(m.re, m.im);
  }
  if (pts.empty()) {
    s += "<text x=\"" + num(kWidth / 2) + "\" y=\"" + num(kHeight / 2) +
         "\" text-anchor=\"middle\" font-size=\"16\">No roots to draw: every case failed.</text>\n</svg>\n";
    return s;
  }
  const Panel main({70, 64, 690, 590}, bounds_of(pts));
  std::optional<Panel> inset;
  if (any_slow) inset.emplace(Box{800, 430, 280, 224}, bounds_of(slow_pts));

  auto colour = [&](std::size_t k) { return std::string(plot::colour(k)); };
  // The values a grid curve keeps ("QBAR 20"): its group decoded.
  auto group_text = [&](std::uint64_t g) {
    const auto& vary = study_.options().vary;
    std::string t;
    for (std::size_t i = vary.size(); i-- > 0;) {
      if (i == 1) continue;
      const std::uint64_t base = vary[i].size() + 1, at = g % base;
      g /= base;
      if (at < vary[i].size())
        t = study_.columns()[i] + " " + plot::number(vary[i].at(at), 4) + (t.empty() ? "" : ", ") + t;
    }
    return t;
  };
  // Labels already placed in the panel being drawn: a new one moves up or
  // down a line or two rather than overlap one of them (`optional`: or is
  // left out).
  plot::Layout placed;
  double panel_top = 0, panel_bottom = kHeight;
  auto try_place = [&](double x, double y, const std::string& text, double font, bool right,
                       bool optional) -> std::optional<double> {
    y = std::clamp(y, panel_top + font + 1, panel_bottom - 4);
    std::vector<plot::Box> spots;
    std::vector<double> ys;
    for (int k = 0; k < (optional ? 3 : 9); ++k) {  // an optional label stays beside its point
      double dy = (k % 2 ? -1.0 : 1.0) * ((k + 1) / 2) * (font + 3);
      // Inside the panel: a label that would leave it goes the other way.
      if (y + dy > panel_bottom - 3 || y + dy - font < panel_top) dy = -dy;
      ys.push_back(y + dy);
      spots.push_back(plot::text_box(x, y + dy, text, font, right ? plot::Anchor::End : plot::Anchor::Start));
    }
    if (const auto k = placed.place(spots, {0, panel_top - 2, kWidth, panel_bottom + 4})) return ys[*k];
    if (optional) return std::nullopt;
    placed.take(spots.back());
    return ys.back();
  };
  auto place = [&](double x, double y, const std::string& text, double font, bool right) {
    return *try_place(x, y, text, font, right, false);
  };
  auto draw_tracks = [&](const Panel& p, bool in_inset) {
    placed = plot::Layout{};
    panel_top = p.box().y;
    panel_bottom = p.box().y + p.box().h;
    // A grid's curves are labelled clear of their points.
    if (grid_)
      for (std::size_t k = 0; k < tracks_.size(); ++k)
        for (const Point& q : all[k])
          if (!in_inset || slow[k]) placed.take({p.x(q.re) - 3, p.y(q.im) - 3, p.x(q.re) + 3, p.y(q.im) + 3});
    for (std::size_t k = 0; k < tracks_.size(); ++k) {
      if (in_inset && !slow[k]) continue;
      const std::vector<Point>& v = all[k];
      if (v.empty()) continue;
      if (sweep_) {
        if (v.size() > 1) {
          s += "<polyline fill=\"none\" stroke=\"" + colour(k) + "\"" + plot::dash_attribute(k) +
               " stroke-width=\"1.6\" stroke-opacity=\"0.85\" points=\"";
          for (const Point& q : v) s += num(p.x(q.re)) + "," + num(p.y(q.im)) + " ";
          s += "\"/>\n";
        }
        for (const Point& q : v)
          plot::append_marker(s, plot::marker(k), p.x(q.re), p.y(q.im), in_inset ? 2.6 : 3.2,
                              "fill=\"" + plot::scale_colour(q.t) + "\" stroke=\"" + colour(k) + "\" stroke-width=\"0.6\"");
        if (tracks_[k].id >= 10)  // begun inside the sweep (after a merge or split): an open square
          s += "<rect x=\"" + num(p.x(v.front().re) - 5) + "\" y=\"" + num(p.y(v.front().im) - 5) +
               "\" width=\"10\" height=\"10\" fill=\"none\" stroke=\"" + colour(k) + "\" stroke-width=\"1.4\"/>\n";
        if (!slow[k] || in_inset) {
          // Near the right edge the label ends at the point instead of starting there.
          const bool right = p.x(v.back().re) > p.box().x + p.box().w - (in_inset ? 90 : 150);
          const double lx = p.x(v.back().re) + (right ? -6 : 6);
          const double ly = place(lx, p.y(v.back().im) - 6, tracks_[k].name, in_inset ? 9 : 11, right);
          s += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) +
               "\" font-size=\"" + (in_inset ? "9" : "11") + "\" fill=\"" + colour(k) + "\"" +
               (right ? " text-anchor=\"end\"" : "") + ">" + escape(tracks_[k].name) + "</text>\n";
        }
      } else if (grid_) {
        // One curve per value of the first variable (of the others, with
        // more than two), its points coloured along the second.
        std::map<std::uint64_t, std::vector<Point>> curves;
        for (const Point& q : v) curves[q.group].push_back(q);
        for (auto& [g, c] : curves) {
          std::stable_sort(c.begin(), c.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
          if (c.size() > 1) {
            s += "<polyline class=\"grid-curve\" fill=\"none\" stroke=\"" + colour(k) + "\"" +
                 plot::dash_attribute(k) + " stroke-width=\"1.2\" stroke-opacity=\"0.7\" points=\"";
            for (const Point& q : c) s += num(p.x(q.re)) + "," + num(p.y(q.im)) + " ";
            s += "\"/>\n";
          }
          for (const Point& q : c)
            plot::append_marker(s, plot::marker(k), p.x(q.re), p.y(q.im), in_inset ? 2.2 : 2.8,
                                "fill=\"" + plot::scale_colour(q.t) + "\" stroke=\"" + colour(k) + "\" stroke-width=\"0.5\"");
          // The curve's value of the first variable at its last point, where there is room.
          if (slow[k] && !in_inset) continue;
          const std::string text = group_text(g);
          const double font = in_inset ? 8.5 : 9.5;
          const bool right = p.x(c.back().re) > p.box().x + p.box().w - (in_inset ? 70 : 110);
          const double lx = p.x(c.back().re) + (right ? -5 : 5);
          if (const auto ly = try_place(lx, p.y(c.back().im) + 3, text, font, right, true))
            s += "<text class=\"curve-label\" x=\"" + num(lx) + "\" y=\"" + num(*ly) + "\" font-size=\"" +
                 num(font) + "\" fill=\"#555555\"" + (right ? " text-anchor=\"end\"" : "") + ">" +
                 escape(text) + "</text>\n";
        }
      } else {
        // A cloud of points: one dot per occupied cell, darker for more cases.
        const std::string c = tracks_[k].id == 0 ? "#777777" : colour(k);
        std::map<std::pair<long, long>, std::uint64_t> cells;
        for (const Point& q : v)
          ++cells[{static_cast<long>(std::floor(p.x(q.re) / kCell)), static_cast<long>(std::floor(p.y(q.im) / kCell))}];
        for (const auto& [cell, count] : cells) {
          const double opacity = std::min(0.95, 0.35 + 0.12 * std::log2(static_cast<double>(count)));
          plot::append_marker(s, tracks_[k].id == 0 ? plot::Marker::Circle : plot::marker(k),
                              (static_cast<double>(cell.first) + 0.5) * kCell,
                              (static_cast<double>(cell.second) + 0.5) * kCell, 1.8,
                              "fill=\"" + c + "\" fill-opacity=\"" + num(opacity) + "\"");
        }
      }
    }
    for (const Mark& m : marks_) {
      if (!p.inside(m.re, m.im)) continue;
      const bool is_slow = slow[m.track];
      if (in_inset && !is_slow) continue;
      s += "<circle cx=\"" + num(p.x(m.re)) + "\" cy=\"" + num(p.y(m.im)) +
           "\" r=\"6\" fill=\"none\" stroke=\"black\" stroke-width=\"1.8\"/>\n";
      if (!is_slow || in_inset) {
        const bool right = p.x(m.re) > p.box().x + p.box().w - (in_inset ? 110 : 170);
        const double lx = p.x(m.re) + (right ? -9 : 9);
        const double ly = place(lx, p.y(m.im) + 14, m.text, in_inset ? 9 : 11, right);
        s += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) +
             "\" font-size=\"" + (in_inset ? "9" : "11") + "\" fill=\"#8b0000\"" +
             (right ? " text-anchor=\"end\"" : "") + ">" + escape(m.text) + "</text>\n";
      }
    }
  };

  main.open(s, "main", true);
  draw_tracks(main, false);
  if (inset) {
    const Bounds ib = bounds_of(slow_pts);
    s += "<rect x=\"" + num(main.x(ib.re0)) + "\" y=\"" + num(main.y(ib.im1)) + "\" width=\"" +
         num(main.x(ib.re1) - main.x(ib.re0)) + "\" height=\"" + num(main.y(ib.im0) - main.y(ib.im1)) +
         "\" fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 3\"/>\n";
  }
  Panel::close(s);
  s += "<text x=\"" + num(70 + 345) + "\" y=\"" + num(64 + 590 + 34) +
       "\" text-anchor=\"middle\" font-size=\"13\">real part (rad/s)</text>\n";
  s += "<text transform=\"translate(22," + num(64 + 295) +
       ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">imaginary part (rad/s), upper half-plane</text>\n";
  if (inset) {
    inset->open(s, "inset", false);
    draw_tracks(*inset, true);
    Panel::close(s);
    s += "<text x=\"800\" y=\"424\" font-size=\"11\">slow modes, magnified (dashed box)</text>\n";
  }

  // Right column: the colour scale of a sweep, then the legend of tracks.
  double y = 78;
  if ((sweep_ || grid_) && cases_ > 1) {
    const std::string name = study_.kind() == StudyKind::Decks ? "deck"
                             : study_.columns().empty()       ? "case"
                             : grid_                            ? study_.columns()[1]
                                                                : study_.columns().front();
    s += "<text x=\"800\" y=\"" + num(y) + "\" font-size=\"12\">colour along " + escape(name) + "</text>\n";
    s += "<defs><linearGradient id=\"scale\" x1=\"0\" x2=\"1\" y1=\"0\" y2=\"0\">";
    for (int k = 0; k <= 8; ++k)
      s += "<stop offset=\"" + num(k / 8.0) + "\" stop-color=\"" + plot::scale_colour(k / 8.0) + "\"/>";
    s += "</linearGradient></defs>\n";
    s += "<rect x=\"800\" y=\"" + num(y + 8) + "\" width=\"270\" height=\"14\" fill=\"url(#scale)\" stroke=\"#444\"/>\n";
    const std::string left = study_.kind() == StudyKind::Decks ? first_label_ : study::short_number(p_first_);
    const std::string right = study_.kind() == StudyKind::Decks ? last_label_ : study::short_number(p_last_);
    s += "<text x=\"800\" y=\"" + num(y + 36) + "\" font-size=\"11\">" + escape(clip(left, 20)) + "</text>\n";
    s += "<text x=\"1070\" y=\"" + num(y + 36) + "\" font-size=\"11\" text-anchor=\"end\">" + escape(clip(right, 20)) + "</text>\n";
    y += 60;
    if (grid_) {
      std::string others;
      for (std::size_t i = 0; i < study_.columns().size(); ++i)
        if (i != 1) others += (others.empty() ? "" : ", ") + study_.columns()[i];
      s += "<text x=\"800\" y=\"" + num(y - 6) + "\" font-size=\"11\">one curve per value of " + escape(clip(others, 28)) +
           "</text>\n";
      y += 14;
    }
  }
  s += "<text x=\"800\" y=\"" + num(y) + "\" font-size=\"12\" font-weight=\"bold\">" +
       (sweep_ ? "tracks" : "tracks: share of cases unstable") + "</text>\n";
  y += 18;
  const double legend_end = inset ? 405.0 : 650.0;
  std::size_t shown = 0;
  for (std::size_t k = 0; k < tracks_.size(); ++k) {
    if (y > legend_end - 14 || shown >= kLegendRows) {
      s += "<text x=\"800\" y=\"" + num(y) + "\" font-size=\"11\">... and " +
           std::to_string(tracks_.size() - k) + " more tracks (see the table)</text>\n";
      break;
    }
    const Track& t = tracks_[k];
    const std::string c = !sweep_ && t.id == 0 ? "#777777" : colour(k);
    if (k < plot::kPaletteSize || (!sweep_ && t.id == 0)) {
      s += "<rect x=\"800\" y=\"" + num(y - 9) + "\" width=\"12\" height=\"10\" fill=\"" + c + "\"/>\n";
    } else {
      // Past the palette's colours: the track's dashes and marker.
      s += "<line x1=\"798\" y1=\"" + num(y - 4) + "\" x2=\"814\" y2=\"" + num(y - 4) + "\" stroke=\"" + c +
           "\"" + plot::dash_attribute(k) + " stroke-width=\"1.6\"/>\n";
      plot::append_marker(s, plot::marker(k), 806, y - 4, 3.4, "fill=\"" + c + "\"");
    }
    std::string text = (t.id != 0 ? std::to_string(t.id) + "  " : "-  ") + t.name;
    if (!sweep_ && t.cases > 0)
      text += ": " + study::short_number(100.0 * static_cast<double>(t.unstable) / static_cast<double>(t.cases)) +
              " % of " + std::to_string(t.cases);
    s += "<text x=\"818\" y=\"" + num(y) + "\" font-size=\"11\">" + escape(clip(text, 44)) + "</text>\n";
    y += 15;
    if (!t.event.empty() && t.event != "start") {
      s += "<text x=\"818\" y=\"" + num(y) + "\" font-size=\"9\" fill=\"#555\">" + escape(clip(t.event, 56)) + "</text>\n";
      y += 13;
    }
    ++shown;
  }
  if (sweep_ && !marks_.empty() && y < legend_end - 14) {
    s += "<circle cx=\"806\" cy=\"" + num(y + 2) + "\" r=\"5\" fill=\"none\" stroke=\"black\" stroke-width=\"1.6\"/>\n";
    s += "<text x=\"818\" y=\"" + num(y + 6) + "\" font-size=\"11\">change of stability (bisected)</text>\n";
  }
  s += "</svg>\n";
  return s;
}

}  // namespace linstab
