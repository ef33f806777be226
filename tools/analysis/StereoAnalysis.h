#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// How wide and how mono-safe a stereo response is. Plain C++, like the decay measurement.
namespace StereoAnalysis
{
// The early part is the first 80 ms from the response's start, the late part the rest.
constexpr double earlySeconds = 0.08;
// Lags searched for the cross-correlation: 1 ms either way, as room acoustics defines it.
constexpr double maxLagSeconds = 0.001;

// The interaural cross-correlation coefficient of frames [from, to): the largest absolute value
// of the normalised cross-correlation of left with right shifted by up to maxLag frames either
// way (frames beyond the response count as silence). The absolute value, as room acoustics takes
// it: channels of opposite polarity are as alike as identical ones, which the mono sum shows.
// nullopt when either channel is silent in that part.
std::optional<double> iacc(const std::vector<double>& left, const std::vector<double>& right,
                           std::size_t from, std::size_t to, std::size_t maxLag);

struct Figures
{
    std::optional<double> iaccEarly, iaccLate; // 1: one source in the middle; near 0: wide
    // Level of the mono sum (L+R)/2 against the mean level of the two channels, in dB: 0 for
    // identical channels, about -3 for unrelated ones, floorDb (-300) when they cancel. nullopt
    // for a silent response.
    std::optional<double> monoChangeDb;
};

// The figures of a response from frame `start` on (where its decay is measured from).
Figures measure(const std::vector<double>& left, const std::vector<double>& right,
                double sampleRate, std::size_t start);
} // namespace StereoAnalysis
