// One batch run: where the deck is and where the reports go, the run
// context (units, console, warnings), and the values the run produced.
// Several runs may live in one process.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "kernel/state/context.h"
#include "linstab/deck.h"
#include "linstab/modal.h"
#include "linstab/model.h"

namespace linstab {

// How a run is set up: where the deck is, where the reports go, where the
// console lines and the warnings are shown.
struct RunConfig {
  std::filesystem::path deck = "navion.dat";   // unit 4, opened "OLD"
  std::filesystem::path output_dir = ".";      // folder of STAB6.DAT and STAB8.DAT
  bool deck_in_memory = false;                 // take the deck from deck_text instead
  std::string deck_text;                       // deck contents when deck_in_memory
  bool outputs_in_memory = false;              // keep STAB6/STAB8 in memory (tests, fuzzing)
  std::ostream* console = nullptr;             // progress lines; nullptr: none
  std::ostream* errors = nullptr;              // warnings and diagnostics; nullptr: none
  bool legacy_roots = false;                   // report the polynomial roots unverified
  bool ignore_direct_input = false;            // direct-input values read, not applied
  // How STAB6.DAT and STAB8.DAT are written: into `outputs` (committed or
  // failed by its owner) when given, else into a set of the run's own that
  // replaces them when the run completes; with partial_reports, in place as
  // the records come.
  recio::OutputSet* outputs = nullptr;
  bool partial_reports = false;
  std::string missing_deck_detail;             // detail line when the deck is missing ("" standard)
};

// A whole batch run.
struct Run : RunContext {
  explicit Run(RunConfig cfg)
      : RunContext(cfg.console, cfg.errors), config(std::move(cfg)) {}

  RunConfig config;
  bool deck_read = false;              // every record of the deck was read
  Deck deck;                           // the deck as read (so far, when the reading failed)
  std::optional<LinearModel> model;    // the linear model, once built
  std::optional<ModalAnalysis> modal;  // the eigen-analysis, when the deck asks for it
  std::optional<Diagnostic> failure;   // what ended the run, when it did not complete
};

}  // namespace linstab
