#pragma once

#include <cstddef>
#include <cstdint>

namespace PatchEngine
{

// Samples a signal at a fixed interval in milliseconds. The sample positions are
// kept as a fractional running time so that rates like 44.1 kHz (220.5 samples per
// 5 ms) do not drift.
struct DecaySnapshot
{
    double intervalMs = 5.0;
    double nextSample = 0.0;
    std::int64_t counter = 0;

    void init(double interval)
    {
        intervalMs = interval;
        nextSample = 0.0;
        counter = 0;
    }

    // Calls emit(value) for every snapshot that falls due inside this block of n samples.
    template <typename Fn>
    void process(const double* signal, std::size_t n, double sampleRate, Fn&& emit)
    {
        if (intervalMs > 0)
        {
            for (std::size_t k = 0; k < n; ++k)
            {
                if (static_cast<double>(counter + static_cast<std::int64_t>(k)) >= nextSample)
                {
                    emit(signal[k]);
                    nextSample += intervalMs * sampleRate * 0.001;
                }
            }
        }
        counter += static_cast<std::int64_t>(n);
    }
};

} // namespace PatchEngine
