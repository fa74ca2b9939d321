// The tensor factory behind ZumraTensor's Python constructor.
#include "tensor_factory.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "interpreter_exit.hpp"

namespace py = pybind11;

namespace zumra_python {

namespace {

// CPython ends a thread that comes back for the interpreter lock once the interpreter is
// finalizing, with pthread_exit, whose forced unwind cannot pass the destructor that runs a
// release: rather than let it end the process there, the thread stays here until the process
// ends, as later CPythons keep such threads themselves.
[[noreturn]] void stay_until_the_process_ends() noexcept
{
    for (;;)
        pause();
}

// Drops a tensor's reference to its array on whichever thread lets go of the tensor last,
// often a pipeline thread without the interpreter lock. Runs inside ~shared_ptr, so it must
// not throw. Once the interpreter is exiting, or gone, a thread without the lock leaves the array
// to leak, but never touches it.
//
// An array may keep the last reference to another tensor made here (an array over a tensor's
// buffer view), and that one to the next array: released recursively, a long chain would overflow
// the stack. So the outermost release on a thread drains a list, and the releases that happen
// meanwhile on that thread only add their arrays to it.
void release_array(PyObject *array) noexcept
{
    interpreter_lock lock;
    if (!lock)
        return;
    static thread_local std::vector<PyObject *> *draining = nullptr;
    if (draining != nullptr) {
        try {
            draining->push_back(array);
            return;
        } catch (const std::bad_alloc &) {
            // out of memory: this one array is released at once, one level deeper
        }
    }
    std::vector<PyObject *> pending;
    std::vector<PyObject *> *outer = draining;
    draining = &pending;
    try {
        Py_DECREF(array);
        while (!pending.empty()) {
            PyObject *next = pending.back();
            pending.pop_back();
            Py_DECREF(next);
        }
    } catch (...) {
        // A forced unwind is no C++ exception, and has no exception_ptr. Any other would end the
        // process here as well, this function being noexcept.
        if (!std::current_exception())
            stay_until_the_process_ends();
        std::terminate();
    }
    draining = outer;
}

// The deleter of every tensor made here: the tensor first, then the array it reads. Also
// remembers how many bytes the array holds, which the tensor itself does not know.
class array_keeper {
  public:
    array_keeper(PyObject *array, size_t bytes) : m_array(array), m_bytes(bytes) {}

    void operator()(ZumraTensor *tensor) const noexcept
    {
        delete tensor;
        release_array(m_array);
    }

    size_t bytes() const { return m_bytes; }

  private:
    PyObject *m_array;
    size_t m_bytes;
};

template <typename Element>
std::shared_ptr<ZumraTensor> make_tensor(tensor_array<Element> array, const zumra_tensor_metadata_t &info)
{
    const auto &shape = info.shape;
    unsigned long long needed = 0;
    bool overflow = __builtin_mul_overflow(static_cast<unsigned long long>(shape.height), shape.width, &needed) ||
                    __builtin_mul_overflow(needed, shape.features, &needed);
    py::buffer_info buffer = array.request();
    if (overflow || static_cast<unsigned long long>(buffer.size) < needed)
        throw std::invalid_argument("Tensor data holds " + std::to_string(buffer.size) +
                                    " elements, fewer than height x width x features (" +
                                    std::to_string(shape.height) + " x " + std::to_string(shape.width) + " x " +
                                    std::to_string(shape.features) + ")");
    auto tensor = std::make_unique<ZumraTensor>(static_cast<uint8_t *>(buffer.ptr), info);
    const auto bytes = static_cast<size_t>(buffer.size) * sizeof(Element);
    // Should the control block fail to allocate, shared_ptr runs the keeper, which drops both.
    return std::shared_ptr<ZumraTensor>(tensor.release(), array_keeper(array.release().ptr(), bytes));
}

} // namespace

std::shared_ptr<ZumraTensor> tensor_init(tensor_array<uint8_t> array, const zumra_tensor_metadata_t &info)
{
    return make_tensor(std::move(array), info);
}

std::shared_ptr<ZumraTensor> tensor_init16(tensor_array<uint16_t> array, const zumra_tensor_metadata_t &info)
{
    return make_tensor(std::move(array), info);
}

float tensor_get_full_percision(const std::shared_ptr<ZumraTensor> &tensor, unsigned int row, unsigned int col,
                                unsigned int channel, bool is_uint16)
{
    const auto *keeper = std::get_deleter<array_keeper>(tensor);
    const bool inside_shape = row < tensor->height() && col < tensor->width() && channel < tensor->features();
    // Positions outside the shape are the model's to refuse.
    if (is_uint16 && keeper != nullptr && inside_shape) {
        const auto index = (static_cast<unsigned long long>(row) * tensor->width() + col) * tensor->features() + channel;
        if (2 * index + 2 > keeper->bytes())
            throw std::out_of_range("Tensor " + tensor->name() + " holds " + std::to_string(keeper->bytes()) +
                                    " bytes; a 16-bit element at (" + std::to_string(row) + ", " +
                                    std::to_string(col) + ", " + std::to_string(channel) + ") lies past them");
    }
    return tensor->get_full_percision(row, col, channel, is_uint16);
}

std::shared_ptr<ZumraTensor> tensor_init_full(py::object data, std::string name, unsigned int height,
                                              unsigned int width, unsigned int features, float qp_zp,
                                              float qp_scale, int type)
{
    name.resize(std::min(name.find('\0'), name.size()));
    zumra_tensor_metadata_t info;
    if (name.size() >= sizeof(info.name))
        throw std::invalid_argument("Tensor name is " + std::to_string(name.size()) +
                                    " bytes long in UTF-8; at most " + std::to_string(sizeof(info.name) - 1) +
                                    " fit");
    // Bytes this module does not interpret belong to the platform libraries and start as zero.
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.name, name.data(), name.size());
    info.format.type = type;
    info.shape.height = height;
    info.shape.width = width;
    info.shape.features = features;
    info.quant_info.qp_zp = qp_zp;
    info.quant_info.qp_scale = qp_scale;
    // Converting the data imports NumPy's C API on first use.
    prepare_numpy_api();
    if (type == 2)
        return tensor_init16(tensor_array<uint16_t>(data), info);
    return tensor_init(tensor_array<uint8_t>(data), info);
}

} // namespace zumra_python
