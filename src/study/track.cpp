// Mode tracking by continuity of eigenvalue and eigenvector.
#include "study/track.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "kernel/linalg/decompositions.h"
#include "kernel/linalg/small_vector.h"

namespace linstab::study {
namespace {

using Complex = std::complex<double>;
using Shape = std::array<Complex, 8>;

// Cost of a pair that cannot be compared (a value that is not finite).
constexpr double kUnmatchable = 1e6;
// Largest relative eigenvalue distance counted: farther roots are all equally far.
constexpr double kFar = 10.0;

// An eigenvector of A for lambda: the right singular vector of the smallest
// singular value of A - lambda I.
Shape null_vector(const Matrix8& A, Complex lambda) {
  Eigen::Matrix<Complex, 8, 8> M = A.cast<Complex>();
  for (int i = 0; i < 8; ++i) M(i, i) -= lambda;
  Eigen::JacobiSVD<Eigen::Matrix<Complex, 8, 8>> svd(M, Eigen::ComputeFullV);
  Shape v{};
  for (int i = 0; i < 8; ++i) v[static_cast<std::size_t>(i)] = svd.matrixV()(i, 7);
  return v;
}

// Words for the states in a plain description of a mode.
const char* state_word(const std::string& state) {
  static const std::map<std::string, const char*> words = {
      {"V", "speed"},     {"ALPHA", "angle of attack"}, {"Q", "pitch rate"}, {"THETA", "pitch attitude"},
      {"BETA", "sideslip"}, {"P", "roll rate"},         {"R", "yaw rate"},   {"PHI", "bank"}};
  const auto it = words.find(state);
  return it == words.end() ? "" : it->second;
}

// "oscillatory, lateral (bank)": the mode described without its aircraft name.
std::string plain_description(const Mode& m) {
  std::string s = m.kind == ModeKind::Oscillatory ? "oscillatory, " : "real, ";
  s += to_string(m.group);
  const char* w = state_word(m.dominant_state);
  if (*w) s += std::string(" (") + w + ")";
  return s;
}

// A name for a new track that no other track of the case bears.  The names
// taken are those of the tracks already set, which stay in place.
using Names = SmallVector<std::string_view, 8>;

bool has(const Names& names, std::string_view s) {
  return std::find(names.begin(), names.end(), s) != names.end();
}

std::string unique_name(const Mode& m, const Names& taken) {
  if (!has(taken, m.name)) return m.name;
  const std::string plain = plain_description(m);
  if (!has(taken, plain)) return plain;
  for (int k = 2;; ++k) {
    const std::string s = plain + " " + std::to_string(k);
    if (!has(taken, s)) return s;
  }
}

std::string track_label(const ModeTrack& t) {
  if (t.id == 0) return t.name;
  return std::to_string(t.id) + " (" + t.name + ")";
}

// The modes of `previous` that the eigenvalues of each mode of `c` come
// from, for the assignment `sigma` of previous eigenvalues to those of c.
using Sources = SmallVector<SmallVector<int, 8>, 8>;

Sources sources(const CaseResult& previous, const CaseResult& c, const Assignment& sigma) {
  SmallVector<int, 8> from(c.modal.eigenvalues.size(), -1);
  for (std::size_t i = 0; i < sigma.size(); ++i)
    if (sigma[i] >= 0) from[static_cast<std::size_t>(sigma[i])] = static_cast<int>(i);
  Sources out(c.modal.modes.size());
  for (std::size_t m = 0; m < c.modal.modes.size(); ++m)
    for (int e : c.modal.modes[m].eigenvalues) {
      const int i = from[static_cast<std::size_t>(e - 1)];
      const int p = i < 0 ? -1 : mode_of_eigenvalue(previous, i);
      if (p >= 0 && std::find(out[m].begin(), out[m].end(), p) == out[m].end()) out[m].push_back(p);
    }
  return out;
}

// The tracks of `c` from `previous`; new tracks are numbered from `next_id`
// (0: new tracks get no number, as against the nominal case).
void carry_tracks(const CaseResult& previous, CaseResult& c, std::int64_t next_id) {
  const std::size_t n = c.modal.modes.size();
  c.tracks.assign(n, ModeTrack{});
  if (previous.modal.eigenvalues.empty() || c.modal.eigenvalues.empty()) {
    if (next_id == 0) {
      for (std::size_t m = 0; m < n; ++m) {
        c.tracks[m].name = c.modal.modes[m].name;
        c.tracks[m].event = "no nominal case to compare";
      }
    } else {
      start_tracks(c, static_cast<std::uint64_t>((next_id - 1) / 10));
    }
    return;
  }
  Sources from = sources(previous, c, assign_eigenvalues(previous, c));
  for (auto& f : from) std::sort(f.begin(), f.end());
  Names taken;
  SmallVector<char, 8> goes_on(n, 0);
  for (std::size_t m = 0; m < n; ++m) {
    if (from[m].size() != 1) continue;
    const int p = *from[m].begin();
    const ModeTrack& pt = previous.tracks[static_cast<std::size_t>(p)];
    if (previous.modal.modes[static_cast<std::size_t>(p)].eigenvalues.size() !=
        c.modal.modes[m].eigenvalues.size())
      continue;
    if (pt.id == 0 && next_id != 0) continue;
    c.tracks[m] = pt;
    c.tracks[m].event.clear();
    c.tracks[m].previous = p;
    c.tracks[m].from = p;
    c.tracks[m].level.reset();
    c.tracks[m].decided_by.reset();
    c.tracks[m].approximate_limit = false;
    c.tracks[m].stability_changed =
        (previous.modal.modes[static_cast<std::size_t>(p)].eigenvalue.real() > 0.0) !=
        (c.modal.modes[m].eigenvalue.real() > 0.0);
    goes_on[m] = 1;
    taken.push_back(c.tracks[m].name);
  }
  for (std::size_t m = 0; m < n; ++m) {
    if (goes_on[m]) continue;
    ModeTrack& t = c.tracks[m];
    t.name = unique_name(c.modal.modes[m], taken);
    taken.push_back(t.name);
    if (next_id != 0) t.id = next_id++;
    const std::string of = next_id != 0 ? "track" : "nominal mode";
    std::string list;
    for (int p : from[m]) {
      if (!list.empty()) list += ", ";
      list += track_label(previous.tracks[static_cast<std::size_t>(p)]);
    }
    // The source whose stability differs, if one does: where the mode changed stability.
    for (int p : from[m]) {
      if (t.from < 0) t.from = p;
      const bool differs = (previous.modal.modes[static_cast<std::size_t>(p)].eigenvalue.real() > 0.0) !=
                           (c.modal.modes[m].eigenvalue.real() > 0.0);
      if (differs && !t.stability_changed) {
        t.from = p;
        t.stability_changed = true;
      }
    }
    if (from[m].size() > 1)
      t.event = "merge of " + of + "s " + list;  // "merge of tracks 3 (...), 5 (...)"
    else if (from[m].size() == 1)
      t.event = "split of " + of + " " + list;
    else
      t.event = "start";
  }
}

}  // namespace

void mode_shapes(const ModalAnalysis& modal, const LinearModel& model, std::vector<Shape>& out) {
  const ModeScales sc = mode_scales(model.scales);
  const std::array<double, 8> weight = state_weights(sc);

  out.assign(modal.eigenvalues.size(), Shape{});
  SmallVector<const Eigenvector*, 8> vectors(modal.eigenvalues.size(), nullptr);
  for (const Eigenvector& v : modal.eigenvectors)
    if (v.index >= 1 && static_cast<std::size_t>(v.index) <= vectors.size())
      vectors[static_cast<std::size_t>(v.index - 1)] = &v;
  for (std::size_t k = 0; k < out.size(); ++k) {
    Shape v = vectors[k] ? vectors[k]->components : Shape{};
    if (!vectors[k] && std::isfinite(modal.eigenvalues[k].real()) &&
        std::isfinite(modal.eigenvalues[k].imag()) && model.A.allFinite())
      v = null_vector(model.A, modal.eigenvalues[k]);
    double norm2 = 0.0;
    for (int s = 0; s < 8; ++s) {
      v[static_cast<std::size_t>(s)] *= weight[s];
      norm2 += std::norm(v[static_cast<std::size_t>(s)]);
    }
    if (!(std::isfinite(norm2) && norm2 > 0.0)) continue;
    const double inv = 1.0 / std::sqrt(norm2);
    for (Complex& x : v) x *= inv;
    out[k] = v;
  }
}

namespace {

// Moduli by sqrt(norm): exact enough for a cost, and far cheaper than hypot.
double modulus(Complex z) { return std::sqrt(std::norm(z)); }

// The eigenvalue term of a cost: the relative distance of a and b, at most
// kFar; kUnmatchable when it is not a finite number.  The whole cost is
// this term plus 1 - MAC, which is never negative, so the term is also a
// lower bound of the cost.
double distance_term(Complex a, double ma, Complex b, double mb, double floor) {
  const double d = modulus(a - b) / std::max({ma, mb, floor});
  if (!std::isfinite(d)) return kUnmatchable;
  return std::min(d, kFar);
}

// The cost from its eigenvalue term (distance_term, not kUnmatchable) and
// the two shapes.
double cost_from(double term, const Shape& sa, const Shape& sb) {
  double re = 0.0, im = 0.0;  // sa^H sb
  for (std::size_t s = 0; s < 8; ++s) {
    re += sa[s].real() * sb[s].real() + sa[s].imag() * sb[s].imag();
    im += sa[s].real() * sb[s].imag() - sa[s].imag() * sb[s].real();
  }
  const double mac = re * re + im * im;
  return term + (1.0 - std::min(mac, 1.0));
}

// match_cost with the moduli of a and b given.
double cost_of(Complex a, double ma, const Shape& sa, Complex b, double mb, const Shape& sb, double floor) {
  const double term = distance_term(a, ma, b, mb, floor);
  return term == kUnmatchable ? kUnmatchable : cost_from(term, sa, sb);
}

}  // namespace

double match_cost(Complex a, const Shape& sa, Complex b, const Shape& sb, double floor) {
  return cost_of(a, modulus(a), sa, b, modulus(b), sb, floor);
}

Assignment least_cost_assignment(std::span<const double> cost, int n) {
  // Shortest augmenting paths with potentials (rows and columns from 1; 0 is
  // the virtual start).
  const double inf = std::numeric_limits<double>::infinity();
  const auto n1 = static_cast<std::size_t>(n) + 1;
  SmallVector<double, 9> u(n1, 0.0), v(n1, 0.0), minv(n1, 0.0);
  SmallVector<int, 9> p(n1, 0), way(n1, 0);
  SmallVector<char, 9> used(n1, 0);
  auto at = [&](int i, int j) { return cost[static_cast<std::size_t>((i - 1) * n + (j - 1))]; };
  for (int i = 1; i <= n; ++i) {
    p[0] = i;
    int j0 = 0;
    std::fill(minv.begin(), minv.end(), inf);
    std::fill(used.begin(), used.end(), 0);
    do {
      used[static_cast<std::size_t>(j0)] = 1;
      const int i0 = p[static_cast<std::size_t>(j0)];
      double delta = inf;
      int j1 = 0;
      for (int j = 1; j <= n; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        if (used[sj]) continue;
        const double cur = at(i0, j) - u[static_cast<std::size_t>(i0)] - v[sj];
        if (cur < minv[sj]) {
          minv[sj] = cur;
          way[sj] = j0;
        }
        if (minv[sj] < delta) {
          delta = minv[sj];
          j1 = j;
        }
      }
      for (int j = 0; j <= n; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        if (used[sj]) {
          u[static_cast<std::size_t>(p[sj])] += delta;
          v[sj] -= delta;
        } else {
          minv[sj] -= delta;
        }
      }
      j0 = j1;
    } while (p[static_cast<std::size_t>(j0)] != 0);
    do {
      const int j1 = way[static_cast<std::size_t>(j0)];
      p[static_cast<std::size_t>(j0)] = p[static_cast<std::size_t>(j1)];
      j0 = j1;
    } while (j0 != 0);
  }
  Assignment row_to_col(static_cast<std::size_t>(n), -1);
  for (int j = 1; j <= n; ++j)
    if (p[static_cast<std::size_t>(j)] > 0) row_to_col[static_cast<std::size_t>(p[static_cast<std::size_t>(j)] - 1)] = j - 1;
  return row_to_col;
}

Assignment assign_eigenvalues(const CaseResult& from, const CaseResult& to) {
  const auto& ea = from.modal.eigenvalues;
  const auto& eb = to.modal.eigenvalues;
  const int n = static_cast<int>(std::max(ea.size(), eb.size()));
  SmallVector<double, 8> ma(ea.size()), mb(eb.size());
  double largest = 0.0;
  for (std::size_t i = 0; i < ea.size(); ++i) {
    ma[i] = modulus(ea[i]);
    if (std::isfinite(ma[i])) largest = std::max(largest, ma[i]);
  }
  for (std::size_t j = 0; j < eb.size(); ++j) {
    mb[j] = modulus(eb[j]);
    if (std::isfinite(mb[j])) largest = std::max(largest, mb[j]);
  }
  const double floor = 1e-6 * largest + 1e-12;
  const Shape none{};
  auto shape_a = [&](std::size_t i) -> const Shape& { return i < from.shapes.size() ? from.shapes[i] : none; };
  auto shape_b = [&](std::size_t j) -> const Shape& { return j < to.shapes.size() ? to.shapes[j] : none; };
  // Each eigenvalue's cheapest partner (the first of equally cheap ones):
  // when no two share one, that is the assignment the Hungarian method
  // finds (each row then takes its least cost on a free column, with the
  // potentials still zero), found without it.  The partner nearest in
  // eigenvalue is costed first; one whose eigenvalue term alone exceeds
  // the cheapest cost so far cannot be cheaper, and its shapes are not
  // compared.
  if (ea.size() == eb.size()) {
    Assignment sigma(ea.size(), -1);
    SmallVector<char, 8> taken(eb.size(), 0);
    SmallVector<double, 8> term(eb.size());
    bool distinct = true;
    for (std::size_t i = 0; i < ea.size() && distinct; ++i) {
      std::size_t nearest = 0;
      for (std::size_t j = 0; j < eb.size(); ++j) {
        term[j] = distance_term(ea[i], ma[i], eb[j], mb[j], floor);
        if (term[j] < term[nearest]) nearest = j;
      }
      auto cost = [&](std::size_t j) {
        return term[j] == kUnmatchable ? kUnmatchable : cost_from(term[j], shape_a(i), shape_b(j));
      };
      double best = cost(nearest);
      std::size_t at = nearest;
      for (std::size_t j = 0; j < eb.size(); ++j) {
        if (j == nearest || term[j] > best) continue;
        const double c = cost(j);
        if (c < best || (c == best && j < at)) {
          best = c;
          at = j;
        }
      }
      if (taken[at] || !(best < std::numeric_limits<double>::infinity())) {
        distinct = false;
      } else {
        taken[at] = 1;
        sigma[i] = static_cast<int>(at);
      }
    }
    if (distinct) return sigma;
  }
  SmallVector<double, 64> cost(static_cast<std::size_t>(n * n), kUnmatchable);
  for (std::size_t i = 0; i < ea.size(); ++i)
    for (std::size_t j = 0; j < eb.size(); ++j)
      cost[i * static_cast<std::size_t>(n) + j] = cost_of(ea[i], ma[i], shape_a(i), eb[j], mb[j], shape_b(j), floor);
  const Assignment all = least_cost_assignment(std::span<const double>(cost.data(), cost.size()), n);
  Assignment sigma(ea.size(), -1);
  for (std::size_t i = 0; i < ea.size() && i < all.size(); ++i)
    sigma[i] = all[i] >= static_cast<int>(eb.size()) ? -1 : all[i];
  return sigma;
}

int mode_of_eigenvalue(const CaseResult& c, int eigenvalue) {
  for (std::size_t m = 0; m < c.modal.modes.size(); ++m)
    for (int e : c.modal.modes[m].eigenvalues)
      if (e - 1 == eigenvalue) return static_cast<int>(m);
  return -1;
}

void start_tracks(CaseResult& c, std::uint64_t n) {
  c.tracks.assign(c.modal.modes.size(), ModeTrack{});
  Names taken;
  for (std::size_t m = 0; m < c.modal.modes.size(); ++m) {
    ModeTrack& t = c.tracks[m];
    t.id = static_cast<std::int64_t>(10 * n + m + 1);
    t.name = unique_name(c.modal.modes[m], taken);
    t.event = "start";
    taken.push_back(t.name);
  }
}

void follow_tracks(const CaseResult& previous, CaseResult& c) {
  carry_tracks(previous, c, static_cast<std::int64_t>(10 * c.index + 1));
  c.previous_case = static_cast<std::int64_t>(previous.index);
}

void match_nominal(const CaseResult& nominal, CaseResult& c) {
  carry_tracks(nominal, c, 0);
  c.previous_case = -1;
}

}  // namespace linstab::study
