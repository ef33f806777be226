#include "tools/analysis/ResponseEnd.h"

#include "engine/maths/Maths.h"

#include <algorithm>
#include <cmath>

namespace Maths = PatchEngine::Maths;

namespace
{
// Long enough that a narrow band's noise does not dip by 60 dB by chance.
constexpr double windowSeconds = 0.05;
constexpr std::size_t quietWindowsToEnd = 10; // half a second
constexpr double decayedShare = 1e-6;         // 60 dB below the band's loudest window
constexpr double floorMargin = 4.0;           // 6 dB above the noise floor's loudest window
// A response that is still silent after two seconds has nothing coming.
constexpr std::size_t silentWindowsToEnd = 40;

std::size_t windowFramesAt(double sampleRate)
{
    return std::max<std::size_t>(
        1, static_cast<std::size_t>(Maths::llround(windowSeconds * sampleRate)));
}
} // namespace

ResponseEnd::BandWindows::BandWindows(double sampleRate, std::size_t frames) : windowFrames(frames)
{
    for (double centre : DecayAnalysis::octaveCentres())
    {
        DecayAnalysis::OctaveFilter filter(centre, sampleRate);
        if (!filter.usable())
            continue;
        leftFilters.push_back(filter);
        rightFilters.push_back(filter);
    }
    // The whole band first, then the octave bands.
    sums.assign(leftFilters.size() + 1, 0.0);
    completed.assign(sums.size(), 0.0);
}

bool ResponseEnd::BandWindows::add(float left, float right)
{
    const double l = left, r = right;
    sums[0] += l * l + r * r;
    for (std::size_t b = 0; b < leftFilters.size(); ++b)
    {
        const double bandLeft = leftFilters[b].processSample(l);
        const double bandRight = rightFilters[b].processSample(r);
        sums[b + 1] += bandLeft * bandLeft + bandRight * bandRight;
    }
    if (++filled < windowFrames)
        return false;
    for (std::size_t b = 0; b < sums.size(); ++b)
    {
        completed[b] = sums[b] / static_cast<double>(windowFrames);
        sums[b] = 0.0;
    }
    filled = 0;
    return true;
}

ResponseEnd::ResponseEnd(double sampleRate, std::size_t direct)
    : response(sampleRate, windowFramesAt(sampleRate)),
      floor(sampleRate, windowFramesAt(sampleRate)), directFrames(direct),
      peaks(response.completed.size(), 0.0), floorPeaks(response.completed.size(), 0.0),
      quietWindows(response.completed.size(), 0)
{
}

void ResponseEnd::addResponse(const float* left, const float* right, std::size_t frames)
{
    for (std::size_t i = 0; i < frames; ++i)
    {
        if (directSeen < directFrames)
        {
            ++directSeen;
            continue;
        }
        if (response.add(left[i], right[i]))
            judge(response.completed);
    }
}

void ResponseEnd::addFloor(const float* left, const float* right, std::size_t frames)
{
    for (std::size_t i = 0; i < frames; ++i)
        if (floor.add(left[i], right[i]))
            for (std::size_t b = 0; b < floorPeaks.size(); ++b)
                floorPeaks[b] = std::max(floorPeaks[b], floor.completed[b]);
}

void ResponseEnd::judge(const std::vector<double>& energies)
{
    ++windows;
    for (std::size_t b = 0; b < energies.size(); ++b)
    {
        peaks[b] = std::max(peaks[b], energies[b]);
        const bool quiet =
            energies[b] <= std::max(peaks[b] * decayedShare, floorMargin * floorPeaks[b]);
        quietWindows[b] = quiet ? quietWindows[b] + 1 : 0;
    }
}

bool ResponseEnd::rungOut() const
{
    // Before anything has arrived (a pre-delay, no dry signal) the quiet is not the end.
    if (peaks[0] == 0.0)
        return windows >= silentWindowsToEnd;
    return *std::min_element(quietWindows.begin(), quietWindows.end()) >= quietWindowsToEnd;
}
