#!/usr/bin/env bash
# Runs the built kelvorn-encrypt on real folders and checks what it does to the user's files:
# modes of replaced and new outputs, links written through, long and non-UTF-8 names,
# non-UTF-8 passwords, interruption by signals and closed output, and the reasons given for
# file-system failures. Cases that need root (a small or read-only tmpfs, another user for
# permission failures) are skipped without it.
#
# Usage: file_safety.sh PATH-TO-kelvorn-encrypt PATH-TO-kelvorn_sample_pdf
set -u

usage="usage: file_safety.sh PATH-TO-kelvorn-encrypt PATH-TO-kelvorn_sample_pdf"
program=${1:?$usage}
sample_pdf=${2:?$usage}
work=$(mktemp -d /tmp/kelvorn-file-safety-XXXXXX)
mounts=()
cleanup() {
  for m in "${mounts[@]+"${mounts[@]}"}"; do umount "$m" 2>/dev/null; done
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
skipped=0
check() {  # check NAME CONDITION-STATUS
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $1" >&2
  fi
}
skip() {
  skipped=$((skipped + 1))
  echo "skip: $1" >&2
}
is_root() { [ "$(id -u)" -eq 0 ]; }
mode_of() { stat -c %a "$1"; }
no_temporaries() { ! find "$1" -name '.kv*.tmp' | grep -q .; }

# The tests' sample PDF with PAGES pages written to every PATH; PADDING bytes of spaces make
# each page's content larger.
make_pdfs() {  # make_pdfs PAGES PADDING PATH...
  "$sample_pdf" "$@" || { echo "FAIL: cannot make sample PDFs" >&2; exit 1; }
}

run() { "$program" --no-progress "$@" 2>>"$work/stderr.log"; }
export KELVORN_USER_PASSWORD=user KELVORN_OWNER_PASSWORD=owner
unset KELVORN_TEST_CORRUPT_OUTPUT KELVORN_TEST_HOLD_OUTPUT  # the cases that want them set them

umask 022

# --- 1. Replacing keeps mode, owner and group; 2. a new output is no more readable than its input
d=$work/modes
mkdir -p "$d/in" "$d/out"
make_pdfs 1 0 "$d/in/private.pdf"
chmod 600 "$d/in/private.pdf"
make_pdfs 1 0 "$d/in/group.pdf"
chmod 640 "$d/in/group.pdf"
run -q -d "$d/out" "$d/in"
check "a 0600 input gives a 0600 output" "$([ "$(mode_of "$d/out/private_Secure.pdf")" = 600 ]; echo $?)"
check "a 0640 input gives a 0640 output" "$([ "$(mode_of "$d/out/group_Secure.pdf")" = 640 ]; echo $?)"
chmod 600 "$d/out/group_Secure.pdf"
run -q --overwrite -d "$d/out" "$d/in/group.pdf"
check "--overwrite keeps the replaced file's 0600" "$([ "$(mode_of "$d/out/group_Secure.pdf")" = 600 ]; echo $?)"
cp "$d/in/group.pdf" "$d/in/inplace.pdf"
chmod 604 "$d/in/inplace.pdf"
run -q --keep-name --overwrite -d "$d/in" "$d/in/inplace.pdf"
check "--keep-name --overwrite in place keeps 0604" "$([ "$(mode_of "$d/in/inplace.pdf")" = 604 ]; echo $?)"
check "the replaced input is protected" "$(grep -aq /Encrypt "$d/in/inplace.pdf"; echo $?)"
if is_root && id nobody >/dev/null 2>&1; then
  cp "$d/in/group.pdf" "$d/in/owned.pdf"
  chown nobody "$d/in/owned.pdf"
  run -q --keep-name --overwrite -d "$d/in" "$d/in/owned.pdf"
  check "a replaced file keeps its owner" "$([ "$(stat -c %U "$d/in/owned.pdf")" = nobody ]; echo $?)"
else
  skip "owner carried over (needs root)"
fi
check "no temporaries after the mode runs" "$(no_temporaries "$d"; echo $?)"

# --- 3. A link at the output path is written through
d=$work/links
mkdir -p "$d/in" "$d/out" "$d/elsewhere"
make_pdfs 1 0 "$d/in/a.pdf"
make_pdfs 1 0 "$d/elsewhere/target.pdf"
chmod 640 "$d/elsewhere/target.pdf"
ln -s ../elsewhere/target.pdf "$d/out/a_Secure.pdf"
run -q -d "$d/out" "$d/in/a.pdf"
check "without --overwrite an existing link target is refused" "$([ $? -eq 1 ] && ! grep -aq /Encrypt "$d/elsewhere/target.pdf"; echo $?)"
run -q --overwrite -d "$d/out" "$d/in/a.pdf"
check "the link stays a link" "$([ -L "$d/out/a_Secure.pdf" ]; echo $?)"
check "the link's target is protected" "$(grep -aq /Encrypt "$d/elsewhere/target.pdf"; echo $?)"
check "the link's target keeps its mode" "$([ "$(mode_of "$d/elsewhere/target.pdf")" = 640 ]; echo $?)"
check "no temporaries beside the link's target" "$(no_temporaries "$d"; echo $?)"

# --- 4. Temporary names fit every output name that fits
d=$work/long
mkdir -p "$d/in" "$d/out"
long=$(printf 'x%.0s' $(seq 1 251)).pdf
cjk=$(printf '\xe6\x96\x87%.0s' $(seq 1 76))
make_pdfs 1 0 "$d/in/$long"
make_pdfs 1 0 "$d/in/$cjk.pdf"
run -q --keep-name -d "$d/out" "$d/in/$long"
check "a 255-byte output name is written" "$([ -f "$d/out/$long" ]; echo $?)"
run -q -d "$d/out" "$d/in/$cjk.pdf"
check "76 CJK characters with the suffix are written" "$([ -f "$d/out/${cjk}_Secure.pdf" ]; echo $?)"

# --- 5. One rename per file, no fsync per new file
d=$work/batch
mkdir -p "$d/in" "$d/out"
make_pdfs 1 0 $(for i in $(seq -w 1 40); do echo "$d/in/doc-$i.pdf"; done)
if command -v strace >/dev/null 2>&1 && strace -f -o /dev/null true 2>/dev/null; then
  strace -f -qq -e trace=rename,renameat,renameat2,fsync,fdatasync,syncfs -o "$d/trace" \
    "$program" --no-progress -q -d "$d/out" "$d/in" 2>>"$work/stderr.log"
  renames=$(grep -cE '^[0-9]+ +rename' "$d/trace")
  fsyncs=$(grep -cE '^[0-9]+ +f(data)?sync\(' "$d/trace")
  check "40 new files: 40 renames (got $renames)" "$([ "$renames" -eq 40 ]; echo $?)"
  check "40 new files: no fsync per file (got $fsyncs)" "$([ "$fsyncs" -lt 10 ]; echo $?)"
else
  skip "rename and sync counts (needs strace)"
fi
check "40 outputs" "$([ "$(ls "$d/out" | wc -l)" -eq 40 ]; echo $?)"

# --- 7. File names are bytes
d=$work/latin1
mkdir -p "$d/in" "$d/out"
make_pdfs 1 0 "$d/in/r"$'\xe9'"sum"$'\xe9'".pdf"
make_pdfs 2 0 "$d/in/r"$'\xe8'"sum"$'\xe8'".pdf"
out=$(run -d "$d/out" "$d/in")
check "two Latin-1 names are both protected" "$([ $? -eq 0 ]; echo $?)"
check "outputs keep the names' bytes" "$([ -f "$d/out/r"$'\xe9'"sum"$'\xe9'"_Secure.pdf" ] && [ -f "$d/out/r"$'\xe8'"sum"$'\xe8'"_Secure.pdf" ]; echo $?)"
check "reports show the names escaped" "$(printf '%s' "$out" | grep -q 'r\\xe9sum\\xe9_Secure.pdf'; echo $?)"
out=$("$program" --info "$d/in/r"$'\xe9'"sum"$'\xe9'".pdf" "$d/in/r"$'\xe8'"sum"$'\xe8'".pdf" 2>>"$work/stderr.log")
check "--info reads Latin-1 names (exit 0)" "$([ $? -eq 0 ]; echo $?)"
check "--info heads each file with its name escaped" "$(printf '%s\n' "$out" | grep -qxF "$d/in/r\xe9sum\xe9.pdf" && printf '%s\n' "$out" | grep -qxF "$d/in/r\xe8sum\xe8.pdf"; echo $?)"
check "--info reads each Latin-1 file's pages" "$([ "$(printf '%s\n' "$out" | grep -cxF '  Pages: 1')" -eq 1 ] && [ "$(printf '%s\n' "$out" | grep -cxF '  Pages: 2')" -eq 1 ]; echo $?)"
out=$("$program" --info --json "$d/in" 2>>"$work/stderr.log")
check "--info --json names a Latin-1 file escaped" "$([ $? -eq 0 ] && printf '%s' "$out" | grep -qF "{\"file\":\"$d/in/r\\\\xe8sum\\\\xe8.pdf\",\"status\":\"read\""; echo $?)"
out=$("$program" --info "$d/in/m"$'\xe9'"ssing.pdf" 2>>"$work/stderr.log")
check "--info on a missing Latin-1 name: exit 1 and the reason" "$([ $? -eq 1 ] && [ "$out" = "Failed! $d/in/m\xe9ssing.pdf: the file does not exist" ]; echo $?)"

# --- 8. A password that is not UTF-8 is refused, never changed
d=$work/passwords
mkdir -p "$d/in"
make_pdfs 1 0 "$d/in/a.pdf"
printf 'caf\xe9\n' >"$d/latin1-password"
KELVORN_USER_PASSWORD=$'caf\xe9' run -q -d "$d/out-env" "$d/in/a.pdf"
check "Latin-1 password from the environment: exit 2" "$([ $? -eq 2 ] && [ ! -e "$d/out-env/a_Secure.pdf" ]; echo $?)"
run -q --user-password-file "$d/latin1-password" -d "$d/out-file" "$d/in/a.pdf"
check "Latin-1 password from a file: exit 2" "$([ $? -eq 2 ] && [ ! -e "$d/out-file/a_Secure.pdf" ]; echo $?)"
KELVORN_USER_PASSWORD= run -q -u '' -d "$d/out-empty" "$d/in/a.pdf"
check "-u '' with an owner password: restrictions only" "$([ $? -eq 0 ] && [ -f "$d/out-empty/a_Secure.pdf" ]; echo $?)"

# --- 11. Interruption: report what was done, leave no temporaries, exit 128 + signal
# KELVORN_TEST_HOLD_OUTPUT holds the run once the first file's output sits in its temporary
# (the ready file says so) until the signal arrives: the signal always meets the same
# moment, one file in hand and four not started.
d=$work/signals
mkdir -p "$d/in" "$d/few"
make_pdfs 3 20000 $(for i in $(seq -w 1 300); do echo "$d/in/doc-$i.pdf"; done)
make_pdfs 1 0 $(for i in 1 2 3 4 5; do echo "$d/few/doc-$i.pdf"; done)
for case in INT:130 TERM:143 HUP:129; do
  signal=${case%%:*}
  status=${case##*:}
  out_dir=$d/out-$signal
  ready=$d/ready-$signal
  KELVORN_TEST_HOLD_OUTPUT=$ready "$program" --no-progress -j 1 -d "$out_dir" "$d/few" \
    >"$d/report-$signal" 2>>"$work/stderr.log" &
  pid=$!
  # Waits for the hold, not for time to pass; the bound only keeps a broken hold from
  # hanging the script.
  for _ in $(seq 1 3000); do
    [ -e "$ready" ] && break
    sleep 0.01
  done
  check "SIG$signal: the run reaches the hold" "$([ -e "$ready" ]; echo $?)"
  check "SIG$signal: the held file's temporary is on the disk" "$(! no_temporaries "$out_dir"; echo $?)"
  kill -s "$signal" "$pid"
  wait "$pid"
  got=$?
  written=$(find "$out_dir" -name '*_Secure.pdf' | wc -l)
  lines=$(grep -c '^Succeed!' "$d/report-$signal")
  check "SIG$signal exits $status (got $got)" "$([ "$got" -eq "$status" ]; echo $?)"
  check "SIG$signal leaves no temporaries" "$(no_temporaries "$out_dir"; echo $?)"
  check "SIG$signal: the file in hand is finished, no other is started ($written outputs, $lines lines)" "$([ "$written" -eq 1 ] && [ "$lines" -eq 1 ] && [ -f "$out_dir/doc-1_Secure.pdf" ]; echo $?)"
  check "SIG$signal: the summary is printed" "$(grep -qx 'PDF encryption interrupted: 1 of 5 files protected, 0 failed, 4 not started.' "$d/report-$signal"; echo $?)"
done
"$program" --no-progress -j 1 -d "$d/out-pipe" "$d/in" 2>>"$work/stderr.log" | head -n 1 >/dev/null
pipe_status=${PIPESTATUS[0]}
check "a closed pipe stops the run with 141 (got $pipe_status)" "$([ "$pipe_status" -eq 141 ]; echo $?)"
check "a closed pipe leaves no temporaries" "$(no_temporaries "$d/out-pipe"; echo $?)"
if [ -w /dev/full ]; then
  "$program" --no-progress --json -d "$d/out-full" "$d/in/doc-001.pdf" >/dev/full 2>>"$work/stderr.log"
  check "--json > /dev/full is not a success" "$([ $? -ne 0 ]; echo $?)"
  for format in text json; do
    args=(--info "$d/in/doc-001.pdf")
    [ "$format" = json ] && args+=(--json)
    "$program" "${args[@]}" >/dev/full 2>"$d/info-full.err"
    status=$?
    check "--info ($format) > /dev/full: exit 1 (got $status)" "$([ "$status" -eq 1 ]; echo $?)"
    check "--info ($format) > /dev/full says why" "$(grep -qF 'kelvorn-encrypt: standard output cannot be written; the run stopped' "$d/info-full.err"; echo $?)"
  done
else
  skip "/dev/full"
fi

# --- 12. Reasons name the path and the system's words
d=$work/reasons
mkdir -p "$d/in"
make_pdfs 1 0 "$d/in/a.pdf"
mkfifo "$d/in/fifo.pdf"
ln -s loop.pdf "$d/in/loop.pdf"
out=$(run -d "$d/out" "$d/in/fifo.pdf" "$d/in/loop.pdf" /dev/zero)
check "explicit FIFO, link loop, device: exit 1" "$([ $? -eq 1 ]; echo $?)"
check "a FIFO is not a regular file" "$(printf '%s' "$out" | grep -q "fifo.pdf: the file cannot be read: not a regular file"; echo $?)"
check "a link loop says so" "$(printf '%s' "$out" | grep -q "loop.pdf: the file cannot be read: Too many levels of symbolic links"; echo $?)"
mkdir "$d/folder.pdf"
make_pdfs 1 0 "$d/folder.pdf/inner.pdf"
run -q -d "$d/out-folder" "$d/folder.pdf"
check "a folder named x.pdf is a folder" "$([ $? -eq 0 ] && [ -f "$d/out-folder/inner_Secure.pdf" ]; echo $?)"
touch "$d/plain-file"
out=$("$program" --no-progress --dry-run -d "$d/plain-file" "$d/in/a.pdf" 2>&1)
check "--dry-run with -d a regular file: exit 1, Not a directory" "$([ $? -eq 1 ] && printf '%s' "$out" | grep -q "cannot be used: Not a directory"; echo $?)"
out=$(run --dry-run --keep-name -d "$d/out-long" "$d/in/$(printf 'y%.0s' $(seq 1 300)).pdf")
check "--dry-run refuses a name too long (exit 1)" "$([ $? -eq 1 ] && printf '%s' "$out" | grep -q "File name too long"; echo $?)"
mkdir "$d/empty"
out=$("$program" --no-progress -q -d "$d/out-empty" "$d/empty" 2>&1)
check "an empty folder under -q: exit 0 and silent" "$([ $? -eq 0 ] && [ -z "$out" ]; echo $?)"

as_other() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
chmod 755 "$work" "$d" "$d/in"
if is_root && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1 &&
  as_other test -x "$program" 2>/dev/null; then
  cp "$d/in/a.pdf" "$d/in/secret.pdf"
  chmod 000 "$d/in/secret.pdf"
  chmod 644 "$d/in/a.pdf"
  mkdir -p "$d/locked"
  chmod 555 "$d/locked"
  out=$(as_other env KELVORN_USER_PASSWORD=user "$program" --no-progress -d /tmp/kelvorn-nobody-$$ "$d/in/secret.pdf" 2>&1)
  check "an unreadable input: Permission denied" "$(printf '%s' "$out" | grep -q "secret.pdf: the file cannot be read: Permission denied"; echo $?)"
  rm -rf /tmp/kelvorn-nobody-$$
  out=$(as_other env KELVORN_USER_PASSWORD=user "$program" --no-progress -d "$d/locked/sub" "$d/in/a.pdf" 2>&1)
  check "-d under a read-only parent says Permission denied" "$(printf '%s' "$out" | grep -q "Permission denied"; echo $?)"
  out=$(as_other env KELVORN_USER_PASSWORD=user "$program" --no-progress --dry-run -d "$d/locked" "$d/in/a.pdf" 2>&1)
  check "--dry-run finds a folder it cannot write (exit 1)" "$([ $? -eq 1 ] && printf '%s' "$out" | grep -q "Permission denied"; echo $?)"
else
  skip "permission reasons (needs root to act as another user who can run the program)"
fi

if is_root && mount -t tmpfs -o size=64k tmpfs "$(mkdir -p "$d/small" && echo "$d/small")" 2>/dev/null; then
  mounts+=("$d/small")
  make_pdfs 2 100000 "$d/in/big.pdf"
  out=$(run -d "$d/small" "$d/in/big.pdf")
  check "a full folder: No space left on device" "$(printf '%s' "$out" | grep -q "could not be written: No space left on device"; echo $?)"
  check "a full folder keeps no temporaries" "$(no_temporaries "$d/small"; echo $?)"
  mkdir -p "$d/ro"
  if mount -t tmpfs -o size=64k,ro tmpfs "$d/ro" 2>/dev/null; then
    mounts+=("$d/ro")
    out=$("$program" --no-progress -d "$d/ro" "$d/in/a.pdf" 2>&1)
    check "a read-only folder: exit 1, Read-only file system" "$([ $? -eq 1 ] && printf '%s' "$out" | grep -q "'$d/ro' cannot be used: Read-only file system"; echo $?)"
    out=$("$program" --no-progress --dry-run -d "$d/ro/sub" "$d/in/a.pdf" 2>&1)
    check "--dry-run finds the read-only folder too" "$([ $? -eq 1 ] && printf '%s' "$out" | grep -q "Read-only file system"; echo $?)"
  fi
else
  skip "full and read-only file systems (need root and tmpfs)"
fi

echo "file_safety: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
