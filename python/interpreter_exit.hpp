// The interpreter lock for code that may run on threads without it: a pipeline thread that lets
// go of a tensor made from Python, a native caller of a trampoline's get_type. From the moment
// CPython marks the runtime as finalizing, it ends every thread that takes the lock with
// pthread_exit, and that unwind kills the process where it crosses a noexcept frame. So once exit
// has begun, no such thread may start to wait for the lock. CPython runs the atexit callbacks
// before that mark, while other threads can still take the lock; the gate closes there.
//
// Threads that already hold the lock (Python threads, and any caller that took it) pass the gate
// at any time and are not waited for: they run Python code anyway, and CPython decides their fate
// at exit as it does for any such thread.
#pragma once

#include <optional>

#include <pybind11/pybind11.h>

namespace zumra_python {

// Registers the atexit callback that closes the gate; the module body calls it.
void watch_interpreter_exit();

// Holds the interpreter lock for its lifetime: a thread that holds it keeps it, any other thread
// takes it with gil_scoped_acquire. Once exit has begun, a thread that does not hold the lock is
// refused and must not touch Python at all: it leaks what it would have released, and answers
// without Python.
class interpreter_lock {
  public:
    interpreter_lock() noexcept;
    ~interpreter_lock();
    interpreter_lock(const interpreter_lock &) = delete;
    interpreter_lock &operator=(const interpreter_lock &) = delete;

    // False when refused.
    explicit operator bool() const noexcept { return m_usable; }

  private:
    bool m_counted = false; // the exit callback waits until this scope has ended
    bool m_usable = false;
    std::optional<pybind11::gil_scoped_acquire> m_taken; // the lock taken here, given back at the end
};

} // namespace zumra_python
