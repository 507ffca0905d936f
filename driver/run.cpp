// The run object: construction and warnings.
#include "driver/run.h"

#include <utility>

namespace linstab {

Run::Run(RunConfig cfg) : config(std::move(cfg)), console(config.console) {}

void Run::warn(const std::string& text) { warnings.push_back(text); }

void Run::show_warnings() {
  if (config.errors == nullptr) return;
  for (const std::string& text : warnings) *config.errors << "linstab: warning: " << text << '\n';
  config.errors->flush();
}

}  // namespace linstab
