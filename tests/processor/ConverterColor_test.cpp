#include "processor/ConverterColor.h"

#include "engine/maths/Maths.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace Maths = PatchEngine::Maths;

namespace
{
// An independent model of the colour stage, written from the description of the algorithm: its
// own 48-bit linear congruential generator, its own filter state, the same single-precision
// order of operations.
class ColorModel
{
public:
    struct Config
    {
        float cutoff, dither, jitter, noise, driveOffset;
    };

    ColorModel(std::int64_t seed, double fs, Config c)
        : seed(static_cast<std::uint64_t>(seed)), cfg(c)
    {
        sampleRate = static_cast<float>(fs);
        const float w = 188.49556f / sampleRate;
        const float s = Maths::sin(w);
        const float co = Maths::cos(w);
        const float alpha = s / 1.4142135f;
        const float k = 1.0f / (1.0f + alpha);
        b0 = (1.0f + co) * 0.5f * k;
        b1 = -(1.0f + co) * k;
        b2 = b0;
        a1 = -2.0f * co * k;
        a2 = (1.0f - alpha) * k;
    }

    // The draw times 2^-32, limited to at most 0.99999988: a draw that rounds to 1, and one that
    // rounds to the float just below 1, both give 1 - 2^-23.
    float uniform()
    {
        seed = (seed * 25214903917ULL + 11ULL) & ((1ULL << 48) - 1);
        const auto bits = static_cast<std::uint32_t>(seed >> 16);
        const float u = static_cast<float>(bits) * (1.0f / 4294967296.0f);
        return std::min(u, 0.99999988f);
    }

    // The output sample, and in `held` the reconstruction low-pass output it saturates.
    float process(float x, int ch, float* held = nullptr)
    {
        const float y = b0 * x + hp[ch][0];
        hp[ch][0] = b1 * x - a1 * y + hp[ch][1];
        hp[ch][1] = b2 * x - a2 * y;
        x = y;
        const float z1 = uniform() - 0.5f;
        const float g =
            Maths::exp(-6.2831855f * cfg.cutoff * (1.0f + z1 * cfg.jitter) / sampleRate);
        const float z2 = uniform() - 0.5f;
        const float z3 = uniform() - 0.5f;
        const float d = cfg.dither * ((z2 + z3) / 8192.0f);
        const float l = (1.0f - g) * x + g * lp[ch];
        lp[ch] = l;
        const float z4 = uniform() - 0.5f;
        const float e = z4 * cfg.noise / 8192.0f;
        const float t = (d + l) + e;
        const float clamped = t > 1.0f ? 8192.0f : (t < -1.0f ? -8192.0f : t * 8192.0f);
        const float q = Maths::round(clamped) / 8192.0f;
        const float r = (1.0f - g) * q + g * rec[ch];
        rec[ch] = r;
        if (held != nullptr)
            *held = r;
        const float drive = cfg.driveOffset + 1.0f;
        return Maths::tanh((0.0f + r) * drive) / Maths::tanh(drive) * 0.9f;
    }

private:
    std::uint64_t seed;
    Config cfg;
    float sampleRate;
    float b0, b1, b2, a1, a2;
    float hp[2][2] = {};
    float lp[2] = {};
    float rec[2] = {};
};

// A seed whose first draw is `draw`: the generator run back one step from the state that yields it.
std::int64_t seedForFirstDraw(std::uint32_t draw)
{
    constexpr std::uint64_t mask = (1ULL << 48) - 1, a = 25214903917ULL, c = 11;
    // The inverse of a modulo 2^48 (a is odd), by Newton's iteration.
    std::uint64_t inverse = a;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - a * inverse;
    const std::uint64_t state = std::uint64_t{draw} << 16;
    return static_cast<std::int64_t>((inverse * (state - c)) & mask);
}

ColorModel::Config configOf(const ConverterColor::Settings& s)
{
    return {s.lowpassCutoff, s.ditherAmount, s.jitterAmount, s.noiseAmount, s.driveOffset};
}

void runBlock(ConverterColor& stage, float* data, int n, int channel)
{
    const float drive = stage.getDrive();
    stage.processChannel(data, n, channel, drive, Maths::tanh(drive));
}

std::vector<float> sine(int n, float amplitude, double frequency, double fs)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(Maths::sin(2.0 * M_PI * frequency * i / fs));
    return x;
}

// Distance in units in the last place; +0 and -0 are the same.
std::int64_t ulpDistance(float a, float b)
{
    auto key = [](float f)
    {
        std::int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - i : std::int64_t{i};
    };
    return std::abs(key(a) - key(b));
}

float rms(const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(std::sqrt(sum / n));
}

struct StageCase
{
    const char* name;
    bool input;
    double sampleRate;
};

ConverterColor::Settings settingsOf(const StageCase& c)
{
    return c.input ? ConverterColor::inputSettings() : ConverterColor::outputSettings();
}

class ConverterColorStage : public ::testing::TestWithParam<StageCase>
{
};

INSTANTIATE_TEST_SUITE_P(Stages, ConverterColorStage,
                         ::testing::Values(StageCase{"input48k", true, 48000.0},
                                           StageCase{"output48k", false, 48000.0},
                                           StageCase{"input44k1", true, 44100.0},
                                           StageCase{"output96k", false, 96000.0}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// Both channels, processed in blocks of uneven length (including an empty one that must consume
// no random values, and blocks longer than the stage's internal pieces), match the model sample
// for sample: random sequence, filters, quantiser and per-channel state all at once, also across a
// second preparation, whether the channels run one after the other or side by side. Up to the
// saturation the match is exact: each output is the stage's tangent of the model's reconstruction
// output, bit for bit. The stage's tangent itself is bounded against the platform's below (2
// ulps); the output against the model's, which uses the platform's, is checked to what that allows
// after the division and the scaling (2 ulps and two roundings, relative), far below the effect of
// any other fault: one quantisation step moves an output by about 1e-4.
TEST_P(ConverterColorStage, MatchesIndependentModelSampleForSample)
{
    const auto& c = GetParam();
    const float relativeBound = 4.0f * std::numeric_limits<float>::epsilon();
    // The first draw of the second seed rounds to 1, that of the third to one float below 1: both
    // are limited to 1 - 2^-23.
    for (const std::int64_t seed : {std::int64_t{0x1234abcd5678LL}, seedForFirstDraw(0xffffffffu),
                                    seedForFirstDraw(0xffffff40u)})
    {
        SCOPED_TRACE(seed);
        juce::Random reference(seed);
        ASSERT_EQ(ColorModel(seed, c.sampleRate, {}).uniform(),
                  std::min(reference.nextFloat(), 0.99999988f))
            << "the model's generator is not juce::Random's sequence";
        ConverterColor stage(seed);
        stage.prepare(c.sampleRate, settingsOf(c));
        ColorModel model(seed, c.sampleRate, configOf(settingsOf(c)));
        const float drive = stage.getDrive();
        const float tanhDrive = Maths::tanh(drive);

        // A sine that overdrives the quantiser, plus a step, on two different channels.
        auto left = sine(3000, 1.4f, 440.0, c.sampleRate);
        std::vector<float> right(3000, 0.0f);
        for (std::size_t i = 100; i < right.size(); ++i)
            right[i] = -0.25f;

        std::vector<float> expected[2], held[2];
        for (auto* v : {expected, held})
            v[0].resize(left.size()), v[1].resize(left.size());
        const int blocks[] = {1, 0, 64, 511, 1000, 1424};
        std::size_t pos = 0;
        for (std::size_t b = 0; b < std::size(blocks); ++b)
        {
            const int n = blocks[b];
            // Preparing again at the same rate keeps the filter state: the model is not told.
            if (n == 511)
                stage.prepare(c.sampleRate, settingsOf(c));
            // The stage draws a whole channel block before the next channel: drive the model
            // alike.
            for (int i = 0; i < n; ++i)
                expected[0][pos + i] = model.process(left[pos + i], 0, &held[0][pos + i]);
            for (int i = 0; i < n; ++i)
                expected[1][pos + i] = model.process(right[pos + i], 1, &held[1][pos + i]);
            float* channels[] = {left.data() + pos, right.data() + pos};
            if (b % 2 == 0)
                stage.process(channels, 2, n, drive, tanhDrive);
            else
                for (int ch = 0; ch < 2; ++ch)
                    stage.processChannel(channels[ch], n, ch, drive, tanhDrive);
            pos += static_cast<std::size_t>(n);
        }

        const std::vector<float>* actual[] = {&left, &right};
        for (int ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                const float out = (*actual[ch])[i];
                const float saturated =
                    ConverterColor::saturationTanh((0.0f + held[ch][i]) * drive) / tanhDrive * 0.9f;
                ASSERT_EQ(out, saturated)
                    << "channel " << ch << " differs from the model before the saturation at "
                    << "sample " << i;
                ASSERT_LE(std::abs(out - expected[ch][i]),
                          relativeBound * std::abs(expected[ch][i]))
                    << "channel " << ch << " at sample " << i << ": " << out << " against "
                    << expected[ch][i] << " with the platform's tanh";
            }
    }
}

// However hot the input, the quantiser limits to +-1 and the saturation is normalised to 0.9.
TEST_P(ConverterColorStage, OutputNeverExceedsNinetyPercent)
{
    const auto& c = GetParam();
    ConverterColor stage;
    stage.prepare(c.sampleRate, settingsOf(c));
    auto x = sine(20000, 8.0f, 97.0, c.sampleRate);
    x[500] = 1.0e30f;
    x[501] = -1.0e30f;
    runBlock(stage, x.data(), static_cast<int>(x.size()), 0);
    const float peak = std::abs(*std::max_element(
        x.begin(), x.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_LE(peak, 0.9f) << "the saturation let a sample above 0.9 through";
    EXPECT_GT(peak, 0.85f) << "a hot input should drive the output close to its limit";
}

// Well inside the pass band a small sine gains 0.9 x drive / tanh(drive); a constant is removed
// by the 30 Hz high-pass; silence comes out as a few quantisation steps of noise.
TEST_P(ConverterColorStage, GainDcAndIdleNoise)
{
    const auto& c = GetParam();
    const auto settings = settingsOf(c);
    // 0.9 x drive / tanh(drive) for drives of 1.03 and 1.1.
    const float expectedGain = c.input ? 1.198f : 1.237f;

    ConverterColor stage;
    stage.prepare(c.sampleRate, settings);
    const int n = static_cast<int>(c.sampleRate); // one second
    const int settled = n / 5;
    auto x = sine(n, 0.05f, 200.0, c.sampleRate);
    const float in = rms(x.data() + settled, n - settled);
    runBlock(stage, x.data(), n, 0);
    const float gain = rms(x.data() + settled, n - settled) / in;
    EXPECT_NEAR(gain, expectedGain, 0.01f) << "small-signal gain of the stage is off";

    ConverterColor dcStage;
    dcStage.prepare(c.sampleRate, settings);
    std::vector<float> dc(static_cast<std::size_t>(n), 0.5f);
    runBlock(dcStage, dc.data(), n, 1);
    double mean = 0.0;
    for (int i = n - n / 10; i < n; ++i)
        mean += dc[static_cast<std::size_t>(i)];
    mean /= n / 10;
    EXPECT_LT(std::abs(mean), 1.0e-3) << "direct current was not removed";

    ConverterColor idle;
    idle.prepare(c.sampleRate, settings);
    std::vector<float> silence(static_cast<std::size_t>(n), 0.0f);
    runBlock(idle, silence.data(), n, 0);
    const float step = 1.0f / 8192.0f;
    const float noise = rms(silence.data() + settled, n - settled);
    EXPECT_GT(noise, 0.05f * step) << "silence should come out with dither and noise";
    EXPECT_LT(noise, 5.0f * step) << "idle noise is far above a few quantisation steps";
}

// Each stage has its own randomly seeded source: two stages never produce the same noise.
TEST(ConverterColor, StagesSeededFromTheSystemDiffer)
{
    ConverterColor a;
    ConverterColor b;
    a.prepare(48000.0, ConverterColor::inputSettings());
    b.prepare(48000.0, ConverterColor::inputSettings());
    std::vector<float> x(256, 0.0f), y(256, 0.0f);
    runBlock(a, x.data(), 256, 0);
    runBlock(b, y.data(), 256, 0);
    EXPECT_NE(x, y) << "two stages produced identical noise: their random sources are shared "
                       "or seeded alike";
}

// Preparation sets the rate-dependent coefficients and the settings that tell the two stages
// apart (the model test takes its settings from the stage, so they are pinned here).
TEST(ConverterColor, PreparationSettingsOfEachStage)
{
    const struct
    {
        const char* name;
        ConverterColor::Settings settings;
        double rate;
        float cutoff, dither, jitter, noise, drive, coefficient;
    } cases[] = {
        {"input 44.1 kHz", ConverterColor::inputSettings(), 44100.0, 15000.0f, 1.0f, 0.001f, 2.0f,
         1.03f, Maths::exp(-94247.78f / 44100.0f)},
        {"output 44.1 kHz", ConverterColor::outputSettings(), 44100.0, 8000.0f, 0.6f, 0.005f, 0.3f,
         1.1f, Maths::exp(-50265.484f / 44100.0f)},
        {"input 96 kHz", ConverterColor::inputSettings(), 96000.0, 15000.0f, 1.0f, 0.001f, 2.0f,
         1.03f, Maths::exp(-94247.78f / 96000.0f)},
        {"output 96 kHz", ConverterColor::outputSettings(), 96000.0, 8000.0f, 0.6f, 0.005f, 0.3f,
         1.1f, Maths::exp(-50265.484f / 96000.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConverterColor stage;
        stage.prepare(c.rate, c.settings);
        const float fs = static_cast<float>(c.rate);
        EXPECT_EQ(stage.sampleRate, fs);
        EXPECT_EQ(stage.nyquist, fs / 2.0f);
        EXPECT_EQ(stage.lowpassCutoff, c.cutoff);
        EXPECT_EQ(stage.lowpassCoefficient, c.coefficient);
        EXPECT_EQ(stage.ditherAmount, c.dither);
        EXPECT_EQ(stage.jitterAmount, c.jitter);
        EXPECT_EQ(stage.noiseAmount, c.noise);
        EXPECT_EQ(stage.getDrive(), c.drive);
        EXPECT_EQ(stage.bias, 0.0f);
        EXPECT_TRUE(stage.highpassEnabled);
    }
}

// A host that prepares with a rate of 0 must not leave the stage producing NaN, now or after it
// prepares properly again: the stage keeps its previous settings.
TEST(ConverterColor, UnusableRateKeepsThePreviousSettings)
{
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(rate);
        ConverterColor stage(1), reference(1);
        stage.prepare(48000.0, ConverterColor::outputSettings());
        reference.prepare(48000.0, ConverterColor::outputSettings());
        stage.prepare(rate, ConverterColor::inputSettings());
        EXPECT_EQ(stage.sampleRate, 48000.0f);
        EXPECT_EQ(stage.lowpassCutoff, 8000.0f) << "settings changed with an unusable rate";

        auto x = sine(2048, 0.5f, 440.0, 48000.0);
        auto y = x;
        runBlock(stage, x.data(), 2048, 0);
        runBlock(reference, y.data(), 2048, 0);
        EXPECT_EQ(x, y) << "an unusable rate changed the stage's output";
    }
}

// A NaN or an infinity in a filter state is seen, and clearing it leaves nothing behind: the
// stage then runs exactly as one that never met the bad sample.
TEST(ConverterColor, ANonFiniteStateIsSeenAndResetClearsIt)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), 3e38f};
    for (const float sample : bad)
    {
        ConverterColor hit(11), clean(11);
        hit.prepare(48000.0, ConverterColor::inputSettings());
        clean.prepare(48000.0, ConverterColor::inputSettings());
        const float drive = hit.getDrive();
        const float tanhDrive = Maths::tanh(drive);
        std::vector<float> a(64, 0.1f), b(64, 0.1f);
        a[3] = sample; // every sample draws the same random numbers, whatever its value
        hit.processChannel(a.data(), 64, 0, drive, tanhDrive);
        clean.processChannel(b.data(), 64, 0, drive, tanhDrive);
        EXPECT_TRUE(clean.stateIsFinite());
        ASSERT_FALSE(hit.stateIsFinite()) << sample << " left no trace in the state";

        hit.reset();
        clean.reset();
        EXPECT_TRUE(hit.stateIsFinite()) << "reset left a non-finite state after " << sample;
        for (int i = 0; i < 64; ++i)
            a[i] = b[i] = 0.2f * Maths::sin(0.1f * static_cast<float>(i));
        hit.processChannel(a.data(), 64, 0, drive, tanhDrive);
        clean.processChannel(b.data(), 64, 0, drive, tanhDrive);
        EXPECT_EQ(a, b) << "the stage still carries " << sample << " after reset";
    }
}

// The saturation's own tangent against the maths library's float tanh, over every 61st float of
// the range evaluated inline (the stage feeds it the reconstruction output times the drive,
// within +-1.1) and beyond it, where the library's is used. Measured over every float of
// [-1.5, 1.5]: at most 1 ulp apart, and 36 of the 1069547521 not identical.
TEST(ConverterColor, SaturationTanhWithinOneUlpOfTheLibrarys)
{
    std::int64_t worst = 0;
    float worstAt = 0.0f;
    std::uint32_t limitBits;
    std::memcpy(&limitBits, &ConverterColor::tanhFastLimit, sizeof limitBits);
    for (std::uint32_t bits = 0; bits <= limitBits; bits += 61)
        for (const std::uint32_t sign : {0u, 0x80000000u})
        {
            const std::uint32_t signedBits = bits | sign;
            float x;
            std::memcpy(&x, &signedBits, sizeof x);
            const std::int64_t d = ulpDistance(ConverterColor::saturationTanh(x), Maths::tanh(x));
            if (d > worst)
                worst = d, worstAt = x;
        }
    EXPECT_LE(worst, 1) << "the tangent is " << worst << " ulps from tanhf at " << worstAt;

    for (const float x :
         {1.5000001f, -1.6f, 3.0f, 9.5f, -40.0f, std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(ConverterColor::saturationTanh(x), Maths::tanh(x))
            << "outside the inline range at " << x;
    EXPECT_TRUE(
        std::isnan(ConverterColor::saturationTanh(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::signbit(ConverterColor::saturationTanh(-0.0f))) << "tanh(-0) must be -0";
}

// The quantiser rounds halves away from zero, as Maths::round does, over its whole input range
// [-8192, 8192]: a table of the cases where other roundings differ (halves, which rounding to
// even takes down, and the largest float below 0.5, which adding 0.5 and truncating takes up),
// then every half and its neighbours, and a sweep of every 17th float, against Maths::round.
TEST(ConverterColor, QuantiserRoundsHalvesAwayFromZero)
{
    struct Case
    {
        float v, expected;
    };
    const Case cases[] = {
        {0.49999997f, 0.0f}, {0.5f, 1.0f},       {1.5f, 2.0f},       {2.5f, 3.0f},
        {4.5f, 5.0f},        {1.4999999f, 1.0f}, {8191.5f, 8192.0f}, {0.0f, 0.0f},
    };
    for (const Case& c : cases)
        for (const float sign : {1.0f, -1.0f})
        {
            const float r = ConverterColor::roundHalfAway(sign * c.v);
            EXPECT_EQ(r, sign * c.expected) << "rounded " << sign * c.v;
            EXPECT_EQ(std::signbit(r), sign < 0.0f) << "the sign of " << sign * c.v << " is lost";
        }
    auto check = [](float v)
    {
        const float r = ConverterColor::roundHalfAway(v);
        const float expected = Maths::round(v);
        return r == expected && std::signbit(r) == std::signbit(expected);
    };
    for (int k = 0; k <= 8192; ++k)
    {
        float v = static_cast<float>(k) + 0.5f;
        for (int step = 0; step < 3; ++step)
            v = std::nextafter(v, 0.0f);
        for (int step = 0; step < 7; ++step, v = std::nextafter(v, 9000.0f))
        {
            ASSERT_TRUE(check(v)) << "rounded " << v << " to " << ConverterColor::roundHalfAway(v);
            ASSERT_TRUE(check(-v))
                << "rounded " << -v << " to " << ConverterColor::roundHalfAway(-v);
        }
    }
    std::uint32_t limitBits;
    const float limit = 8192.0f;
    std::memcpy(&limitBits, &limit, sizeof limitBits);
    for (std::uint32_t bits = 0; bits <= limitBits; bits += 17)
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        ASSERT_TRUE(check(v)) << "rounded " << v << " to " << ConverterColor::roundHalfAway(v);
        ASSERT_TRUE(check(-v)) << "rounded " << -v << " to " << ConverterColor::roundHalfAway(-v);
    }
    EXPECT_TRUE(std::isnan(ConverterColor::roundHalfAway(std::numeric_limits<float>::quiet_NaN())))
        << "a NaN must stay NaN, so that the stage's state check sees it";
}
