#pragma once

// The radius of the sphere that the spherical steps (Miller, Flatten, and Albers by default) use.

namespace convertor_private {

constexpr double kSphereRadius = 6380935.276;

} // namespace convertor_private
