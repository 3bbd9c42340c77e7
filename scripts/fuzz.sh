#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (folder build-fuzz) and runs each for a bounded time
# on its seeds (fuzz/corpus/<target>, fuzz/regressions/<target>, for the panel loader also the
# shipped panels) plus what it finds.
#   fuzz.sh [SECONDS per target, default 60] [TARGET...]
# Extra libFuzzer options may come in FUZZ_OPTIONS (for example "-runs=1000000"). A finding
# (crash, hang, leak, sanitizer report or failed property) ends the script with an error; its
# input is kept in build-fuzz/findings/<target>/. Fix it, then add the input to
# fuzz/regressions/<target>/, which the ordinary test suite replays.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(panel_loader config_file reply_input tokenizer xy_file)

./scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCORVANE_SANITIZER=asan -DCORVANE_BUILD_FUZZ=ON -DCORVANE_BUILD_TESTS=OFF \
    -DCORVANE_BUILD_VIEW=OFF

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp

for t in "${targets[@]}"; do
    work=build-fuzz/corpus/$t
    findings=build-fuzz/findings/$t
    mkdir -p "$work" "$findings"
    # Seed folders that exist: git keeps no empty folder, so a target may have no regressions.
    seeds=()
    for d in fuzz/corpus/"$t" fuzz/regressions/"$t"; do
        [ -d "$d" ] && seeds+=("$d")
    done
    options=(-max_len=4096)
    case $t in
    panel_loader)
        seeds+=(panels)
        # Every refused file prints its reason; the fuzzer's own reports still show.
        options=(-max_len=20000 -close_fd_mask=2)
        ;;
    reply_input)
        # An accepted version answer schedules its completion on the thread pool and the event
        # loop, which later inputs release: the leak check after every such input would cost
        # 50 times the input itself. The replay test checks the corpus for leaks at its end.
        options+=(-detect_leaks=0)
        ;;
    esac
    echo "== fuzz_$t for ${seconds} s"
    # shellcheck disable=SC2086
    build-fuzz/bin/fuzz_"$t" "$work" "${seeds[@]}" "${options[@]}" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
        ${FUZZ_OPTIONS:-}
done
