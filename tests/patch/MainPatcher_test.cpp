/*
 * Tests MainPatcher through two fixtures from PatchTestSupport. EnginePatch holds the patcher
 * inside an engine whose pending events are delivered once blocks run. RecordedPatch records what
 * the patcher reports: notices, preset touches and scheduled clocks. The tests cover the startup
 * bang order, how parameters reach the tank, the input diffuser and the inlets, messages, MIDI
 * controller bindings, the clock-driven decay read-out, presets, recovery after a non-finite
 * sample, and the data refs.
 */
#include "tests/patch/PatchTestSupport.h"

#include "engine/maths/Maths.h"
#include "engine/state/PatcherState.h"
#include "patch/blocks/CosineTable.h"
#include "patch/subpatchers/InputLowCut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <variant>
#include <vector>

using namespace PatchEngine;
using namespace PatchTest;
using P = ParameterTable;

namespace
{

// Non-finite inputs used to check that setters, messages, clocks and presets reject or clamp them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Returns the indices of the ParameterBangEvents in the engine's pending queue, in queue order, so
// the startup order can be checked before any block has run.
std::vector<ParameterIndex> pendingBangOrder(const EngineCore& engine)
{
    std::vector<ParameterIndex> order;
    for (const auto& event : engine.getPendingEvents())
    {
        // get_if yields null for every other event alternative, so non-bang events are skipped
        // rather than counted.
        if (const auto* bang = std::get_if<ParameterBangEvent>(&event))
            order.push_back(bang->index);
    }
    return order;
}

// ---------------------------------------------------------------------------

TEST(MainPatcherStartup, BangsInPriorityOrderAndReachTheInitialValues)
{
    // Before any block runs, the startup bangs are only queued, so the stored values have not been
    // routed yet.
    EnginePatch patch;
    // The first release's parameters in their sorted order, then the ones appended since.
    std::vector<ParameterIndex> expected = {4, 5, 6,  7,  8,  10, 11, 15, 17, 19,
                                            1, 0, 12, 18, 13, 16, 9,  14, 3,  2};
    // Parameters past the first release follow the listed ones in plain index order.
    for (ParameterIndex i = P::FirstRelease::count; i < P::count; ++i)
        expected.push_back(i);
    EXPECT_EQ(pendingBangOrder(patch.engine), expected);
    // The table's initial value for low_cut is 10 (see below); the stored value stays 0 until its
    // bang is delivered.
    EXPECT_EQ(patch.patcher->getParameterValue(P::lowCutFrequency), 0)
        << "before the bangs the raw stored value must show";

    // One silent block is enough to deliver every queued bang and empty the queue.
    patch.runSilence(1);
    EXPECT_TRUE(pendingBangOrder(patch.engine).empty());
    for (ParameterIndex i = 0; i < P::count; ++i)
        EXPECT_EQ(patch.patcher->getParameterValue(i), P::row(i).patch.initial) << P::row(i).id;
    EXPECT_EQ(patch.patcher->getParameterValue(P::lowCutFrequency), 10);

    // The bangs also set every route from its clamped value.
    const auto& tank = patch.chain().tank;
    // These are the values the tank holds once the initial parameter values have passed through
    // their routes and clamps.
    EXPECT_DOUBLE_EQ(tank.getLoopGain(), 0.55);
    EXPECT_DOUBLE_EQ(tank.getSize(), 1.01);
    EXPECT_EQ(tank.getCrossoverFrequency(), 400);
    EXPECT_EQ(tank.getBassMultiplier(), 0.25);
    EXPECT_EQ(patch.patcher->inletValues().highMidQ, 0.5);
}

TEST(MainPatcherStartup, ReportsItsShapeAndParameterDescriptions)
{
    // A bare patcher with no engine is enough for the descriptive queries below.
    MainPatcher patcher;
    EXPECT_EQ(patcher.getNumParameters(), P::count);
    EXPECT_EQ(patcher.getNumInputChannels(), 2u);
    EXPECT_EQ(patcher.getNumOutputChannels(), 2u);
    EXPECT_EQ(patcher.getNumMidiInputPorts(), 1u);
    EXPECT_EQ(patcher.getNumDataRefs(), 44u);
    // An index one past the last parameter yields the placeholder id "bogus", not a null pointer.
    EXPECT_STREQ(patcher.getParameterId(P::count), "bogus");
    EXPECT_STREQ(patcher.getParameterName(P::tankInputGain), "r_InGain");

    ParameterInfo info;
    // The low cut switch is described as a two-step enum whose labels are "0" and "1".
    patcher.getParameterInfo(P::lowCutSwitch, &info);
    ASSERT_EQ(info.steps, 2);
    ASSERT_NE(info.enumValues, nullptr);
    EXPECT_STREQ(info.enumValues[0], "0");
    EXPECT_STREQ(info.enumValues[1], "1");
    EXPECT_STREQ(info.unit, "On/Off");

    ParameterInfo xover;
    patcher.getParameterInfo(P::bassCrossover, &xover);
    EXPECT_STREQ(xover.displayName, "XoverFreq");
    EXPECT_STREQ(xover.unit, "Hz");
    EXPECT_EQ(xover.min, 100);
    EXPECT_EQ(xover.max, 2000);
    EXPECT_EQ(xover.exponent, 2.025);
    EXPECT_EQ(xover.steps, 0);
    EXPECT_EQ(xover.enumValues, nullptr);
    EXPECT_TRUE(xover.visible && xover.flag1 && xover.flag2 && xover.flag3);
    EXPECT_EQ(xover.auxIndex, INVALID_INDEX);

    // The normalisation is not linear over 10..800: (405 - 10) / 790 = 0.5, and 0.5^(1/5) =
    // 0.8706. This is the inverse of the 10 + 790 * x^5 curve that the MIDI test expects for
    // low_cut.
    EXPECT_NEAR(patcher.convertToNormalizedParameterValue(P::lowCutFrequency, 405), 0.8706, 1e-4);
    EXPECT_EQ(patcher.convertToNormalizedParameterValue(P::lowCutFrequency, 10), 0);
    EXPECT_EQ(patcher.convertToNormalizedParameterValue(P::lowCutFrequency, 800), 1);
}

// ---------------------------------------------------------------------------

struct RouteCase
{
    // Label printed with any failure of this case.
    const char* what;
    ParameterIndex index;
    // Value handed to setParameterValue.
    double value;
    // What getParameterValue must return afterwards, once the parameter's own range has clamped or
    // rounded the input.
    double stored;
    // Reads the value that actually arrived at the destination object or inlet.
    std::function<double(RecordedPatch&)> reached;
    // Expected destination value. It differs from stored where the route applies a further clamp
    // or mapping.
    double expected;
};

TEST(MainPatcherRouting, ParametersReachTheirTargetsThroughTheirObjects)
{
    // Accessors shared by the cases so that each lambda only names the getter it checks.
    auto tank = [](RecordedPatch& p) -> const Tank& { return p.chain().tank; };
    auto diff = [](RecordedPatch& p) -> const InputDiffuser& { return p.chain().inputDiffuser; };
    auto inlets = [](RecordedPatch& p) { return p.patcher->inletValues(); };

    // Switch inputs round at 0.5, and range clamps show in stored (7 to 2, 20000 to 16000, -30 to
    // -18). Route clamps show only in expected (Q 0.25 to 0.5, crossover 100 to 400, damping 0 to
    // 12000). Cases that reach two blocks combine both readings: size 2 + 2 = 4, rate 2.5 * 2.5 =
    // 6.25, depth 1.5 + 1.5 = 3.
    const RouteCase cases[] = {
        {"lowcut 0.5 rounds up and switches on", P::lowCutSwitch, 0.5, 1,
         [&](RecordedPatch& p) { return p.chain().inputLowCut->getToggleValue(); }, 1},
        {"lowcut 0.49 stays off", P::lowCutSwitch, 0.49, 0,
         [&](RecordedPatch& p) { return inlets(p).lowCutSwitch; }, 0},
        {"himid_qf below the box minimum reaches the band as 0.5", P::highMidQ, 0.25, 0.25,
         [&](RecordedPatch& p) { return inlets(p).highMidQ; }, 0.5},
        {"xover below the box minimum reaches the tank as 400", P::bassCrossover, 100, 100,
         [&](RecordedPatch& p) { return tank(p).getCrossoverFrequency(); }, 400},
        {"r_InGain 80 saturates the tank gain", P::tankInputGain, 80, 80,
         [&](RecordedPatch& p) { return tank(p).getInputGain(); }, 1},
        {"r_InGain 80 scales the input block gain", P::tankInputGain, 80, 80,
         [&](RecordedPatch& p) { return diff(p).getInputGain(); }, 0.8},
        {"r_Damp 0 is clamped to 12 kHz in the tank", P::damping, 0, 0,
         [&](RecordedPatch& p) { return tank(p).getDampingFrequency(); }, 12000},
        {"r_Damp 0 is clamped to 12 kHz in the input block", P::damping, 0, 0,
         [&](RecordedPatch& p) { return diff(p).getDampingFrequency(); }, 12000},
        {"r_Damp 100 gives 500 Hz", P::damping, 100, 100,
         [&](RecordedPatch& p) { return tank(p).getDampingFrequency(); }, 500},
        {"r_Feedback 0 maps to 0.1", P::decay, 0, 0,
         [&](RecordedPatch& p) { return tank(p).getLoopGain(); }, 0.1},
        {"Size 100 maps to 2 in both blocks", P::size, 100, 100,
         [&](RecordedPatch& p) { return tank(p).getSize() + diff(p).getSize(); }, 4},
        {"apf_g 10 passes the slide unchanged", P::earlyShape, 10, 10,
         [&](RecordedPatch& p) { return diff(p).getDiffusionGain(); }, 0.99},
        {"bass_mult above 2 is limited by the parameter range", P::bassMultiplier, 7, 2,
         [&](RecordedPatch& p) { return tank(p).getBassMultiplier(); }, 2},
        {"lfo1_rate reaches both blocks", P::modulationRate, 2.5, 2.5,
         [&](RecordedPatch& p)
         { return tank(p).getModulationRate() * diff(p).getModulationRate(); },
         6.25},
        {"lfo1_bw reaches both blocks", P::modulationDepth, 1.5, 1.5,
         [&](RecordedPatch& p)
         { return tank(p).getModulationDepth() + diff(p).getModulationDepth(); },
         3},
        {"pre_del reaches the input block in ms", P::preDelay, 250, 250,
         [&](RecordedPatch& p) { return diff(p).getPreDelay(); }, 250},
        {"high_cut reaches the high cut inlet", P::highCutFrequency, 20000, 16000,
         [&](RecordedPatch& p) { return inlets(p).highCutFrequency; }, 16000},
        {"himid_lev reaches inlet 4 of the band", P::highMidGain, -30, -18,
         [&](RecordedPatch& p) { return inlets(p).highMidGain; }, -18},
        {"post_level reaches the output level", P::outputLevel, 40, 40,
         [&](RecordedPatch& p) { return inlets(p).outputLevel; }, 40},
    };
    for (const auto& c : cases)
    {
        // A fresh patch per case keeps one case's routing from leaking into the next.
        RecordedPatch patch;
        patch.patcher->setParameterValue(c.index, c.value, 0);
        EXPECT_DOUBLE_EQ(patch.patcher->getParameterValue(c.index), c.stored)
            << c.what << ": stored value";
        EXPECT_DOUBLE_EQ(c.reached(patch), c.expected) << c.what << ": value reaching the target";
    }
}

TEST(MainPatcherRouting, EveryChangeIsReportedButAnnouncedOnlyWhenItDiffers)
{
    RecordedPatch patch;
    // Setting the same value twice makes the second call a repeat. It must still be reported to
    // listeners, but it must not count as a preset change.
    patch.patcher->setParameterValue(P::size, 33, 0);
    patch.patcher->setParameterValue(P::size, 33, 0);
    ASSERT_EQ(patch.engine.notices.size(), 2u) << "each set must reach the listeners";
    EXPECT_EQ(patch.engine.notices[1].index, P::size);
    EXPECT_EQ(patch.engine.notices[1].value, 33);
    EXPECT_EQ(patch.engine.presetTouchedCount, 1) << "the repeated value must not touch the preset";

    // With ignoreValue set, the notice carries 0 in place of the stored 33.
    patch.patcher->sendParameter(P::size, true);
    EXPECT_EQ(patch.engine.notices.back().value, 0) << "an ignored value is reported as 0";
    EXPECT_TRUE(patch.engine.notices.back().ignoreValue);
}

TEST(MainPatcherRouting, NaNLeavesTheParameterAndItsRouteUntouched)
{
    RecordedPatch patch;
    // Store a known value first so that the NaN calls below have something to leave untouched.
    patch.patcher->setParameterValue(P::decay, 80, 0);
    const double feedback = patch.chain().tank.getLoopGain();
    // Clearing the recorders isolates what the NaN calls alone produce.
    patch.engine.notices.clear();
    patch.engine.presetTouchedCount = 0;

    patch.patcher->setParameterValue(P::decay, nan, 0);
    // NaN must be rejected by both the plain setter and the normalised setter.
    patch.patcher->setParameterValueNormalized(P::decay, nan, 0);
    EXPECT_EQ(patch.patcher->getParameterValue(P::decay), 80);
    EXPECT_EQ(patch.chain().tank.getLoopGain(), feedback);
    EXPECT_TRUE(patch.engine.notices.empty()) << "a rejected value must not be reported";
    EXPECT_EQ(patch.engine.presetTouchedCount, 0);

    patch.patcher->setParameterValue(P::decay, inf, 0);
    // Infinity is not rejected like NaN. It is clamped to the decay range's top, 100.
    EXPECT_EQ(patch.patcher->getParameterValue(P::decay), 100) << "infinity is clamped";
}

TEST(MainPatcherRouting, IndicesPastTheListChangeNothing)
{
    RecordedPatch patch;
    // P::count is one past the last parameter and INVALID_INDEX lies further out; neither may
    // store a value or notify.
    patch.patcher->setParameterValue(P::count, 5, 0);
    patch.patcher->setParameterValue(INVALID_INDEX, 5, 0);
    EXPECT_TRUE(patch.engine.notices.empty());
    EXPECT_EQ(patch.patcher->getParameterValue(P::count), 0);
}

// ---------------------------------------------------------------------------

TEST(MainPatcherMessages, ValinEntersTheRouteWithoutChangingTheParameter)
{
    RecordedPatch patch;
    // Store parameter values that differ from what the messages will produce, so the checks can
    // tell the two apart.
    patch.patcher->setParameterValue(P::highMidQ, 3, 0);
    patch.patcher->setParameterValue(P::bassCrossover, 1000, 0);
    patch.engine.notices.clear();

    // valin addresses a box by its tag, with a zero index and a number. number_obj-43 feeds the
    // high-mid Q, number_obj-50 feeds the crossover and toggle_obj-37 feeds the low cut switch.
    const auto valin = messageTag("valin");
    patch.patcher->processNumMessage(valin, messageTag("number_obj-43"), 0, 0.25);
    patch.patcher->processNumMessage(valin, messageTag("number_obj-50"), 0, 50);
    patch.patcher->processNumMessage(valin, messageTag("toggle_obj-37"), 0, 3);

    // The route clamps still apply: 0.25 becomes 0.5, 50 becomes 400 and the toggle maps 3 to 1.
    // Yet the parameters keep their stored 3, 1000 and 0.
    EXPECT_EQ(patch.patcher->inletValues().highMidQ, 0.5);
    EXPECT_EQ(patch.chain().tank.getCrossoverFrequency(), 400);
    EXPECT_EQ(patch.patcher->inletValues().lowCutSwitch, 1);
    EXPECT_EQ(patch.patcher->getParameterValue(P::highMidQ), 3);
    EXPECT_EQ(patch.patcher->getParameterValue(P::bassCrossover), 1000);
    EXPECT_EQ(patch.patcher->getParameterValue(P::lowCutSwitch), 0);
    EXPECT_TRUE(patch.engine.notices.empty()) << "a message must not announce a parameter";
}

TEST(MainPatcherMessages, FormatTruncatesTheBoxAndNaNIsDropped)
{
    RecordedPatch patch;
    const auto box = messageTag("number_obj-105");
    // format 0 makes the box truncate its input to an integer, so 1234.9 arrives as 1234.
    patch.patcher->processNumMessage(messageTag("format"), box, 0, 0);
    patch.patcher->processNumMessage(messageTag("valin"), box, 0, 1234.9);
    EXPECT_EQ(patch.patcher->inletValues().highMidFrequency, 1234);

    // A format of 9 lies past the box's range and behaves like 6, which keeps the decimals.
    patch.patcher->processNumMessage(messageTag("format"), box, 0, 9);
    patch.patcher->processNumMessage(messageTag("valin"), box, 0, 1234.9);
    EXPECT_EQ(patch.patcher->inletValues().highMidFrequency, 1234.9) << "format 9 acts as 6";

    // A NaN valin is dropped, and a NaN format keeps the previous format 6, so 2000.5 passes
    // unchanged.
    patch.patcher->processNumMessage(messageTag("valin"), box, 0, nan);
    patch.patcher->processNumMessage(messageTag("format"), box, 0, nan);
    patch.patcher->processNumMessage(messageTag("valin"), box, 0, 2000.5);
    EXPECT_EQ(patch.patcher->inletValues().highMidFrequency, 2000.5)
        << "a NaN must neither reach the band nor change the format";
}

TEST(MainPatcherMessages, ListinReplacesTheMessageBoxList)
{
    RecordedPatch patch;
    const auto listin = messageTag("listin");
    const auto box = messageTag("message_obj-39");
    // A list sent to message_obj-39 replaces its stored list as a whole.
    patch.patcher->processListMessage(listin, box, 0, listbase{1, 2, 3});
    EXPECT_EQ(patch.patcher->messageBoxList(), (listbase{1, 2, 3}));
    // A single number sent by listin becomes a one-element list.
    patch.patcher->processNumMessage(listin, box, 0, 7);
    EXPECT_EQ(patch.patcher->messageBoxList(), (listbase{7}));
    // A list sent to a number box leaves the message box list unchanged.
    patch.patcher->processListMessage(listin, messageTag("number_obj-6"), 0, listbase{9});
    EXPECT_EQ(patch.patcher->messageBoxList(), (listbase{7})) << "other objects hold no list";
}

TEST(MainPatcherMessages, ResolvesItsOwnTagsAndThoseOfItsSubpatchers)
{
    MainPatcher patcher;
    // Tags of nested objects resolve to their full "Subpatcher~/object" path.
    for (const char* text :
         {"valin", "format", "setup", "valout", "listin", "listout", "message_obj-39",
          "toggle_obj-37", "number_obj-139", "HighMid~/number_obj-7", "preq_LowCut~/toggle_obj-42"})
        EXPECT_STREQ(patcher.resolveTag(messageTag(text)), text);
    // A tag that matches no object resolves to an empty string, not a null pointer.
    EXPECT_STREQ(patcher.resolveTag(messageTag("no such object")), "");
}

TEST(MainPatcherMessages, NumberMessagesAlsoReachTheSubpatchers)
{
    RecordedPatch patch;
    // A tag carrying a subpatcher prefix is forwarded to that subpatcher's own object.
    patch.patcher->processNumMessage(messageTag("valin"), messageTag("preq_LowCut~/toggle_obj-42"),
                                     0, 1);
    EXPECT_EQ(patch.chain().inputLowCut->getToggleValue(), 1);
}

// ---------------------------------------------------------------------------

TEST(MainPatcherMidi, ControllersMoveEveryBoundParameter)
{
    // Each case sends one three-byte MIDI message and lists every parameter that must move in
    // response.
    struct Case
    {
        const char* what;
        std::uint8_t status, controller, value;
        std::vector<std::pair<ParameterIndex, double>> expected;
    };
    // Status 0xB0 is a control change on channel 1 and 0xB9 one on channel 10. The factor
    // 0.007874015748 is about 1/127, so 127 maps to full scale. Controller 6 drives mix (0..100),
    // high-mid gain (-18 + 36x) and Q (0.25 + 4.75x). Controller 1 drives the switch, which is off
    // at 63 and on at 64, together with low_cut at 10 + 790 * x^5.
    const Case cases[] = {
        {"controller 6 full scale",
         0xB0,
         6,
         127,
         {{P::mix, 100 * 127 * 0.007874015748},
          {P::highMidGain, -18 + 36 * 127 * 0.007874015748},
          {P::highMidQ, 0.25 + 4.75 * 127 * 0.007874015748}}},
        {"controller 6 at zero on channel 10",
         0xB9,
         6,
         0,
         {{P::mix, 0}, {P::highMidGain, -18}, {P::highMidQ, 0.25}}},
        {"controller 1 at 63 leaves the switch off", 0xB0, 1, 63, {{P::lowCutSwitch, 0}}},
        {"controller 1 at 64 switches on", 0xB0, 1, 64, {{P::lowCutSwitch, 1}}},
        {"controller 1 at 127 switches on, low_cut at the top",
         0xB0,
         1,
         127,
         {{P::lowCutSwitch, 1},
          {P::lowCutFrequency, 10 + 790 * Maths::pow(127 * 0.007874015748, 5)}}},
    };
    for (const auto& c : cases)
    {
        RecordedPatch patch;
        // Mix starts at 50 so that the zero-value case shows an actual move down to 0.
        patch.patcher->setParameterValue(P::mix, 50, 0);
        const std::uint8_t msg[] = {c.status, c.controller, c.value};
        patch.patcher->processMidiEvent(0, 0, msg, 3);
        for (const auto& [index, value] : c.expected)
            EXPECT_NEAR(patch.patcher->getParameterValue(index), value, 1e-9)
                << c.what << ": " << P::row(index).id;
    }

    RecordedPatch patch;
    // 0x90 is a note-on with the same second and third bytes as the controller case, and it must
    // move nothing.
    const std::uint8_t noteOn[] = {0x90, 6, 127};
    patch.patcher->processMidiEvent(0, 0, noteOn, 3);
    EXPECT_TRUE(patch.engine.notices.empty()) << "only control changes are bound";
}

// ---------------------------------------------------------------------------

TEST(MainPatcherDecayReadout, SnapshotsEveryFiveMillisecondsStampedAtTheNextBlock)
{
    // Snapshots come every 5 ms, so the spacing in samples is 0.005 * sample rate: 240 at 48 kHz
    // and 220.5 at 44.1 kHz.
    struct Case
    {
        double sampleRate;
        double spacing;
    };
    for (const auto& c : {Case{48000, 240}, Case{44100, 220.5}})
    {
        RecordedPatch patch(c.sampleRate, 512);
        std::size_t seen = 0;
        for (int block = 0; block < 20; ++block)
        {
            // The engine clock is set to the block's start in milliseconds before the block
            // renders.
            patch.engine.now = block * 512 * 1000.0 / c.sampleRate;
            double* outs[] = {nullptr, nullptr};
            // The test passes no inputs and null output buffers; only the scheduled clocks are
            // inspected.
            patch.patcher->process(nullptr, 0, outs, 2, 512);

            const double rendered = (block + 1) * 512.0;
            // Snapshots fall at sample 0 and every spacing after it. After block 0 at 48 kHz, 512
            // / 240 = 2.13 rounds up to 3 snapshots, at samples 0, 240 and 480.
            const auto expectedTotal = static_cast<std::size_t>(std::ceil(rendered / c.spacing));
            std::size_t total = 0;
            for (const auto& clock : patch.engine.clocks)
            {
                if (clock.id != MainPatcher::decaySnapshotClock)
                    continue;
                ++total;
                // Only the clocks added during this block are checked. Each must be stamped with
                // the end of the block, which is the start of the next one.
                if (total > seen)
                {
                    EXPECT_DOUBLE_EQ(clock.time, rendered * 1000.0 / c.sampleRate)
                        << "snapshots carry the start of the next block";
                    EXPECT_EQ(clock.target, patch.patcher.get());
                }
            }
            EXPECT_EQ(total, expectedTotal) << c.sampleRate << " Hz after block " << block;
            seen = total;
        }
    }
}

TEST(MainPatcherDecayReadout, SnapshotOverwritesAValueSetFromOutside)
{
    EnginePatch patch;
    patch.runSilence(1);
    // Setting the read-out from outside stores it until the next snapshot arrives.
    patch.set(P::decayReadout, 123);
    EXPECT_EQ(patch.patcher->getParameterValue(P::decayReadout), 123);
    // Two blocks are needed, because the snapshots of a block are only delivered with the
    // following one.
    patch.runSilence(2);
    const double decay = patch.patcher->getParameterValue(P::decayReadout);
    EXPECT_NE(decay, 123) << "the next snapshot must replace the outside value";
    EXPECT_GT(decay, 0);
    EXPECT_LT(decay, 10);
}

// The value a host or the editor gets before any block must be the one the patch reads once
// the tank's size has glided in: the same routes, clamps and estimate, at any sample rate.
TEST(MainPatcherDecayReadout, SettledValueIsWhatThePatchReadsOnceTheSizeHasGlided)
{
    struct Case
    {
        const char* what;
        double size, feedback;
        // Expected values match settledDecayReadout to a relative 1e-4.
        double expected; // seconds, from the loop model: 0.45 s * size, gain 0.93 * feedback
    };
    const Case cases[] = {
        {"host defaults", 50, 50, 5.1004},
        {"smallest room, least feedback", 0, 0, 0.26175},
        {"largest room, full feedback", 100, 100, 85.668},
        {"out of range: clamped like a change", 150, -20, 2.6175},
    };
    for (double sampleRate : {44100.0, 96000.0})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(sampleRate)) + " Hz");
            // settledDecayReadout is static, so the value is available before any patch exists or
            // any block has run.
            const double settled = MainPatcher::settledDecayReadout(c.size, c.feedback);
            EXPECT_NEAR(settled, c.expected, 1e-4 * c.expected);

            EnginePatch patch(sampleRate, 512);
            patch.set(P::size, c.size);
            patch.set(P::decay, c.feedback);
            // 60000 samples: the size is within 1e-13 of its setting.
            patch.runSilence(118);
            EXPECT_NEAR(patch.patcher->getParameterValue(P::decayReadout), settled, 1e-9 * settled);
        }
}

TEST(MainPatcherDecayReadout, ReadoutArrivesWithTheFirstSnapshot)
{
    EnginePatch patch;
    // The read-out only counts as present once a snapshot from the patch itself has been
    // delivered.
    EXPECT_FALSE(patch.patcher->hasDecayReadout());
    patch.runSilence(1);
    // The first block's snapshots are delivered with the second block, so after one block the
    // read-out is still the raw 0.
    EXPECT_FALSE(patch.patcher->hasDecayReadout()) << "a block's snapshots go out with the next";
    EXPECT_EQ(patch.patcher->getParameterValue(P::decayReadout), 0);
    // A value set from outside is not the patch's read-out.
    patch.set(P::decayReadout, 3);
    EXPECT_FALSE(patch.patcher->hasDecayReadout());
    patch.runSilence(1);
    EXPECT_TRUE(patch.patcher->hasDecayReadout());
    EXPECT_GT(patch.patcher->getParameterValue(P::decayReadout), 0);
    EXPECT_LT(patch.patcher->getParameterValue(P::decayReadout), 3)
        << "the first snapshot reads the size just starting to glide in";
}

TEST(MainPatcherDecayReadout, ClockValuesAreClampedAndOthersIgnored)
{
    RecordedPatch patch;
    // The clock value 9000 is clamped to the read-out's top of 6907, and -1 is clamped to 0.
    patch.patcher->processClockEvent(0, MainPatcher::decaySnapshotClock, true, 9000);
    EXPECT_EQ(patch.patcher->getParameterValue(P::decayReadout), 6907);
    patch.patcher->processClockEvent(0, MainPatcher::decaySnapshotClock, true, -1);
    EXPECT_EQ(patch.patcher->getParameterValue(P::decayReadout), 0);
    // A NaN value and a clock with another id both leave the read-out at 0.
    patch.patcher->processClockEvent(0, MainPatcher::decaySnapshotClock, true, nan);
    patch.patcher->processClockEvent(0, Ramp::unheardCompletionClock, true, 55);
    EXPECT_EQ(patch.patcher->getParameterValue(P::decayReadout), 0);
    // Only the two accepted clock values count as preset changes.
    EXPECT_EQ(patch.engine.presetTouchedCount, 2);
}

// ---------------------------------------------------------------------------

TEST(MainPatcherPresets, CapturedPresetHasEveryKeyButTheInputGain)
{
    RecordedPatch patch;
    patch.patcher->setParameterValue(P::size, 77, 0);
    PatcherState preset;
    // Captures the preset after one changed value, to check that it holds current values and not
    // initial ones.
    patch.patcher->getPreset(preset);

    EXPECT_STREQ(preset.getString("__presetid"), "lumasil");
    // The input gain is the one parameter left out of a captured preset.
    EXPECT_FALSE(preset.containsValue("r_InGain"));
    for (ParameterIndex i = 0; i < P::count; ++i)
    {
        if (i == P::tankInputGain)
            continue;
        const char* id = P::row(i).id;
        ASSERT_TRUE(preset.containsValue(id)) << id;
        EXPECT_EQ(preset.getSubState(id).getDouble("value"), patch.patcher->getParameterValue(i))
            << id;
    }
    // Under "__sps", each subpatcher named by the signal chain gets an entry, and each entry is
    // empty.
    auto& sps = preset.getSubState("__sps");
    for (const char* name : SignalChain::subpatcherNames)
    {
        ASSERT_TRUE(sps.containsValue(name)) << name;
        EXPECT_TRUE(sps.getSubState(name).isEmpty()) << name;
    }
}

TEST(MainPatcherPresets, ApplyingAPresetRestoresOnlyTheKeysItHolds)
{
    RecordedPatch source;
    source.patcher->setParameterValue(P::size, 77, 0);
    source.patcher->setParameterValue(P::lowCutSwitch, 1, 0);
    source.patcher->setParameterValue(P::bassCrossover, 1500, 0);
    PatcherState full;
    source.patcher->getPreset(full);

    RecordedPatch target;
    // The target's input gain is set first, so that it can be shown to survive applying the
    // preset.
    target.patcher->setParameterValue(P::tankInputGain, 20, 0);
    // Applying a preset sets values through the routes too, which is why the tank's crossover
    // follows.
    target.patcher->setPreset(0, full);
    EXPECT_EQ(target.patcher->getParameterValue(P::size), 77);
    EXPECT_EQ(target.patcher->getParameterValue(P::lowCutSwitch), 1);
    EXPECT_EQ(target.chain().tank.getCrossoverFrequency(), 1500) << "a preset runs the routes";
    EXPECT_EQ(target.patcher->getParameterValue(P::tankInputGain), 20)
        << "the input gain is not part of a preset";

    // A partial preset holding: an applied value, a NaN value, an entry with no value, and an
    // input gain entry.
    PatcherState partial;
    partial.getSubState("mix").add("value", 40.0);
    partial.getSubState("Size").add("value", nan);
    partial.getSubState("pre_del"); // present but empty
    partial.getSubState("r_InGain").add("value", 90.0);
    target.patcher->setPreset(0, partial);
    EXPECT_EQ(target.patcher->getParameterValue(P::mix), 40);
    EXPECT_EQ(target.patcher->getParameterValue(P::size), 77) << "a NaN value must be ignored";
    // pre_del was present but empty, so it keeps the value the full preset gave it. bass
    // crossover, absent here, keeps 1500.
    EXPECT_EQ(target.patcher->getParameterValue(P::preDelay), 20);
    EXPECT_EQ(target.patcher->getParameterValue(P::bassCrossover), 1500);
    // r_InGain is ignored even when a preset carries it.
    EXPECT_EQ(target.patcher->getParameterValue(P::tankInputGain), 20);
}

TEST(MainPatcherPresets, AnEntryWithoutAValueFails)
{
    RecordedPatch patch;
    PatcherState broken;
    broken.getSubState("mix").add("other", 1.0);
    // An entry without a "value" key lets std::bad_variant_access propagate out of setPreset.
    EXPECT_THROW(patch.patcher->setPreset(0, broken), std::bad_variant_access);
}

// ---------------------------------------------------------------------------

TEST(MainPatcherSignalState, ANonFiniteSampleIsSeenAndClearingLeavesNoTraceOfIt)
{
    const struct
    {
        const char* what;
        double sample;
    } cases[] = {{"NaN", nan}, {"+infinity", inf}, {"-infinity", -inf}};
    // Fills one block with 330 Hz and 440 Hz sines. Time continues across blocks at 48 kHz, so
    // both patches get identical material.
    auto fill = [](EnginePatch& p, int block)
    {
        for (Index i = 0; i < p.block; ++i)
        {
            const double t = double(block * int(p.block) + int(i)) / 48000;
            p.inL[i] = 0.4 * std::sin(2 * M_PI * 330 * t);
            p.inR[i] = 0.3 * std::sin(2 * M_PI * 440 * t);
        }
    };
    for (const auto& c : cases)
    {
        // `hit` gets the bad sample; `clean` runs the same material and is cleared at the same
        // moment, so after the clearing both must agree sample for sample.
        EnginePatch hit, clean;
        for (int block = 0; block < 8; ++block)
        {
            fill(hit, block);
            fill(clean, block);
            if (block == 5)
                hit.inL[100] = c.sample;
            hit.run();
            clean.run();
        }
        EXPECT_TRUE(clean.patcher->signalStateIsFinite()) << c.what;
        ASSERT_FALSE(hit.patcher->signalStateIsFinite())
            << c.what << ": the bad sample was not seen";
        // Both patches are cleared at the same point, so any later difference can only come from
        // state the clearing left behind.
        hit.patcher->clearSignalState();
        clean.patcher->clearSignalState();
        EXPECT_TRUE(hit.patcher->signalStateIsFinite()) << c.what;
        for (int block = 8; block < 8 + 100; ++block) // about a second: every delay line read
        {
            fill(hit, block);
            fill(clean, block);
            hit.run();
            clean.run();
            for (Index i = 0; i < hit.block; ++i)
            {
                // Exact equality is required, since any trace of the bad sample would leave the
                // outputs apart.
                ASSERT_EQ(hit.outL[i], clean.outL[i]) << c.what << ": block " << block << " frame "
                                                      << i << " still carries the bad sample";
                ASSERT_EQ(hit.outR[i], clean.outR[i]) << c.what << ": block " << block;
            }
        }
        // The outputs must not merely agree but also carry sound, so that agreement on silence
        // does not pass the test.
        EXPECT_NE(hit.outL[0], 0.0) << c.what << ": no output after clearing";
    }
}

TEST(MainPatcherDataRefs, FortyFourInternalBuffersWithTheirNamesAndTheCosineTable)
{
    EnginePatch patch;
    struct Case
    {
        DataRefIndex index;
        const char* name;
    };
    // The layout is DL1..DL13 at 0..12, dlL1..dlL13 at 13..25, the cosine table at 26,
    // delay_1..delay_9 at 27..35 and delay_11..delay_18 at 36..43, for 44 entries in all.
    const Case cases[] = {
        {0, "gen_01_DL1_bufferobj"},
        {12, "gen_01_DL13_bufferobj"},
        {13, "gen_01_dlL1_bufferobj"},
        {25, "gen_01_dlL13_bufferobj"},
        {26, "DefaultSinus"},
        {27, "gen_02_delay_1_bufferobj"},
        {35, "gen_02_delay_9_bufferobj"},
        {36, "gen_02_delay_11_bufferobj"},
        {43, "gen_02_delay_18_bufferobj"},
    };
    for (const auto& c : cases)
    {
        DataRef* ref = patch.patcher->getDataRef(c.index);
        ASSERT_NE(ref, nullptr) << c.name;
        EXPECT_EQ(ref->getName(), c.name);
        EXPECT_EQ(ref->getIndex(), c.index);
    }
    for (DataRefIndex i = 0; i < 44; ++i)
    {
        DataRef* ref = patch.patcher->getDataRef(i);
        EXPECT_TRUE(ref->isInternal()) << ref->getName();
        EXPECT_EQ(ref->getKindText(), "buffer~") << ref->getName();
    }
    // Indices outside 0..43 return a null pointer rather than a reference.
    EXPECT_EQ(patch.patcher->getDataRef(44), nullptr);
    EXPECT_EQ(patch.patcher->getDataRef(-1), nullptr);

    DataRef* table = patch.patcher->getDataRef(26);
    const auto* samples = reinterpret_cast<const double*>(table->getData());
    // The table holds 16384 doubles of 8 bytes each.
    ASSERT_EQ(table->getSizeInBytes(), 16384u * 8);
    // Entry i holds cos(2πi/16384), one full period. Index 4096 is a quarter period, giving
    // cos(π/2) = 0, and index 8192 is half a period, giving -1.
    for (std::size_t i : {0u, 4096u, 8192u, 12345u})
        EXPECT_DOUBLE_EQ(samples[i], Maths::cos(2 * M_PI * i / 16384.0)) << i;
}

} // namespace
