/*
 * Follows detections across frames by box overlap and gives confirmed tracks lasting IDs. update
 * checks its input, runs step under m_mutex, then attaches IDs and kept objects to the detections
 * with the lock released. step predicts the tracks, matches them in three passes through associate
 * and match_max_weight, then corrects, creates, ages and removes tracks. The calls that edit a
 * track by its ID change what later frames hand to that track's detections.
 */
#include "jde_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "assignment.hpp"

namespace zumra_tracking {

namespace {

// Worked in double, so large boxes lose little precision. Two 10 x 10 boxes shifted by 5 in x
// share 50 of 150, giving 0.333.
double iou(const ZumraBBox &a, const ZumraBBox &b)
{
    const double w = std::min<double>(a.xmax(), b.xmax()) - std::max<double>(a.xmin(), b.xmin());
    const double h = std::min<double>(a.ymax(), b.ymax()) - std::max<double>(a.ymin(), b.ymin());
    // Written as a negated test so that a NaN in w or h gives 0 too; boxes that only touch also
    // give 0.
    if (!(w > 0.0 && h > 0.0))
        return 0.0;
    const double overlap = w * h;
    const double area_a = double(a.width()) * a.height(), area_b = double(b.width()) * b.height();
    const double result = overlap / (area_a + area_b - overlap);
    return std::isfinite(result) ? result : 0.0;
}

// A box that some other box can overlap: finite, with a positive width and height.
bool can_overlap(const ZumraBBox &box)
{
    return box.width() > 0.0f && box.height() > 0.0f && std::isfinite(box.xmax()) && std::isfinite(box.ymax());
}

// Negative counts act as 0, and 64 bits let two counts be added without overflow, as keep_tracked
// + keep_lost in step.
std::int64_t frames(int count)
{
    return std::max(count, 0);
}

// Moves the matching entries of `from` to the end of `to`, keeping the order of the rest.
template <typename T, typename Predicate> void move_out_if(std::vector<T> &from, std::vector<T> &to, Predicate pred)
{
    auto kept_end = std::stable_partition(from.begin(), from.end(), [&](const T &item) { return !pred(item); });
    std::move(kept_end, from.end(), std::back_inserter(to));
    from.erase(kept_end, from.end());
}

// The inputs with every object once, at its first place: `inputs` itself when nothing repeats,
// the usual case, else the copy made in `distinct`.
const std::vector<std::shared_ptr<ZumraDetection>> &
without_repeats(const std::vector<std::shared_ptr<ZumraDetection>> &inputs,
                std::vector<std::shared_ptr<ZumraDetection>> &distinct)
{
    std::vector<const ZumraDetection *> objects;
    objects.reserve(inputs.size());
    for (const auto &detection : inputs)
        objects.push_back(detection.get());
    std::sort(objects.begin(), objects.end(), std::less<const ZumraDetection *>());
    if (std::adjacent_find(objects.begin(), objects.end()) == objects.end())
        return inputs;
    std::unordered_set<const ZumraDetection *> seen;
    for (const auto &detection : inputs) {
        if (seen.insert(detection.get()).second)
            distinct.push_back(detection);
    }
    return distinct;
}

} // namespace

JdeTracker::JdeTracker(std::string name, ZumraTrackerParams params)
    : m_name(std::move(name)), m_params(std::move(params))
{
}

// Returns, in input order, the detections whose track is confirmed. A detection of a track still
// New takes part in matching but is left out of the result.
std::vector<std::shared_ptr<ZumraDetection>>
JdeTracker::update(const std::vector<std::shared_ptr<ZumraDetection>> &given)
{
    // Everything the frame is checked for comes before the lock: a refused frame changes nothing.
    if (std::any_of(given.begin(), given.end(), [](const std::shared_ptr<ZumraDetection> &d) { return !d; }))
        throw std::invalid_argument("update: the inputs hold an empty detection pointer");
    // An object given twice would get two tracks and keep only the second one's ID.
    std::vector<std::shared_ptr<ZumraDetection>> distinct;
    const auto &inputs = without_repeats(given, distinct);
    // Copied up front so that step calls no detection while the lock is held.
    std::vector<ZumraBBox> boxes;
    boxes.reserve(inputs.size());
    for (const auto &detection : inputs)
        boxes.push_back(detection->get_bbox());

    StepResult result; // outlives the lock: it may hold the last reference to a detection
    bool keep_past_metadata;
    bool debug;
    std::vector<zumra_object_t> blacklist;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        step(inputs, boxes, result);
        keep_past_metadata = m_params.keep_past_metadata;
        debug = m_params.debug;
        blacklist = m_params.zumra_objects_blacklist;
    }

    // The detections are worked on with no tracker lock held: their kinds may be answered by
    // Python code, which needs the interpreter lock.
    std::vector<std::shared_ptr<ZumraDetection>> tracked;
    tracked.reserve(result.matches.size());
    for (const auto &match : result.matches) {
        give_tracking_id(match.detection, match.id_object);
        if (keep_past_metadata)
            carry_kept_objects(match, blacklist);
        tracked.push_back(match.detection);
    }
    if (debug)
        print_summary(inputs.size(), tracked.size());
    return tracked;
}

// The caller holds m_mutex, and boxes[i] belongs to inputs[i]. Tracks born in this frame join
// m_tracks at the very end, so the indices in track_matched keep fitting and a new track is not
// aged at once.
void JdeTracker::step(const std::vector<std::shared_ptr<ZumraDetection>> &inputs, const std::vector<ZumraBBox> &boxes,
                      StepResult &result)
{
    ++m_frame;
    const NoiseWeights weights = noise_weights();
    for (auto &track : m_tracks) {
        if (track->state == TrackState::Lost)
            track->filter.stop_resizing();
        track->filter.predict(weights);
    }

    // Recently seen tracks choose first; unconfirmed ones need the stricter overlap.
    auto &track_of_input = result.track_of_input;
    track_of_input.resize(inputs.size());
    std::vector<char> track_matched(m_tracks.size(), 0);
    // The passes share track_of_input and track_matched, so a detection taken in one pass is no
    // longer offered in the next.
    associate(TrackState::Tracked, m_params.iou_threshold, boxes, track_of_input, track_matched);
    associate(TrackState::Lost, m_params.iou_threshold, boxes, track_of_input, track_matched);
    associate(TrackState::New, m_params.init_iou_threshold, boxes, track_of_input, track_matched);

    std::vector<char> born(inputs.size(), 0);
    auto &previous = result.previous;
    auto &not_to_keep = result.not_to_keep;
    previous.resize(inputs.size());
    not_to_keep.resize(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto &track = track_of_input[i];
        if (track) {
            track->filter.correct(boxes[i], weights);
            track->misses = 0;
            ++track->hits;
            // With keep_new_frames at 2, a New track is confirmed once hits reaches 3.
            if (track->state == TrackState::New && track->hits > frames(m_params.keep_new_frames))
                confirm(*track);
            else if (track->state == TrackState::Lost)
                track->state = TrackState::Tracked;
        } else {
            track = std::make_shared<Track>(boxes[i], weights);
            born[i] = 1;
            if (frames(m_params.keep_new_frames) == 0)
                confirm(*track);
        }
        // The old detection moves into result, so if this was its last reference it is destroyed
        // after the lock is gone.
        previous[i] = std::exchange(track->detection, inputs[i]);
        not_to_keep[i].swap(track->not_to_keep);
    }

    const std::int64_t keep_tracked = frames(m_params.keep_tracked_frames);
    const std::int64_t keep_lost = frames(m_params.keep_lost_frames);
    for (std::size_t t = 0; t < m_tracks.size(); ++t) {
        Track &track = *m_tracks[t];
        if (track_matched[t])
            continue;
        ++track.misses;
        // With keep_tracked at 2 and keep_lost at 3, a track turns Lost at its third miss in a row
        // and is removed at its sixth.
        if (track.state == TrackState::Tracked && track.misses > keep_tracked)
            track.state = TrackState::Lost;
    }
    // One miss ends a New track. The misses > 0 test spares New tracks matched in this frame, and
    // removed tracks go to result to be destroyed outside the lock.
    move_out_if(m_tracks, result.removed, [&](const std::shared_ptr<Track> &track) {
        return track->misses > 0 && (track->state == TrackState::New || track->misses > keep_tracked + keep_lost);
    });

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto &track = track_of_input[i];
        if (born[i])
            m_tracks.push_back(track);
        if (track->state == TrackState::Tracked)
            result.matches.push_back(
                {track, inputs[i], track->id_object, std::move(previous[i]), std::move(not_to_keep[i])});
    }
}

// The caller holds m_mutex. rows and cols hold indices into m_tracks and boxes, while the pairs
// hold positions in rows and cols, so the matches are translated back at the end.
void JdeTracker::associate(TrackState state, float min_iou, const std::vector<ZumraBBox> &boxes,
                           std::vector<std::shared_ptr<Track>> &track_of_input, std::vector<char> &track_matched)
{
    std::vector<std::size_t> rows, cols;
    for (std::size_t t = 0; t < m_tracks.size(); ++t) {
        if (m_tracks[t]->state == state && !track_matched[t])
            rows.push_back(t);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!track_of_input[i] && can_overlap(boxes[i]))
            cols.push_back(i);
    }
    if (rows.empty() || cols.empty())
        return;

    // Columns by left edge, so that each track visits only the detections that can reach it.
    std::sort(cols.begin(), cols.end(), [&](std::size_t a, std::size_t b) { return boxes[a].xmin() < boxes[b].xmin(); });
    float widest = 0.0f;
    for (std::size_t col : cols)
        widest = std::max(widest, boxes[col].width());

    const NoiseWeights weights = noise_weights();
    const double gate = m_params.kalman_distance;
    std::vector<WeightedPair> pairs;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Track &track = *m_tracks[rows[r]];
        const ZumraBBox predicted = track.filter.box();
        // A box starting at or left of this ends no further right than the track's left edge. With
        // the track at 100 and the widest box 30, boxes starting at 70 or less are skipped.
        const float reach = predicted.xmin() - widest;
        auto c = static_cast<std::size_t>(
            std::partition_point(cols.begin(), cols.end(), [&](std::size_t col) { return boxes[col].xmin() <= reach; }) -
            cols.begin());
        for (; c < cols.size() && boxes[cols[c]].xmin() < predicted.xmax(); ++c) {
            const ZumraBBox &box = boxes[cols[c]];
            const double overlap = iou(predicted, box);
            // The first test refuses boxes without overlap even when min_iou is 0. An overlap
            // equal to min_iou passes, and the 1e-9 below keeps its weight above zero.
            if (!(overlap > 0.0 && overlap >= min_iou))
                continue;
            // A gate of 0 or less turns the distance check off; the negated comparison also
            // refuses a NaN distance.
            if (gate > 0.0 && !(track.filter.squared_distance(box, weights) <= gate))
                continue;
            // Matching adds what the overlap exceeds the threshold by, as leaving a track and a
            // detection apart costs the whole threshold.
            pairs.push_back({r, c, overlap - min_iou + 1e-9});
        }
    }
    // At a threshold of 0.3, one pair overlapping by 0.9 weighs 0.6 and beats two rival pairs of
    // 0.5, which weigh 0.2 each.
    for (const auto &match : match_max_weight(rows.size(), cols.size(), pairs)) {
        track_matched[rows[match.first]] = 1;
        track_of_input[cols[match.second]] = m_tracks[rows[match.first]];
    }
}

// A track passes here once, when it leaves New, so its ID and id_object stay the same when it is
// lost and found again.
void JdeTracker::confirm(Track &track)
{
    track.state = TrackState::Tracked;
    track.id = take_next_id();
    track.id_object = std::make_shared<ZumraUniqueID>(track.id, TRACKING_ID);
}

// IDs count up from 1. After INT_MAX they start at 1 again, skipping those of live tracks (one
// confirmed earlier in the same step is not in m_tracks yet, but its ID is a whole round behind).
int JdeTracker::take_next_id()
{
    for (;;) {
        const int id = m_next_id;
        if (m_next_id == std::numeric_limits<int>::max()) {
            m_next_id = 1;
            m_ids_wrapped = true;
        } else {
            ++m_next_id;
        }
        const bool held = m_ids_wrapped && std::any_of(m_tracks.begin(), m_tracks.end(),
                                                       [&](const std::shared_ptr<Track> &t) { return t->id == id; });
        if (!held)
            return id;
    }
}

// Merges the previous detection's classifications into the track's kept list, then attaches that
// list to the current detection. The lock covers just the merge; reading and attaching happen
// outside it, as objects may answer through Python code.
void JdeTracker::carry_kept_objects(const Match &match, const std::vector<zumra_object_t> &blacklist)
{
    // The previous detection's classifications; for each type found anew they replace the kept
    // ones of that type, so a classifier that runs every frame does not pile them up.
    const auto found = match.previous ? classifications_of(match.previous) : std::vector<KeptObject>();
    std::vector<KeptObject> kept;
    std::vector<KeptObject> dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        Track &track = *match.track;
        // Known are the objects the track keeps already and those
        // remove_classifications_from_track listed for the previous detection; without the second
        // test a removed classification would come back with the next frame.
        auto known = [&](const KeptObject &candidate) {
            auto same = [&](const KeptObject &entry) { return entry.object == candidate.object; };
            return std::any_of(track.kept.begin(), track.kept.end(), same) ||
                   std::find(match.not_to_keep.begin(), match.not_to_keep.end(), candidate.object) !=
                       match.not_to_keep.end();
        };
        std::vector<KeptObject> fresh;
        std::copy_if(found.begin(), found.end(), std::back_inserter(fresh),
                     [&](const KeptObject &candidate) { return !known(candidate); });
        // Old entries go before the fresh ones are added, so several fresh classifications of one
        // type all stay.
        move_out_if(track.kept, dropped, [&](const KeptObject &entry) {
            return entry.kind == ZUMRA_CLASSIFICATION &&
                   std::any_of(fresh.begin(), fresh.end(), [&](const KeptObject &candidate) {
                       return candidate.classification_type == entry.classification_type;
                   });
        });
        std::move(fresh.begin(), fresh.end(), std::back_inserter(track.kept));
        kept = track.kept;
    }
    attach_kept_objects(match.detection, kept, blacklist);
}

void JdeTracker::add_object_to_track(int track_id, std::shared_ptr<ZumraObject> obj)
{
    if (!obj)
        throw std::invalid_argument("add_object_to_track: obj is an empty pointer");
    // Described before locking, because an object's kind may be answered by Python code. Declared
    // before the guard, entry also outlives the lock when the ID is unknown or the object is
    // already kept.
    KeptObject entry = describe(std::move(obj));
    std::lock_guard<std::mutex> guard(m_mutex);
    auto &kept = find_track(track_id)->kept;
    if (std::none_of(kept.begin(), kept.end(), [&](const KeptObject &k) { return k.object == entry.object; }))
        kept.push_back(std::move(entry));
}

// Takes the lock twice, to fetch the latest detection and then to edit the track, and reads the
// classifications in between without it. The track may be gone by the second lookup, which throws.
void JdeTracker::remove_classifications_from_track(int track_id, const std::string &classifier_type)
{
    std::shared_ptr<ZumraDetection> latest;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        latest = find_track(track_id)->detection;
    }
    std::vector<std::shared_ptr<ZumraObject>> on_latest;
    if (latest) {
        for (auto &classification : classifications_of(latest)) {
            if (classification.classification_type == classifier_type)
                on_latest.push_back(std::move(classification.object));
        }
    }

    std::vector<KeptObject> removed;
    std::lock_guard<std::mutex> guard(m_mutex);
    auto track = find_track(track_id);
    move_out_if(track->kept, removed, [&](const KeptObject &entry) {
        return entry.kind == ZUMRA_CLASSIFICATION && entry.classification_type == classifier_type;
    });
    if (track->detection != latest) // an update came in between; `on_latest` is history
        return;
    // These are still on the latest detection, and the next frame would carry them over; listing
    // them makes carry_kept_objects pass them by. One already listed is not added again.
    for (auto &obj : on_latest) {
        auto &skip = track->not_to_keep;
        if (std::find(skip.begin(), skip.end(), obj) == skip.end())
            skip.push_back(std::move(obj));
    }
}

// An unknown ID throws before anything is removed. The local list is declared before the guard, so
// the matrices are released after the unlock.
void JdeTracker::remove_matrices_from_track(int track_id)
{
    std::vector<KeptObject> removed;
    std::lock_guard<std::mutex> guard(m_mutex);
    move_out_if(find_track(track_id)->kept, removed,
                [](const KeptObject &entry) { return entry.kind == ZUMRA_MATRIX; });
}

// The caller holds m_mutex. ID 0 never matches, so a track without an ID cannot be found by asking
// for 0.
std::shared_ptr<Track> JdeTracker::find_track(int track_id)
{
    auto found = std::find_if(m_tracks.begin(), m_tracks.end(), [&](const std::shared_ptr<Track> &track) {
        return track->id != 0 && track->id == track_id;
    });
    if (found == m_tracks.end())
        throw std::invalid_argument("No track with ID " + std::to_string(track_id) + " in tracker " + m_name);
    return *found;
}

NoiseWeights JdeTracker::noise_weights() const
{
    return {m_params.std_weight_position, m_params.std_weight_position_box, m_params.std_weight_velocity,
            m_params.std_weight_velocity_box};
}

// Takes the lock itself, so the caller must not hold it. The frame number and the two counts fit
// each other, though another update may have run since the caller's step.
void JdeTracker::print_summary(std::size_t inputs, std::size_t tracked)
{
    std::size_t lost = 0, fresh = 0;
    std::uint64_t frame;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        frame = m_frame;
        for (const auto &track : m_tracks) {
            lost += track->state == TrackState::Lost;
            fresh += track->state == TrackState::New;
        }
    }
    std::clog << "zumra_tracker " << m_name << ": frame " << frame << ", " << inputs << " detections, " << tracked
              << " tracked, " << lost << " lost, " << fresh << " new\n";
}

} // namespace zumra_tracking
