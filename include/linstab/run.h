// A whole batch run in process: read the deck (a file or text), build the
// linear model, analyse its modes when the deck asks for it, write STAB6.DAT
// and STAB8.DAT (or keep them in memory), and get back one value with
// everything the run found.  The mode summary, the JSON results, the plots,
// the flying-qualities verdicts, the responses and the control analysis of
// the command line are all made from this value.
//
//   linstab::RunOptions options;
//   options.reports_in_memory = true;
//   const linstab::RunResult r = linstab::run_deck("navion.dat", options);
//   if (r.complete && r.modal)
//     for (const linstab::Mode& m : r.modal->modes) ...
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "linstab/controls.h"
#include "linstab/deck.h"
#include "linstab/derivatives.h"
#include "linstab/diagnostics.h"
#include "linstab/modal.h"
#include "linstab/model.h"
#include "linstab/version.h"

namespace linstab {

// Release of the program, as --version shows it and the JSON results carry it.
inline constexpr const char* kVersion = LINSTAB_VERSION_STRING;

// How a deck is run.
struct RunOptions {
  std::filesystem::path output_dir = ".";  // folder of STAB6.DAT and STAB8.DAT
  bool reports_in_memory = false;  // keep the reports in RunResult instead of writing files
  bool legacy_roots = false;       // report the polynomial roots unverified
  // Keep the directly given derivatives of an INFO2 = 2 or 3 deck out of the
  // matrices (read, not applied, as --direct-input=ignore).
  bool ignore_direct_input = false;
  // Write the reports in place as the records come (a failed run then
  // leaves partial files) instead of replacing both when the run completes.
  bool partial_reports = false;
  std::ostream* console = nullptr;  // progress lines; nullptr: none
  std::ostream* errors = nullptr;   // warnings and diagnostics as they happen; nullptr: none
  std::string missing_deck_detail;  // detail line when the deck is missing ("" the standard one)
};

// Everything a run found.  A run that did not complete keeps what it had:
// the deck as far as it was read, and the model when the failure came after it.
struct RunResult {
  std::string deck_path;    // the deck as opened (or the name of deck text)
  int exit_status = 0;      // 0 complete, 1 input or output failure
  bool complete = false;    // the run went through to its end
  Deck deck;                // the deck as read
  std::optional<LinearModel> model;    // the linear model, once built
  std::optional<ModalAnalysis> modal;  // the eigen-analysis, when the deck asks for it (IEIG)
  std::vector<Warning> warnings;       // every warning of the run, in the order shown
  std::optional<Diagnostic> failure;   // what ended the run, when it did not complete
  std::string diagnostics;  // everything written to the error stream
  std::string echo_report;  // STAB6.DAT, when RunOptions::reports_in_memory
  std::string report;       // STAB8.DAT, when RunOptions::reports_in_memory
  // The derivative set, when the run's input is a derivatives file
  // (run_derivatives_file): `deck` is then its deck equivalent (deck_of)
  // and no reports are written.
  std::optional<Derivatives> derivatives;

  // The run completed and its eigen-analysis ran.
  bool has_modes() const { return complete && modal.has_value(); }
};

// Runs the deck file at `deck`.  Never throws for a bad deck or a report
// that cannot be written: the result says what went wrong.
RunResult run_deck(const std::filesystem::path& deck, const RunOptions& options = {});
// Runs deck text held in memory; `name` is the file name shown in diagnostics.
RunResult run_deck_text(std::string_view text, const RunOptions& options = {},
                        std::string name = "navion.dat");

// Runs the derivatives file at `file` in place of a deck: the model of its
// derivative set (model_from_derivatives) and its modes.  STAB6.DAT and
// STAB8.DAT are made from a deck and are not written (output_dir and the
// report options are not used).  A file that does not read ends the run as
// a deck that does not read does: exit_status 1, `failure` naming the file
// and the key.  Never throws for a bad file.
RunResult run_derivatives_file(const std::filesystem::path& file, const RunOptions& options = {});
// The same for derivatives JSON text; `name` is the file name in diagnostics.
RunResult run_derivatives_text(std::string_view text, const RunOptions& options = {},
                               std::string name = "derivatives.json");

// The input matrix of a run's controls: those of `controls` about the
// run's flight condition (the deck's, or the derivative set's), or, for a
// run of a derivatives file given no controls file (controls.file empty),
// the file's own controls.
InputMatrix run_inputs(const RunResult& r, const ControlSet& controls);

// The name of each deck's report folder when several decks run together (a
// study over decks, or a batch of decks), under the output folder: the
// deck's file stem, and for decks that share a stem as many of its parent
// folders as tell it from the others (airship/navion.dat and
// navion/navion.dat report to airship/navion and navion/navion).  `error`
// names two decks that cannot be told apart so (given twice, or differing
// only in their extension or in what lies before a "..").
struct DeckFolderNames {
  std::vector<std::string> names;  // one per deck, "/" between folders
  std::string error;               // "" or why the decks cannot be named apart
};
DeckFolderNames deck_folder_names(const std::vector<std::string>& decks, const std::string& output_dir);

}  // namespace linstab
