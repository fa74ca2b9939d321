// One named tracker instance: its parameters, its tracks and one frame's step.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kalman_box_filter.hpp"
#include "kept_objects.hpp"
#include "zumra_tracker.hpp"

namespace zumra_tracking {

enum class TrackState { New, Tracked, Lost };

struct Track {
    Track(const ZumraBBox &box, const NoiseWeights &weights) : filter(box, weights) {}

    int id = 0; // given when the track is confirmed
    TrackState state = TrackState::New;
    KalmanBoxFilter filter;
    std::int64_t hits = 1;   // frames matched in a row
    std::int64_t misses = 0; // frames missed in a row
    std::shared_ptr<ZumraDetection> detection; // the latest one matched
    std::shared_ptr<ZumraUniqueID> id_object;
    std::vector<KeptObject> kept;
    // Classifications of the latest detection that remove_classifications_from_track took
    // away from the track, so that the next match does not take them in again.
    std::vector<std::shared_ptr<ZumraObject>> not_to_keep;
};

class JdeTracker {
  public:
    JdeTracker(std::string name, ZumraTrackerParams params);

    std::vector<std::shared_ptr<ZumraDetection>> update(const std::vector<std::shared_ptr<ZumraDetection>> &given);

    void add_object_to_track(int track_id, std::shared_ptr<ZumraObject> obj);
    void remove_classifications_from_track(int track_id, const std::string &classifier_type);
    void remove_matrices_from_track(int track_id);

    template <typename Edit> void edit_params(Edit &&edit)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        edit(m_params);
    }

  private:
    // A detection matched to a tracked track in this frame.
    struct Match {
        std::shared_ptr<Track> track;
        std::shared_ptr<ZumraDetection> detection;
        std::shared_ptr<ZumraUniqueID> id_object;
        std::shared_ptr<ZumraDetection> previous; // the track's detection before this one
        std::vector<std::shared_ptr<ZumraObject>> not_to_keep; // the track's, for `previous`
    };

    // Owned by update() outside the lock: whatever the step takes out of the tracks lands here,
    // so that it is released after the lock, also when the step throws.
    struct StepResult {
        std::vector<Match> matches; // in input order
        std::vector<std::shared_ptr<Track>> removed;
        std::vector<std::shared_ptr<Track>> track_of_input;
        std::vector<std::shared_ptr<ZumraDetection>> previous;              // per input, until it joins a match
        std::vector<std::vector<std::shared_ptr<ZumraObject>>> not_to_keep; // per input, likewise
    };

    // The tracking proper, on boxes read beforehand; runs under m_mutex and touches no
    // metadata object. `result` comes in empty.
    void step(const std::vector<std::shared_ptr<ZumraDetection>> &inputs, const std::vector<ZumraBBox> &boxes,
              StepResult &result);
    void associate(TrackState state, float min_iou, const std::vector<ZumraBBox> &boxes,
                   std::vector<std::shared_ptr<Track>> &track_of_input, std::vector<char> &track_matched);
    void confirm(Track &track);
    int take_next_id();
    void carry_kept_objects(const Match &match, const std::vector<zumra_object_t> &blacklist);
    std::shared_ptr<Track> find_track(int track_id);
    NoiseWeights noise_weights() const;
    void print_summary(std::size_t inputs, std::size_t tracked);

    const std::string m_name;
    std::mutex m_mutex; // guards everything below
    ZumraTrackerParams m_params;
    std::vector<std::shared_ptr<Track>> m_tracks;
    int m_next_id = 1;
    bool m_ids_wrapped = false; // from then on a new ID may still be held by a live track
    std::uint64_t m_frame = 0;

    friend struct NextIdSeam; // lets the tests set m_next_id, to reach the wrap at INT_MAX
};

} // namespace zumra_tracking
