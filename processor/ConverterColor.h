#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The colour of a converter pair, per channel: a 30 Hz high-pass, a low-pass whose cutoff jitters
// from sample to sample, dither and noise, a 13-bit quantiser, a reconstruction low-pass and a
// normalised soft saturation. All arithmetic is single precision.
class ConverterColor
{
public:
    // The settings that differ between the stage before the reverb and the one after it.
    struct Settings
    {
        float lowpassCutoff;
        float ditherAmount;
        float jitterAmount;
        float noiseAmount;
        float driveOffset;
    };
    static Settings inputSettings() noexcept { return {15000.0f, 1.0f, 0.001f, 2.0f, 0.03f}; }
    static Settings outputSettings() noexcept { return {8000.0f, 0.6f, 0.005f, 0.3f, 0.1f}; }

    // Seeded from the system: each stage owns its random source so that two audio threads never
    // share one unlocked.
    ConverterColor() = default;
    // A fixed seed, for reproducible output.
    explicit ConverterColor(std::int64_t randomSeed) : random(randomSeed) {}
    void setSeed(std::int64_t randomSeed) noexcept { random.setSeed(randomSeed); }

    // Sets the rate-dependent coefficients and the stage's settings; the per-channel state is
    // left as it is, so switching the stage off and on continues where it stopped. A rate that
    // is not positive and finite leaves the stage as it was.
    void prepare(double newSampleRate, const Settings& settings) noexcept;

    float getDrive() const noexcept { return driveOffset + 1.0f; }

    // False once a NaN or an infinity sits in a filter state, where it would stay for good.
    bool stateIsFinite() const noexcept;
    // Clears the filter states; settings and the random sequence are kept.
    void reset() noexcept;

    // Processes one channel block in place. drive is getDrive() and tanhDrive its hyperbolic
    // tangent, computed once per block by the caller.
    void processChannel(float* data, int numSamples, int channel, float drive,
                        float tanhDrive) noexcept;

    static constexpr int numChannels = 2;

    float sampleRate = 48000.0f;
    float nyquist = 24000.0f;
    float lowpassCutoff = 15000.0f;
    float lowpassCoefficient = 0.0f;
    float highpassFrequency = 30.0f;
    bool highpassEnabled = true;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float ditherAmount = 1.0f;
    float bias = 0.0f;
    float jitterAmount = 0.001f;
    float noiseAmount = 0.3f;
    float driveOffset = 0.03f;

private:
    // Centred uniform value in [-0.5, 0.5) from the 48-bit linear congruential sequence.
    float nextCentred() noexcept { return random.nextFloat() - 0.5f; }

    juce::Random random;
    float lowpassState[numChannels] = {};
    float reconstructionState[numChannels] = {};
    float highpassState[numChannels][2] = {};
};
