/*
 * Checks the parameter table's value conversions and the consumers that read its rows.
 * `toNormalized` and `fromNormalized` map between a parameter's range and 0..1 along an exponent
 * curve, and `constrain` clamps and rounds two-step switches. Further tests check that each row
 * suits its consumers and that the preset orders cover every parameter once, except the tank input
 * gain. They also check the start-up bang order produced by `StartupOrder`'s Lomuto quicksort, and
 * which parameters `MidiControlBindings` moves for each control-change message.
 */
#include "engine/maths/Maths.h"
#include "patch/MidiControlBindings.h"
#include "patch/ParameterTable.h"
#include "patch/StartupOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace PatchEngine;
using P = ParameterTable;

namespace
{

struct CurveCase
{
    const char* what;
    std::size_t index;
    double value;
    double normalized;
};

TEST(ParameterCurves, ToNormalizedFollowsTheExponentCurve)
{
    // For low_cut, 405 lies halfway along 10..800, since (405 - 10) / 790 = 0.5; the exponent-5
    // curve reads that as 0.5^(1/5), about 0.87. For inputLevel, 0 reading as 0.5 means 0 sits at
    // the middle of its range.
    const CurveCase cases[] = {
        {"low_cut minimum", P::lowCutFrequency, 10, 0},
        {"low_cut maximum", P::lowCutFrequency, 800, 1},
        {"low_cut midpoint bends by the fifth root", P::lowCutFrequency, 405,
         Maths::pow(0.5, 1 / 5.0)},
        {"below the range reads as 0", P::lowCutFrequency, -3, 0},
        {"above the range reads as 1", P::lowCutFrequency, 5000, 1},
        {"linear parameter", P::mix, 25, 0.25},
        {"negative range", P::inputLevel, 0, 0.5},
        {"switch just below half", P::lowCutSwitch, 0.49, 0},
        {"switch at half rounds up", P::lowCutSwitch, 0.5, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(P::toNormalized(c.index, c.value), c.normalized, 1e-12) << c.what;
}

TEST(ParameterCurves, FromNormalizedInvertsTheCurve)
{
    // These are the same curve run backwards: n = 0.5 gives 10 + 790 * 0.5^5 = 34.6875 Hz, well
    // below the linear midpoint. Normalized values outside 0..1 clamp before the curve is applied.
    const CurveCase cases[] = {
        {"zero gives the exact minimum", P::lowCutFrequency, 10, 0},
        {"one gives the maximum", P::lowCutFrequency, 800, 1},
        {"exponent 5 at half", P::lowCutFrequency, 10 + 790 * Maths::pow(0.5, 5), 0.5},
        {"below 0 clamps to the minimum", P::highCutFrequency, 1000, -0.5},
        {"above 1 clamps to the maximum", P::highCutFrequency, 16000, 7},
        {"linear parameter is exact", P::decay, 37, 0.37},
        {"switch rounds to off", P::lowCutSwitch, 0, 0.49},
        {"switch rounds to on", P::lowCutSwitch, 1, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(P::fromNormalized(c.index, c.normalized), c.value, 1e-9) << c.what;
    // An exact comparison, not a tolerance, so that any rounding residue at the bottom of the
    // curve fails the test.
    EXPECT_EQ(P::fromNormalized(P::highMidFrequency, 0), 1000)
        << "n = 0 must give the minimum exactly";

    // Round trip over every curved parameter.
    for (std::size_t i = 0; i < P::count; ++i)
    {
        const auto& s = P::row(i);
        for (double n : {0.1, 0.37, 0.8})
        {
            // Two-step switches are left out of the round trip because rounding loses the input:
            // for example, 0.37 becomes 0 and reads back as 0.
            if (s.steps == 2)
                continue;
            EXPECT_NEAR(P::toNormalized(i, P::fromNormalized(i, n)), n, 1e-12) << s.id;
        }
    }
}

TEST(ParameterCurves, ConstrainClampsAndRoundsTheSwitch)
{
    // Out-of-range values snap to the nearer bound, which for bassCrossover lie at 100 and 2000.
    EXPECT_EQ(P::constrain(P::bassCrossover, 50), 100);
    EXPECT_EQ(P::constrain(P::bassCrossover, 2500), 2000);
    EXPECT_EQ(P::constrain(P::lowCutSwitch, 0.5), 1) << "halves round away from zero";
    EXPECT_EQ(P::constrain(P::lowCutSwitch, 0.49), 0);
    EXPECT_EQ(P::constrain(P::lowCutSwitch, -4), 0);
    // std::min and std::max both return their first argument when a comparison involves NaN, so
    // whether NaN survives depends on the order of the clamp's arguments.
    EXPECT_TRUE(std::isnan(P::constrain(P::mix, std::nan(""))))
        << "a NaN must survive the clamp so that the caller can reject it";
    EXPECT_TRUE(std::isnan(P::fromNormalized(P::mix, std::nan(""))));
}

TEST(ParameterTable, InitialValuesLieInsideTheirRanges)
{
    for (std::size_t i = 0; i < P::count; ++i)
    {
        const auto& s = P::row(i);
        // The stored value need not equal the initial one, but constraining it must give exactly
        // the initial one.
        EXPECT_EQ(P::constrain(i, s.patch.stored), s.patch.initial)
            << s.id << ": the start-up bang must turn the stored value into the initial one";
    }
}

// Each consumer of a row has its own limits: identifiers are LV2 port symbols and keys of saved
// sessions, editor labels are LV2 short names (at most 16 characters) and fit a dial, and a host
// default outside the range would be clamped where it is read.
TEST(ParameterTable, RowsFitEveryConsumer)
{
    std::set<std::string> ids;
    for (const auto& row : P::rows)
    {
        const std::string id = row.id;
        EXPECT_TRUE(ids.insert(id).second) << id << " is used twice";
        // Identifiers must be non-empty, must not start with a digit, and may contain only
        // letters, digits and '_'.
        const bool symbol =
            !id.empty() && !std::isdigit(static_cast<unsigned char>(id[0])) &&
            std::all_of(id.begin(), id.end(),
                        [](char c)
                        { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
        EXPECT_TRUE(symbol) << id << " is not a valid LV2 symbol";
        // The limit of 11 characters is stricter than the LV2 limit of 16.
        EXPECT_LE(std::string(row.host.editorLabel).size(), 11u) << id << ": label too long";
        EXPECT_GE(row.host.defaultValue, row.min) << id;
        EXPECT_LE(row.host.defaultValue, row.max) << id;
        EXPECT_GT(row.host.skew, 0.0) << id;
        // A row is a read-out exactly when it cannot be automated; the two flags must never agree.
        EXPECT_EQ(row.isReadOut(), !row.automatable()) << id;
    }
}

TEST(ParameterTable, PresetKeysCoverEverythingButTheInputGain)
{
    for (const auto* order : {&P::presetWriteOrder, &P::presetReadOrder})
    {
        // Counts how many times each index appears in the order, so that both a missing index and
        // a duplicate show up as a count other than one.
        std::vector<int> seen(P::count, 0);
        for (auto i : *order)
            ++seen[i];
        for (std::size_t i = 0; i < P::count; ++i)
            EXPECT_EQ(seen[i], i == P::tankInputGain ? 0 : 1) << P::row(i).id;
    }
}

TEST(StartupOrder, LomutoSortGivesTheStartUpBangOrder)
{
    // The first release's parameters in their sorted order, then the ones appended since.
    const auto order = StartupOrder::mainPatcherOrder();
    // After the sorted first-release indices, appended parameters follow in plain index order.
    std::vector<std::size_t> expected = {4, 5, 6,  7,  8,  10, 11, 15, 17, 19,
                                         1, 0, 12, 18, 13, 16, 9,  14, 3,  2};
    for (std::size_t i = P::FirstRelease::count; i < P::count; ++i)
        expected.push_back(i);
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
        // The bounds are inclusive, so the empty case passes a high index of -1, and the sort must
        // do nothing when the low index is above the high one.
        StartupOrder::lomutoQuickSort(prio.data(), idx.data(), 0,
                                      static_cast<std::int64_t>(prio.size()) - 1);
        for (std::size_t i = 1; i < prio.size(); ++i)
            EXPECT_LE(prio[i - 1], prio[i]) << c.what;
        // `idx` is moved together with `prio`, so each slot's priority must still be the original
        // priority of the index carried into it.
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
    // Status bytes 0xB0 to 0xBF are control changes on channels 1 to 16. A note-on status, or a
    // message shorter than three bytes, must reach no parameter. The expected lists are compared
    // in order, so each binding must also fire in its table order.
    const Case cases[] = {
        {"controller 6 moves three parameters",
         {0xB0, 6, 64},
         {P::mix, P::highMidGain, P::highMidQ}},
        {"controller 1 on channel 16", {0xBF, 1, 127}, {P::lowCutSwitch, P::lowCutFrequency}},
        {"controller 9", {0xB3, 9, 0}, {P::inputLevel, P::outputLevel}},
        {"controller 5", {0xB0, 5, 1}, {P::highMidFrequency, P::bassCrossover}},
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
