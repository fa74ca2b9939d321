// Test-only module: drives the tracker from a native thread that holds no interpreter lock, as a
// pipeline thread does, while Python threads call the same tracker instance.
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <zumra_tracker.hpp>

namespace py = pybind11;

PYBIND11_MODULE(tracker_thread, m)
{
    // Updates `name` with the same detections `frames` times on a new native thread; returns
    // how many detections came back tracked in all. The calling thread waits without the
    // interpreter lock, so Python threads run meanwhile.
    m.def("update_on_native_thread",
          [](const std::string &name, std::vector<std::shared_ptr<ZumraDetection>> detections, int frames) {
              size_t tracked = 0;
              std::exception_ptr failure;
              {
                  py::gil_scoped_release release;
                  std::thread worker([&] {
                      try {
                          for (int frame = 0; frame < frames; ++frame) {
                              auto inputs = detections;
                              tracked += ZumraTracker::GetInstance().update(name, inputs).size();
                          }
                      } catch (...) {
                          failure = std::current_exception();
                      }
                  });
                  worker.join();
              }
              if (failure)
                  std::rethrow_exception(failure);
              return tracked;
          });
}
