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

# The name==version lines of a requirements file or of pip freeze, names normalised, sorted.
pinned_set() {
    awk -F'==' '!/^[[:space:]]*(#|$)/ { name = tolower($1); gsub(/[-_.]+/, "-", name); print name "==" $2 }' | sort
}

# One virtual environment per interpreter holding exactly the packages of its constraints file.
make_venv() {
    local version="$1" base venv stamp wanted constraints requirements=() pip
    base="$(zumra_find_python "$version")"
    venv="$ZUMRA_VENVS/$version"
    stamp="$venv/.zumra-requirements"
    constraints="$ZUMRA_ROOT/requirements/constraints-$version.txt"
    for name in build-tools build test; do
        requirements+=("$ZUMRA_ROOT/requirements/$name.txt")
    done
    wanted="$(cat "${requirements[@]}" "$constraints"; echo "$base")"
    if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
        return 0
    fi
    echo "setup: preparing $venv from $base"
    rm -rf "$venv"
    "$base" -m venv "$venv"
    pip=("$venv/bin/python" -m pip install -q --disable-pip-version-check -c "$constraints")
    "${pip[@]}" pip
    "${pip[@]}" -r "$ZUMRA_ROOT/requirements/build-tools.txt"
    # pycairo and PyGObject build with the tools just installed (meson-python runs meson from
    # PATH), not in isolation with the newest ones, and never come from a wheel that pip cached
    # after building it with other tools. PyGObject compiles against the installed pycairo.
    PATH="$venv/bin:$PATH" "${pip[@]}" --no-build-isolation --no-cache-dir pycairo
    PATH="$venv/bin:$PATH" "${pip[@]}" --no-build-isolation --no-cache-dir \
        -r "$ZUMRA_ROOT/requirements/build.txt" -r "$ZUMRA_ROOT/requirements/test.txt"
    # Constraints only cap what is installed: a package missing from them would float.
    if ! diff <(pinned_set < "$constraints") <("$venv/bin/python" -m pip freeze --all | pinned_set); then
        echo "setup: $venv differs from $constraints (< pinned, > installed)" >&2
        return 1
    fi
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
