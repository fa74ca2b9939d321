// libzumra_tracker.so.5: the process-wide multi-object tracker. Callers create named tracker
// instances and hand each one the detections of successive frames; the tracker gives every
// detection it follows a ZumraUniqueID (TRACKING_ID mode) that stays the same from frame to frame.
//
// How one instance tracks:
//  - Every track runs a constant-velocity Kalman filter over the box centre and size
//    (cx, cy, w, h and their per-frame velocities). Its noise scales with the box's size by the
//    std_weight_* fields: position for the centre, position_box for width and height, and the
//    two velocity weights for their velocities.
//  - update() predicts every track one frame ahead and matches detections to predictions in
//    three rounds, each an optimal assignment (Hungarian method) that maximises the summed IoU
//    above the round's threshold: tracked tracks first, then lost ones (both need IoU >=
//    iou_threshold), then unconfirmed new ones (IoU >= init_iou_threshold). A pair is allowed
//    only while the detection lies within kalman_distance of the prediction, measured as the
//    squared Mahalanobis distance of the filter (a value <= 0 turns that gate off; 9.49 admits
//    95% of true matches). A box without a finite, positive width and height matches nothing.
//  - States: a detection that matches nothing starts a new track. A new track is confirmed as
//    tracked, and gets the next ID of its instance (1, 2, ...), once it has been matched in
//    keep_new_frames more frames; a new track that misses a frame is dropped. After INT_MAX the
//    IDs start at 1 again, skipping those that tracked or lost tracks still hold. A tracked track
//    that misses more than keep_tracked_frames frames in a row turns lost, and a lost one that
//    misses keep_lost_frames more is removed. A lost track that matches again is tracked
//    again, with its old ID. Negative frame counts count as 0.
//  - update() returns the detections matched to tracked tracks, in input order; each carries
//    exactly one tracking ID, its track's (other tracking IDs it holds, of any value, are
//    removed). A detection object given twice in one frame counts once, at its first place.
//  - With keep_past_metadata, a track carries the objects it keeps to its next detection:
//    those given by add_object_to_track (kept also while the flag is off), and the
//    classifications found on its previous detection (those found anew replace the kept ones
//    of their type). A carried object is shared, not copied, and skipped when its kind is in
//    zumra_objects_blacklist, when the detection already holds it, or, for a classification,
//    when the detection already has one of that type.
//  - debug prints one summary line per update to std::clog.
//
// Thread safety: every member function may be called from any thread. The list of instances
// and each instance have a lock of their own, so updates of different instances run in
// parallel. No lock of the tracker is held while it asks an object for its kind (get_type may
// run Python code that takes the interpreter lock) or while it releases metadata objects: what
// a call takes out of the tracker (a track's earlier detection, ended tracks, kept objects, a
// replaced or removed instance) is released after the call has unlocked, so a deleter that
// waits for a lock held by another caller of the tracker (a tensor over a NumPy array waits for
// the interpreter lock) does not leave that caller waiting for the tracker's.
//
// Errors: a name that no instance has, a track ID that no track of the instance has and empty
// object pointers throw std::invalid_argument, and so does a NaN or an infinity given for a
// float parameter, by add_jde_tracker or a setter ("iou_threshold must be a finite number");
// a refused call changes nothing.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "zumra_detection.hpp"
#include "zumra_object.hpp"

#define ZUMRA_TRACKER_API __attribute__((visibility("default")))

// Passed by value across the library boundary, so its layout is part of the interface. It has
// no constructor: write ZumraTrackerParams params{} for an all-zero record, or start from
// default_tracker_params().
struct ZumraTrackerParams {
    float kalman_distance;
    float iou_threshold;
    float init_iou_threshold;
    int keep_tracked_frames;
    int keep_new_frames;
    int keep_lost_frames;
    bool keep_past_metadata;
    float std_weight_position;
    float std_weight_position_box;
    float std_weight_velocity;
    float std_weight_velocity_box;
    bool debug;
    std::vector<zumra_object_t> zumra_objects_blacklist;
};

static_assert(std::is_standard_layout<ZumraTrackerParams>::value, "ZumraTrackerParams must keep a C-like layout");
static_assert(offsetof(ZumraTrackerParams, kalman_distance) == 0, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, iou_threshold) == 4, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, init_iou_threshold) == 8, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, keep_tracked_frames) == 12, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, keep_new_frames) == 16, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, keep_lost_frames) == 20, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, keep_past_metadata) == 24, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, std_weight_position) == 28, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, std_weight_position_box) == 32, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, std_weight_velocity) == 36, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, std_weight_velocity_box) == 40, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, debug) == 44, "ZumraTrackerParams layout");
static_assert(offsetof(ZumraTrackerParams, zumra_objects_blacklist) == 48, "ZumraTrackerParams layout");
static_assert(sizeof(ZumraTrackerParams) == 48 + sizeof(std::vector<zumra_object_t>), "ZumraTrackerParams layout");

// The parameters of add_jde_tracker(name): boxes may move about a tenth of their size per
// frame, a track is confirmed on its third frame, and an object may hide for about a second at
// 30 frames per second.
inline ZumraTrackerParams default_tracker_params()
{
    ZumraTrackerParams params{};
    params.kalman_distance = 9.4877f; // chi-square, 4 degrees of freedom, 95%
    params.iou_threshold = 0.3f;
    params.init_iou_threshold = 0.5f;
    params.keep_tracked_frames = 2;
    params.keep_new_frames = 2;
    params.keep_lost_frames = 30;
    params.keep_past_metadata = false;
    params.std_weight_position = 0.05f;
    params.std_weight_position_box = 0.05f;
    params.std_weight_velocity = 0.00625f;
    params.std_weight_velocity_box = 0.00625f;
    params.debug = false;
    return params;
}

namespace zumra_tracking {
class JdeTracker;
}

class ZUMRA_TRACKER_API ZumraTracker {
  public:
    // The one tracker of the process. It is never destroyed, so it outlives every user,
    // Python wrappers and static objects of other libraries included.
    static ZumraTracker &GetInstance();

    ZumraTracker(const ZumraTracker &) = delete;
    ZumraTracker &operator=(const ZumraTracker &) = delete;

    // Creates the instance `name`. An instance of that name already there is replaced by a
    // fresh one, its tracks dropped, so re-running a pipeline's setup starts clean. Refused
    // parameters leave that instance in place.
    void add_jde_tracker(const std::string &name, ZumraTrackerParams params);
    void add_jde_tracker(const std::string &name);
    void remove_jde_tracker(const std::string &name);
    // In name order.
    std::vector<std::string> get_trackers_list();

    // One frame's detections; returns those that are tracked (see above). The vector is not
    // changed. An empty pointer among the inputs throws std::invalid_argument before anything
    // changes, the frame count and the tracks' predictions included.
    std::vector<std::shared_ptr<ZumraDetection>> update(const std::string &name,
                                                        std::vector<std::shared_ptr<ZumraDetection>> &inputs);

    // Stores obj with the track; with keep_past_metadata it is carried to the track's next
    // detections.
    void add_object_to_track(const std::string &name, int track_id, std::shared_ptr<ZumraObject> obj);
    // Removes the classifications of that type (exact match) from the objects the track keeps.
    // Those on its latest detection stay there but are not taken in again by the next update.
    void remove_classifications_from_track(const std::string &name, int track_id, std::string classifier_type);
    // Removes the matrices from the objects the track keeps.
    void remove_matrices_from_track(const std::string &name, int track_id);

    // Each changes one parameter of a running instance, effective from its next update. The
    // float ones refuse NaN and infinities.
    void set_kalman_distance(const std::string &name, float new_distance);
    void set_iou_threshold(const std::string &name, float new_iou_thr);
    void set_init_iou_threshold(const std::string &name, float new_init_iou_thr);
    void set_keep_tracked_frames(const std::string &name, int new_keep_tracked);
    void set_keep_new_frames(const std::string &name, int new_keep_new);
    void set_keep_lost_frames(const std::string &name, int new_keep_lost);
    void set_keep_past_metadata(const std::string &name, bool new_keep_past);
    void set_std_weight_position(const std::string &name, float new_std_weight_pos);
    void set_std_weight_position_box(const std::string &name, float new_std_weight_position_box);
    void set_std_weight_velocity(const std::string &name, float new_std_weight_vel);
    void set_std_weight_velocity_box(const std::string &name, float new_std_weight_velocity_box);
    void set_debug(const std::string &name, bool new_debug);
    void set_zumra_objects_blacklist(const std::string &name, std::vector<zumra_object_t> zumra_objects_blacklist_vec);

  private:
    ZumraTracker();
    ~ZumraTracker();

    std::shared_ptr<zumra_tracking::JdeTracker> find(const std::string &name);
    template <typename T> void set_param(const std::string &name, T ZumraTrackerParams::*field, T value);

    std::mutex m_mutex; // guards m_trackers only
    std::map<std::string, std::shared_ptr<zumra_tracking::JdeTracker>> m_trackers;
};
