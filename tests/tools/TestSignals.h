#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

// Signals whose decay is known, for the measurements' tests.
namespace TestSignals
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Amplitude factor per sample of a decay that falls 60 dB in t60 seconds.
inline double decayPerSample(double t60)
{
    return std::pow(10.0, -3.0 / (t60 * rate));
}

inline std::size_t samplesFor(double seconds)
{
    return static_cast<std::size_t>(seconds * rate);
}

// White noise whose envelope falls 60 dB in t60 seconds, for `seconds`.
inline std::vector<double> decayingNoise(double t60, double seconds, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<double> x(samplesFor(seconds));
    double gain = 1.0;
    const double factor = decayPerSample(t60);
    for (auto& v : x)
    {
        v = gain * normal(generator);
        gain *= factor;
    }
    return x;
}

// A sine at `hz` whose envelope falls 60 dB in t60 seconds.
inline std::vector<double> decayingSine(double hz, double t60, double seconds)
{
    std::vector<double> x(samplesFor(seconds));
    const double factor = decayPerSample(t60);
    double gain = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i, gain *= factor)
        x[i] = gain * std::sin(2 * pi * hz * static_cast<double>(i) / rate + 0.3);
    return x;
}
} // namespace TestSignals
