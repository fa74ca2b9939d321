// Every use the module makes of pybind11's and CPython's internals, gathered here. They rely on
// pybind11 2.11.1 (requirements/build.txt) and on CPython 3.8 to 3.12: an upgrade of either must
// re-check each of them.
//  - pybind11's instance layout (value_and_holder) and its type records (detail::type_info),
//    their release function (type_info::dealloc), the table of registered instances and
//    deregister_instance;
//  - its common base class of registered classes (pybind11_object) and its tp_new;
//  - its caster classes: load_impl, load_value, src_and_type and the casts of type_caster_base and
//    copyable_holder_caster, and type_caster_generic::cast;
//  - its constructor machinery: is_new_style_constructor and initimpl (construct_or_initialize,
//    construct, setstate), which py::init and py::pickle expand to;
//  - how gil_scoped_acquire tells whether a thread holds the interpreter lock;
//  - npy_api::get, whose function-local static imports NumPy;
//  - detail::get_internals, which creates the shared binding state;
//  - reference_cast_error, which its dispatcher takes for arguments that do not convert;
//  - NumPy's array flags as pybind11 names them (detail::npy_api);
//  - CPython's PyWrapperDescrObject, whose d_base names the slot a wrapper wraps.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace zumra_python {

// --- the binding state ----------------------------------------------------------------------

// Fetches the binding library's state shared by every pybind11 module of this interpreter, or
// creates it: its version decides with which other modules registered types are shared.
inline void fetch_binding_state() { pybind11::detail::get_internals(); }

// --- instances and their native objects -----------------------------------------------------

// A TypeError; a class of its own so that code converting values itself (the pickle restore)
// can tell it from other failures.
class uninitialised_instance : public pybind11::type_error {
  public:
    using pybind11::type_error::type_error;
};

// "<class> object is not initialized: ...", the class being the instance's own Python class.
std::string uninitialised_message(PyObject *instance);

// An instance made by __new__ alone, or left by an __init__ or restore that failed, has no value.
// (The holder tells nothing: an object the instance refers to without holding it, the tracker
// singleton, has none.)
inline void require_native_object(const pybind11::detail::value_and_holder &held)
{
    if (held.value_ptr() == nullptr)
        throw uninitialised_instance(uninitialised_message(reinterpret_cast<PyObject *>(held.inst)));
}

// The type record of a registered class.
inline const pybind11::detail::type_info *registered_type_info(pybind11::handle cls)
{
    return pybind11::detail::get_type_info(reinterpret_cast<PyTypeObject *>(cls.ptr()));
}

// An instance of the class itself or of a Python subclass has a part of this class to fill; one of
// a registered derived class has not. False for objects that are no instance of the class at all.
inline bool lacks_part_of(PyObject *self, const pybind11::detail::type_info *class_info)
{
    if (!PyObject_TypeCheck(self, class_info->type))
        return false;
    auto *instance = reinterpret_cast<pybind11::detail::instance *>(self);
    return instance->get_value_and_holder(class_info, /*throw_if_missing=*/false).inst == nullptr;
}

// --- registered instances -------------------------------------------------------------------

// pybind11 answers a native object's return to Python, and the lookup of a Python override, with
// the instance registered for the object. CPython clears a Python subclass instance's __dict__ (and
// slots) before pybind11's dealloc unregisters it, and finalisers run there may release the
// interpreter lock or look the object up themselves: the instance, its count at zero, would be
// revived and freed twice. So an instance whose count is zero is unregistered here, before any
// lookup, and every lookup after it makes a fresh instance. Its dealloc then skips the
// unregistration, seeing its flag cleared.
inline void forget_dying_instances(const void *native)
{
    if (native == nullptr)
        return;
    auto &instances = pybind11::detail::get_internals().registered_instances;
    for (;;) {
        auto range = instances.equal_range(native);
        auto dying = range.first;
        while (dying != range.second && Py_REFCNT(dying->second) != 0)
            ++dying;
        if (dying == range.second)
            return;
        pybind11::detail::instance *instance = dying->second;
        for (auto held : pybind11::detail::values_and_holders(instance)) {
            if (held.instance_registered()) {
                pybind11::detail::deregister_instance(instance, held.value_ptr(), held.type);
                held.set_instance_registered(false);
            }
        }
        // Whatever is left of it under this address (nothing, unless the flags were inconsistent).
        range = instances.equal_range(native);
        for (auto entry = range.first; entry != range.second;)
            entry = entry->second == instance ? instances.erase(entry) : std::next(entry);
    }
}

// The live instance that pybind11's casts would hand out for `native` as a `type`, with a new
// reference, after forgetting dying ones; none when there is no such instance.
inline pybind11::handle live_registered_instance(const void *native, const pybind11::detail::type_info *type)
{
    if (native == nullptr || type == nullptr)
        return pybind11::handle();
    auto range = pybind11::detail::get_internals().registered_instances.equal_range(native);
    for (auto entry = range.first; entry != range.second; ++entry) {
        if (Py_REFCNT(entry->second) == 0) {
            forget_dying_instances(native);
            return live_registered_instance(native, type);
        }
        for (auto *instance_type : pybind11::detail::all_type_info(Py_TYPE(entry->second))) {
            if (instance_type && pybind11::detail::same_type(*instance_type->cpptype, *type->cpptype))
                return pybind11::handle(reinterpret_cast<PyObject *>(entry->second)).inc_ref();
        }
    }
    return pybind11::handle();
}

// --- the interpreter lock -------------------------------------------------------------------

// Whether this thread holds the interpreter lock, told as gil_scoped_acquire tells it: the thread's
// own thread state (pybind11's, or the one of the PyGILState API) is the current one.
// PyGILState_Check() cannot be trusted: once a sub-interpreter has existed it answers yes everywhere.
// Safe on any thread, also without the lock and after finalization.
inline bool holds_interpreter_lock()
{
    auto &internals = pybind11::detail::get_internals();
    auto *own = static_cast<PyThreadState *>(PYBIND11_TLS_GET_VALUE(internals.tstate));
    if (own == nullptr)
        own = PyGILState_GetThisThreadState();
    return own != nullptr && own == pybind11::detail::get_thread_state_unchecked();
}

// --- the common base class ----------------------------------------------------------------

// pybind11's common base of the registered classes (pybind11_object) throws through CPython, and
// so aborts, when asked for an instance of a class without any registered class among its bases:
// the base itself, which copyreg._reduce_ex calls for pickle protocols 0 and 1, or a Python
// subclass of it. After this call such a class raises TypeError instead; every other class is
// instantiated as before. The base is shared by every module of this binding state, so the
// classes that already copied its tp_new are switched over too, or CPython would find their
// __new__ unsafe.
void refuse_instances_without_registered_class();

// --- constructors and restores --------------------------------------------------------------
// pybind11's dispatcher runs __init__ and __setstate__ only on an instance without a native object,
// but it tests that on entry alone. Python code that runs later in the call (an argument's
// __float__, the iteration of a state's sub-objects) may initialise the very same instance, and a
// second object written over the first leaves the instance registered at one address while it
// reads another, which aborts when the instance is released. These define the same methods as
// py::init<...>(), py::init(factory) and py::pickle, with the same rendered signatures, and refuse
// with TypeError where the new object would be written; that object is destroyed.

std::string initialised_message(PyObject *instance);

inline void refuse_initialised_instance(const pybind11::detail::value_and_holder &held)
{
    if (held.value_ptr() != nullptr || held.instance_registered())
        throw pybind11::type_error(initialised_message(reinterpret_cast<PyObject *>(held.inst)));
}

// Before each overload of __init__ it tries, the dispatcher releases what the instance holds, meant
// for an object that an earlier overload left half-built. An earlier overload's argument
// conversion may instead have initialised the instance in full, and that object must stay: the
// instance, still alive there, is registered. A dying instance (count zero) is always released.
template <typename Class> inline void (*pybind11_release)(pybind11::detail::value_and_holder &) = nullptr;

template <typename Class> void release_unless_registered(pybind11::detail::value_and_holder &held)
{
    if (Py_REFCNT(held.inst) != 0 && held.value_ptr() != nullptr && held.instance_registered())
        return;
    pybind11_release<Class>(held);
}

template <typename Class> void keep_registered_objects(Class &cls)
{
    auto *info = pybind11::detail::get_type_info(reinterpret_cast<PyTypeObject *>(cls.ptr()));
    if (info->dealloc == &release_unless_registered<Class>)
        return;
    pybind11_release<Class> = info->dealloc;
    info->dealloc = &release_unless_registered<Class>;
}

template <typename Native, typename... Args>
void install_new_object(pybind11::detail::value_and_holder &held, Args &&...args)
{
    std::unique_ptr<Native> made(
        pybind11::detail::initimpl::construct_or_initialize<Native>(std::forward<Args>(args)...));
    refuse_initialised_instance(held);
    held.value_ptr() = made.release();
}

// py::init<Args...>(): the model class for the registered class itself, the trampoline for a Python
// subclass, and always the trampoline for an abstract model class.
template <typename... Args, typename Class, typename... Extra> Class &def_init(Class &cls, const Extra &...extra)
{
    using Native = typename Class::type;
    using Alias = typename Class::type_alias;
    keep_registered_objects<Class>(cls);
    cls.def(
        "__init__",
        [](pybind11::detail::value_and_holder &held, Args... args) {
            if constexpr (!Class::has_alias)
                install_new_object<Native>(held, std::forward<Args>(args)...);
            else if constexpr (!std::is_constructible<Native, Args...>::value)
                install_new_object<Alias>(held, std::forward<Args>(args)...);
            else if (Py_TYPE(held.inst) == held.type->type)
                install_new_object<Native>(held, std::forward<Args>(args)...);
            else
                install_new_object<Alias>(held, std::forward<Args>(args)...);
        },
        pybind11::detail::is_new_style_constructor(), extra...);
    return cls;
}

// py::init(factory), for a factory that returns the object or its holder.
template <typename Class, typename Result, typename... Args, typename... Extra>
Class &def_init_from(Class &cls, Result (*factory)(Args...), const Extra &...extra)
{
    keep_registered_objects<Class>(cls);
    cls.def(
        "__init__",
        [factory](pybind11::detail::value_and_holder &held, Args... args) {
            Result made = factory(std::forward<Args>(args)...);
            refuse_initialised_instance(held);
            pybind11::detail::initimpl::construct<Class>(held, std::move(made), Py_TYPE(held.inst) != held.type->type);
        },
        pybind11::detail::is_new_style_constructor(), extra...);
    return cls;
}

template <typename Class, typename Restore, typename Result, typename State>
void def_setstate(Class &cls, Restore restore, Result (*)(State))
{
    cls.def(
        "__setstate__",
        [restore](pybind11::detail::value_and_holder &held, State state) {
            Result made = restore(std::forward<State>(state));
            refuse_initialised_instance(held);
            pybind11::detail::initimpl::setstate<Class>(held, std::move(made), Py_TYPE(held.inst) != held.type->type);
        },
        pybind11::detail::is_new_style_constructor());
}

// py::pickle(get, restore): __getstate__, then __setstate__.
template <typename Class, typename Get, typename Restore> void def_state_methods(Class &cls, Get get, Restore restore)
{
    cls.def("__getstate__", std::move(get));
    def_setstate(cls, std::move(restore), static_cast<pybind11::detail::function_signature_t<Restore> *>(nullptr));
}

// py::enum_ defines __init__(value) and __setstate__(state) itself: both are replaced, in place,
// by the same methods with the refusal.
template <typename Enum> void guard_enum_construction(pybind11::enum_<Enum> &cls)
{
    using Scalar = typename pybind11::enum_<Enum>::Scalar;
    using Base = typename pybind11::enum_<Enum>::Base;
    auto install = [](pybind11::detail::value_and_holder &held, Scalar value) {
        refuse_initialised_instance(held);
        pybind11::detail::initimpl::setstate<Base>(held, static_cast<Enum>(value),
                                                   Py_TYPE(held.inst) != held.type->type);
    };
    const std::pair<const char *, const char *> methods[] = {{"__init__", "value"}, {"__setstate__", "state"}};
    for (const auto &[name, argument] : methods)
        cls.attr(name) = pybind11::cpp_function(install, pybind11::name(name), pybind11::is_method(cls),
                                                pybind11::detail::is_new_style_constructor(), pybind11::arg(argument));
}

// --- casters that refuse instances without a native object ----------------------------------
// pybind11 2.11 would hand such an instance to a method as freshly allocated raw storage (as
// `self` or as an argument by value or reference), and refuse it as a shared pointer only with a
// vague cast error. These raise uninitialised_instance first. __init__ and __setstate__ reach the
// instance through value_and_holder, not through casters, so they still give it its object.

// Their casts to Python hand out only live instances (see forget_dying_instances).

// `self` and arguments taken by value, reference or pointer.
template <typename T> class initialised_value_caster : public pybind11::detail::type_caster_base<T> {
    using base = pybind11::detail::type_caster_base<T>;

  public:
    bool load(pybind11::handle src, bool convert)
    {
        return this->template load_impl<initialised_value_caster>(src, convert);
    }

    void load_value(pybind11::detail::value_and_holder &&held)
    {
        require_native_object(held);
        base::load_value(std::move(held));
    }

    static pybind11::handle cast(const T *src, pybind11::return_value_policy policy, pybind11::handle parent)
    {
        auto found = base::src_and_type(src);
        if (auto existing = live_registered_instance(found.first, found.second))
            return existing;
        return pybind11::detail::type_caster_generic::cast(found.first, policy, parent, found.second,
                                                           base::make_copy_constructor(src),
                                                           base::make_move_constructor(src));
    }

    static pybind11::handle cast(const T &src, pybind11::return_value_policy policy, pybind11::handle parent)
    {
        if (policy == pybind11::return_value_policy::automatic ||
            policy == pybind11::return_value_policy::automatic_reference)
            policy = pybind11::return_value_policy::copy;
        return cast(&src, policy, parent);
    }

    // A temporary, which no instance stands for.
    static pybind11::handle cast(T &&src, pybind11::return_value_policy policy, pybind11::handle parent)
    {
        return base::cast(std::move(src), policy, parent);
    }
};

// Arguments taken as std::shared_ptr.
template <typename T>
class initialised_holder_caster : public pybind11::detail::copyable_holder_caster<T, std::shared_ptr<T>> {
    using base = pybind11::detail::copyable_holder_caster<T, std::shared_ptr<T>>;

  public:
    bool load(pybind11::handle src, bool convert)
    {
        return this->template load_impl<initialised_holder_caster>(src, convert);
    }

    bool load_value(pybind11::detail::value_and_holder &&held)
    {
        require_native_object(held);
        return base::load_value(std::move(held));
    }

    static pybind11::handle cast(const std::shared_ptr<T> &src, pybind11::return_value_policy, pybind11::handle)
    {
        auto found = pybind11::detail::type_caster_base<T>::src_and_type(src.get());
        if (auto existing = live_registered_instance(found.first, found.second))
            return existing;
        return pybind11::detail::type_caster_generic::cast(found.first, pybind11::return_value_policy::take_ownership,
                                                           {}, found.second, nullptr, nullptr, &src);
    }
};

// --- overload dispatch ----------------------------------------------------------------------

// Thrown from inside a bound function, it makes pybind11's dispatcher treat the call as one whose
// arguments do not convert: the next overload is tried, and TypeError raised when none fits.
[[noreturn]] inline void refuse_arguments() { throw pybind11::reference_cast_error(); }

// --- NumPy ----------------------------------------------------------------------------------

constexpr int numpy_aligned_and_writeable =
    pybind11::detail::npy_api::NPY_ARRAY_ALIGNED_ | pybind11::detail::npy_api::NPY_ARRAY_WRITEABLE_;

// Must run, with the interpreter lock held, before any use of pybind11's NumPy support. That keeps
// NumPy's function table in a function-local static whose initialiser imports NumPy, and the
// import releases the interpreter lock: a second thread calling in meanwhile would wait on the
// static's guard holding the lock that the first one needs back. So the first use is made by one
// thread at a time, and the others wait for it without the lock. NumPy is imported on that first
// use; its errors pass through, and the next call tries again.
void prepare_numpy_api();

// --- CPython slot wrappers ------------------------------------------------------------------

// Since 3.12 a class also shows its buffer slots as __buffer__ and __release_buffer__, and the
// subclasses Python makes take their slots from those wrappers: after replacing a slot, its
// wrapper `name` is made anew around `function`. Nothing happens where there is no such wrapper.
void rewrap_slot(PyTypeObject *type, const char *name, void *function);

} // namespace zumra_python
