// The gate in front of the interpreter lock. A thread without the lock first counts itself in,
// then looks at the flag; the exit callback first sets the flag, then waits for the count to fall
// to zero. Both sides use sequentially consistent operations, so either the thread sees the flag
// and stays out, or the callback sees the thread and waits until it is done: once the callback has
// returned, no thread takes the interpreter lock here any more.
#include "interpreter_exit.hpp"

#include "pybind11_internals.hpp"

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

void close_the_gate()
{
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
    if (holds_interpreter_lock()) {
        m_usable = true;
        return;
    }
    open_scopes.fetch_add(1);
    if (exit_begun.load()) {
        open_scopes.fetch_sub(1);
        return;
    }
    // Until this scope ends, the exit callback cannot return: the interpreter stands.
    m_counted = m_usable = true;
    m_taken.emplace();
}

interpreter_lock::~interpreter_lock()
{
    m_taken.reset();
    if (m_counted)
        open_scopes.fetch_sub(1);
}

} // namespace zumra_python
