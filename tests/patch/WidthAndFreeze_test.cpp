// The width of the wet signal and the freeze, through the whole patch: what each does to the
// signal, and that neither does anything at its default (the model comparisons show the bits).
#include "tests/patch/PatchTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace PatchEngine;
using namespace PatchTest;
using P = ParameterTable;

namespace
{

constexpr double rate = 48000;

// Deterministic pink noise (white noise through a sum of one-pole filters), about -20 dBFS, a
// different stream on each channel.
struct PinkNoise
{
    std::uint32_t state;
    double b[2][3] = {};

    explicit PinkNoise(std::uint32_t seed) : state(seed) {}

    double white()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 2147483647.5 - 1.0;
    }
    double next(int channel)
    {
        const double w = white();
        double* s = b[channel];
        s[0] = 0.99765 * s[0] + w * 0.0990460;
        s[1] = 0.96300 * s[1] + w * 0.2965164;
        s[2] = 0.57000 * s[2] + w * 1.0526913;
        return 0.05 * (s[0] + s[1] + s[2] + w * 0.1848);
    }
    void fill(EnginePatch& patch)
    {
        for (Index i = 0; i < patch.block; ++i)
        {
            patch.inL[i] = next(0);
            patch.inR[i] = next(1);
        }
    }
};

// A patch at the settings a new instance starts with, but at the full mix, so that its outputs
// are the wet signal alone (levelled, DC-blocked).
struct WetPatch
{
    EnginePatch patch{rate, 480};
    PinkNoise noise{2024};
    std::vector<double> left, right; // every output sample so far
    // The wet signal before the output level and the DC blockers, every sample so far.
    std::vector<double> wetLeft, wetRight;

    WetPatch()
    {
        patch.runSilence(1);
        for (const auto& row : P::rows)
            if (row.automatable())
                patch.set(row.index, row.host.defaultValue);
        patch.set(P::mix, 100);
        patch.runSilence(2); // past the mix's glide
    }
    void set(P::Index index, double value) { patch.set(index, value); }
    // `seconds` of noise in (or silence), every output kept.
    void run(double seconds, bool withNoise = true)
    {
        const auto blocks = static_cast<int>(std::lround(seconds * rate / patch.block));
        for (int i = 0; i < blocks; ++i)
        {
            if (withNoise)
                noise.fill(patch);
            else
            {
                patch.inL.assign(patch.block, 0.0);
                patch.inR.assign(patch.block, 0.0);
            }
            patch.run();
            left.insert(left.end(), patch.outL.begin(), patch.outL.end());
            right.insert(right.end(), patch.outR.begin(), patch.outR.end());
            const auto& wet = patch.chain().equalisedWet;
            wetLeft.insert(wetLeft.end(), wet.left.begin(), wet.left.begin() + patch.block);
            wetRight.insert(wetRight.end(), wet.right.begin(), wet.right.begin() + patch.block);
        }
    }
    double now() const { return static_cast<double>(left.size()) / rate; }
    // RMS of both channels over [from, from + length) seconds, in dBFS.
    double levelDb(double from, double length) const
    {
        const auto a = static_cast<std::size_t>(from * rate);
        const auto b = std::min(left.size(), static_cast<std::size_t>((from + length) * rate));
        double sum = 0;
        for (std::size_t k = a; k < b; ++k)
            sum += left[k] * left[k] + right[k] * right[k];
        return 10 * std::log10(sum / (2.0 * static_cast<double>(b - a)) + 1e-300);
    }
    // The largest step from one sample to the next over [from, from + length) seconds.
    double largestStep(double from, double length) const
    {
        const auto a = std::max<std::size_t>(1, static_cast<std::size_t>(from * rate));
        const auto b = std::min(left.size(), static_cast<std::size_t>((from + length) * rate));
        double step = 0;
        for (std::size_t k = a; k < b; ++k)
            step = std::max(
                {step, std::fabs(left[k] - left[k - 1]), std::fabs(right[k] - right[k - 1])});
        return step;
    }
};

double mid(const WetPatch& w, std::size_t k)
{
    return (w.left[k] + w.right[k]) * 0.5;
}
double side(const WetPatch& w, std::size_t k)
{
    return (w.left[k] - w.right[k]) * 0.5;
}

} // namespace

TEST(Width, ScalesTheSideOfTheWetSignalAndLeavesItsMid)
{
    for (const double width : {0.0, 50.0, 150.0, 200.0})
    {
        SCOPED_TRACE("width " + std::to_string(width) + " %");
        WetPatch normal, subject;
        subject.set(P::width, width);
        normal.run(1.5);
        subject.run(1.5);
        double sideSize = 0;
        for (std::size_t k = 0; k < normal.left.size(); ++k)
        {
            ASSERT_NEAR(mid(subject, k), mid(normal, k), 1e-12) << "sample " << k;
            ASSERT_NEAR(side(subject, k), side(normal, k) * width / 100, 1e-12) << "sample " << k;
            sideSize = std::max(sideSize, std::fabs(side(normal, k)));
        }
        EXPECT_GT(sideSize, 0.01) << "the reverb had no side to scale";
    }
}

TEST(Width, AtZeroTheWetSignalIsMonoToTheBit)
{
    WetPatch w;
    w.set(P::width, 0);
    w.run(2);
    for (std::size_t k = 0; k < w.left.size(); ++k)
        ASSERT_EQ(w.left[k], w.right[k]) << "sample " << k;
    EXPECT_GT(w.levelDb(1, 1), -60) << "no reverb came out";
}

TEST(Width, GlidesToANewWidthInsteadOfJumping)
{
    WetPatch normal, subject;
    normal.run(1);
    subject.run(1);
    subject.set(P::width, 0);
    normal.run(0.1);
    subject.run(0.1);
    // The wet side's share of the unchanged one, sample by sample after the change: from all of it
    // to none over 10 ms, never all at once.
    const std::size_t start = static_cast<std::size_t>(rate);
    auto wetSide = [](const WetPatch& w, std::size_t k) { return w.wetLeft[k] - w.wetRight[k]; };
    auto share = [&](std::size_t k) { return wetSide(subject, k) / wetSide(normal, k); };
    EXPECT_NEAR(share(start), 1.0, 0.01);
    EXPECT_NEAR(share(start + 240), 0.5, 0.01) << "halfway through the glide";
    for (std::size_t k = start + 480; k < subject.wetLeft.size(); ++k)
        ASSERT_EQ(wetSide(subject, k), 0.0) << "sample " << k;
}

// Freeze a tail of pink noise, noise still coming in, and hold it for a minute.
TEST(Freeze, HoldsTheTailsLevelForAMinuteWithoutDc)
{
    struct Case
    {
        const char* settings;
        std::function<void(WetPatch&)> apply;
    };
    const Case cases[] = {
        {"the defaults", [](WetPatch&) {}},
        {"the largest size, the longest decay",
         [](WetPatch& w)
         {
             w.set(P::size, 100);
             w.set(P::decay, 100);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        WetPatch w;
        c.apply(w);
        w.run(4);
        const double frozenAt = w.now();
        w.set(P::freeze, 1);
        w.run(60.5);
        const double reference = w.levelDb(frozenAt + 0.5, 0.5);
        EXPECT_GT(reference, -50) << "nothing to hold";
        for (double t = frozenAt + 1; t + 0.5 <= w.now(); t += 0.5)
        {
            const double level = w.levelDb(t, 0.5);
            ASSERT_NEAR(level, reference, 1.0) << "at " << t - frozenAt << " s after freezing";
        }
        const auto first = static_cast<std::size_t>((frozenAt + 0.5) * rate);
        double sumLeft = 0, sumRight = 0;
        for (std::size_t k = first; k < w.left.size(); ++k)
        {
            sumLeft += w.left[k];
            sumRight += w.right[k];
        }
        const double count = static_cast<double>(w.left.size() - first);
        EXPECT_LT(std::fabs(sumLeft / count), 1e-4) << "DC on the left";
        EXPECT_LT(std::fabs(sumRight / count), 1e-4) << "DC on the right";
    }
}

TEST(Freeze, TheTankTakesNothingInWhileFrozen)
{
    WetPatch withNoise, withSilence;
    for (auto* w : {&withNoise, &withSilence})
    {
        w->run(2);
        w->set(P::freeze, 1);
        w->run(0.1); // past the input's fade
    }
    for (int block = 0; block < 100; ++block)
    {
        withNoise.run(0.01, true);
        withSilence.run(0.01, false);
        const auto& a = withNoise.patch.chain().wet;
        const auto& b = withSilence.patch.chain().wet;
        ASSERT_EQ(a.left, b.left) << "block " << block;
        ASSERT_EQ(a.right, b.right) << "block " << block;
    }
}

TEST(Freeze, SwitchingItOnAndOffMakesNoClick)
{
    WetPatch w;
    w.run(3);
    const double on = w.now();
    w.set(P::freeze, 1);
    w.run(3);
    const double off = w.now();
    w.set(P::freeze, 0);
    w.run(1);
    // Around each switch the signal moves no faster than in the second before it.
    for (const double at : {on, off})
        EXPECT_LE(w.largestStep(at, 0.1), 1.2 * w.largestStep(at - 1, 1)) << "at " << at << " s";
}

TEST(Freeze, OffAgainTheTailDecaysToSilenceAsUsual)
{
    WetPatch frozen, normal;
    frozen.run(2);
    normal.run(2);
    frozen.set(P::freeze, 1);
    frozen.run(5, false);
    frozen.set(P::freeze, 0);
    const double releasedAt = frozen.now();
    frozen.run(20, false);
    normal.run(20, false);
    // The released tail falls as a tail does: 60 dB within the time hosts are told for it.
    MainPatcher::TailSettings tail;
    tail.decay = P::row(P::decay).patch.initial;
    tail.bassMultiplier = P::row(P::bassMultiplier).host.defaultValue;
    tail.preDelayMs = P::row(P::preDelay).patch.initial;
    tail.decayReadout = MainPatcher::settledDecayReadout(P::row(P::size).patch.initial, tail.decay);
    const double seconds = MainPatcher::tailSeconds(tail);
    ASSERT_LT(seconds, 19);
    EXPECT_LT(frozen.levelDb(releasedAt + seconds, 0.5), frozen.levelDb(releasedAt, 0.5) - 60);
    EXPECT_LT(frozen.levelDb(frozen.now() - 0.5, 0.5), -120) << "no silence after the tail";
}

TEST(Freeze, TheTailNeverEndsWhileFrozen)
{
    MainPatcher::TailSettings settings;
    settings.decayReadout = 5;
    settings.decay = 50;
    EXPECT_TRUE(std::isfinite(MainPatcher::tailSeconds(settings)));
    settings.frozen = true;
    EXPECT_EQ(MainPatcher::tailSeconds(settings), std::numeric_limits<double>::infinity());
}
