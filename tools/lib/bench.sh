# SPDX-License-Identifier: Zlib
# shellcheck shell=bash
# Sourced by tools/bench-cpu, tools/bench-saver and tools/bench-scr:
# processes and their CPU time, and an Xvfb of the benchmark's own.
#   running PID              true while the process runs (not gone, not a zombie)
#   cpu_ns PID               nanoseconds it has spent on a CPU, user and system,
#                            over its threads (/proc/PID/task/*/schedstat):
#                            far finer than the clock ticks of /proc/PID/stat
#   median N...              the median of the numbers
#   per_second NS SECONDS    nanoseconds of CPU over that many seconds, as CPU
#                            seconds per second, three decimals
#   ratio A B                A / B, two decimals, or "-" unless B > 0
#   start_xvfb DIR WxHxD     starts Xvfb (-displayfd, -noreset), its log in DIR;
#                            sets xvfb_pid and display, or exits 1
#   stop_xvfb                stops that Xvfb by its pid and reaps it
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

cpu_ns() {
  local total=0 t v
  for t in /proc/"$1"/task/*/schedstat; do
    read -r v _ <"$t" 2>/dev/null || continue
    total=$((total + v))
  done
  echo "$total"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

per_second() { awk -v ns="$1" -v s="$2" 'BEGIN { printf "%.3f", ns / 1e9 / s }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

xvfb_pid=
display=
start_xvfb() {
  local dir=$1 screen=$2
  : >"$dir/display"
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    grep -q . "$dir/display" 2>/dev/null && break
    running "$xvfb_pid" || { cat "$dir/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  display=:$(head -n 1 "$dir/display")
  [ "$display" != ":" ] || { echo "Xvfb gave no display number" >&2; exit 1; }
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
}
