// Measuring sound in tests: loudness and the dominant frequency of a stretch of samples.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace present_test {

inline double rms(const std::vector<float>& s, std::size_t begin, std::size_t end) {
  double sum = 0.0;
  end = std::min(end, s.size());
  if (end <= begin) return 0.0;
  for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// The dominant frequency of a stretch, from its rising zero crossings. A small hysteresis keeps
// quiet noise and weak overtones from adding crossings.
inline double frequency(const std::vector<float>& s, std::size_t begin, std::size_t end, int sample_rate) {
  end = std::min(end, s.size());
  const double level = rms(s, begin, end);
  const double threshold = level * 0.3;
  int crossings = 0;
  std::size_t first = 0, last = 0;
  bool below = true;
  for (std::size_t i = begin; i < end; ++i) {
    if (below && s[i] > threshold) {
      below = false;
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    } else if (!below && s[i] < -threshold) {
      below = true;
    }
  }
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * sample_rate / static_cast<double>(last - first);
}

}  // namespace present_test
