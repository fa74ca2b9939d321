// One registration function per area of the module; module.cpp calls them in order.
#pragma once

#include <pybind11/pybind11.h>

namespace zumra_python {

void register_enums(pybind11::module_ &m);

} // namespace zumra_python
