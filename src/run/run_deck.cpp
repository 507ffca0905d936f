// Running a deck in process: the batch run on a configured Run, the error
// stream's text kept, and the run's values moved into one RunResult.
#include "run/run_deck.h"

#include <streambuf>
#include <utility>

#include "run/driver.h"

namespace linstab {
namespace {

// A stream buffer that keeps a copy of everything written through it and
// passes it on, unchanged and at once, to another stream (or to none).
class TeeBuf : public std::streambuf {
 public:
  TeeBuf(std::ostream* out, std::string* copy) : out_(out), copy_(copy) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    copy_->push_back(ch);
    if (out_ != nullptr) out_->put(ch);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    copy_->append(s, static_cast<std::size_t>(n));
    if (out_ != nullptr) out_->write(s, n);
    return n;
  }
  int sync() override {
    if (out_ != nullptr) out_->flush();
    return 0;
  }

 private:
  std::ostream* out_;
  std::string* copy_;
};

RunResult run_configured(RunConfig cfg, const RunOptions& options, recio::OutputSet* outputs) {
  std::string diagnostics;
  TeeBuf tee(options.errors, &diagnostics);
  std::ostream errors(&tee);
  cfg.output_dir = options.output_dir;
  cfg.outputs_in_memory = options.reports_in_memory;
  cfg.legacy_roots = options.legacy_roots;
  cfg.ignore_direct_input = options.ignore_direct_input;
  cfg.console = options.console;
  cfg.errors = &errors;
  cfg.outputs = options.partial_reports ? nullptr : outputs;
  cfg.partial_reports = options.partial_reports;
  cfg.missing_deck_detail = options.missing_deck_detail;
  Run run(std::move(cfg));
  const int status = run_analysis(run);
  errors.flush();
  RunResult r = result_of(run, status);
  r.diagnostics = std::move(diagnostics);
  return r;
}

}  // namespace

RunResult result_of(Run& run, int status) {
  RunResult r;
  r.exit_status = status;
  r.complete = status == 0;
  r.deck_path = run.unit4.path().empty() ? run.config.deck.string() : run.unit4.path();
  r.deck = std::move(run.deck);
  r.model = std::move(run.model);
  r.modal = std::move(run.modal);
  r.warnings = std::move(run.warnings);
  r.failure = std::move(run.failure);
  if (run.config.outputs_in_memory) {
    r.echo_report = run.unit6.memory();
    r.report = run.unit8.memory();
  }
  return r;
}

RunResult run_deck(const std::filesystem::path& deck, const RunOptions& options) {
  RunConfig cfg;
  cfg.deck = deck;
  return run_configured(std::move(cfg), options, nullptr);
}

RunResult run_deck(const std::filesystem::path& deck, const RunOptions& options,
                   recio::OutputSet& outputs) {
  RunConfig cfg;
  cfg.deck = deck;
  return run_configured(std::move(cfg), options, &outputs);
}

RunResult run_deck_text(std::string_view text, const RunOptions& options, std::string name) {
  RunConfig cfg;
  cfg.deck = std::move(name);
  cfg.deck_in_memory = true;
  cfg.deck_text = std::string(text);
  return run_configured(std::move(cfg), options, nullptr);
}

}  // namespace linstab
