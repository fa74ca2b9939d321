// The singleton and its named instances; the tracking itself is JdeTracker's.
#include "zumra_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "jde_tracker.hpp"

using zumra_tracking::JdeTracker;

namespace {

// A NaN or an infinity would turn matching off for good, or make every update with competing
// tracks throw after it had predicted them.
struct FloatParam {
    // A pointer to member, so one table serves both the loop over a whole record in
    // add_jde_tracker and the lookup for a single field in require_finite.
    float ZumraTrackerParams::*field;
    const char *name;
};

// Each float field of ZumraTrackerParams needs a row here: add_jde_tracker checks just the fields
// listed, and require_finite takes the name for its message from the matching row without testing
// for a failed search.
const FloatParam float_params[] = {
    {&ZumraTrackerParams::kalman_distance, "kalman_distance"},
    {&ZumraTrackerParams::iou_threshold, "iou_threshold"},
    {&ZumraTrackerParams::init_iou_threshold, "init_iou_threshold"},
    {&ZumraTrackerParams::std_weight_position, "std_weight_position"},
    {&ZumraTrackerParams::std_weight_position_box, "std_weight_position_box"},
    {&ZumraTrackerParams::std_weight_velocity, "std_weight_velocity"},
    {&ZumraTrackerParams::std_weight_velocity_box, "std_weight_velocity_box"},
};

void require_finite(float ZumraTrackerParams::*field, float value)
{
    if (std::isfinite(value))
        return;
    // Reached only for a refused value, so an accepted one costs no search.
    const auto param = std::find_if(std::begin(float_params), std::end(float_params),
                                    [&](const FloatParam &p) { return p.field == field; });
    throw std::invalid_argument(std::string(param->name) + " must be a finite number");
}

} // namespace

// The language runs a function-local static's initialiser once, even when several threads make the
// first call together, so they all get the same object.
ZumraTracker &ZumraTracker::GetInstance()
{
    // Never destroyed: tracks hold metadata objects whose release may need the Python
    // interpreter, which is gone by the time static objects are destroyed.
    static ZumraTracker *instance = new ZumraTracker();
    return *instance;
}

ZumraTracker::ZumraTracker() = default;
ZumraTracker::~ZumraTracker() = default;

// Hands out a shared owner instead of a reference into the map. The caller can then work on the
// instance after m_mutex is released, while another thread removes or replaces that name.
std::shared_ptr<JdeTracker> ZumraTracker::find(const std::string &name)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_trackers.find(name);
    if (found == m_trackers.end())
        throw std::invalid_argument("No tracker named " + name);
    return found->second;
}

void ZumraTracker::add_jde_tracker(const std::string &name, ZumraTrackerParams params)
{
    // Checked before anything is built or locked, so a refused record leaves the map untouched.
    for (const auto &param : float_params)
        require_finite(param.field, params.*param.field);
    // Built outside the lock, so other callers don't wait for it, and if construction throws the
    // map is as before. For a new name, operator[] makes an empty entry that the swap fills under
    // the same lock, so find() can't meet a null instance.
    auto tracker = std::make_shared<JdeTracker>(name, std::move(params));
    std::lock_guard<std::mutex> guard(m_mutex);
    // The instance replaced, if any, is released by `tracker` after the lock.
    std::swap(m_trackers[name], tracker);
}

void ZumraTracker::add_jde_tracker(const std::string &name)
{
    add_jde_tracker(name, default_tracker_params());
}

void ZumraTracker::remove_jde_tracker(const std::string &name)
{
    // Declared before the guard because locals are destroyed in reverse order: the mutex is
    // unlocked first, then the instance may go.
    std::shared_ptr<JdeTracker> removed;
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_trackers.find(name);
    if (found == m_trackers.end())
        throw std::invalid_argument("No tracker named " + name);
    // Moved out before the erase, which would otherwise drop the map's reference while the lock is
    // held.
    removed = std::move(found->second); // an update running on it keeps it alive until it ends
    m_trackers.erase(found);
}

std::vector<std::string> ZumraTracker::get_trackers_list()
{
    // The names are copied under the lock; the list may be out of date as soon as it is returned.
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_trackers.size());
    for (const auto &entry : m_trackers)
        names.push_back(entry.first);
    return names;
}

std::vector<std::shared_ptr<ZumraDetection>> ZumraTracker::update(const std::string &name,
                                                                  std::vector<std::shared_ptr<ZumraDetection>> &inputs)
{
    // The temporary pointer from find() lives until the whole expression ends, so the instance
    // outlasts its own update even if it is removed meanwhile. m_mutex is already free by then,
    // and only the instance's own lock matters.
    return find(name)->update(inputs);
}

void ZumraTracker::add_object_to_track(const std::string &name, int track_id, std::shared_ptr<ZumraObject> obj)
{
    find(name)->add_object_to_track(track_id, std::move(obj));
}

void ZumraTracker::remove_classifications_from_track(const std::string &name, int track_id,
                                                     std::string classifier_type)
{
    find(name)->remove_classifications_from_track(track_id, classifier_type);
}

void ZumraTracker::remove_matrices_from_track(const std::string &name, int track_id)
{
    find(name)->remove_matrices_from_track(track_id);
}

// All setters end here. T is deduced from both the field and the value, so the two types must
// agree exactly. The finite check comes before the name lookup, so a NaN for an unknown name is
// reported as a bad parameter.
template <typename T> void ZumraTracker::set_param(const std::string &name, T ZumraTrackerParams::*field, T value)
{
    if constexpr (std::is_same<T, float>::value)
        require_finite(field, value);
    // The old value ends up in `value`, released after the instance's lock.
    find(name)->edit_params([&](ZumraTrackerParams &params) { std::swap(params.*field, value); });
}

// Only NaN and infinities are refused; zero and negative values pass and switch the distance gate
// off.
void ZumraTracker::set_kalman_distance(const std::string &name, float new_distance)
{
    set_param(name, &ZumraTrackerParams::kalman_distance, new_distance);
}

void ZumraTracker::set_iou_threshold(const std::string &name, float new_iou_thr)
{
    set_param(name, &ZumraTrackerParams::iou_threshold, new_iou_thr);
}

void ZumraTracker::set_init_iou_threshold(const std::string &name, float new_init_iou_thr)
{
    set_param(name, &ZumraTrackerParams::init_iou_threshold, new_init_iou_thr);
}

void ZumraTracker::set_keep_tracked_frames(const std::string &name, int new_keep_tracked)
{
    set_param(name, &ZumraTrackerParams::keep_tracked_frames, new_keep_tracked);
}

void ZumraTracker::set_keep_new_frames(const std::string &name, int new_keep_new)
{
    set_param(name, &ZumraTrackerParams::keep_new_frames, new_keep_new);
}

void ZumraTracker::set_keep_lost_frames(const std::string &name, int new_keep_lost)
{
    set_param(name, &ZumraTrackerParams::keep_lost_frames, new_keep_lost);
}

void ZumraTracker::set_keep_past_metadata(const std::string &name, bool new_keep_past)
{
    set_param(name, &ZumraTrackerParams::keep_past_metadata, new_keep_past);
}

// The filter multiplies this by the box's width for cx and its height for cy. With 0.05 and a 100
// x 200 box the deviations are 5 and 10, the variances 25 and 100. The sign is dropped, and a
// product below 1e-6 is raised to that.
void ZumraTracker::set_std_weight_position(const std::string &name, float new_std_weight_pos)
{
    set_param(name, &ZumraTrackerParams::std_weight_position, new_std_weight_pos);
}

void ZumraTracker::set_std_weight_position_box(const std::string &name, float new_std_weight_position_box)
{
    set_param(name, &ZumraTrackerParams::std_weight_position_box, new_std_weight_position_box);
}

// With 0.00625 and a box 160 wide the deviation of vcx is 1 per frame: a new track starts with 100
// times that variance, and each prediction adds 1.
void ZumraTracker::set_std_weight_velocity(const std::string &name, float new_std_weight_vel)
{
    set_param(name, &ZumraTrackerParams::std_weight_velocity, new_std_weight_vel);
}

void ZumraTracker::set_std_weight_velocity_box(const std::string &name, float new_std_weight_velocity_box)
{
    set_param(name, &ZumraTrackerParams::std_weight_velocity_box, new_std_weight_velocity_box);
}

void ZumraTracker::set_debug(const std::string &name, bool new_debug)
{
    set_param(name, &ZumraTrackerParams::debug, new_debug);
}

// Replaces the whole list instead of adding to it; an empty vector lets every kind be carried
// again.
void ZumraTracker::set_zumra_objects_blacklist(const std::string &name,
                                               std::vector<zumra_object_t> zumra_objects_blacklist_vec)
{
    set_param(name, &ZumraTrackerParams::zumra_objects_blacklist, std::move(zumra_objects_blacklist_vec));
}
