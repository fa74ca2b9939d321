// What the tracker lets go of dies after it has unlocked: a deleter that waits for a lock held
// by another caller of the same instance cannot stall that caller (meant to run under
// ThreadSanitizer too).
#include "tracking_test_support.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace tracking_test;
using Clock = std::chrono::steady_clock;

// Far longer than any call here takes; a deadlock becomes a failure after it, not a hang.
constexpr auto patience = std::chrono::seconds(5);

bool eventually(const std::function<bool()> &condition)
{
    const auto deadline = Clock::now() + patience;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Makes objects whose deleter first takes `lock`, as a tensor over a NumPy array first takes
// the interpreter lock. Should the lock stay taken for `patience`, the deleter goes on without
// it and records that it waited in vain.
class GuardedRelease {
  public:
    std::mutex lock;

    template <typename T, typename... Args> std::shared_ptr<T> make(Args &&...args)
    {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [this](T *object) {
            m_started = true;
            if (eventually([&] { return lock.try_lock(); }))
                lock.unlock();
            else
                m_waited_in_vain = true;
            delete object;
        });
    }

    void reset()
    {
        m_started = false;
        m_waited_in_vain = false;
    }
    bool started() const { return m_started; }
    bool waited_in_vain() const { return m_waited_in_vain; }

  private:
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_waited_in_vain{false};
};

const ZumraBBox here(0.3f, 0.3f, 0.1f, 0.1f);

using Call = std::function<void(const std::string &name)>;

void update_with(const std::string &name, Detections detections)
{
    ZumraTracker::GetInstance().update(name, detections);
}

// One tracked track, ID 1, that keeps `obj`.
void track_and_keep(const std::string &name, std::shared_ptr<ZumraObject> obj)
{
    update_with(name, {detection_at(here)});
    ZumraTracker::GetInstance().add_object_to_track(name, 1, std::move(obj));
}

ZumraTrackerParams keeping_past_metadata()
{
    ZumraTrackerParams params = test_params();
    params.keep_past_metadata = true;
    return params;
}

TEST(TrackerReleases, NothingDiesUnderATrackerLock)
{
    struct Case {
        const char *what;
        ZumraTrackerParams params;
        Call prepare;   // most leave the only reference to a guarded object with the instance
        Call release;   // the call that drops that object, on a thread of its own
        Call meanwhile; // what the holder of the deleter's lock calls then
    };
    auto &tracker = ZumraTracker::GetInstance();
    GuardedRelease guarded; // outlives every instance here, whose objects it may delete
    const Call track_guarded_detection = [&](const std::string &name) {
        update_with(name, {guarded.make<ZumraDetection>(here, "person", 0.9f)});
    };
    const Call next_frame = [](const std::string &name) { update_with(name, {detection_at(here)}); };
    const Call set_blacklist = [&](const std::string &name) {
        tracker.set_zumra_objects_blacklist(name, {ZUMRA_MATRIX});
    };
    const Call set_iou_threshold = [&](const std::string &name) { tracker.set_iou_threshold(name, 0.3f); };

    const Case cases[] = {
        {"update: a new track's second frame drops its first detection", default_tracker_params(),
         track_guarded_detection, next_frame, next_frame},
        {"update: a tracked track's earlier detection", test_params(), track_guarded_detection, next_frame,
         set_blacklist},
        {"update: a track that ends", test_params(0), track_guarded_detection,
         [](const std::string &name) { update_with(name, {}); }, next_frame},
        {"update: a classification that remove_classifications_from_track set aside", keeping_past_metadata(),
         [&](const std::string &name) {
             const auto detection = detection_at(here);
             update_with(name, {detection});
             detection->add_object(guarded.make<ZumraClassification>("age", "adult", 0.8f));
             tracker.remove_classifications_from_track(name, 1, "age");
         },
         next_frame, set_iou_threshold},
        {"update: a kept classification that a newer one of its type replaces", keeping_past_metadata(),
         [&](const std::string &name) {
             track_and_keep(name, guarded.make<ZumraClassification>("age", "child", 0.8f));
             const auto carrier = detection_at(here); // the kept one is carried onto it
             update_with(name, {carrier});
             carrier->add_object(std::make_shared<ZumraClassification>("age", "adult", 0.8f));
         },
         next_frame, next_frame},
        {"add_jde_tracker replacing the instance", test_params(), track_guarded_detection,
         [&](const std::string &name) { tracker.add_jde_tracker(name, test_params()); }, next_frame},
        {"remove_jde_tracker", test_params(), track_guarded_detection,
         [&](const std::string &name) { tracker.remove_jde_tracker(name); },
         [&](const std::string &) { tracker.get_trackers_list(); }},
        {"remove_classifications_from_track", test_params(),
         [&](const std::string &name) { track_and_keep(name, guarded.make<ZumraClassification>("age", "adult", 0.8f)); },
         [&](const std::string &name) { tracker.remove_classifications_from_track(name, 1, "age"); }, set_blacklist},
        {"remove_matrices_from_track", test_params(),
         [&](const std::string &name) {
             track_and_keep(name, guarded.make<ZumraMatrix>(std::vector<float>{1.0f, 2.0f}, 1, 1, 2));
         },
         [&](const std::string &name) { tracker.remove_matrices_from_track(name, 1); }, next_frame},
        {"add_object_to_track refusing an unknown track", test_params(), next_frame,
         [&](const std::string &name) {
             // Handed over as the only reference, so the refusal drops it.
             EXPECT_THROW(tracker.add_object_to_track(name, 9, guarded.make<ZumraUniqueID>(5, GLOBAL_ID)),
                          std::invalid_argument);
         },
         set_blacklist},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "releases";
        guarded.reset();
        tracker.add_jde_tracker(name, c.params);
        c.prepare(name);
        EXPECT_FALSE(guarded.started()) << "released while preparing";
        guarded.reset();
        {
            std::unique_lock<std::mutex> hold(guarded.lock);
            std::thread releaser([&] { c.release(name); });
            EXPECT_TRUE(eventually([&] { return guarded.started(); })) << "the call released nothing";
            // Were the deleter running under a tracker lock, this call would wait until the
            // deleter gave up.
            c.meanwhile(name);
            hold.unlock();
            releaser.join();
        }
        EXPECT_FALSE(guarded.waited_in_vain()) << "released under a tracker lock";
        const auto names = tracker.get_trackers_list();
        if (std::find(names.begin(), names.end(), name) != names.end())
            tracker.remove_jde_tracker(name);
    }
}

} // namespace
