// The whole reverb patch renders steady-state blocks without touching the heap,
// also while its parameters move every block. Every heap allocation of this
// program is counted.

#include "engine/CoreObject.h"
#include "patch/MainPatcher.h"
#include "patch/ParameterTable.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

using namespace PatchEngine;
using P = ParameterTable;

struct Host
{
    CoreObject core{UniquePtr<PatcherInterface>(new MainPatcher)};
    std::vector<float> left = std::vector<float>(512, 0.0f);
    std::vector<float> right = std::vector<float>(512, 0.0f);
    double phase = 0;

    long process(Index frames)
    {
        for (Index i = 0; i < frames; ++i)
        {
            left[i] = static_cast<float>(0.5 * std::sin(phase));
            right[i] = static_cast<float>(0.5 * std::cos(phase * 1.3));
            phase += 0.031;
        }
        float* channels[] = {left.data(), right.data()};
        const long before = TestSupport::heapAllocations();
        core.process(channels, 2, channels, 2, frames);
        return TestSupport::heapAllocations() - before;
    }
};

TEST(PatchAllocation, SteadyBlocksWithMovingParametersDoNotAllocate)
{
    Host host;
    ASSERT_TRUE(host.core.prepareToProcess(48000, 512));
    // Warm-up: the start-up bangs, the first data-reference notices and the first
    // ramps run here.
    for (int block = 0; block < 4; ++block)
        host.process(512);

    for (int block = 0; block < 200; ++block)
    {
        // Queued from the caller's thread, which pays for any growth of the queue.
        const double t = block / 200.0;
        host.core.setParameterValue(P::mix, 100 * t, 0);
        host.core.setParameterValue(P::size, 20 + 60 * t, 0);
        host.core.setParameterValue(P::lowCutFrequency, 10 + 700 * t, 0);
        host.core.setParameterValue(P::highCutFrequency, 16000 - 14000 * t, 0);
        host.core.setParameterValue(P::highMidGain, -18 + 36 * t, 0);
        host.core.setParameterValue(P::highMidQ, 0.5 + 4 * t, 0);
        host.core.setParameterValue(P::inputLevel, 50 * t, 0);
        host.core.setParameterValue(P::damping, 100 * t, 0);
        host.core.setParameterValue(P::preDelay, 300 * t, 0);
        host.core.setParameterValueNormalized(P::lowCutSwitch, block % 2, 0);
        EXPECT_EQ(host.process(512), 0) << "block " << block << " allocated";
    }
    EXPECT_NEAR(host.core.getParameterValue(P::mix), 99.5, 1e-9) << "the changes did not arrive";
    EXPECT_GT(host.core.getParameterValue(P::decayReadout), 0) << "the decay read-out is silent";
    // Hosts split blocks at loop and automation points: shorter blocks reuse what preparation
    // reserved.
    EXPECT_EQ(host.process(256), 0) << "a shorter block allocated";
    EXPECT_EQ(host.process(1), 0) << "a one-frame block allocated";
}

} // namespace
