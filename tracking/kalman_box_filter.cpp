#include "kalman_box_filter.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Cholesky>

namespace zumra_tracking {

namespace {

// Keeps every covariance invertible, also for zero weights or zero-sized boxes.
constexpr double kMinDeviation = 1e-6;

double deviation(double weight, double size)
{
    return std::max(std::abs(weight * size), kMinDeviation);
}

// Variances of (cx, cy, w, h) for a box of size w x h.
Eigen::Matrix<double, 4, 1> position_variances(double weight, double box_weight, double w, double h)
{
    Eigen::Matrix<double, 4, 1> sd(deviation(weight, w), deviation(weight, h), deviation(box_weight, w),
                                   deviation(box_weight, h));
    return sd.cwiseAbs2();
}

} // namespace

KalmanBoxFilter::KalmanBoxFilter(const ZumraBBox &box, const NoiseWeights &weights)
{
    m_mean << measurement_of(box), Measurement::Zero();
    const double w = box.width(), h = box.height();
    // Wide at first: the position is only as good as one detection, the velocity unknown.
    Eigen::Matrix<double, 8, 1> variances;
    variances << 4.0 * position_variances(weights.position, weights.position_box, w, h),
        100.0 * position_variances(weights.velocity, weights.velocity_box, w, h);
    m_covariance = variances.asDiagonal();
}

void KalmanBoxFilter::predict(const NoiseWeights &weights)
{
    // x' = F x with F = [I I; 0 I]; P' = F P F^T + Q, written out by blocks.
    m_mean.head<4>() += m_mean.tail<4>();
    const Eigen::Matrix4d pp = m_covariance.topLeftCorner<4, 4>();
    const Eigen::Matrix4d pv = m_covariance.topRightCorner<4, 4>();
    const Eigen::Matrix4d vv = m_covariance.bottomRightCorner<4, 4>();
    m_covariance.topLeftCorner<4, 4>() = pp + pv + pv.transpose() + vv;
    m_covariance.topRightCorner<4, 4>() = pv + vv;
    m_covariance.bottomLeftCorner<4, 4>() = (pv + vv).transpose();

    const double w = m_mean(2), h = m_mean(3);
    m_covariance.diagonal().head<4>() += position_variances(weights.position, weights.position_box, w, h);
    m_covariance.diagonal().tail<4>() += position_variances(weights.velocity, weights.velocity_box, w, h);
}

void KalmanBoxFilter::correct(const ZumraBBox &box, const NoiseWeights &weights)
{
    // H = [I 0], so P H^T is the left block column and H P H^T its top block.
    const MeasurementCovariance s = innovation_covariance(weights);
    const Eigen::Matrix<double, 8, 4> pht = m_covariance.leftCols<4>();
    const Eigen::Matrix<double, 4, 8> gain_t = s.ldlt().solve(pht.transpose());
    m_mean += gain_t.transpose() * (measurement_of(box) - m_mean.head<4>());
    m_covariance -= gain_t.transpose() * pht.transpose();
    m_covariance = (0.5 * (m_covariance + m_covariance.transpose())).eval();
}

void KalmanBoxFilter::stop_resizing()
{
    m_mean(6) = 0.0;
    m_mean(7) = 0.0;
}

double KalmanBoxFilter::squared_distance(const ZumraBBox &box, const NoiseWeights &weights) const
{
    const Measurement innovation = measurement_of(box) - m_mean.head<4>();
    return innovation.dot(innovation_covariance(weights).ldlt().solve(innovation));
}

ZumraBBox KalmanBoxFilter::box() const
{
    const double w = m_mean(2), h = m_mean(3);
    return ZumraBBox(static_cast<float>(m_mean(0) - w / 2), static_cast<float>(m_mean(1) - h / 2),
                     static_cast<float>(w), static_cast<float>(h));
}

KalmanBoxFilter::Measurement KalmanBoxFilter::measurement_of(const ZumraBBox &box)
{
    const double w = box.width(), h = box.height();
    return Measurement(box.xmin() + w / 2, box.ymin() + h / 2, w, h);
}

KalmanBoxFilter::MeasurementCovariance KalmanBoxFilter::innovation_covariance(const NoiseWeights &weights) const
{
    MeasurementCovariance s = m_covariance.topLeftCorner<4, 4>();
    s.diagonal() += position_variances(weights.position, weights.position_box, m_mean(2), m_mean(3));
    return s;
}

} // namespace zumra_tracking
