/*
 * Checks the main parameter table's conversions between plain values and the 0–1 normalized range,
 * its clamping, its initial values and its two preset key orders. It also checks the start-up bang
 * order that StartupOrder computes with its Lomuto quicksort, and how MidiControlBindings turns a
 * raw MIDI message into calls, one for each parameter bound to the controller. Each curve test is
 * a table of cases that is run through one call, with the case's label attached to any failure.
 * The round trip and the initial-value test walk every row of the table through P::row and
 * P::count.
 */
#include "patch/MainParameterTable.h"
#include "patch/MidiControlBindings.h"
#include "patch/StartupOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace PatchEngine;
using P = MainParameterTable;

namespace
{

// One row serves both directions: the toNormalized test reads value → normalized, and the
// fromNormalized test reads normalized → value.
struct CurveCase
{
    const char* what;
    std::size_t index;
    double value;
    double normalized;
};

// Worked example: low_cut runs from 10 to 800. The value 405 lies at (405 − 10) / 790 = 0.5 of
// that range, and the expected result is 0.5^(1/5) ≈ 0.87, not 0.5. The switch cases expect 0.5 to
// give 1, so a half rounds up to on.
TEST(MainParameterCurves, ToNormalizedFollowsTheExponentCurve)
{
    const CurveCase cases[] = {
        {"low_cut minimum", P::low_cut, 10, 0},
        {"low_cut maximum", P::low_cut, 800, 1},
        {"low_cut midpoint bends by the fifth root", P::low_cut, 405, std::pow(0.5, 1 / 5.0)},
        {"below the range reads as 0", P::low_cut, -3, 0},
        {"above the range reads as 1", P::low_cut, 5000, 1},
        {"linear parameter", P::mix, 25, 0.25},
        {"negative range", P::preq_level, 0, 0.5},
        {"switch just below half", P::lowcut, 0.49, 0},
        {"switch at half rounds up", P::lowcut, 0.5, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(P::toNormalized(c.index, c.value), c.normalized, 1e-12) << c.what;
}

// The exponent case runs the other way: n = 0.5 gives 10 + 790 × 0.5^5 = 34.6875. An n outside
// 0–1, such as −0.5 or 7, must land exactly on high_cut's bounds of 1000 or 16000.
TEST(MainParameterCurves, FromNormalizedInvertsTheCurve)
{
    const CurveCase cases[] = {
        {"zero gives the exact minimum", P::low_cut, 10, 0},
        {"one gives the maximum", P::low_cut, 800, 1},
        {"exponent 5 at half", P::low_cut, 10 + 790 * std::pow(0.5, 5), 0.5},
        {"below 0 clamps to the minimum", P::high_cut, 1000, -0.5},
        {"above 1 clamps to the maximum", P::high_cut, 16000, 7},
        {"linear parameter is exact", P::r_Feedback, 37, 0.37},
        {"switch rounds to off", P::lowcut, 0, 0.49},
        {"switch rounds to on", P::lowcut, 1, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(P::fromNormalized(c.index, c.normalized), c.value, 1e-9) << c.what;
    // This uses exact equality rather than the 1e-9 tolerance, so the minimum of 1000 must come
    // out with no rounding residue from the curve.
    EXPECT_EQ(P::fromNormalized(P::himidfq, 0), 1000) << "n = 0 must give the minimum exactly";

    // Round trip over every curved parameter.
    for (std::size_t i = 0; i < P::count; ++i)
    {
        const auto& s = P::row(i);
        for (double n : {0.1, 0.37, 0.8})
        {
            // A two-step switch snaps n to 0 or 1, so a round trip of 0.37 would come back as 0.
            // Such rows are left out.
            if (s.steps == 2)
                continue;
            EXPECT_NEAR(P::toNormalized(i, P::fromNormalized(i, n)), n, 1e-12) << s.id;
        }
    }
}

TEST(MainParameterCurves, ConstrainClampsAndRoundsTheSwitch)
{
    // xover clamps to 100–2000. The switch rows show that constrain also rounds a two-step value,
    // and that −4 clamps to off.
    EXPECT_EQ(P::constrain(P::xover, 50), 100);
    EXPECT_EQ(P::constrain(P::xover, 2500), 2000);
    EXPECT_EQ(P::constrain(P::lowcut, 0.5), 1) << "halves round away from zero";
    EXPECT_EQ(P::constrain(P::lowcut, 0.49), 0);
    EXPECT_EQ(P::constrain(P::lowcut, -4), 0);
    EXPECT_TRUE(std::isnan(P::constrain(P::mix, std::nan(""))))
        << "a NaN must survive the clamp so that the caller can reject it";
    EXPECT_TRUE(std::isnan(P::fromNormalized(P::mix, std::nan(""))));
}

TEST(MainParameterTable, InitialValuesLieInsideTheirRanges)
{
    for (std::size_t i = 0; i < P::count; ++i)
    {
        const auto& s = P::row(i);
        // A row's stored value may lie outside its range or between switch steps. It only has to
        // turn into the row's initial value once it passes through constrain.
        EXPECT_EQ(P::constrain(i, s.stored), s.initial)
            << s.id << ": the start-up bang must turn the stored value into the initial one";
    }
}

TEST(MainParameterTable, PresetKeysCoverEverythingButTheInputGain)
{
    // Both orders must name every index exactly once, except r_InGain, which must appear in
    // neither. seen counts how often each index occurs, so a duplicate shows up as 2 and an
    // omission as 0.
    for (const auto* order : {&P::presetWriteOrder, &P::presetReadOrder})
    {
        std::vector<int> seen(P::count, 0);
        for (auto i : *order)
            ++seen[i];
        for (std::size_t i = 0; i < P::count; ++i)
            EXPECT_EQ(seen[i], i == P::r_InGain ? 0 : 1) << P::row(i).id;
    }
}

TEST(StartupOrder, LomutoSortGivesTheStartUpBangOrder)
{
    const auto order = StartupOrder::mainPatcherOrder();
    // The exact sequence of all 20 indices pins down where rows with equal priorities end up, not
    // just that the priorities ascend.
    const std::vector<std::size_t> expected = {4, 5, 6,  7,  8,  10, 11, 15, 17, 19,
                                               1, 0, 12, 18, 13, 16, 9,  14, 3,  2};
    EXPECT_EQ(std::vector<std::size_t>(order.begin(), order.end()), expected);
}

TEST(StartupOrder, SortsAscendingAndKeepsPairsTogether)
{
    struct Case
    {
        const char* what;
        std::vector<std::int64_t> priorities;
    };
    const Case cases[] = {
        {"empty", {}},
        {"single", {3}},
        {"already sorted", {1, 2, 3, 4}},
        {"reversed", {4, 3, 2, 1}},
        {"all equal", {5, 5, 5}},
        {"duplicates", {2, 9, 2, 0, 9, 1}},
    };
    for (const auto& c : cases)
    {
        auto prio = c.priorities;
        std::vector<std::size_t> idx(prio.size());
        for (std::size_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        // The last argument is the inclusive last index, cast to signed first. The empty case
        // therefore passes −1, and the sort must handle hi < lo without touching either array.
        StartupOrder::lomutoQuickSort(prio.data(), idx.data(), 0,
                                      static_cast<std::int64_t>(prio.size()) - 1);
        for (std::size_t i = 1; i < prio.size(); ++i)
            EXPECT_LE(prio[i - 1], prio[i]) << c.what;
        // idx must have been swapped alongside prio, so that each position still pairs a priority
        // with the index it started with.
        for (std::size_t i = 0; i < prio.size(); ++i)
            EXPECT_EQ(prio[i], c.priorities[idx[i]]) << c.what << ": index lost its priority";
    }
}

TEST(MidiControlBindings, MatchesEveryBindingOfTheController)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> message;
        std::vector<std::size_t> parameters;
    };
    // Status bytes 0xB0–0xBF are control change on channels 1–16. A note-on (0x90) or a two-byte
    // message must produce no call. Only the parameter indices are compared, and in the order
    // given, so the order of the calls matters.
    const Case cases[] = {
        {"controller 6 moves three parameters", {0xB0, 6, 64}, {P::mix, P::himid_lev, P::himid_qf}},
        {"controller 1 on channel 16", {0xBF, 1, 127}, {P::lowcut, P::low_cut}},
        {"controller 9", {0xB3, 9, 0}, {P::preq_level, P::post_level}},
        {"controller 5", {0xB0, 5, 1}, {P::himidfq, P::xover}},
        {"unbound controller", {0xB0, 2, 5}, {}},
        {"note on is ignored", {0x90, 6, 64}, {}},
        {"truncated message", {0xB0, 6}, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::size_t> got;
        MidiControlBindings::dispatch(c.message.data(), c.message.size(),
                                      [&](std::size_t p, double) { got.push_back(p); });
        EXPECT_EQ(got, c.parameters) << c.what;
    }
}

} // namespace
