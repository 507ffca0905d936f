// linstab: linearised six-degree-of-freedom dynamic-stability analysis of a
// flight vehicle about one reference flight condition.
#include <iostream>

#include "driver/driver.h"

int main() {
  linstab::RunConfig cfg;
  cfg.console = &std::cout;
  cfg.errors = &std::cerr;
  linstab::Run run(cfg);
  return linstab::run_analysis(run);
}
