#include "processor/ConverterColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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
        const float s = std::sin(w);
        const float co = std::cos(w);
        const float alpha = s / 1.4142135f;
        const float k = 1.0f / (1.0f + alpha);
        b0 = (1.0f + co) * 0.5f * k;
        b1 = -(1.0f + co) * k;
        b2 = b0;
        a1 = -2.0f * co * k;
        a2 = (1.0f - alpha) * k;
    }

    float uniform()
    {
        seed = (seed * 25214903917ULL + 11ULL) & ((1ULL << 48) - 1);
        const auto bits = static_cast<std::uint32_t>(seed >> 16);
        const float u = static_cast<float>(bits) * (1.0f / 4294967296.0f);
        return std::min(u, 0.99999988f);
    }

    float process(float x, int ch)
    {
        const float y = b0 * x + hp[ch][0];
        hp[ch][0] = b1 * x - a1 * y + hp[ch][1];
        hp[ch][1] = b2 * x - a2 * y;
        x = y;
        const float z1 = uniform() - 0.5f;
        const float g = std::exp(-6.2831855f * cfg.cutoff * (1.0f + z1 * cfg.jitter) / sampleRate);
        const float z2 = uniform() - 0.5f;
        const float z3 = uniform() - 0.5f;
        const float d = cfg.dither * ((z2 + z3) / 8192.0f);
        const float l = (1.0f - g) * x + g * lp[ch];
        lp[ch] = l;
        const float z4 = uniform() - 0.5f;
        const float e = z4 * cfg.noise / 8192.0f;
        const float t = (d + l) + e;
        const float clamped = t > 1.0f ? 8192.0f : (t < -1.0f ? -8192.0f : t * 8192.0f);
        const float q = std::round(clamped) / 8192.0f;
        const float r = (1.0f - g) * q + g * rec[ch];
        rec[ch] = r;
        const float drive = cfg.driveOffset + 1.0f;
        return std::tanh(r * drive) / std::tanh(drive) * 0.9f;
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

ColorModel::Config configOf(const ConverterColor::Settings& s)
{
    return {s.lowpassCutoff, s.ditherAmount, s.jitterAmount, s.noiseAmount, s.driveOffset};
}

void runBlock(ConverterColor& stage, float* data, int n, int channel)
{
    const float drive = stage.getDrive();
    stage.processChannel(data, n, channel, drive, std::tanh(drive));
}

std::vector<float> sine(int n, float amplitude, double frequency, double fs)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * i / fs));
    return x;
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
// no random values), match the model sample for sample: random sequence, filters, quantiser,
// saturation and per-channel state all at once, also across a second preparation.
TEST_P(ConverterColorStage, MatchesIndependentModelSampleForSample)
{
    const auto& c = GetParam();
    const std::int64_t seed = 0x1234abcd5678LL;
    ConverterColor stage(seed);
    stage.prepare(c.sampleRate, settingsOf(c));
    ColorModel model(seed, c.sampleRate, configOf(settingsOf(c)));

    // A sine that overdrives the quantiser, plus a step, on two different channels.
    auto left = sine(3000, 1.4f, 440.0, c.sampleRate);
    std::vector<float> right(3000, 0.0f);
    for (std::size_t i = 100; i < right.size(); ++i)
        right[i] = -0.25f;

    std::vector<float> expectedLeft(left.size()), expectedRight(right.size());
    const int blocks[] = {1, 0, 64, 511, 1000, 1424};
    std::size_t pos = 0;
    // The stage draws a whole channel block before the next channel: drive the model alike.
    for (int n : blocks)
    {
        // Preparing again at the same rate keeps the filter state: the model is not told.
        if (n == 511)
            stage.prepare(c.sampleRate, settingsOf(c));
        for (int i = 0; i < n; ++i)
            expectedLeft[pos + i] = model.process(left[pos + i], 0);
        for (int i = 0; i < n; ++i)
            expectedRight[pos + i] = model.process(right[pos + i], 1);
        runBlock(stage, left.data() + pos, n, 0);
        runBlock(stage, right.data() + pos, n, 1);
        pos += static_cast<std::size_t>(n);
    }

    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(left[i], expectedLeft[i]) << "channel 0 differs from the model at sample " << i;
        ASSERT_EQ(right[i], expectedRight[i]) << "channel 1 differs from the model at sample " << i;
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
         1.03f, std::exp(-94247.78f / 44100.0f)},
        {"output 44.1 kHz", ConverterColor::outputSettings(), 44100.0, 8000.0f, 0.6f, 0.005f, 0.3f,
         1.1f, std::exp(-50265.484f / 44100.0f)},
        {"input 96 kHz", ConverterColor::inputSettings(), 96000.0, 15000.0f, 1.0f, 0.001f, 2.0f,
         1.03f, std::exp(-94247.78f / 96000.0f)},
        {"output 96 kHz", ConverterColor::outputSettings(), 96000.0, 8000.0f, 0.6f, 0.005f, 0.3f,
         1.1f, std::exp(-50265.484f / 96000.0f)},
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
        const float tanhDrive = std::tanh(drive);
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
            a[i] = b[i] = 0.2f * std::sin(0.1f * static_cast<float>(i));
        hit.processChannel(a.data(), 64, 0, drive, tanhDrive);
        clean.processChannel(b.data(), 64, 0, drive, tanhDrive);
        EXPECT_EQ(a, b) << "the stage still carries " << sample << " after reset";
    }
}
