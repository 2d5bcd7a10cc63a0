#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang into build-fuzz/ and runs each for a
# bounded time (FUZZ_SECONDS, 30 by default) from its seed corpus tests/fuzz/<name>/. Any
# finding fails the run; its input is kept in build-fuzz/findings/ and, once fixed, belongs in
# the seed corpus as a regression case. FUZZ_TARGETS="ini sql" runs only those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
seconds=${FUZZ_SECONDS:-30}
targets=(${FUZZ_TARGETS:-ini layout dip sql filter search csv xlsx ods zip report expr backup support})

generator=()
[[ -f $build/CMakeCache.txt ]] || generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" \
    -DCORVANE_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g"
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

findings=$build/findings
mkdir -p "$findings"
failed=()
for t in "${targets[@]}"; do
    seeds=$root/tests/fuzz/$t
    # New inputs go to a scratch corpus, never into the seeds under version control.
    work=$build/corpus/$t
    mkdir -p "$work"
    log=$build/fuzz_$t.log
    status=0
    "$build/bin/fuzz_$t" "$work" "$seeds" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
        -artifact_prefix="$findings/$t-" -print_final_stats=1 >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    echo "fuzz $t runs=${runs:-?} seconds=${took:-?} status=$status"
    if ((status != 0)); then
        failed+=("$t")
        tail -n 60 "$log" >&2
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzz: findings in ${failed[*]}; the inputs are in $findings" >&2
    exit 1
fi
