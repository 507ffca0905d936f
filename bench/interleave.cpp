// Whole-process times of several commands, run in turn: one run of each,
// then the next round, so that a change in the machine's load falls on
// every command alike (a benchmark tool that runs each command's runs
// together lets the load of one stretch of time fall on one command).
//
//   process_interleave RUNS WARMUP 'NAME=COMMAND WORDS' ...
//
// A command's words are split at spaces; its standard output goes to
// /dev/null.  Prints one line per command: NAME, median, minimum and mean
// in milliseconds.  Exit status 1 when a run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<double> ms;
};

double now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// One run; its time in milliseconds, or a negative value when it failed.
double run(const Command& c, const posix_spawn_file_actions_t* actions) {
  std::vector<char*> argv;
  for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const double start = now_ms();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  const double t = now_ms() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: process_interleave RUNS WARMUP 'NAME=COMMAND WORDS' ...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  std::vector<Command> commands;
  for (int i = 3; i < argc; ++i) {
    const std::string spec = argv[i];
    const std::size_t eq = spec.find('=');
    if (eq == std::string::npos) return 2;
    Command c{spec.substr(0, eq), {}, {}};
    std::istringstream words(spec.substr(eq + 1));
    for (std::string w; words >> w;) c.words.push_back(w);
    if (c.words.empty()) return 2;
    commands.push_back(std::move(c));
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (int r = 0; r < warmup + runs; ++r) {
    for (Command& c : commands) {
      const double t = run(c, &actions);
      if (t < 0) {
        std::fprintf(stderr, "process_interleave: %s failed\n", c.name.c_str());
        return 1;
      }
      if (r >= warmup) c.ms.push_back(t);
    }
  }
  for (Command& c : commands) {
    std::sort(c.ms.begin(), c.ms.end());
    const std::size_t n = c.ms.size();
    const double median = n % 2 == 1 ? c.ms[n / 2] : (c.ms[n / 2 - 1] + c.ms[n / 2]) / 2;
    double sum = 0;
    for (double t : c.ms) sum += t;
    std::printf("%s %.4f %.4f %.4f\n", c.name.c_str(), median, c.ms.front(), sum / static_cast<double>(n));
  }
  return 0;
}
