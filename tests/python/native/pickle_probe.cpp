// Native side of the pickle tests: whether two objects share one mutex, and a pipeline thread
// that keeps growing and shrinking a main object's list of sub-objects, through the model's
// own locking calls, while Python copies the object's parent.
#include <atomic>
#include <memory>
#include <thread>

#include <pybind11/pybind11.h>

#include <zumra_objects.hpp>

namespace py = pybind11;

namespace {

bool shares_mutex(const std::shared_ptr<ZumraObject> &a, const std::shared_ptr<ZumraObject> &b)
{
    return a->mutex == b->mutex;
}

// Each round appends `batch` classifications, enough for the list to reallocate, and removes
// them again from the front.
class SubObjectChurn {
  public:
    SubObjectChurn(std::shared_ptr<ZumraMainObject> target, int rounds, int batch)
        : worker([this, target, rounds, batch] {
              for (int round = 0; round < rounds; ++round) {
                  for (int i = 0; i < batch; ++i)
                      target->add_object(std::make_shared<ZumraClassification>("churn", i, "churn", 0.5f));
                  for (int i = 0; i < batch; ++i)
                      target->remove_object(0u);
              }
              finished = true;
          })
    {
    }

    ~SubObjectChurn() { join(); }

    bool running() const { return !finished; }

    void join()
    {
        if (!worker.joinable())
            return;
        py::gil_scoped_release unlocked;
        worker.join();
    }

  private:
    std::atomic<bool> finished{false};
    std::thread worker;
};

} // namespace

PYBIND11_MODULE(pickle_probe, m)
{
    py::module_::import("zumra"); // the model classes come from there

    m.def("shares_mutex", &shares_mutex, py::arg("a").none(false), py::arg("b").none(false),
          "Whether the two native objects lock the same mutex");

    py::class_<SubObjectChurn>(m, "SubObjectChurn")
        .def(py::init<std::shared_ptr<ZumraMainObject>, int, int>(), py::arg("target").none(false),
             py::arg("rounds"), py::arg("batch"))
        .def("running", &SubObjectChurn::running)
        .def("join", &SubObjectChurn::join);
}
