#include "tests/tools/TestSignals.h"
#include "tools/analysis/DecayAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using namespace TestSignals;

void expectWithin(const std::optional<double>& measured, double expected, double share,
                  const std::string& what)
{
    ASSERT_TRUE(measured.has_value()) << what << " was not measured";
    EXPECT_NEAR(*measured, expected, share * expected) << what;
}
} // namespace

// A sine at each band's centre decaying with its own time: the band's T20, T30 and early decay
// time come out within 2 % of it.
TEST(DecayAnalysis, ExponentialDecayInEachBandMeasuresItsTime)
{
    const struct
    {
        double centre;
        double t60;
    } cases[] = {{125, 2.0},  {250, 1.6},  {500, 1.2}, {1000, 1.0},
                 {2000, 0.8}, {4000, 0.5}, {8000, 0.3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(DecayAnalysis::bandName(c.centre));
        const auto x = decayingSine(c.centre, c.t60, 1.5 * c.t60);
        const auto result = DecayAnalysis::analyse({x, x}, rate, {c.centre});
        ASSERT_FALSE(result.silent);
        ASSERT_EQ(result.bands.size(), 2u);
        const auto& band = result.bands[1];
        EXPECT_EQ(band.name, DecayAnalysis::bandName(c.centre));
        expectWithin(band.t20, c.t60, 0.02, "T20");
        expectWithin(band.t30, c.t60, 0.02, "T30");
        expectWithin(band.edt, c.t60, 0.02, "EDT");
        expectWithin(result.bands[0].t30, c.t60, 0.02, "broadband T30");
    }
}

// White noise with a decaying envelope through a known one-pole low-pass: every band keeps the
// envelope's decay time, and the band levels follow the filter's response.
TEST(DecayAnalysis, NoiseThroughOnePoleKeepsDecayAndShapesBandLevels)
{
    const double t60 = 1.2;
    const double cutoff = 1000.0;
    const double a = std::exp(-2 * pi * cutoff / rate);
    const auto throughFilter = [a](std::vector<double> x)
    {
        double state = 0.0;
        for (auto& v : x)
            v = state = (1 - a) * v + a * state;
        return x;
    };
    const auto& centres = DecayAnalysis::octaveCentres();
    const auto decay =
        DecayAnalysis::analyse({throughFilter(decayingNoise(t60, 1.6))}, rate, centres);
    // Levels from steady noise, long enough that the narrow low bands average out.
    const auto steady =
        DecayAnalysis::analyse({throughFilter(decayingNoise(1e9, 6.0))}, rate, centres);
    ASSERT_EQ(decay.bands.size(), centres.size() + 1);
    ASSERT_EQ(steady.bands.size(), centres.size() + 1);

    // Power of white noise through the filter within [f1, f2], integrated from its response.
    const auto bandPower = [&](double centre)
    {
        const double f1 = centre / std::sqrt(2.0), f2 = centre * std::sqrt(2.0);
        double sum = 0.0;
        const int steps = 2000;
        for (int k = 0; k < steps; ++k)
        {
            const double w = 2 * pi * (f1 + (f2 - f1) * (k + 0.5) / steps) / rate;
            sum += (1 - a) * (1 - a) / (1 - 2 * a * std::cos(w) + a * a);
        }
        return sum * (f2 - f1) / steps;
    };
    const double reference = steady.bands[4].levelDb; // 1 kHz
    for (std::size_t b = 1; b < decay.bands.size(); ++b)
    {
        const auto& band = decay.bands[b];
        SCOPED_TRACE(band.name);
        expectWithin(band.t30, t60, 0.02, "T30");
        const double expectedDb = 10 * std::log10(bandPower(band.centreHz) / bandPower(1000.0));
        EXPECT_NEAR(steady.bands[b].levelDb - reference, expectedDb, 0.5)
            << "band level off the filter's response";
    }
}

// A response that never falls 35 dB, whether it stops or sinks into a floor: T30 is not a number,
// T20 still is. A floor deep enough leaves every fit measurable and unbiased.
TEST(DecayAnalysis, ShallowDecayLeavesT30NotMeasurableAndAFloorIsCutOff)
{
    const double t60 = 1.0;
    const struct
    {
        const char* what;
        double floorDb;   // level of the steady noise after the decay meets it
        bool silentAfter; // the response simply stops at floorDb
        bool t30Measurable;
    } cases[] = {
        {"stops 32 dB down", -32.0, true, false},
        {"meets a floor 32 dB down", -32.0, false, false},
        {"meets a floor 60 dB down", -60.0, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto x = decayingNoise(t60, 3.0);
        auto floorNoise = decayingNoise(1e9, 3.0, 11);
        const double floorGain = std::pow(10.0, c.floorDb / 20.0);
        const std::size_t meet = samplesFor(-c.floorDb / 60.0 * t60);
        for (std::size_t i = meet; i < x.size(); ++i)
            x[i] = c.silentAfter ? 0.0 : x[i] + floorGain * floorNoise[i];
        const auto result = DecayAnalysis::analyse({x}, rate, {});
        const auto& band = result.bands[0];
        EXPECT_EQ(band.t30.has_value(), c.t30Measurable)
            << "T30 " << DecayAnalysis::formatSeconds(band.t30);
        expectWithin(band.t20, t60, c.t30Measurable ? 0.02 : 0.05, "T20");
        if (c.t30Measurable)
            expectWithin(band.t30, t60, 0.02, "T30 with the floor cut off");
    }
    EXPECT_EQ(DecayAnalysis::formatSeconds(std::nullopt), "n/m");
}

// Silence (and a response of nothing at all) gives no numbers and no NaN: there is nothing to
// measure.
TEST(DecayAnalysis, SilenceHasNothingToMeasure)
{
    for (const auto& channels : std::vector<std::vector<std::vector<double>>>{
             {std::vector<double>(48000, 0.0), std::vector<double>(48000, 0.0)}, {{}}, {}})
    {
        const auto result = DecayAnalysis::analyse(channels, rate, DecayAnalysis::octaveCentres());
        EXPECT_TRUE(result.silent);
        EXPECT_TRUE(result.bands.empty());
    }
    for (double v : DecayAnalysis::envelopeDb(std::vector<double>(1000, 0.0), 0.0, 100))
        EXPECT_FALSE(std::isnan(v));
    for (double v : DecayAnalysis::energyDecayCurve(std::vector<double>(1000, 0.0)))
        EXPECT_EQ(v, DecayAnalysis::floorDb);
}

// A band whose upper edge is too close to the rate's Nyquist frequency is marked unusable, not
// measured through a broken filter.
TEST(DecayAnalysis, BandAboveTheRateIsNotUsable)
{
    const auto x = decayingNoise(0.5, 1.0);
    const auto result = DecayAnalysis::analyse({x}, 22050.0, {4000, 8000});
    ASSERT_EQ(result.bands.size(), 3u);
    EXPECT_TRUE(result.bands[1].usable);
    EXPECT_FALSE(result.bands[2].usable);
    EXPECT_FALSE(result.bands[2].t30.has_value());
}

TEST(DecayAnalysis, ParsesBandNames)
{
    const struct
    {
        const char* text;
        double centre; // 0: not a band
    } cases[] = {{"125", 125},   {"1000", 1000}, {"1k", 1000}, {"2 kHz", 2000},
                 {"8khz", 8000}, {"500Hz", 500}, {"300", 0},   {"16k", 0},
                 {"k", 0},       {"", 0},        {"1kk", 0},   {"-125", 0}};
    for (const auto& c : cases)
    {
        const auto band = DecayAnalysis::parseBand(c.text);
        EXPECT_EQ(band.value_or(0.0), c.centre) << "'" << c.text << "'";
    }
}
