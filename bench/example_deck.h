// The text of an example deck, for the benchmarks ("" when it is missing).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace linstab::bench {

inline std::string example_deck(const char* rel) {
  std::ifstream f(std::string(LINSTAB_SOURCE_DIR) + "/examples/" + rel,
                  std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace linstab::bench
