// linstab.Deck: the deck as a value, its values by their deck names (item
// and attribute access), copies and pickling; linstab.read_deck.
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <type_traits>

#include "bindings.h"

namespace linstab::python {
namespace {

// A deck name without its index: a scalar (count 0) or an array of count values.
struct Field {
  std::string name;
  int count = 0;
};

// The deck names grouped into scalars and arrays, in deck order.
const std::vector<Field>& fields() {
  static const std::vector<Field> all = [] {
    std::vector<Field> out;
    for (const std::string& n : Deck::names()) {
      const std::size_t open = n.find('(');
      const std::string base = n.substr(0, open);
      if (open != std::string::npos && !out.empty() && out.back().name == base) {
        ++out.back().count;
      } else {
        out.push_back({base, open == std::string::npos ? 0 : 1});
      }
    }
    return out;
  }();
  return all;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The switch `s` of `d` as Python reads it: a bool for a flag, else an int.
py::object switch_of(const Deck& d, const DeckSwitch& s) {
  if (s.flag) return py::bool_(s.get(d) != 0);
  return py::int_(s.get(d));
}

// The array field named `name` (upper case, no index), or nullptr.
const Field* array_field(const std::string& name) {
  for (const Field& f : fields())
    if (f.count > 0 && f.name == name) return &f;
  return nullptr;
}

// True when `name` (any case, no index) is a deck name, an array or a switch.
bool is_deck_name(std::string_view name) {
  const std::string u = upper(name);
  if (find_switch(u) != nullptr) return true;
  return std::any_of(fields().begin(), fields().end(),
                     [&](const Field& f) { return f.name == u; });
}

std::string indexed(const Field& f, int i) { return f.name + "(" + std::to_string(i) + ")"; }

// The value of `name` in the deck `self`: a number, a switch, or for an
// array a numpy view on its values that reads and writes the deck in place.
py::object get_item(const py::object& self, std::string_view name) {
  const Deck& d = self.cast<const Deck&>();
  const std::string u = upper(name);
  if (const DeckSwitch* s = find_switch(u)) return switch_of(d, *s);
  if (const Field* f = array_field(u)) {
    int count = 0;
    double* data = self.cast<Deck&>().storage(u, &count);
    return py::array_t<double>({static_cast<py::ssize_t>(count)},
                               {static_cast<py::ssize_t>(sizeof(double))}, data, self);
  }
  return py::float_(d.get(name));
}

std::string type_name(const py::handle& value) {
  return py::str(py::type::of(value).attr("__name__"));
}

// True or False (a Python or numpy bool, or the integers 0 and 1) for the
// switch `name`.
bool flag_value(const py::handle& value, const std::string& name) {
  if (py::isinstance<py::bool_>(value) ||
      std::string(py::str(py::type::of(value).attr("__name__"))) == "bool_")
    return py::cast<bool>(value);
  if (PyIndex_Check(value.ptr())) {
    const auto i = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (i.equal(py::int_(0)) || i.equal(py::int_(1))) return i.equal(py::int_(1));
    throw py::value_error(name + " is True or False (or 1, 0), not " + std::string(py::repr(i)));
  }
  throw py::type_error(name + " is True or False, not " + type_name(value));
}

std::int32_t switch_value(const py::handle& value, const std::string& name) {
  // Any integer (int, numpy integers), not a float or a bool's text.
  if (!PyIndex_Check(value.ptr()) || py::isinstance<py::bool_>(value))
    throw py::type_error(name + " is an integer switch, not " + type_name(value));
  try {
    return py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr())).cast<std::int32_t>();
  } catch (const py::cast_error&) {
    throw py::value_error(name + " is out of range");
  }
}

// Sets the switch `s` from a Python value, checked as its kind asks.
void set_switch(Deck& d, const DeckSwitch& s, const py::handle& value) {
  s.set(d, s.flag ? std::int32_t{flag_value(value, s.name)} : switch_value(value, s.name));
}

// `value` as a T, or a TypeError naming the deck name.
template <class T>
T value_as(const py::handle& value, const std::string& name) {
  try {
    return value.cast<T>();
  } catch (const py::cast_error&) {
    throw py::type_error(name + " takes " +
                         (std::is_same_v<T, double> ? "a number" : "a sequence of numbers") +
                         ", not " + type_name(value));
  }
}

void set_item(Deck& d, std::string_view name, const py::handle& value) {
  const std::string u = upper(name);
  if (const DeckSwitch* s = find_switch(u)) return set_switch(d, *s, value);
  if (const Field* f = array_field(u)) {
    const auto values = value_as<std::vector<double>>(value, f->name);
    if (values.size() != static_cast<std::size_t>(f->count))
      throw py::value_error(f->name + " takes " + std::to_string(f->count) + " values, not " +
                            std::to_string(values.size()));
    for (int i = 0; i < f->count; ++i)
      d.set(indexed(*f, i + 1), values[static_cast<std::size_t>(i)]);
    return;
  }
  d.set(name, value_as<double>(value, u));
}

// Everything a deck holds, in the order __setstate__ reads it back: the
// title, the switches in deck order, the values.
py::tuple state_of(const Deck& d) {
  const std::vector<std::string>& names = Deck::names();
  const std::vector<DeckSwitch>& switches = deck_switches();
  py::array_t<double> values(static_cast<py::ssize_t>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i)
    values.mutable_at(static_cast<py::ssize_t>(i)) = d.get(names[i]);
  py::tuple t(switches.size() + 2);
  t[0] = py::str(d.title);
  for (std::size_t k = 0; k < switches.size(); ++k) t[k + 1] = switch_of(d, switches[k]);
  t[switches.size() + 1] = std::move(values);
  return t;
}

Deck deck_of(const py::tuple& t) {
  const std::vector<std::string>& names = Deck::names();
  const std::vector<DeckSwitch>& switches = deck_switches();
  if (t.size() != switches.size() + 2) throw py::value_error("not a pickled linstab.Deck");
  Deck d;
  d.title = t[0].cast<std::string>();
  for (std::size_t k = 0; k < switches.size(); ++k) {
    const DeckSwitch& s = switches[k];
    s.set(d, s.flag ? std::int32_t{t[k + 1].cast<bool>()} : t[k + 1].cast<std::int32_t>());
  }
  const auto values = t[switches.size() + 1].cast<py::array_t<double, py::array::forcecast>>();
  if (values.size() != static_cast<py::ssize_t>(names.size()))
    throw py::value_error("not a pickled linstab.Deck");
  for (std::size_t i = 0; i < names.size(); ++i)
    d.set(names[i], values.at(static_cast<py::ssize_t>(i)));
  return d;
}

bool same_deck(const Deck& a, const Deck& b) {
  if (a.title != b.title) return false;
  for (const DeckSwitch& s : deck_switches())
    if (s.get(a) != s.get(b)) return false;
  for (const std::string& n : Deck::names())
    if (!(a.get(n) == b.get(n))) return false;
  return true;
}

// The title as text: bytes that are not UTF-8 read as U+FFFD, as in the
// other outputs, so that a deck of any title can be shown.
py::str title_of(const Deck& d) {
  std::string t = d.title;
  t.erase(t.find_last_not_of(' ') + 1);
  PyObject* text = PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// A pickled deck back as a deck; anything else is refused.
Deck deck_from_state(const py::object& state) {
  if (!py::isinstance<py::tuple>(state)) throw py::type_error("not a pickled linstab.Deck");
  try {
    return deck_of(state.cast<py::tuple>());
  } catch (const py::cast_error&) {
    throw py::type_error("not a pickled linstab.Deck");
  }
}

constexpr const char* kDeckDoc = R"doc(An input deck as a value: the vehicle and its flight condition.

Values are read and set by the deck names of README ("The deck"), with any
case: deck["CBAR"], deck["CALPHA(5)"] = -1.2, deck.XXI = 1100.0.  An array
name without its index gives or takes all its values (deck["CALPHA"] is a
numpy array of 6; CALPHA(1) is its entry 0).  That array is a view on the
deck's own values: deck.CALPHA[4] = -1.0 sets CALPHA(5).  A wrong type
raises TypeError and a wrong value ValueError, each naming the field.  The switches IEIG, INFO1,
INFO2 and IDATA read and set as integers (IEIG as a bool).  Units are the
deck's own: feet, slugs, seconds, pounds, degrees for angles, rad/s for
body rates.

A Deck is copied with deck.copy() or copy.copy(deck), compares equal to a
deck with the same values, and pickles (so it can travel to Dask workers).)doc";

}  // namespace

void bind_deck(py::module_& m) {
  py::class_<Deck> deck(m, "Deck", kDeckDoc);
  deck.def(py::init<>(), "An empty deck: every value zero, a blank title.")
      .def_property(
          "title", title_of,
          [](Deck& d, const py::handle& value) {
            if (!py::isinstance<py::str>(value))
              throw py::type_error("title takes a str, not " + type_name(value));
            const auto t = value.cast<std::string>();
            if (t.size() > 20)
              throw py::value_error("the title holds 20 characters, not " +
                                    std::to_string(t.size()));
            d.title = t + std::string(20 - t.size(), ' ');
          },
          "The deck title (at most 20 characters), without trailing blanks.")
      .def(
          "__getitem__",
          [](const py::object& self, const std::string& name) { return get_item(self, name); },
          py::arg("name"),
          "The value of the deck name (for a whole array, a numpy view that writes through).")
      .def(
          "__setitem__",
          [](Deck& d, const std::string& name, const py::handle& v) { set_item(d, name, v); },
          py::arg("name"), py::arg("value"), "Sets the value of the deck name.")
      .def(
          "__contains__",
          [](const Deck& d, const std::string& name) {
            if (is_deck_name(name)) return true;
            try {
              (void)d.get(name);
              return true;
            } catch (const DeckFieldError&) {
              return false;
            }
          },
          py::arg("name"))
      .def("__getattr__",
           [](const py::object& self, const std::string& name) {
             if (!is_deck_name(name))
               throw py::attribute_error("'Deck' object has no attribute '" + name + "'");
             return get_item(self, name);
           })
      .def("__setattr__",
           [](py::object self, const py::str& name, const py::handle& value) {
             const std::string n = name;
             if (!is_deck_name(n)) {
               if (PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()) != 0)
                 throw py::error_already_set();
               return;
             }
             set_item(self.cast<Deck&>(), n, value);
           })
      .def("__dir__",
           [](py::object self) {
             py::list out = py::module_::import("builtins").attr("object").attr("__dir__")(self);
             for (const DeckSwitch& s : deck_switches()) out.append(s.name);
             for (const Field& f : fields()) out.append(f.name);
             return out;
           })
      .def_static(
          "names", [] { return string_list(Deck::names()); },
          "Every value name in deck order: 'B', 'CBAR', ..., 'CALPHA(1)', ... (not the "
          "switches).")
      .def(
          "to_dict",
          [](const Deck& d) {
            py::dict out;
            for (const DeckSwitch& s : deck_switches()) out[py::str(s.name)] = switch_of(d, s);
            for (const std::string& n : Deck::names()) out[py::str(n)] = d.get(n);
            return out;
          },
          "Every switch and value by its deck name.")
      .def("copy", [](const Deck& d) { return Deck(d); }, "An independent copy.")
      .def("__copy__", [](const Deck& d) { return Deck(d); })
      .def("__deepcopy__", [](const Deck& d, const py::dict&) { return Deck(d); },
           py::arg("memo"))
      .def("__eq__", [](const Deck& a, const Deck& b) { return same_deck(a, b); },
           py::is_operator())
      .def("__repr__",
           [](const Deck& d) { return py::str("<linstab.Deck '{}'>").format(title_of(d)); })
      // Every pickle protocol goes through one reduction, so that protocols 0
      // and 1 rebuild the deck as 2 and later do.
      .def("__reduce_ex__",
           [](const Deck& d, int) {
             return py::make_tuple(py::module_::import("linstab").attr("_deck_from_state"),
                                   py::make_tuple(state_of(d)));
           })
      .def("__getstate__", [](const Deck& d) { return state_of(d); })
      // Into a deck that exists (pickle itself goes through __reduce_ex__);
      // linstab/__init__.py makes it Deck.__setstate__.
      .def("_set_state",
           [](Deck& d, const py::object& state) { d = deck_from_state(state); });
  m.def("_deck_from_state", &deck_from_state, "A deck from its pickled state (pickle's use).");
  deck.attr("__hash__") = py::none();
  // Each switch also by its member's name (deck.eigen_analysis for IEIG).
  for (const DeckSwitch& s : deck_switches()) {
    const DeckSwitch* sw = &s;
    deck.def_property(
        s.member.c_str(), [sw](const Deck& d) { return switch_of(d, *sw); },
        [sw](Deck& d, const py::handle& v) { set_switch(d, *sw, v); },
        (s.name + ": " + s.meaning + ".").c_str());
  }

  m.def(
      "read_deck",
      [](const py::object& source, const std::optional<std::string>& name) {
        // Deck text: bytes, or a str holding a line break; anything else is a path.
        if (py::isinstance<py::bytes>(source) ||
            (py::isinstance<py::str>(source) &&
             source.cast<std::string>().find('\n') != std::string::npos)) {
          const std::string text = py::isinstance<py::bytes>(source)
                                       ? std::string(source.cast<py::bytes>())
                                       : source.cast<std::string>();
          const std::string label = name.value_or("<string>");
          py::gil_scoped_release unlocked;
          return read_deck_text(text, label);
        }
        const std::filesystem::path path =
            py::module_::import("os").attr("fspath")(source).cast<std::string>();
        py::gil_scoped_release unlocked;
        return read_deck(path);
      },
      py::arg("source"), py::arg("name") = py::none(),
      R"doc(Reads a deck.

source is a path (str or os.PathLike) of a deck file, or deck text: a str
holding a line break, or bytes.  name is the file name that diagnostics
give for deck text (default "<string>").  Raises linstab.DeckError, with
the line and the field, when the deck cannot be opened or a record does
not read.)doc");
}

py::list string_list(const std::vector<std::string>& v) {
  py::list out;
  for (const std::string& s : v) out.append(s);
  return out;
}

}  // namespace linstab::python
