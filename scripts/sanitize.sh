#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole suite there. Any sanitizer report fails the run, also one from a
# program a test started: every report goes to a file in build-asan/sanitizer-reports/, and the
# run fails when that folder is not empty at the end. Extra arguments go to ctest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-asan"
jobs="${QIV_SANITIZE_JOBS:-$(nproc)}"

"$root/scripts/deps.sh" --with-test-peers
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQIV_BUILD_BENCHMARKS=OFF -DQIV_BUILD_FUZZ=OFF -DQIV_TEST_TIMEOUT=1800 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$out" -j "$jobs"

reports="$out/sanitizer-reports"
rm -rf "$reports" "$out/sanitizer-tool-failures"
mkdir -p "$reports"
# The leak check at exit read garbage dynamic thread-local records of the GL driver's threads
# and crashed ("Tracer caught signal 11"); it leaves __tls_get_addr alone.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0:log_exe_name=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
# The instrumented programs run some times slower: the tests' deadlines stretch alike.
export QIV_TEST_TIME_SCALE=3
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_exe_name=1:log_path=$reports/ubsan"

status=0
(cd "$out" && ctest -j "$jobs" --output-on-failure --timeout 1800 "$@") || status=$?

shopt -s nullglob
# LeakSanitizer itself can fail to stop a busy program's threads at exit; that says nothing of
# the program. When every report is only that, the failed tests run once more, alone.
tool_failures_only() {
  local f
  for f in "$reports"/*; do
    grep -q "LeakSanitizer has encountered a fatal error" "$f" || return 1
    grep -qE "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error" "$f" && return 1
  done
  return 0
}
found=("$reports"/*)
if [ "$status" != 0 ] && [ ${#found[@]} -gt 0 ] && tool_failures_only; then
  echo "LeakSanitizer could not check ${#found[@]} program(s) at exit; running the failed tests again:"
  head -n 5 "${found[@]}"
  mkdir -p "$out/sanitizer-tool-failures"
  mv "${found[@]}" "$out/sanitizer-tool-failures/"
  status=0
  (cd "$out" && ctest -j 1 --output-on-failure --timeout 1800 --rerun-failed) || status=$?
fi
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  # The first lines of each report say what and where; the whole file stays on disk.
  for f in "${found[@]}"; do
    echo "=== $f"
    head -n 60 "$f"
  done
  echo "Sanitizer reports: ${#found[@]} (above)" >&2
  status=1
fi
if [ "$status" != 0 ] && [ -s "$out/Testing/Temporary/LastTestsFailed.log" ]; then
  echo "Failed under the sanitizers:"
  cat "$out/Testing/Temporary/LastTestsFailed.log"
fi
exit "$status"
