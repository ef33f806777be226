#include "processor/ConverterColor.h"

#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float quantisationSteps = 8192.0f; // 13 bits
constexpr float outputScale = 0.9f;
} // namespace

void ConverterColor::prepare(double newSampleRate, const Settings& settings) noexcept
{
    // A rate of 0 (some hosts prepare with one while probing) would make every coefficient NaN,
    // and the filter state, which preparation never clears, would stay NaN for good.
    if (!(std::isfinite(newSampleRate) && newSampleRate > 0.0))
        return;
    lowpassCutoff = settings.lowpassCutoff;
    ditherAmount = settings.ditherAmount;
    jitterAmount = settings.jitterAmount;
    noiseAmount = settings.noiseAmount;
    driveOffset = settings.driveOffset;

    const float fs = static_cast<float>(newSampleRate);
    sampleRate = fs;
    nyquist = fs / 2.0f;
    lowpassCoefficient = std::exp(-(twoPi * lowpassCutoff) / fs);

    // Second-order Butterworth high-pass at a fixed 30 Hz (Q = 1/sqrt 2).
    const float w = 188.49556f / fs;
    const float s = std::sin(w);
    const float c = std::cos(w);
    const float alpha = s / 1.4142135f;
    const float k = 1.0f / (1.0f + alpha);
    b0 = (1.0f + c) * 0.5f * k;
    b1 = -(1.0f + c) * k;
    b2 = b0;
    a1 = -2.0f * c * k;
    a2 = (1.0f - alpha) * k;
}

bool ConverterColor::stateIsFinite() const noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        if (!std::isfinite(lowpassState[ch]) || !std::isfinite(reconstructionState[ch]) ||
            !std::isfinite(highpassState[ch][0]) || !std::isfinite(highpassState[ch][1]))
            return false;
    return true;
}

void ConverterColor::reset() noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        lowpassState[ch] = 0.0f;
        reconstructionState[ch] = 0.0f;
        highpassState[ch][0] = 0.0f;
        highpassState[ch][1] = 0.0f;
    }
}

void ConverterColor::processChannel(float* data, int numSamples, int channel, float drive,
                                    float tanhDrive) noexcept
{
    if (numSamples <= 0 || channel < 0 || channel >= numChannels)
        return;

    float& lowpass = lowpassState[channel];
    float& reconstruction = reconstructionState[channel];
    float& s1 = highpassState[channel][0];
    float& s2 = highpassState[channel][1];

    for (int i = 0; i < numSamples; ++i)
    {
        float x = data[i];

        if (highpassEnabled)
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            x = y;
        }

        float g = lowpassCoefficient;
        if (jitterAmount > 0.0f)
        {
            const float z1 = nextCentred();
            g = std::exp(-twoPi * lowpassCutoff * (1.0f + z1 * jitterAmount) / sampleRate);
        }

        float d = 0.0f;
        if (ditherAmount > 0.0f)
        {
            const float z2 = nextCentred();
            const float z3 = nextCentred();
            d = ditherAmount * ((z2 + z3) / quantisationSteps);
        }

        const float l = (1.0f - g) * x + g * lowpass;
        lowpass = l;

        float e = 0.0f;
        if (noiseAmount > 0.0f)
        {
            const float z4 = nextCentred();
            e = z4 * noiseAmount / quantisationSteps;
        }

        const float t = (d + l) + e;

        float q;
        if (t > 1.0f)
            q = quantisationSteps;
        else if (t < -1.0f)
            q = -quantisationSteps;
        else
            q = t * quantisationSteps;
        q = std::round(q) / quantisationSteps; // halves away from zero

        const float r = (1.0f - g) * q + g * reconstruction;
        reconstruction = r;

        data[i] = std::tanh((bias + r) * drive) / tanhDrive * outputScale;
    }
}
