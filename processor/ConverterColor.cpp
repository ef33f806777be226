#include "processor/ConverterColor.h"

#include "engine/maths/Maths.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Maths = PatchEngine::Maths;

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float quantisationSteps = 8192.0f; // 13 bits
constexpr float outputScale = 0.9f;

// juce::Random's sequence: seed <- (seed * 25214903917 + 11) mod 2^48, and each draw is bits 16
// to 47 of the new seed. Computed modulo 2^64 and then masked, which is the same modulo 2^48.
constexpr std::uint64_t lcgMultiplier = 0x5deece66dULL;
constexpr std::uint64_t lcgIncrement = 11;
constexpr std::uint64_t lcgMask = (std::uint64_t{1} << 48) - 1;

// The affine map seed -> a * seed + c that advances the sequence by some number of draws.
struct LcgJump
{
    std::uint64_t a, c;

    constexpr std::uint64_t apply(std::uint64_t seed) const { return (a * seed + c) & lcgMask; }
};

// The sequence advanced by `count` draws in closed form, by squaring the one-draw map.
constexpr LcgJump lcgJump(std::uint64_t count)
{
    LcgJump result{1, 0};
    LcgJump power{lcgMultiplier, lcgIncrement};
    while (count != 0)
    {
        if ((count & 1) != 0)
            result = {power.a * result.a, power.a * result.c + power.c};
        power = {power.a * power.a, power.a * power.c + power.c};
        count >>= 1;
    }
    return {result.a & lcgMask, result.c & lcgMask};
}

// The maps that reach each of the next K draws from one seed: the K draws of a sample do not
// wait for one another, only the last one starts the next sample.
template <int K>
struct SampleJumps
{
    LcgJump step[K];

    constexpr SampleJumps() : step{}
    {
        for (int j = 0; j < K; ++j)
            step[j] = lcgJump(static_cast<std::uint64_t>(j + 1));
    }
};

// Fills rows[draw][i * Lanes + c] with the raw draws of n samples of K draws each, every lane c
// from its own position in the sequence. Only bits 16 to 47 are kept, so the seeds need no
// masking on the way.
template <int K, int Lanes, typename Rows>
void drawSamples(std::uint64_t* streams, Rows rows, int n) noexcept
{
    static constexpr SampleJumps<K> jumps;
    std::uint64_t seed[Lanes];
    for (int c = 0; c < Lanes; ++c)
        seed[c] = streams[c];
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Lanes; ++c)
        {
            std::uint64_t next = 0;
            for (int j = 0; j < K; ++j)
            {
                next = jumps.step[j].a * seed[c] + jumps.step[j].c;
                rows[j][i * Lanes + c] = static_cast<std::uint32_t>(next >> 16);
            }
            seed[c] = next;
        }
    for (int c = 0; c < Lanes; ++c)
        streams[c] = seed[c] & lcgMask;
}

// Two channels side by side in one vector (GCC's vector extension: SSE registers on x86-64, NEON
// on ARM, plain code elsewhere). Its operations are the IEEE ones lane by lane, so each lane gets
// exactly what the same expression gives in float.
using FloatPair = float __attribute__((vector_size(8)));
using BitsPair = std::uint32_t __attribute__((vector_size(8)));

template <typename V>
struct LaneBits
{
    using Type = std::uint32_t;
};
template <>
struct LaneBits<FloatPair>
{
    using Type = BitsPair;
};

template <typename To, typename From>
inline To bitCast(const From& from) noexcept
{
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

template <typename V>
inline V load(const float* p) noexcept
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline void store(float* p, V v) noexcept
{
    std::memcpy(p, &v, sizeof v);
}

// Maths::round for |v| <= 2^22 and NaN, on every lane: adding and taking away 2^23 rounds the
// magnitude to an integer, halves to even; a half that went down to even goes up instead.
template <typename V>
inline V roundHalfAwayLanes(V v) noexcept
{
    using Bits = typename LaneBits<V>::Type;
    const Bits bits = bitCast<Bits>(v);
    const V a = bitCast<V>(bits & 0x7fffffffu);
    V n = (a + 8388608.0f) - 8388608.0f;
    n = a - n == 0.5f ? n + 1.0f : n;
    return bitCast<V>(bitCast<Bits>(n) | (bits & 0x80000000u));
}

// A raw draw as a centred value in [-0.5, 0.5): the draw times 2^-32, limited to at most
// 0.99999988 (1 - 2^-23), minus 0.5. The limit is taken on the bits, which order like the values
// here and which the compiler vectorises (a float comparison would keep the loop scalar).
inline float centred(std::uint32_t raw) noexcept
{
    constexpr std::uint32_t highest = 0x3f7ffffeu; // 0.99999988f
    const auto u = bitCast<std::uint32_t>(static_cast<float>(raw) / 4294967296.0f);
    return bitCast<float>(u > highest ? highest : u) - 0.5f;
}

// tanh x = x P(x^2) / Q(x^2), the [9/8] Pade approximant (from the continued fraction of tanh),
// evaluated in double: within 4e-12 relative of tanh for |x| <= 1.5, so its rounding to float is
// the correctly rounded tanh but in the rarest cases, one ulp off then.
inline float tanhInline(float x) noexcept
{
    const double v = x;
    const double y = v * v;
    const double p = ((36.0 * y + 6930.0) * y + 270270.0) * y + 2027025.0;
    const double q = (((y + 630.0) * y + 51975.0) * y + 945945.0) * y + 2027025.0;
    return static_cast<float>(v * p / q);
}
} // namespace

ConverterColor::ConverterColor() : randomState(static_cast<std::uint64_t>(juce::Random().getSeed()))
{
}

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
    lowpassCoefficient = Maths::exp(-(twoPi * lowpassCutoff) / fs);

    // Second-order Butterworth high-pass at a fixed 30 Hz (Q = 1/sqrt 2).
    const float w = 188.49556f / fs;
    const float s = Maths::sin(w);
    const float c = Maths::cos(w);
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

float ConverterColor::roundHalfAway(float v) noexcept
{
    return roundHalfAwayLanes(v);
}

float ConverterColor::saturationTanh(float x) noexcept
{
    return std::fabs(x) <= tanhFastLimit ? tanhInline(x) : Maths::tanh(x);
}

void ConverterColor::processChannel(float* data, int numSamples, int channel, float drive,
                                    float tanhDrive) noexcept
{
    if (channel < 0 || channel >= numChannels)
        return;
    processLanes<1>(&data, &channel, numSamples, drive, tanhDrive);
}

void ConverterColor::process(float* const* channelData, int channelCount, int numSamples,
                             float drive, float tanhDrive) noexcept
{
    static constexpr int both[numChannels] = {0, 1};
    if (channelCount >= 2)
        processLanes<2>(channelData, both, numSamples, drive, tanhDrive);
    else if (channelCount == 1)
        processLanes<1>(channelData, both, numSamples, drive, tanhDrive);
}

template <int Lanes>
void ConverterColor::processLanes(float* const* channelData, const int* channels, int numSamples,
                                  float drive, float tanhDrive) noexcept
{
    if (numSamples <= 0)
        return;
    const int draws = (jitterAmount > 0.0f ? 1 : 0) + (ditherAmount > 0.0f ? 2 : 0) +
                      (noiseAmount > 0.0f ? 1 : 0);

    // Each lane's position in the sequence: lane c starts where the lanes before it will have
    // drawn their whole block, and the stage ends where the last lane ends.
    std::uint64_t streams[Lanes];
    const auto laneLength =
        static_cast<std::uint64_t>(draws) * static_cast<std::uint64_t>(numSamples);
    for (int c = 0; c < Lanes; ++c)
        streams[c] = lcgJump(laneLength * static_cast<std::uint64_t>(c)).apply(randomState);

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        float* data[Lanes];
        for (int c = 0; c < Lanes; ++c)
            data[c] = channelData[c] + start;
        processChunk<Lanes>(data, channels, streams, std::min(chunkSize, numSamples - start), draws,
                            drive, tanhDrive);
    }
    randomState = streams[Lanes - 1];
}

template <int Lanes>
void ConverterColor::processChunk(float* const* data, const int* channels, std::uint64_t* streams,
                                  int n, int draws, float drive, float tanhDrive) noexcept
{
    using V = std::conditional_t<Lanes == 2, FloatPair, float>;
    static_assert(sizeof(V) == Lanes * sizeof(float));
    const int length = n * Lanes;

    switch (draws)
    {
    case 1:
        drawSamples<1, Lanes>(streams, uniforms, n);
        break;
    case 2:
        drawSamples<2, Lanes>(streams, uniforms, n);
        break;
    case 3:
        drawSamples<3, Lanes>(streams, uniforms, n);
        break;
    case 4:
        drawSamples<4, Lanes>(streams, uniforms, n);
        break;
    default:
        break;
    }

    // Settings as locals: the scratch rows written below are floats of this object too, and the
    // compiler would otherwise read every setting again after each store.
    const float cutoff = lowpassCutoff, rate = sampleRate, jitter = jitterAmount;
    const float ditherWeight = ditherAmount, noiseWeight = noiseAmount;

    // The terms that do not depend on the filters, in passes over the chunk. The draws of a
    // sample are, in order: jitter, the two of the dither, noise (each only if its amount is
    // positive).
    const int ditherRow = jitter > 0.0f ? 1 : 0;
    const int noiseRow = ditherRow + (ditherWeight > 0.0f ? 2 : 0);
    if (jitter > 0.0f)
    {
        const std::uint32_t* z1 = uniforms[0];
        for (int k = 0; k < length; ++k)
            coefficient[k] = -twoPi * cutoff * (1.0f + centred(z1[k]) * jitter) / rate;
        for (int k = 0; k < length; ++k)
            coefficient[k] = Maths::exp(coefficient[k]);
    }
    else
        std::fill(coefficient, coefficient + length, lowpassCoefficient);
    if (ditherWeight > 0.0f)
    {
        const std::uint32_t* z2 = uniforms[ditherRow];
        const std::uint32_t* z3 = uniforms[ditherRow + 1];
        for (int k = 0; k < length; ++k)
            dither[k] = ditherWeight * ((centred(z2[k]) + centred(z3[k])) / quantisationSteps);
    }
    else
        std::fill(dither, dither + length, 0.0f);
    if (noiseWeight > 0.0f)
    {
        const std::uint32_t* z4 = uniforms[noiseRow];
        for (int k = 0; k < length; ++k)
            noise[k] = centred(z4[k]) * noiseWeight / quantisationSteps;
    }
    else
        std::fill(noise, noise + length, 0.0f);

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Lanes; ++c)
            signal[i * Lanes + c] = data[c][i];

    // The recursions, serial in time, the lanes side by side.
    float laneState[4][Lanes];
    for (int c = 0; c < Lanes; ++c)
    {
        laneState[0][c] = highpassState[channels[c]][0];
        laneState[1][c] = highpassState[channels[c]][1];
        laneState[2][c] = lowpassState[channels[c]];
        laneState[3][c] = reconstructionState[channels[c]];
    }
    V s1 = load<V>(laneState[0]), s2 = load<V>(laneState[1]);
    V lowpass = load<V>(laneState[2]), held = load<V>(laneState[3]);
    const bool highpass = highpassEnabled;
    const float hb0 = b0, hb1 = b1, hb2 = b2, ha1 = a1, ha2 = a2;
    for (int k = 0; k < length; k += Lanes)
    {
        V x = load<V>(signal + k);
        if (highpass)
        {
            const V y = hb0 * x + s1;
            s1 = hb1 * x - ha1 * y + s2;
            s2 = hb2 * x - ha2 * y;
            x = y;
        }
        const V g = load<V>(coefficient + k);
        const V l = (1.0f - g) * x + g * lowpass;
        lowpass = l;
        const V t = (load<V>(dither + k) + l) + load<V>(noise + k);
        // Beyond +-1 the quantiser gives +-1: scaling by 2^13 is exact, so clamping the scaled
        // value is the same; a NaN passes through.
        V v = t * quantisationSteps;
        v = v > quantisationSteps ? quantisationSteps : v;
        v = v < -quantisationSteps ? -quantisationSteps : v;
        const V q = roundHalfAwayLanes(v) / quantisationSteps;
        const V r = (1.0f - g) * q + g * held;
        held = r;
        store(signal + k, r);
    }
    store(laneState[0], s1);
    store(laneState[1], s2);
    store(laneState[2], lowpass);
    store(laneState[3], held);
    for (int c = 0; c < Lanes; ++c)
    {
        highpassState[channels[c]][0] = laneState[0][c];
        highpassState[channels[c]][1] = laneState[1][c];
        lowpassState[channels[c]] = laneState[2][c];
        reconstructionState[channels[c]] = laneState[3][c];
    }

    // The saturation, into the dither's row, which is free now. Inputs beyond the inline
    // tangent's range (none while the bias is 0 and the drive below 1.5) take the full one.
    const float offset = bias;
    float* out = dither;
    std::uint32_t outside = 0;
    for (int k = 0; k < length; ++k)
    {
        const float x = (offset + signal[k]) * drive;
        // Magnitudes compared as bits (NaN compares above every number), which vectorises.
        outside |= (bitCast<std::uint32_t>(x) & 0x7fffffffu) > bitCast<std::uint32_t>(tanhFastLimit)
                       ? 1u
                       : 0u;
        out[k] = tanhInline(x) / tanhDrive * outputScale;
    }
    if (outside != 0)
        for (int k = 0; k < length; ++k)
        {
            const float x = (offset + signal[k]) * drive;
            if (!(std::fabs(x) <= tanhFastLimit))
                out[k] = Maths::tanh(x) / tanhDrive * outputScale;
        }
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Lanes; ++c)
            data[c][i] = out[i * Lanes + c];
}
