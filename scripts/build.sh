#!/usr/bin/env bash
# Builds the module for every interpreter, the platform libraries and the tests into build/main,
# and installs them into build/install. With "sanitizers", also builds the native tests under
# AddressSanitizer+UndefinedBehaviorSanitizer (build/asan) and ThreadSanitizer (build/tsan), and
# the modules under AddressSanitizer+UndefinedBehaviorSanitizer (build/pysan), with the
# test-only modules of the newest interpreter.
source "$(dirname "$0")/common.sh"

pythons=()
for version in $ZUMRA_PYTHON_VERSIONS; do
    pythons+=("$(zumra_venv_python "$version")")
done
python_list="$(IFS=';'; echo "${pythons[*]}")"
versions_list="$(echo $ZUMRA_PYTHON_VERSIONS | tr ' ' ';')"

configure_and_build() {
    local dir="$1"; shift
    cmake -S "$ZUMRA_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > "$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log" >&2; return 1; }
    cmake --build "$dir" -j "$ZUMRA_JOBS"
}

mkdir -p "$ZUMRA_BUILD"
configure_and_build "$ZUMRA_BUILD/main" \
    -DZUMRA_PYTHON_VERSIONS="$versions_list" -DZUMRA_PYTHON_EXECUTABLES="$python_list"
cmake --install "$ZUMRA_BUILD/main" --prefix "$ZUMRA_BUILD/install" > /dev/null

if [[ "${1:-}" == "sanitizers" ]]; then
    configure_and_build "$ZUMRA_BUILD/asan" -DZUMRA_BUILD_PYTHON=OFF -DZUMRA_SANITIZE=address,undefined
    configure_and_build "$ZUMRA_BUILD/tsan" -DZUMRA_BUILD_PYTHON=OFF -DZUMRA_SANITIZE=thread
    # Every interpreter's module, for the tests that pass data between builds; the suite itself,
    # and so the test-only modules, run on the newest. At -O1 with line tables only, which is all
    # that the sanitizers' reports need, the modules compile in half the time.
    newest="${ZUMRA_PYTHON_VERSIONS##* }"
    configure_and_build "$ZUMRA_BUILD/pysan" -DZUMRA_SANITIZE=address,undefined -DZUMRA_BUILD_NATIVE_TESTS=OFF \
        -DZUMRA_PYTHON_VERSIONS="$versions_list" -DZUMRA_PYTHON_EXECUTABLES="$python_list" \
        -DZUMRA_TEST_MODULE_VERSIONS="$newest" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
fi
