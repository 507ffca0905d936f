// Number and value text shared by the study's table, summary and locus.
#pragma once

#include <string>
#include <vector>

namespace linstab::study {

// Room that write_shortest needs.
inline constexpr int kShortestChars = 48;
// Writes x at first in the shortest form that reads back to the same
// double, character for character as std::to_chars(first, last, x) writes
// it; returns the end.  first has room for kShortestChars characters.
char* write_shortest(char* first, double x);
// Appends x in that form.
void append_number(std::string& out, double x);
// x to five significant digits ("%.5g").
std::string short_number(double x);
// "CALPHA(5) = -0.5, QBAR = 30".
std::string values_text(const std::vector<std::string>& names, const std::vector<double>& values);

}  // namespace linstab::study
