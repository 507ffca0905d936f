#!/usr/bin/env bash
# Whole-process time of linstab on the Navion example against the floor of
# any run: a minimal C++ program (bench/floor.cpp), linked as the program is,
# that only reads the deck and writes the files, plainly (2 files in place)
# and durably (2 or 4 files through synced temporaries, renamed, the folder
# synced: what a run's outputs need).  linstab -q writes 2 files, the run
# with summary, JSON and plot 4.  The commands run in turn, one run of each
# per round (bench/interleave.cpp), so that the machine's load falls on each
# alike, in a scratch folder on tmpfs (/dev/shm) unless LINSTAB_BENCH_DIR
# names another (a folder on a disk, to time the syncs).
#
#   bench/process.sh [BUILD] [RUNS]    (default: build, 1000 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-1000}
cmake --build "$build" --target linstab process_floor process_interleave -j "$(nproc)" >/dev/null

base=${LINSTAB_BENCH_DIR:-$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")}
dir=$(mktemp -d "$base/linstab-process.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp examples/navion/navion.dat "$dir/"
linstab=$(realpath "$build/linstab")
floor=$(realpath "$build/process_floor")
timer=$(realpath "$build/process_interleave")

(cd "$dir" && "$timer" "$runs" $((runs / 10 + 1)) \
  "floor=$floor navion.dat" \
  "durable2=$floor --durable navion.dat" \
  "durable4=$floor --durable --files 4 navion.dat" \
  "plain=$linstab -q" \
  "all=$linstab -q --summary --json j.json --plot p.svg") >"$dir/times.txt"

echo "Whole-process time of the Navion example, $runs runs each, in $base ($(stat -f -c %T "$dir"))"
awk '
  { name[NR] = $1; med[NR] = $2; lo[NR] = $3; mean[NR] = $4; at[$1] = NR }
  END {
    label["floor"] = "floor (reads the deck, writes 2 files)"
    label["durable2"] = "durable floor, 2 files"
    label["durable4"] = "durable floor, 4 files"
    label["plain"] = "linstab -q"
    label["all"] = "linstab -q --summary --json --plot"
    durable["plain"] = "durable2"; durable["all"] = "durable4"
    printf "%-40s %10s %8s %8s %13s %15s\n", "", "median ms", "min ms", "mean ms", "/ floor", "/ durable floor"
    for (i = 1; i <= NR; ++i) {
      d = durable[name[i]]
      printf "%-40s %10.3f %8.3f %8.3f %7.2fx med", label[name[i]], med[i], lo[i], mean[i], med[i] / med[at["floor"]]
      if (d != "") printf " %9.2fx med", med[i] / med[at[d]]
      printf "\n"
    }
  }' "$dir/times.txt"
