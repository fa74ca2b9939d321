// A constant-velocity Kalman filter over one box: state (cx, cy, w, h, vcx, vcy, vw, vh), one
// step per frame, measurement (cx, cy, w, h).
#pragma once

#include <Eigen/Core>

#include "zumra_types.hpp"

namespace zumra_tracking {

// Standard deviations relative to the box's size, so the filter works alike for small and large
// boxes: position for the centre, position_box for width and height, and their velocities.
struct NoiseWeights {
    double position;
    double position_box;
    double velocity;
    double velocity_box;
};

class KalmanBoxFilter {
  public:
    KalmanBoxFilter(const ZumraBBox &box, const NoiseWeights &weights);

    void predict(const NoiseWeights &weights);
    void correct(const ZumraBBox &box, const NoiseWeights &weights);
    // Keeps the motion but stops the size from drifting while no detection confirms it.
    void stop_resizing();

    // Squared Mahalanobis distance of the box from the predicted measurement.
    double squared_distance(const ZumraBBox &box, const NoiseWeights &weights) const;
    ZumraBBox box() const;

  private:
    using State = Eigen::Matrix<double, 8, 1>;
    using StateCovariance = Eigen::Matrix<double, 8, 8>;
    using Measurement = Eigen::Matrix<double, 4, 1>;
    using MeasurementCovariance = Eigen::Matrix<double, 4, 4>;

    static Measurement measurement_of(const ZumraBBox &box);
    MeasurementCovariance innovation_covariance(const NoiseWeights &weights) const;

    State m_mean;
    StateCovariance m_covariance;
};

} // namespace zumra_tracking
