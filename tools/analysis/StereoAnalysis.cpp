/*
 * Measures how wide a rendered response is and how well it sums to mono. measure first cuts off
 * the silent tail with significantEnd, then splits what is left at earlySeconds after start and
 * runs iacc on the early part and on the late part. It also compares the energy of the mono sum
 * with the mean channel energy. Both functions clamp their range to the shorter channel, and a
 * figure stays nullopt when its part holds no energy.
 */
#include "tools/analysis/StereoAnalysis.h"

#include "engine/maths/Maths.h"
#include "tools/analysis/DecayAnalysis.h"

#include <algorithm>
#include <cmath>

namespace Maths = PatchEngine::Maths;

namespace StereoAnalysis
{
namespace
{
// Sum of squares over [from, to); every caller keeps both bounds within the vector.
double energy(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return sum;
}

// Where the response's remaining energy falls 100 dB below its total: the frames after it change
// no figure, and a long silent end would only cost time.
std::size_t significantEnd(const std::vector<double>& left, const std::vector<double>& right,
                           std::size_t start, std::size_t end)
{
    const double total = energy(left, start, end) + energy(right, start, end);
    double remaining = 0.0;
    std::size_t i = end;
    // Walks back from the end, adding each frame's energy, until the tail holds more than 1e-10 of
    // the total (100 dB). If everything is silent, the total is 0, the loop runs down to start and
    // the result is start + 1.
    while (i > start && remaining <= 1e-10 * total)
    {
        --i;
        remaining += left[i] * left[i] + right[i] * right[i];
    }
    // The + 1 keeps the frame that lifted the tail over the threshold. min keeps the result at end
    // when the loop never runs, as with a NaN total.
    return std::min(end, i + 1);
}
} // namespace

std::optional<double> iacc(const std::vector<double>& left, const std::vector<double>& right,
                           std::size_t from, std::size_t to, std::size_t maxLag)
{
    // Clamped so that a part running past either channel only reads frames that both channels
    // hold.
    to = std::min({to, left.size(), right.size()});
    if (from >= to)
        return std::nullopt;
    // The geometric mean of the two channel energies over the unshifted part. The isfinite check
    // below catches overflow and NaN samples.
    const double norm = std::sqrt(energy(left, from, to) * energy(right, from, to));
    if (!(norm > 0.0) || !std::isfinite(norm))
        return std::nullopt;
    // Signed, so that t + tau can be tested for negative indices.
    const auto lag = static_cast<std::ptrdiff_t>(maxLag);
    const auto size = static_cast<std::ptrdiff_t>(right.size());
    double largest = 0.0;
    // With maxLag 48 (1 ms at 48 kHz, as measure computes it), this is 97 lags from -48 to 48,
    // each one a full pass over the part.
    for (std::ptrdiff_t tau = -lag; tau <= lag; ++tau)
    {
        double sum = 0.0;
        // Right-channel frames outside the vector count as zero. Left is only read within [from,
        // to).
        for (auto t = static_cast<std::ptrdiff_t>(from); t < static_cast<std::ptrdiff_t>(to); ++t)
            if (t + tau >= 0 && t + tau < size)
                sum += left[static_cast<std::size_t>(t)] * right[static_cast<std::size_t>(t + tau)];
        largest = std::max(largest, std::abs(sum));
    }
    // A shifted window may hold a little more of the right channel than the unshifted one it is
    // normalised by; the coefficient itself never exceeds 1.
    return std::min(1.0, largest / norm);
}

Figures measure(const std::vector<double>& left, const std::vector<double>& right,
                double sampleRate, std::size_t start)
{
    // A default Figures has all three values nullopt and is returned as it is for an empty part or
    // for a rate that is not positive or is NaN.
    Figures figures;
    const std::size_t length = std::min(left.size(), right.size());
    if (start >= length || !(sampleRate > 0.0))
        return figures;
    const std::size_t end = significantEnd(left, right, start, length);
    // At 48 kHz, earlySeconds gives 3840 frames. If the significant end comes sooner, lateStart
    // equals end, so the late part is empty and iaccLate is nullopt.
    const std::size_t lateStart =
        std::min(end, start + static_cast<std::size_t>(Maths::llround(earlySeconds * sampleRate)));
    const auto maxLag = static_cast<std::size_t>(Maths::llround(maxLagSeconds * sampleRate));
    figures.iaccEarly = iacc(left, right, start, lateStart, maxLag);
    figures.iaccLate = iacc(left, right, lateStart, end, maxLag);

    double stereo = 0.0, mono = 0.0;
    for (std::size_t i = start; i < end; ++i)
    {
        // stereo is the mean power of the two channels; mono is the power of their average.
        stereo += (left[i] * left[i] + right[i] * right[i]) / 2.0;
        const double sum = (left[i] + right[i]) / 2.0;
        mono += sum * sum;
    }
    // Cancelling channels give mono 0, which is reported as floorDb instead of the log of zero.
    // The max keeps a tiny ratio from going below floorDb.
    if (stereo > 0.0 && std::isfinite(stereo))
        figures.monoChangeDb =
            mono > 0.0 ? std::max(DecayAnalysis::floorDb, 10.0 * Maths::log10(mono / stereo))
                       : DecayAnalysis::floorDb;
    return figures;
}
} // namespace StereoAnalysis
