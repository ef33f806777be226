#pragma once

#include "engine/DataRef.h"
#include "engine/Types.h"

#include <cstdint>

namespace PatchEngine
{

// The shared cosine table the modulation taps of both blocks read: one
// channel of 16384 doubles, cos(2*pi*i/16384), held by the data reference
// "DefaultSinus".
struct CosineTable
{
    static constexpr const char* dataRefName = "DefaultSinus";
    static constexpr DataRefIndex dataRefIndex = 26;
    static constexpr std::uint64_t size = 16384;

    // Gives `ref` memory for at least `size` one-channel samples, typed as
    // sample data at `sampleRate`, and fills it. The caller announces the
    // reference to the engine afterwards (sendDataRefUpdated).
    static void setUp(DataRef& ref, double sampleRate);

    // Fills every sample of the reference's memory with cos(2*pi*i/N), N its
    // sample count. Does nothing when it has no memory.
    static void fill(DataRef& ref);
};

} // namespace PatchEngine
