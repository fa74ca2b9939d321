// The interpreter lock for code that may run on threads without it: a pipeline thread that lets
// go of a tensor made from Python, a native caller of a trampoline's get_type. From the moment
// CPython marks the runtime as finalizing, it ends every thread that takes the lock with
// pthread_exit, and that unwind kills the process where it crosses a noexcept frame. So once exit
// has begun, no such thread may start to wait for the lock. CPython runs the atexit callbacks
// before that mark, while other threads can still take the lock; the gate closes there.
#pragma once

#include <pybind11/pybind11.h>

namespace zumra_python {

// Registers the atexit callback that closes the gate; the module body calls it.
void watch_interpreter_exit();

// Holds the interpreter lock for its lifetime: a thread that holds it keeps it, any other thread
// takes it. Once exit has begun, only the thread that runs the exit still gets in, while it holds
// the lock and the interpreter is initialized. Any other thread is refused and must not touch
// Python at all: it leaks what it would have released, and answers without Python.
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
    bool m_taken = false;   // the lock was taken here and is given back at the end
    bool m_usable = false;
    PyGILState_STATE m_state{};
};

} // namespace zumra_python
