#!/usr/bin/env bash
# Installs what the build and the tests need; safe to run again.
source "$(dirname "$0")/common.sh"

install_debian_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -Ev '^\s*(#|$)' "$ZUMRA_ROOT/requirements/debian.txt")
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if ((${#missing[@]})); then
        echo "setup: installing Debian packages: ${missing[*]}"
        local sudo=""
        [[ "$(id -u)" == 0 ]] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

# One virtual environment per interpreter, with the pinned build and test packages.
make_venv() {
    local version="$1" base venv stamp wanted
    base="$(zumra_find_python "$version")"
    venv="$ZUMRA_VENVS/$version"
    stamp="$venv/.zumra-requirements"
    wanted="$(cat "$ZUMRA_ROOT"/requirements/build.txt "$ZUMRA_ROOT"/requirements/test.txt; echo "$base")"
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
        return 0
    fi
    echo "setup: preparing $venv from $base"
    rm -rf "$venv"
    "$base" -m venv "$venv"
    "$venv/bin/python" -m pip install -q --disable-pip-version-check --upgrade pip
    "$venv/bin/python" -m pip install -q --disable-pip-version-check \
        -r "$ZUMRA_ROOT/requirements/build.txt" -r "$ZUMRA_ROOT/requirements/test.txt"
    echo "$wanted" > "$stamp"
}

install_debian_packages
mkdir -p "$ZUMRA_VENVS"
pids=()
for version in $ZUMRA_PYTHON_VERSIONS; do
    make_venv "$version" > "$ZUMRA_VENVS/setup-$version.log" 2>&1 &
    pids+=("$!:$version")
done
failed=0
for entry in "${pids[@]}"; do
    if ! wait "${entry%%:*}"; then
        echo "setup: preparing the environment of Python ${entry#*:} failed:" >&2
        tail -n 30 "$ZUMRA_VENVS/setup-${entry#*:}.log" >&2
        failed=1
    fi
done
exit "$failed"
