// Test-only module: drives the tracker from native threads that hold no interpreter lock, as
// pipeline threads do, while Python threads call the same tracker instance.
#include <chrono>
#include <exception>
#include <future>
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

    // Updates `name` with `detections` on a new native thread while this thread keeps the
    // interpreter lock, as a Python thread calling the tracker does. After `settle_ms`, time
    // for that update to reach an object whose release waits for the interpreter lock, a
    // second native thread calls a setter of the same instance. Returns whether the setter
    // came back within `patience_ms`: it cannot while the update waits under the instance's lock.
    m.def("setter_returns_while_update_releases",
          [](const std::string &name, std::vector<std::shared_ptr<ZumraDetection>> detections, int settle_ms,
             int patience_ms) {
              auto &tracker = ZumraTracker::GetInstance();
              std::exception_ptr failures[2];
              std::thread updater([&] {
                  try {
                      tracker.update(name, detections);
                  } catch (...) {
                      failures[0] = std::current_exception();
                  }
              });
              std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
              std::promise<void> returned;
              std::thread setter([&] {
                  try {
                      tracker.set_iou_threshold(name, 0.3f);
                  } catch (...) {
                      failures[1] = std::current_exception();
                  }
                  returned.set_value();
              });
              const bool in_time =
                  returned.get_future().wait_for(std::chrono::milliseconds(patience_ms)) == std::future_status::ready;
              {
                  py::gil_scoped_release release; // lets the update finish either way
                  updater.join();
                  setter.join();
              }
              for (const auto &failure : failures) {
                  if (failure)
                      std::rethrow_exception(failure);
              }
              return in_time;
          });
}
