# Shared settings of the project's scripts; sourced, not run. CMake and the tests read them
# through scripts/settings.sh.
set -euo pipefail

ZUMRA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Interpreters the module is built and tested for; override to work on a subset.
ZUMRA_PYTHON_VERSIONS="${ZUMRA_PYTHON_VERSIONS:-3.8 3.9 3.10 3.12}"
# Interpreters that must refuse the 3.12 build.
ZUMRA_FOREIGN_VERSIONS="${ZUMRA_FOREIGN_VERSIONS:-3.11 3.13}"
ZUMRA_VENVS="${ZUMRA_VENVS:-$ZUMRA_ROOT/.venvs}"
ZUMRA_BUILD="${ZUMRA_BUILD:-$ZUMRA_ROOT/build}"
ZUMRA_JOBS="${ZUMRA_JOBS:-$(nproc)}"
# The tests that the scripts start read the same interpreter list and venv folder.
export ZUMRA_PYTHON_VERSIONS ZUMRA_VENVS

# A non-interactive shell may not have run pyenv's shell setup: use its documented default root.
if ! command -v pyenv >/dev/null 2>&1 && [[ -x "${PYENV_ROOT:-$HOME/.pyenv}/bin/pyenv" ]]; then
    export PATH="${PYENV_ROOT:-$HOME/.pyenv}/bin:$PATH"
fi

# The newest installed pyenv interpreter of one major.minor version.
zumra_find_python() {
    local version="$1" root candidate
    if ! command -v pyenv >/dev/null 2>&1; then
        echo "pyenv is not on PATH; cannot find Python $version" >&2
        return 1
    fi
    root="$(pyenv root)"
    candidate="$(ls -d "$root/versions/$version".* 2>/dev/null | grep -E "/$version\.[0-9]+$" | sort -V | tail -n 1 || true)"
    if [[ -z "$candidate" || ! -x "$candidate/bin/python$version" ]]; then
        echo "Python $version is not installed under $root/versions" >&2
        return 1
    fi
    echo "$candidate/bin/python$version"
}

zumra_venv_python() {
    echo "$ZUMRA_VENVS/$1/bin/python"
}
