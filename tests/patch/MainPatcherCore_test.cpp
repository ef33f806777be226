// The patch as the plug-in drives it: through CoreObject, with host-format buffers,
// identifiers looked up by text and values queued from the outside.

#include "engine/CoreObject.h"
#include "patch/MainPatcher.h"
#include "patch/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace PatchEngine;
using P = ParameterTable;

namespace
{

// Wraps a MainPatcher in a CoreObject prepared for 44.1 kHz and 256-frame blocks, the way the
// plug-in hosts it.
struct HostedPatch
{
    CoreObject core{UniquePtr<PatcherInterface>(new MainPatcher)};
    std::vector<float> left = std::vector<float>(256, 0.0f);
    std::vector<float> right = std::vector<float>(256, 0.0f);

    HostedPatch() { core.prepareToProcess(44100, 256); }

    void block(float level = 0.0f)
    {
        for (std::size_t i = 0; i < left.size(); ++i)
            // Impulses of alternating sign: no DC for the output blockers to ring on.
            left[i] = right[i] = i % 128 == 0 ? level : i % 128 == 64 ? -level : 0.0f;
        float* channels[] = {left.data(), right.data()};
        // The same arrays go in as inputs and outputs, so after the call left and right hold the
        // rendered output, not the impulses.
        core.process(channels, 2, channels, 2, 256);
    }
};

TEST(MainPatcherCore, IdentifiersMapToTheParameterList)
{
    HostedPatch host;
    ASSERT_EQ(host.core.getNumParameters(), P::count);
    for (ParameterIndex i = 0; i < P::count; ++i)
        EXPECT_EQ(host.core.getParameterIndexForID(P::row(i).id), i) << P::row(i).id;
    EXPECT_EQ(host.core.getParameterIndexForID("Lowcut"), INVALID_INDEX)
        << "identifiers are case-sensitive";
}

TEST(MainPatcherCore, ShadowValuesFollowTheStartUpAndTheDecayReadout)
{
    HostedPatch host;
    // The shadow values read 0 until the first process call runs the start-up bangs.
    EXPECT_EQ(host.core.getParameterValue(P::lowCutFrequency), 0)
        << "no block has run the bangs yet";
    host.block();
    for (ParameterIndex i = 0; i < P::count; ++i)
    {
        // The decay read-out is computed from the sound, so it has no fixed initial value to
        // compare against.
        if (i == P::decayReadout)
            continue;
        EXPECT_EQ(host.core.getParameterValue(i), P::row(i).patch.initial) << P::row(i).id;
    }
    for (int i = 0; i < 20; ++i)
        host.block();
    const double decayReadout = host.core.getParameterValue(P::decayReadout);
    EXPECT_GT(decayReadout, 1) << "the decay estimate of the default sound should be seconds long";
    EXPECT_LT(decayReadout, 10);
}

TEST(MainPatcherCore, QueuedChangesShapeTheSound)
{
    HostedPatch dry, wet;
    dry.block();
    wet.block();
    // The index is looked up by its text identifier, as the host would do, and the change is
    // queued at time 0.
    wet.core.setParameterValue(wet.core.getParameterIndexForID("mix"), 100, 0);
    EXPECT_EQ(wet.core.getParameterValue(P::mix), 100) << "the shadow value updates at once";

    double dryTail = 0, wetTail = 0;
    for (int i = 0; i < 40; ++i)
    {
        const float level = i < 10 ? 0.8f : 0.0f;
        dry.block(level);
        wet.block(level);
        // Only blocks 10–39 are summed. That is after the impulses stop, so the sums measure the
        // tail alone, and only on the left channel.
        if (i >= 10)
        {
            for (std::size_t k = 0; k < 256; ++k)
            {
                dryTail += dry.left[k] * dry.left[k];
                wetTail += wet.left[k] * wet.left[k];
            }
        }
    }
    EXPECT_LT(dryTail, 1e-4) << "at mix 0 no reverb may sound";
    EXPECT_GT(wetTail, 100 * dryTail) << "at mix 100 the tail must sound after the input stops";
}

} // namespace
