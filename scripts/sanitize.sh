#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer into build-asan/ and runs the whole suite on both engines. Any report fails the
# run: every check aborts at its first finding. Expects scripts/setup.sh to have run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-asan

san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
generator=()
[[ -f $build/CMakeCache.txt ]] || generator=(-G Ninja)
# -O1 keeps the stack traces readable and the build quicker than -O2. The precompiled headers
# stay: they are built with the same sanitizer flags as everything that uses them.
cmake -S "$root" -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS="$san" \
    -DCMAKE_EXE_LINKER_FLAGS="$san"
cmake --build "$build" -j"${SANITIZE_JOBS:-2}"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"

unset CORVANE_ALLOW_NO_PG
exec "$root/scripts/with-pg.sh" ctest --test-dir "$build" --output-on-failure -j2
