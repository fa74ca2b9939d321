#!/usr/bin/env bash
# Runs every test: sets up what is missing, builds, runs the native suite plain and under the
# sanitizers, runs the Python suite on each interpreter, and ends with 'N passed, N failed'.
source "$(dirname "$0")/common.sh"

"$ZUMRA_ROOT/scripts/setup.sh"
"$ZUMRA_ROOT/scripts/build.sh" sanitizers

results="$ZUMRA_BUILD/results"
rm -rf "$results" && mkdir -p "$results"
status=0

for variant in main asan tsan; do
    echo "== native tests ($variant)"
    ctest --test-dir "$ZUMRA_BUILD/$variant" -j "$ZUMRA_JOBS" --output-on-failure \
        --output-junit "$results/ctest-$variant.xml" | tail -n 3 || status=1
done

for version in $ZUMRA_PYTHON_VERSIONS; do
    echo "== Python tests ($version)"
    (cd "$ZUMRA_ROOT" && ZUMRA_BUILD_DIR="$ZUMRA_BUILD/main" "$(zumra_venv_python "$version")" -m pytest -q \
        -p no:cacheprovider --junitxml="$results/pytest-$version.xml" -o junit_family=xunit2) | tail -n 15 || status=1
done

# The Python suite once more over a module built with AddressSanitizer and UBSan. Leak checks
# stay off: the interpreter itself keeps memory until exit.
newest="${ZUMRA_PYTHON_VERSIONS##* }"
echo "== Python tests ($newest, module under ASan+UBSan)"
(cd "$ZUMRA_ROOT" && ZUMRA_BUILD_DIR="$ZUMRA_BUILD/pysan" \
    LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$(zumra_venv_python "$newest")" -m pytest -q -p no:cacheprovider -m "not all_builds" \
    --junitxml="$results/pytest-$newest-sanitized.xml" -o junit_family=xunit2) | tail -n 15 || status=1

"$(zumra_venv_python "$newest")" "$ZUMRA_ROOT/scripts/summarize_results.py" "$results"/*.xml || status=1
exit "$status"
