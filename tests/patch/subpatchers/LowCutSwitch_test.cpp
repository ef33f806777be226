/*
 * Tests the low-cut switch of InputLowCut, whose toggle, setSwitch inlet and list lookup each
 * choose a high-pass cutoff of 20 or 45 Hz. The cutoff is read back from the cutoff ramp after one
 * settled block. A value sent straight to the cutoff box holds until the switch changes.
 */
#include "SubpatcherHarness.h"
#include "patch/subpatchers/InputLowCut.h"

#include <gtest/gtest.h>

using namespace PatchEngine;
using namespace PatchEngine::testing;

namespace
{

const ObjectId toggleId = messageTag("preq_LowCut~/toggle_obj-42");
const ObjectId cutoffId = messageTag("preq_LowCut~/number_obj-37");

// Renders one 512-sample block so that any pending message has reached the ramp, then reads the
// ramp's current cutoff.
double settledCutoff(SubpatcherHarness<InputLowCut>& h)
{
    h.process(512);
    return h.patcher->getCutoffRamp().currentValue();
}

TEST(LowCutSwitch, SwitchSelectsTwentyOrFortyFiveHertz)
{
    struct Case
    {
        const char* what;
        double value;
        double cutoff;
    };
    const Case cases[] = {
        {"off", 0.0, 20.0},
        {"on", 1.0, 45.0},
        {"0.3 counts as on", 0.3, 45.0},
        {"negative counts as on", -1.0, 45.0},
    };
    for (const Case& c : cases)
    {
        SubpatcherHarness<InputLowCut> h(44100.0, 512);
        EXPECT_EQ(settledCutoff(h), 20.0) << "the input high-pass starts at 20 Hz";
        h.message(valin, toggleId, c.value);
        EXPECT_EQ(settledCutoff(h), c.cutoff) << c.what;
        EXPECT_EQ(h.patcher->getCutoffBox().value, c.cutoff) << c.what;
    }
}

TEST(LowCutSwitch, InletAndListLookupFeedTheSameChain)
{
    SubpatcherHarness<InputLowCut> h(44100.0, 512);
    h.patcher->setSwitch(1.0);
    EXPECT_EQ(settledCutoff(h), 45.0);
    EXPECT_EQ(h.patcher->getToggleValue(), 1.0);

    struct Case
    {
        double index;
        double cutoff; // what the ramp holds afterwards
    };
    // Index 0 gives 20 Hz, 0.5 gives 45 Hz, and 1.5 gives 20 Hz again; repeating 0 after 0.5 shows
    // the lookup can switch back.
    for (const Case& c : {Case{0.0, 20.0}, Case{0.5, 45.0}, Case{0.0, 20.0}, Case{1.5, 20.0}})
    {
        h.patcher->lookupList(listbase{c.index});
        EXPECT_EQ(settledCutoff(h), c.cutoff) << "lookup of " << c.index;
    }
}

TEST(LowCutSwitch, CutoffMessageOverridesUntilTheSwitchChanges)
{
    SubpatcherHarness<InputLowCut> h(44100.0, 512);
    h.message(valin, cutoffId, 100.0);
    EXPECT_EQ(settledCutoff(h), 100.0);
    // Runs a second block that starts with the ramp already at 100 Hz, so the calculator's last
    // coefficients belong to 100 Hz exactly.
    h.process(512);
    EXPECT_EQ(h.patcher->getCalculator().lastCoefficients().a0,
              CoefficientCalculator::compute(FilterResponse::highPass, 100.0, 1, 1, 44100).a0);
    h.message(valin, toggleId, 0.0);
    EXPECT_EQ(settledCutoff(h), 20.0);
}

} // namespace
