// Entries taken out of a main object must die only after its mutex is released: their death can
// run code (the release of a Python-owned array) that must not wait under a model lock.
#include "model_test_support.hpp"

namespace {

using namespace model_test;

struct Deaths {
    int total = 0;
    int under_lock = 0;

    void record(std::mutex &watched)
    {
        ++total;
        if (is_locked(watched))
            ++under_lock;
    }
};

// Records whether its parent's mutex was held while it died.
struct DeathWitness : ZumraObject {
    DeathWitness(std::shared_ptr<std::mutex> watched, Deaths &deaths) : watched(std::move(watched)), deaths(deaths) {}
    ~DeathWitness() override { deaths.record(*watched); }
    zumra_object_t get_type() override { return ZUMRA_USER_META; }

    std::shared_ptr<std::mutex> watched;
    Deaths &deaths;
};

std::shared_ptr<ZumraTensor> witnessed_tensor(const ZumraMainObject &parent, const std::string &name, Deaths &deaths)
{
    std::shared_ptr<std::mutex> watched = parent.mutex;
    return std::shared_ptr<ZumraTensor>(new ZumraTensor(nullptr, tensor_record(name, 0, 0, 0)),
                                        [watched, &deaths](ZumraTensor *tensor) {
                                            deaths.record(*watched);
                                            delete tensor;
                                        });
}

// Points at the object without owning it, so the list holds the last reference.
std::shared_ptr<ZumraObject> non_owning(ZumraObject *obj) { return std::shared_ptr<ZumraObject>(std::shared_ptr<ZumraObject>(), obj); }

TEST(ReleaseOutsideLock, RemovedSubObjectsDieAfterTheMutexIsReleased)
{
    const std::function<void(ZumraROI &, ZumraObject *)> removals[] = {
        [](ZumraROI &roi, ZumraObject *obj) { roi.remove_object(non_owning(obj)); },
        [](ZumraROI &roi, ZumraObject *) { roi.remove_object(1u); },
        [](ZumraROI &roi, ZumraObject *obj) { roi.remove_one_entry(0u, non_owning(obj), false); },
    };
    for (const auto &remove : removals) {
        Deaths deaths;
        auto roi = std::make_shared<ZumraROI>(unit_box());
        roi->add_object(std::make_shared<ZumraClassification>("", "x", 0.5f));
        auto obj = std::make_shared<DeathWitness>(roi->mutex, deaths);
        roi->add_object(obj);
        ZumraObject *raw = obj.get();
        obj.reset();

        remove(*roi, raw);
        EXPECT_EQ(deaths.total, 1);
        EXPECT_EQ(deaths.under_lock, 0);
    }
}

TEST(ReleaseOutsideLock, DroppedTensorsDieAfterTheMutexIsReleased)
{
    Deaths deaths;
    auto roi = std::make_shared<ZumraROI>(unit_box());
    roi->add_tensor(witnessed_tensor(*roi, "a", deaths));
    roi->add_tensor(witnessed_tensor(*roi, "a", deaths)); // a duplicate, dropped by add_tensor
    EXPECT_EQ(deaths.total, 1);
    roi->add_tensor(witnessed_tensor(*roi, "b", deaths));
    roi->clear_tensors();
    EXPECT_EQ(deaths.total, 3);
    EXPECT_EQ(deaths.under_lock, 0);
}

} // namespace
