// The module body: what Python sees of zumra, registered in a fixed order.
#include "derived_instance_guard.hpp"
#include "interpreter_exit.hpp"
#include "module_entry.hpp"
#include "pybind11_internals.hpp"
#include "registration.hpp"

namespace zumra_python {

// A Python error or std::exception thrown by a step here ends the import, and init_module turns it
// into an ImportError.
static void register_module(pybind11::module_ &m)
{
    m.doc() = "ZUMRA postprocessing python extensions library";
    // atexit runs callbacks last in, first out, so those registered after this one still run
    // before the gate closes.
    watch_interpreter_exit();
    register_enums(m);
    reserve_common_functions(m);
    register_value_types_and_rois(m);
    register_leaf_objects(m);
    register_masks_and_matrix(m);
    register_ids_and_user_meta(m);
    register_tensor(m);
    // Comes after the classes above because it guards __init__ methods that must already exist.
    guard_base_constructors(m);
    refuse_instances_without_registered_class();
    register_common_functions(m);
    register_access_functions(m);
    register_tracker(m);
}

} // namespace zumra_python

ZUMRA_MODULE_ENTRY(zumra_python::register_module)
