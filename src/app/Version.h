/*
 * Program name, version text and the build number compared with announced builds.
 */
#pragma once

namespace bw {

inline constexpr const char* kVersionText = "Version: 1.6.0 Build(61)";
inline constexpr int kBuildNumber = 61;
inline constexpr const char* kAppName = "Brackwell";

} // namespace bw
