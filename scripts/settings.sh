#!/usr/bin/env bash
# Prints one of the scripts' settings, so that CMake and the tests use the very answers that the
# scripts use:
#   settings.sh python-versions       the interpreter list, e.g. "3.8 3.9 3.10 3.12"
#   settings.sh venvs                 the folder of the virtual environments
#   settings.sh pyenv-python VERSION  the newest pyenv interpreter of a major.minor version
source "$(dirname "$0")/common.sh"

case "${1:-}" in
    python-versions) echo "$ZUMRA_PYTHON_VERSIONS" ;;
    venvs) echo "$ZUMRA_VENVS" ;;
    pyenv-python) zumra_find_python "${2:?a version such as 3.12}" ;;
    *) echo "usage: $0 python-versions | venvs | pyenv-python VERSION" >&2; exit 2 ;;
esac
