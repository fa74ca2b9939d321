#!/usr/bin/env bash
# Runs every test: sets up what is missing, builds, runs the native suite plain and under the
# sanitizers, runs the Python suite on each interpreter and once more over modules built with
# AddressSanitizer and UBSan, and ends with 'N passed, N failed' over all of them (with the
# counts of skipped and deselected tests when there are any).
source "$(dirname "$0")/common.sh"

"$ZUMRA_ROOT/scripts/setup.sh"
"$ZUMRA_ROOT/scripts/build.sh" sanitizers

results="$ZUMRA_BUILD/results"
rm -rf "$results" && mkdir -p "$results"
status=0

# Runs one suite with its output in results/<name>.log: the last lines when it passes, more when
# not. Each test has a timeout of its own; the suite as a whole is stopped after <bound> seconds
# with SIGABRT, on which Python prints the stack of every thread, and killed 30 seconds later.
run_suite() {
    local name="$1" bound="$2"; shift 2
    echo "== $name"
    local rc=0
    timeout --signal=ABRT --kill-after=30 "$bound" "$@" > "$results/$name.log" 2>&1 || rc=$?
    if ((rc == 0)); then
        tail -n 3 "$results/$name.log"
    else
        tail -n 80 "$results/$name.log"
        ((rc == 124 || rc == 137)) && echo "$name: stopped after its bound of $bound seconds"
        status=1
    fi
}

for variant in main asan tsan; do
    run_suite "native-$variant" 300 ctest --test-dir "$ZUMRA_BUILD/$variant" -j "$ZUMRA_JOBS" --output-on-failure \
        --output-junit "$results/native-$variant.xml"
done

cd "$ZUMRA_ROOT"
for version in $ZUMRA_PYTHON_VERSIONS; do
    run_suite "python-$version" 300 env ZUMRA_BUILD_DIR="$ZUMRA_BUILD/main" "$(zumra_venv_python "$version")" \
        -m pytest -q -p no:cacheprovider --junitxml="$results/python-$version.xml" -o junit_family=xunit2
done

# Leak checks stay off: the interpreter itself keeps memory until exit. The newest interpreter
# runs the suite; the other builds serve the tests that start their interpreters.
newest="${ZUMRA_PYTHON_VERSIONS##* }"
run_suite "python-$newest-sanitized" 600 env ZUMRA_BUILD_DIR="$ZUMRA_BUILD/pysan" \
    LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$(zumra_venv_python "$newest")" -m pytest -q -p no:cacheprovider \
    --junitxml="$results/python-$newest-sanitized.xml" -o junit_family=xunit2

"$(zumra_venv_python "$newest")" "$ZUMRA_ROOT/scripts/summarize_results.py" "$results"/*.xml || status=1
exit "$status"
