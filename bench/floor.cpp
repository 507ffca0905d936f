// The floor of a run's whole-process time: a minimal C++ program that does
// only what every run must, reading the deck and writing small files.
//
//   process_floor [--durable] [--files N] [DECK]
//
// DECK defaults to navion.dat.  It writes FLOOR6.DAT (the deck) and
// FLOOR8.DAT (its first 80 bytes), and with --files N (2 to 8) N files in
// all, the others FLOOR1.DAT, FLOOR2.DAT, ... holding the deck.  Plainly
// they are written in place.  With --durable each is written the way a run
// must make its outputs last: to a temporary beside it, the temporaries
// synced (each on a thread of its own, so that their waits overlap), then
// renamed over the files, then the folder synced.  In a folder in memory
// (tmpfs, ramfs), where a sync has nothing to wait for, they are synced one
// after another, without the threads' start, as linstab does there.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct File {
  std::string name;
  std::string text;
};

bool write_plain(const std::vector<File>& files) {
  bool ok = true;
  for (const File& f : files) {
    std::ofstream out(f.name, std::ios::binary | std::ios::trunc);
    out << f.text;
    out.close();
    ok = ok && out;
  }
  return ok;
}

bool write_durable(const std::vector<File>& files) {
  std::vector<int> fds;
  for (const File& f : files) {
    const int fd = ::open((f.name + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || !write_all(fd, f.text)) return false;
    fds.push_back(fd);
  }
  std::vector<int> synced(fds.size(), -1);
  struct statfs fs {};
  const bool in_memory =
      ::fstatfs(fds[0], &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < fds.size(); ++k) {
    if (in_memory)
      synced[k] = ::fsync(fds[k]);
    else
      threads.emplace_back([&, k] { synced[k] = ::fsync(fds[k]); });
  }
  synced[0] = ::fsync(fds[0]);
  for (std::thread& t : threads) t.join();
  bool ok = true;
  for (std::size_t k = 0; k < fds.size(); ++k) ok = ::close(fds[k]) == 0 && synced[k] == 0 && ok;
  for (const File& f : files) ok = ok && ::rename((f.name + ".tmp").c_str(), f.name.c_str()) == 0;
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool durable = false;
  int count = 2;
  const char* deck_name = "navion.dat";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--durable") {
      durable = true;
    } else if (a == "--files" && i + 1 < argc) {
      const std::string_view n = argv[++i];
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), count);
      if (ec != std::errc() || end != n.data() + n.size() || count < 2 || count > 8) return 2;
    } else {
      deck_name = argv[i];
    }
  }
  std::ifstream in(deck_name, std::ios::binary);
  if (!in) return 1;
  const std::string deck{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<File> files = {{"FLOOR6.DAT", deck}, {"FLOOR8.DAT", deck.substr(0, 80) + "\r\n"}};
  for (int k = 2; k < count; ++k) files.push_back({"FLOOR" + std::to_string(k - 1) + ".DAT", deck});
  return (durable ? write_durable(files) : write_plain(files)) ? 0 : 1;
}
