#!/usr/bin/env bash
# Builds everything and shows the module at work: each interpreter imports its own build from
# the install tree, the interpreters without a build are refused, and the examples run.
source "$(dirname "$0")/common.sh"

"$ZUMRA_ROOT/scripts/setup.sh"
"$ZUMRA_ROOT/scripts/build.sh"
installed="$ZUMRA_BUILD/install/python"

show_import='
import sys
try:
    import zumra
    print("Python %s imports %s" % (sys.version.split()[0], zumra.__file__))
except ImportError as error:
    print("Python %s refuses: %s" % (sys.version.split()[0], error))
'
for version in $ZUMRA_PYTHON_VERSIONS; do
    PYTHONPATH="$installed" "$(zumra_venv_python "$version")" -c "$show_import"
done
# Other interpreters meet the 3.12 build's version check, when there is that build, once they
# can load its libpython.
if [[ " $ZUMRA_PYTHON_VERSIONS " == *" 3.12 "* ]]; then
    python312_lib="$(dirname "$(dirname "$(zumra_find_python 3.12)")")/lib"
    for version in $ZUMRA_FOREIGN_VERSIONS; do
        LD_LIBRARY_PATH="$python312_lib" PYTHONPATH="$installed" "$(zumra_find_python "$version")" -c "$show_import"
    done
fi

newest="$(zumra_venv_python "${ZUMRA_PYTHON_VERSIONS##* }")"
for example in "$ZUMRA_ROOT"/examples/*.py; do
    [[ -e "$example" ]] || continue
    echo "== $(basename "$example")"
    PYTHONPATH="$installed" "$newest" "$example"
done
