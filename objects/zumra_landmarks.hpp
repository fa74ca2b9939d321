// A set of key points with its type, threshold and point pairs. Only the points change after
// construction, always under the mutex; the other fields are read without it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zumra_object.hpp"
#include "zumra_types.hpp"

class ZumraLandmarks : public ZumraObject {
  public:
    ZumraLandmarks(std::string type, float threshold) : landmarks_type(std::move(type)), threshold(threshold) {}

    ZumraLandmarks(std::string type, std::vector<ZumraPoint> points, float threshold,
                   std::vector<std::pair<int, int>> pairs = {})
        : landmarks_type(std::move(type)), points(std::move(points)), threshold(threshold), pairs(std::move(pairs))
    {
    }

    // A copy gets a mutex of its own. Reads the source unlocked: nobody may change its points
    // meanwhile.
    ZumraLandmarks(const ZumraLandmarks &other)
        : ZumraObject(), landmarks_type(other.landmarks_type), points(other.points), threshold(other.threshold),
          pairs(other.pairs)
    {
    }
    ZumraLandmarks &operator=(const ZumraLandmarks &) = delete;

    zumra_object_t get_type() override { return ZUMRA_LANDMARKS; }

    std::string get_landmarks_type() const { return landmarks_type; }
    float get_threshold() const { return threshold; }
    std::vector<std::pair<int, int>> get_pairs() const { return pairs; }

    std::vector<ZumraPoint> get_points() { return locked_read(points); }

    // The old points are freed after the mutex is released.
    void set_points(std::vector<ZumraPoint> new_points) { locked_write(points, std::move(new_points)); }

    void add_point(ZumraPoint point)
    {
        std::lock_guard<std::mutex> guard(*mutex);
        points.push_back(point);
    }

  protected:
    std::string landmarks_type;
    std::vector<ZumraPoint> points;
    float threshold;
    std::vector<std::pair<int, int>> pairs;
};
