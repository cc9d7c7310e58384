#!/usr/bin/env bash
# check_layering_test.sh CHECK: runs the layering check on small made-up trees, each with one
# fault (or none), and expects its verdict and the line that names the fault.
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that keeps every rule: engine on pdf on base, app and cli on the engine.
make_tree() {
  local tree=$1
  mkdir -p "$tree"/{base,pdf,engine,app,cli}
  echo '#pragma once' >"$tree/base/bytes.h"
  printf '#include "base/bytes.h"\n' >"$tree/pdf/document.cpp"
  printf '#include "pdf/document.h"\n#include "base/bytes.h"\n' >"$tree/engine/job.cpp"
  printf '#include "engine/job.h"\n' >"$tree/app/form.cpp"
  printf '#include "engine/job.h"\n#include "cli/options.h"\n' >"$tree/cli/main.cpp"
  echo 'kelvorn_library(base)' >"$tree/base/CMakeLists.txt"
  echo 'kelvorn_library(pdf kelvorn_base)' >"$tree/pdf/CMakeLists.txt"
  echo 'kelvorn_library(engine kelvorn_base kelvorn_pdf)' >"$tree/engine/CMakeLists.txt"
  printf 'add_library(kelvorn_app)\ntarget_link_libraries(kelvorn_app kelvorn_engine)\n' \
    >"$tree/app/CMakeLists.txt"
  printf '# kelvorn_pdf is named in a comment only\nadd_library(kelvorn_cli)\n' \
    >"$tree/cli/CMakeLists.txt"
  echo 'target_link_libraries(kelvorn_cli kelvorn_engine)' >>"$tree/cli/CMakeLists.txt"
}

# name | change to the good tree | expected exit status | expected line
cases=(
  "a tree that keeps the rules||0|layering ok"
  "a lower folder includes a higher one|printf '#include \"pdf/document.h\"\n' >>base/bytes.h|1|upward include: .*base/bytes.h"
  "cli includes app|printf '#include \"app/form.h\"\n' >>cli/main.cpp|1|sibling include: .*cli/main.cpp"
  "app includes cli|printf '#include \"cli/options.h\"\n' >>app/form.cpp|1|sibling include: .*app/form.cpp"
  "a library links one it does not include|echo 'kelvorn_library(pdf kelvorn_base kelvorn_engine)' >pdf/CMakeLists.txt|1|pdf/CMakeLists.txt links .*engine"
  "a library includes one it does not link|echo 'kelvorn_library(engine kelvorn_pdf)' >engine/CMakeLists.txt|1|engine/CMakeLists.txt links { pdf } but its sources include { base pdf }"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r name change status line <<<"$c"
  n=$((n + 1))
  tree="$work/$n"
  make_tree "$tree"
  (cd "$tree" && eval "$change")
  out=$("$check" "$tree" 2>&1)
  got=$?
  if [ "$got" -ne "$status" ] || ! grep -qE -- "$line" <<<"$out"; then
    echo "FAIL: $name: exit $got (expected $status); output:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
echo "$((n - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
