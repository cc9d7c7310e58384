#!/bin/bash
# Runs kelvorn-encrypt on every hostile file of a folder, one at a time, and checks the
# bounds each must keep: under 100 MB of peak memory (the peak resident set /usr/bin/time -v
# reports, which follows what the program allocates, not how busy the machine is), and
# either a protected output of at most 4 times the input plus 4 KB or a refusal that names
# a reason and leaves no output. Prints one line per file; the seconds column is for people
# reading the log, never judged (speed is what the benchmarks measure).
#
# A missing /usr/bin/time (the Debian package "time"), fixture folder or fixture file is a
# failure, not a reason to pass.
#
# usage: hostile_bounds.sh PROGRAM FOLDER
set -u
program=${1:?usage: hostile_bounds.sh PROGRAM FOLDER}
folder=${2:?usage: hostile_bounds.sh PROGRAM FOLDER}
if [ ! -x /usr/bin/time ]; then
  echo "FAILED: /usr/bin/time is missing (install the package 'time'; scripts/setup does)"
  exit 1
fi
if [ ! -d "$folder" ]; then
  echo "FAILED: no hostile fixtures at $folder"
  exit 1
fi
shopt -s nullglob
inputs=("$folder"/*.pdf)
if [ ${#inputs[@]} -eq 0 ]; then
  echo "FAILED: no hostile fixture files (*.pdf) in $folder"
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
echo "user" >"$scratch/password"
printf "%-30s %-8s %6s %9s %10s %10s\n" file result seconds "peak KB" "input" "output"
for input in "${inputs[@]}"; do
  name=$(basename "$input")
  rm -rf "$scratch/out"
  mkdir "$scratch/out"
  /usr/bin/time -v -o "$scratch/time" \
    "$program" -j1 --user-password-file "$scratch/password" -d "$scratch/out" "$input" \
    >"$scratch/stdout" 2>"$scratch/stderr"
  status=$?
  seconds=$(awk '/Elapsed \(wall clock\)/ {n = split($NF, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$scratch/time")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$scratch/time")
  in_size=$(stat -c %s "$input")
  output=$(find "$scratch/out" -type f | head -1)
  out_size=$([ -n "$output" ] && stat -c %s "$output" || echo -)
  result=protected
  [ "$status" -ne 0 ] && result=refused
  printf "%-30s %-8s %6s %9s %10s %10s\n" "$name" "$result" "${seconds:--}" "${peak:--}" "$in_size" "$out_size"
  problem=""
  if ! [[ "$peak" =~ ^[0-9]+$ ]]; then
    problem="$problem; no peak memory measured: $(cat "$scratch/time")"
  elif [ "$peak" -ge 102400 ]; then
    problem="$problem; peak ${peak} KB"
  fi
  if [ "$status" -eq 0 ]; then
    if [ -z "$output" ]; then
      problem="$problem; success claimed without an output"
    elif [ "$out_size" -gt $((4 * in_size + 4096)) ]; then
      problem="$problem; output of $out_size bytes"
    fi
  else
    if [ -n "$output" ]; then problem="$problem; refused but left $output"; fi
    if ! grep -q "^Failed! .*: ." "$scratch/stdout" "$scratch/stderr"; then
      problem="$problem; refused without a reason: $(cat "$scratch/stdout" "$scratch/stderr")"
    fi
    if [ "$status" -gt 2 ]; then problem="$problem; exit status $status"; fi
  fi
  if [ -n "$problem" ]; then
    echo "  FAILED ${problem#; }"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
