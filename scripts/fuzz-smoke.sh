#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a short while on top of
# its seed corpus (Fuzz/corpus/<target without "Fuzz", lower case>/). A crash, a leak, a timeout
# or a target without seeds fails the run; what broke it is left in build-fuzz/fuzz-run/<target>/.
# QIV_FUZZ_SECONDS (default 20) is each target's time, QIV_FUZZ_PARALLEL (default 3) how many run
# at once.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-fuzz"
seconds="${QIV_FUZZ_SECONDS:-20}"
parallel="${QIV_FUZZ_PARALLEL:-3}"
jobs="${QIV_FUZZ_JOBS:-$(nproc)}"

"$root/scripts/deps.sh" --with-test-peers
if ! command -v clang++ >/dev/null; then
  echo "The fuzz targets need clang (apt-get install clang)" >&2
  exit 1
fi
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQIV_BUILD_FUZZ=ON -DQIV_BUILD_TESTS=OFF -DQIV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$out" -j "$jobs"

run="$out/fuzz-run"
rm -rf "$run"
mkdir -p "$run"
mapfile -t targets < <(find "$out/Fuzz" -maxdepth 1 -type f -executable -name '*Fuzz' -printf '%f\n' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets were built" >&2
  exit 1
fi

# One target: new inputs go to its own folder, the committed seeds stay as they are.
fuzz_one() {
  local target="$1"
  local name
  name="$(echo "${target%Fuzz}" | tr '[:upper:]' '[:lower:]')"
  local seeds="$root/Fuzz/corpus/$name"
  local dir="$run/$target"
  mkdir -p "$dir/corpus"
  if [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
    echo "$target: no seeds in Fuzz/corpus/$name" >"$dir/log"
    return 1
  fi
  (cd "$dir" && ASAN_OPTIONS="detect_leaks=1" "$out/Fuzz/$target" -max_total_time="$seconds" -timeout=60 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$seeds") >"$dir/log" 2>&1
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  (fuzz_one "$target" && echo 0 || echo 1) >"$run/$target.status" &
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$run/$target.status")" = 0 ]; then
    done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$run/$target/log" | tail -1 || true)"
    echo "$target: passed ${done_line:+($done_line)}"
  else
    echo "$target: FAILED (log and artifacts in $run/$target)" >&2
    tail -n 60 "$run/$target/log" >&2
    status=1
  fi
done
exit "$status"
