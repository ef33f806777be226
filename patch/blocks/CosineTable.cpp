/*
 * Builds the shared cosine table: setUp() sizes and allocates the reference for the given rate and
 * then calls fill(), which writes one cosine period over however many frames the memory holds and
 * copies each value into every channel.
 */
#include "patch/blocks/CosineTable.h"

#include "engine/maths/Maths.h"

#include <cmath>

namespace PatchEngine
{

void CosineTable::setUp(DataRef& ref, double sampleRate)
{
    auto view = SampleBufferRef::create(ref);
    view->requestCapacity(size, 1);
    view->setSampleRate(sampleRate);
    view->allocateIfNeeded();
    fill(ref);
}

void CosineTable::fill(DataRef& ref)
{
    auto view = SampleBufferRef::create(ref);
    view->updateCachedSize();
    double* samples = view->getSamples();
    const std::size_t frames = view->getSize();
    const std::size_t channels = view->getChannels();
    if (samples == nullptr || frames == 0)
        return;
    const double twoPi = 6.283185307179586;
    for (std::size_t i = 0; i < frames; ++i)
    {
        // One period spans all frames: with 16384 frames, i = 4096 gives cos(pi/2), about 0, and i
        // = 8192 gives -1.
        const double value = Maths::cos(twoPi * double(i) / double(frames));
        for (std::size_t c = 0; c < channels; ++c)
            samples[i * channels + c] = value;
    }
}

} // namespace PatchEngine
