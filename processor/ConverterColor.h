#pragma once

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
    ConverterColor();
    // A fixed seed, for reproducible output.
    explicit ConverterColor(std::int64_t randomSeed) noexcept
        : randomState(static_cast<std::uint64_t>(randomSeed))
    {
    }
    void setSeed(std::int64_t randomSeed) noexcept
    {
        randomState = static_cast<std::uint64_t>(randomSeed);
    }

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

    // Processes the first min(channelCount, numChannels) channels of a block in place (distinct
    // buffers), with exactly the result of processChannel on each in turn: channel 0's random
    // values come first in the sequence, then channel 1's. The two channels run side by side.
    void process(float* const* channelData, int channelCount, int numSamples, float drive,
                 float tanhDrive) noexcept;

    // The quantiser's rounding: to the nearest integer, halves away from zero, for |v| <= 2^22
    // and NaN (which stays NaN), as Maths::round but on vectors of floats.
    static float roundHalfAway(float v) noexcept;
    // The saturation's hyperbolic tangent, within an ulp of Maths::tanh for float. Inputs of
    // magnitude up to tanhFastLimit are evaluated inline; others go to Maths::tanh.
    static float saturationTanh(float x) noexcept;
    static constexpr float tanhFastLimit = 1.5f;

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
    // Longer blocks are processed in pieces of this many samples, so the per-sample scratch below
    // has a fixed size and nothing is allocated.
    static constexpr int chunkSize = 256;
    // Random values per sample: one for the jitter, two for the dither, one for the noise.
    static constexpr int maxDraws = 4;

    template <int Lanes>
    void processLanes(float* const* channelData, const int* channels, int numSamples, float drive,
                      float tanhDrive) noexcept;
    template <int Lanes>
    void processChunk(float* const* data, const int* channels, std::uint64_t* streams, int n,
                      int draws, float drive, float tanhDrive) noexcept;

    // The 48-bit linear congruential sequence of juce::Random: its seed, which is the state
    // before the next draw.
    std::uint64_t randomState;
    float lowpassState[numChannels] = {};
    float reconstructionState[numChannels] = {};
    float highpassState[numChannels][2] = {};

    // Per chunk, the lanes interleaved (sample i of lane c at i * lanes + c): the raw draws (one
    // row per draw of a sample, in the order drawn), the terms the recursion reads, and the signal
    // (the recursion's input, then its output before the saturation).
    std::uint32_t uniforms[maxDraws][chunkSize * numChannels] = {};
    float coefficient[chunkSize * numChannels] = {};
    float dither[chunkSize * numChannels] = {};
    float noise[chunkSize * numChannels] = {};
    float signal[chunkSize * numChannels] = {};
};
