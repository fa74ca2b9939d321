# Finds one CPython interpreter per version in ZUMRA_PYTHON_VERSIONS and describes each as
#   ZUMRA_PY_<tag>_EXECUTABLE, _INCLUDE_DIR, _LIBRARY, _EXT_SUFFIX   (tag: 38, 39, 310, 312)
#   ZUMRA_PY_<tag>_PYGOBJECT_INCLUDE_DIR: where the interpreter's PyGObject keeps pygobject.h
# and the list ZUMRA_PYTHON_TAGS. Interpreters come from ZUMRA_PYTHON_EXECUTABLES when listed
# there, else from pyenv as scripts/settings.sh finds them. A requested version that cannot be
# found stops the configuration.

# One of the scripts' settings (see scripts/settings.sh): empty when the script has no answer,
# whose message is then in <out>_ERROR.
function(_zumra_setting out)
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/settings.sh ${ARGN}
        OUTPUT_VARIABLE answer RESULT_VARIABLE rc ERROR_VARIABLE err
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        set(answer "")
    endif()
    set(${out} "${answer}" PARENT_SCOPE)
    set(${out}_ERROR "${err}" PARENT_SCOPE)
endfunction()

# The scripts' interpreter list, unless the configuration names one.
if(NOT DEFINED CACHE{ZUMRA_PYTHON_VERSIONS})
    _zumra_setting(default_versions python-versions)
    string(REPLACE " " ";" default_versions "${default_versions}")
    set(ZUMRA_PYTHON_VERSIONS "${default_versions}" CACHE STRING "Python versions to build the module for")
endif()
set(ZUMRA_PYTHON_EXECUTABLES "" CACHE STRING "Interpreters to use (any order); others are found through pyenv")

set(_zumra_query [=[
import sys, sysconfig
v = sysconfig.get_config_var
print("%d.%d" % sys.version_info[:2])
print(sysconfig.get_paths()["include"])
print(v("LIBDIR") + "/" + v("LDLIBRARY"))
print(v("EXT_SUFFIX"))
try:
    import importlib.metadata as metadata
    headers = [f.locate() for f in metadata.files("PyGObject") or () if f.name == "pygobject.h"]
except ImportError:
    headers = []
print(headers[0].resolve().parent if headers else "-")
]=])

function(_zumra_describe_python exe out_version)
    execute_process(COMMAND ${exe} -c "${_zumra_query}"
        OUTPUT_VARIABLE out RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "Cannot query the interpreter ${exe}: ${err}")
    endif()
    string(REPLACE "\n" ";" fields "${out}")
    list(GET fields 0 version)
    list(GET fields 1 include_dir)
    list(GET fields 2 library)
    list(GET fields 3 ext_suffix)
    list(GET fields 4 pygobject_include_dir)
    if(NOT library MATCHES "\\.so$" OR NOT EXISTS "${library}")
        message(FATAL_ERROR "Python ${version} (${exe}) has no shared library (${library}); build it with --enable-shared")
    endif()
    # The Gst.Buffer check reads PyGObject's records of boxed instances (python/gst_buffer_wrapper.hpp).
    if(NOT EXISTS "${pygobject_include_dir}/pygobject.h")
        message(FATAL_ERROR "Python ${version} (${exe}) has no PyGObject with its header pygobject.h; "
            "install requirements/test.txt into its environment (scripts/setup.sh does)")
    endif()
    string(REPLACE "." "" tag "${version}")
    set(ZUMRA_PY_${tag}_EXECUTABLE "${exe}" PARENT_SCOPE)
    set(ZUMRA_PY_${tag}_INCLUDE_DIR "${include_dir}" PARENT_SCOPE)
    set(ZUMRA_PY_${tag}_LIBRARY "${library}" PARENT_SCOPE)
    set(ZUMRA_PY_${tag}_EXT_SUFFIX "${ext_suffix}" PARENT_SCOPE)
    set(ZUMRA_PY_${tag}_PYGOBJECT_INCLUDE_DIR "${pygobject_include_dir}" PARENT_SCOPE)
    set(${out_version} "${version}" PARENT_SCOPE)
endfunction()

set(_zumra_found "")
foreach(exe IN LISTS ZUMRA_PYTHON_EXECUTABLES)
    _zumra_describe_python("${exe}" version)
    list(APPEND _zumra_found "${version}")
endforeach()

set(ZUMRA_PYTHON_TAGS "")
foreach(version IN LISTS ZUMRA_PYTHON_VERSIONS)
    string(REPLACE "." "" tag "${version}")
    if(NOT version IN_LIST _zumra_found)
        _zumra_setting(exe pyenv-python ${version})
        if(NOT exe)
            message(FATAL_ERROR "Python ${version} not found (${exe_ERROR}): install it under pyenv, name it in "
                "ZUMRA_PYTHON_EXECUTABLES, or leave it out of ZUMRA_PYTHON_VERSIONS")
        endif()
        _zumra_describe_python("${exe}" found_version)
    endif()
    list(APPEND ZUMRA_PYTHON_TAGS "${tag}")
    message(STATUS "Python ${version}: ${ZUMRA_PY_${tag}_EXECUTABLE}")
endforeach()

# pybind11's CMake package, from the first interpreter that has it installed.
if(NOT pybind11_DIR)
    foreach(tag IN LISTS ZUMRA_PYTHON_TAGS)
        execute_process(COMMAND ${ZUMRA_PY_${tag}_EXECUTABLE} -m pybind11 --cmakedir
            OUTPUT_VARIABLE dir RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(rc EQUAL 0)
            set(pybind11_DIR "${dir}" CACHE PATH "pybind11's CMake package" FORCE)
            break()
        endif()
    endforeach()
endif()
set(PYBIND11_NOPYTHON ON)
find_package(pybind11 2.11.1 EXACT CONFIG REQUIRED)

# A Python extension module for one interpreter. The 3.12 build is the plain zumra.so, so that
# other interpreters that find it meet its version check.
function(zumra_add_python_module target tag output_name output_dir)
    add_library(${target} MODULE ${ARGN})
    if(tag STREQUAL "312")
        set(suffix ".so")
    else()
        set(suffix "${ZUMRA_PY_${tag}_EXT_SUFFIX}")
    endif()
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME "${output_name}" SUFFIX "${suffix}"
        LIBRARY_OUTPUT_DIRECTORY "${output_dir}"
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${target} SYSTEM PRIVATE ${ZUMRA_PY_${tag}_INCLUDE_DIR}
        ${ZUMRA_PY_${tag}_PYGOBJECT_INCLUDE_DIR})
    target_link_libraries(${target} PRIVATE pybind11::headers zumra_objects ${ZUMRA_PY_${tag}_LIBRARY})
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
