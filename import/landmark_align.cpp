/*
 * Fits a rotation to point pairs by summing their outer products into one 3x3 matrix and
 * decomposing it. The settle test uses that sum without the seed, so it judges the pairs alone.
 */
#include "import/landmark_align.h"

#include <cstddef>

#include <Eigen/Dense>

constexpr double kSettledSingularShare = 1e-6;

// Points without a partner in the shorter array are ignored; no pairs give the zero matrix.
static Eigen::Matrix3d computeCovariance(const Vec3dArray& fixed, const Vec3dArray& moving) {
  Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
  for (size_t i = 0; i < fixed.size() && i < moving.size(); ++i) {
    const Eigen::Vector3d f(fixed[i].x, fixed[i].y, fixed[i].z);
    const Eigen::Vector3d m(moving[i].x, moving[i].y, moving[i].z);
    covariance += f * m.transpose();
  }
  return covariance;
}

Rotation fitLandmarkRotation(const Vec3dArray& fixed, const Vec3dArray& moving,
                             const Rotation& seed, double seedWeight) {
  Eigen::Matrix3d covariance = computeCovariance(fixed, moving);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) covariance(i, j) += seedWeight * seed.m[i][j];
  }
  // Kabsch: R = U diag(1, 1, d) V^T from covariance = U S V^T maximises
  // trace(R^T covariance) over rotations.
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(covariance, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d correction = Eigen::Matrix3d::Identity();
  // U V^T has determinant 1 or -1, and -1 would give a mirror image. Eigen sorts singular values
  // in decreasing order, so flipping the third direction costs the least trace.
  correction(2, 2) = (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0.0 ? -1.0 : 1.0;
  const Eigen::Matrix3d m = svd.matrixU() * correction * svd.matrixV().transpose();
  Rotation rotation;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rotation.m[i][j] = m(i, j);
  }
  return rotation;
}

bool landmarksSettleRotation(const Vec3dArray& fixed, const Vec3dArray& moving) {
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(computeCovariance(fixed, moving));
  const Eigen::Vector3d values = svd.singularValues();
  // Two independent directions are enough, as determinant 1 fixes the third. The strict first test
  // answers no for an all-zero matrix.
  return values(0) > 0.0 && values(1) > kSettledSingularShare * values(0);
}
