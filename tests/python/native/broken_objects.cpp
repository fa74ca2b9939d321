// Objects that break the model's promises, as a faulty native library could hand them over and
// Python alone cannot make them: live main objects whose self-link is empty (never owned by a
// shared pointer) or expired (all owners gone, storage still there), and detections whose
// confidence was forced past the check.
#include <cstdint>
#include <memory>

#include <pybind11/pybind11.h>

#include <zumra_objects.hpp>

namespace {

ZumraROI &never_shared_roi()
{
    static ZumraROI roi(ZumraBBox(0.0f, 0.0f, 1.0f, 1.0f));
    return roi;
}

ZumraROI &expired_roi()
{
    static ZumraROI roi(ZumraBBox(0.0f, 0.0f, 1.0f, 1.0f));
    static const bool owned_once = [] {
        // A non-deleting owner sets the self-link; dropping it leaves the link expired.
        std::shared_ptr<ZumraROI>(&roi, [](ZumraROI *) {});
        return true;
    }();
    (void)owned_once;
    return roi;
}

class ForgedDetection : public ZumraDetection {
  public:
    explicit ForgedDetection(float forged_confidence)
        : ZumraDetection(ZumraBBox(0.0f, 0.0f, 1.0f, 1.0f), "forged", 0.5f)
    {
        confidence = forged_confidence;
    }
};

} // namespace

PYBIND11_MODULE(broken_objects, m)
{
    m.def("never_shared_roi_address", [] { return reinterpret_cast<std::uintptr_t>(&never_shared_roi()); });
    m.def("expired_roi_address", [] { return reinterpret_cast<std::uintptr_t>(&expired_roi()); });
    m.def("forged_detection", [](float confidence) -> std::shared_ptr<ZumraDetection> {
        return std::make_shared<ForgedDetection>(confidence);
    });
}
