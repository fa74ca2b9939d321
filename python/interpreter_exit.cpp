// The gate in front of the interpreter lock. A thread first counts itself in, then looks at the
// flag; the exit callback first sets the flag, then waits for the count to fall to zero. Both
// sides use sequentially consistent operations, so either the thread sees the flag and stays out,
// or the callback sees the thread and waits until it is done: once the callback has returned,
// no thread but the exiting one uses the interpreter lock.
#include "interpreter_exit.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zumra_python {

namespace {

// Scopes of interpreter_lock that were let in and have not ended. Signed, so that a scope that
// was open in the forking thread itself ends harmlessly in the child after the reset below.
std::atomic<long> open_scopes{0};
std::atomic<bool> exit_begun{false};
// The thread that runs the atexit callbacks and then finalizes the interpreter.
std::atomic<std::thread::id> exiting_thread{};

void close_the_gate()
{
    exiting_thread.store(std::this_thread::get_id());
    exit_begun.store(true);
    // The scopes still open may be waiting for the lock that this thread holds.
    Py_BEGIN_ALLOW_THREADS
    while (open_scopes.load() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    Py_END_ALLOW_THREADS
}

// Only the forking thread lives on in a child: scopes open in other threads never end there, and
// the child's own exit would wait for them for ever.
void forget_other_threads() { open_scopes.store(0); }

} // namespace

void watch_interpreter_exit()
{
    static bool watching = false; // the module body runs under the interpreter lock
    if (watching)
        return;
    pybind11::module_::import("atexit").attr("register")(pybind11::cpp_function(&close_the_gate));
    pthread_atfork(nullptr, nullptr, &forget_other_threads);
    watching = true;
}

interpreter_lock::interpreter_lock() noexcept
{
    open_scopes.fetch_add(1);
    if (!exit_begun.load()) {
        // Until this scope ends, the exit callback cannot return: the interpreter stands.
        m_counted = m_usable = true;
        if (!PyGILState_Check()) {
            m_state = PyGILState_Ensure();
            m_taken = true;
        }
        return;
    }
    open_scopes.fetch_sub(1);
    // The exiting thread finalizes the interpreter itself, so nothing can end it under its feet.
    m_usable = std::this_thread::get_id() == exiting_thread.load() && Py_IsInitialized() && PyGILState_Check();
}

interpreter_lock::~interpreter_lock()
{
    if (m_taken)
        PyGILState_Release(m_state);
    if (m_counted)
        open_scopes.fetch_sub(1);
}

} // namespace zumra_python
