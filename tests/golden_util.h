// Helpers for end-to-end tests: run a deck in a scratch folder, in process,
// and compare the files it writes with golden copies under tests/golden/.
// Set LINSTAB_UPDATE_GOLDEN=1 to (re)write the golden files from a run.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "run/driver.h"

namespace linstab::testing {

inline std::filesystem::path source_dir() { return LINSTAB_SOURCE_DIR; }

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// A fresh, empty scratch folder, removed when the object goes.
class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("linstab-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What a run left behind.
struct RunOutput {
  int status = -1;        // exit status of the run
  std::string stab6;      // STAB6.DAT
  std::string stab8;      // STAB8.DAT
  std::string stab6_failed;  // STAB6.DAT.failed: the echo a failed run kept
  std::string console;    // progress lines
  std::string errors;     // warnings and diagnostics
  std::filesystem::path dir;  // the folder the run used
};

// The configuration of a run of deck text held in memory, with its reports
// kept in memory.
inline RunConfig memory_config(const std::string& deck, bool legacy_roots = false,
                               std::ostream* console = nullptr, std::ostream* errors = nullptr) {
  RunConfig cfg;
  cfg.deck_in_memory = true;
  cfg.deck_text = deck;
  cfg.outputs_in_memory = true;
  cfg.legacy_roots = legacy_roots;
  cfg.console = console;
  cfg.errors = errors;
  return cfg;
}

// Runs whatever stands as navion.dat in the scratch folder (perhaps
// nothing), in process.
inline RunOutput run_in_dir(const ScratchDir& dir, bool legacy_roots = false,
                            bool ignore_direct_input = false) {
  std::ostringstream console, errors;
  RunConfig cfg;
  cfg.deck = dir.path() / "navion.dat";
  cfg.output_dir = dir.path();
  cfg.console = &console;
  cfg.errors = &errors;
  cfg.legacy_roots = legacy_roots;
  cfg.ignore_direct_input = ignore_direct_input;
  Run run(cfg);
  RunOutput out;
  out.status = run_analysis(run);
  out.stab6 = read_file(dir.path() / "STAB6.DAT");
  out.stab8 = read_file(dir.path() / "STAB8.DAT");
  out.stab6_failed = read_file(dir.path() / "STAB6.DAT.failed");
  out.console = console.str();
  out.errors = errors.str();
  out.dir = dir.path();
  return out;
}

// Runs the deck text as navion.dat in the scratch folder, in process.
inline RunOutput run_deck_text(const ScratchDir& dir, const std::string& deck,
                               bool legacy_roots = false, bool ignore_direct_input = false) {
  write_file(dir.path() / "navion.dat", deck);
  return run_in_dir(dir, legacy_roots, ignore_direct_input);
}

inline RunOutput run_deck_file(const ScratchDir& dir, const std::filesystem::path& deck,
                               bool legacy_roots = false, bool ignore_direct_input = false) {
  return run_deck_text(dir, read_file(deck), legacy_roots, ignore_direct_input);
}

// Compares `actual` with the golden file tests/golden/<rel>, byte for byte.
inline void expect_golden(const std::string& actual, const std::string& rel) {
  const std::filesystem::path p = source_dir() / "tests" / "golden" / rel;
  const char* update = std::getenv("LINSTAB_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    write_file(p, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(p)) << "missing golden file " << p;
  EXPECT_EQ(actual, read_file(p)) << "differs from golden file " << p;
}

// Runs an example deck (a path under the source folder) and compares its
// three outputs with tests/golden/<name>/.
inline RunOutput expect_example_golden(const std::string& deck, const std::string& name) {
  ScratchDir dir;
  RunOutput out = run_deck_file(dir, source_dir() / deck);
  EXPECT_EQ(out.status, 0) << out.errors;
  expect_golden(out.stab6, name + "/STAB6.DAT");
  expect_golden(out.stab8, name + "/STAB8.DAT");
  expect_golden(out.console, name + "/console.txt");
  return out;
}

}  // namespace linstab::testing
