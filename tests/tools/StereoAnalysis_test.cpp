#include "tests/tools/TestSignals.h"
#include "tools/analysis/DecayAnalysis.h"
#include "tools/analysis/StereoAnalysis.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace TestSignals;

std::vector<double> negated(std::vector<double> x)
{
    for (auto& v : x)
        v = -v;
    return x;
}

std::vector<double> delayed(const std::vector<double>& x, double seconds)
{
    std::vector<double> y(x.size(), 0.0);
    std::copy(x.begin(), x.end() - static_cast<long>(samplesFor(seconds)),
              y.begin() + static_cast<long>(samplesFor(seconds)));
    return y;
}
} // namespace

// Signals whose stereo figures are known. Unrelated noise: a coefficient near 0 (what chance
// leaves over 97 lags of 80 ms) and the mono sum 3 dB down. The coefficient searches lags of
// 1 ms: a copy delayed by 0.5 ms is found whole, one delayed by 2 ms is not.
TEST(StereoAnalysis, KnownSignalsGiveTheirFigures)
{
    const auto noise = [](unsigned seed) { return decayingNoise(1.0, 1.0, seed); };
    const struct
    {
        const char* what;
        std::vector<double> left, right;
        double early, late, mono; // coefficient early and late, mono change in dB
        double tolerance;
    } cases[] = {
        {"identical channels", noise(1), noise(1), 1.0, 1.0, 0.0, 1e-9},
        {"opposite polarity", noise(1), negated(noise(1)), 1.0, 1.0, DecayAnalysis::floorDb, 1e-9},
        {"unrelated noise", noise(1), noise(2), 0.0, 0.0, -3.01, 0.1},
        {"the right a 0.5 ms late copy", noise(1), delayed(noise(1), 0.0005), 1.0, 1.0, -3.01, 0.1},
        {"the right a 2 ms late copy", noise(1), delayed(noise(1), 0.002), 0.0, 0.0, -3.01, 0.1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto figures = StereoAnalysis::measure(c.left, c.right, rate, 0);
        ASSERT_TRUE(figures.iaccEarly && figures.iaccLate && figures.monoChangeDb);
        EXPECT_NEAR(*figures.iaccEarly, c.early, c.tolerance) << "early";
        EXPECT_NEAR(*figures.iaccLate, c.late, c.tolerance / 2) << "late";
        EXPECT_NEAR(*figures.monoChangeDb, c.mono, c.tolerance) << "mono sum";
    }
}

// The early part is the first 80 ms from the start given, the late part the rest; a silent part
// or response has no figure rather than a NaN.
TEST(StereoAnalysis, PartsSplitAtEightyMillisecondsFromTheStart)
{
    const double start = 0.1;
    // Silence before the start, the same sound in both channels for 80 ms, unrelated after.
    const auto shared = decayingNoise(1.0, 1.0, 1);
    auto left = shared, right = decayingNoise(1.0, 1.0, 2);
    std::fill(left.begin(), left.begin() + static_cast<long>(samplesFor(start)), 0.0);
    std::copy(shared.begin(), shared.begin() + static_cast<long>(samplesFor(start + 0.08)),
              right.begin());
    const auto figures = StereoAnalysis::measure(left, right, rate, samplesFor(start));
    ASSERT_TRUE(figures.iaccEarly && figures.iaccLate);
    EXPECT_NEAR(*figures.iaccEarly, 1.0, 1e-9);
    EXPECT_LT(*figures.iaccLate, 0.05);

    const std::vector<double> silence(48000, 0.0);
    for (const auto& f : {StereoAnalysis::measure(silence, silence, rate, 0),
                          StereoAnalysis::measure(shared, silence, rate, 0),
                          StereoAnalysis::measure(shared, shared, rate, shared.size())})
    {
        EXPECT_FALSE(f.iaccEarly);
        EXPECT_FALSE(f.iaccLate);
    }
    EXPECT_FALSE(StereoAnalysis::measure(silence, silence, rate, 0).monoChangeDb);
    // A response of 50 ms has no late part.
    const std::vector<double> brief(shared.begin(), shared.begin() + 2400);
    const auto briefFigures = StereoAnalysis::measure(brief, brief, rate, 0);
    EXPECT_TRUE(briefFigures.iaccEarly);
    EXPECT_FALSE(briefFigures.iaccLate);
}
