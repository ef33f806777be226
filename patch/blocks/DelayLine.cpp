#include "patch/blocks/DelayLine.h"

namespace PatchEngine
{

const double DelayLine::silence = 0.0;

std::uint64_t DelayLine::maxDelayFor(double sampleRate)
{
    // Capped so that the buffer's wrap mask still fits in 32 bits.
    constexpr double highest = double(std::uint64_t(1) << 31);
    const double seconds = std::floor(sampleRate);
    if (!(seconds > 2.0))
        return 2;
    return std::uint64_t(seconds < highest ? seconds : highest);
}

std::uint64_t DelayLine::bufferSizeFor(double sampleRate)
{
    const std::uint64_t needed = maxDelayFor(sampleRate);
    std::uint64_t size = 1;
    while (size < needed)
        size <<= 1;
    return size;
}

void DelayLine::bind(DataRef& ref, double sampleRate)
{
    view = Float64BufferRef::create(ref);
    view->requestCapacity(bufferSizeFor(sampleRate), 1);
    view->setSampleRate(sampleRate);
    view->allocateIfNeeded();
    beginBlock();
}

void DelayLine::reInit()
{
    if (view)
        view->reInit();
    beginBlock();
}

void DelayLine::reset(double sampleRate)
{
    maxDelay = maxDelayFor(sampleRate);
    const std::uint64_t size = bufferSizeFor(sampleRate);
    if (view)
    {
        view->setChannels(1);
        view->setSize(size);
        view->getDataRef().zeroMemory();
    }
    wrapMask = std::uint32_t(size - 1);
    if (std::uint64_t(readPos) >= maxDelay || std::uint64_t(writePos) >= maxDelay)
    {
        readPos = 0;
        writePos = 0;
    }
    beginBlock();
}

void DelayLine::beginBlock()
{
    samples = nullptr;
    memory = &silence;
    frames = 0;
    channels = 0;
    readMask = 0;
    highest = double(maxDelay);
    if (!view)
        return;
    view->updateCachedSize();
    // A buffer smaller than the wrap mask covers (memory changed without a
    // reset) is treated like one without memory rather than read past its end.
    if (view->getSamples() == nullptr || view->getChannels() == 0 ||
        view->getSize() < std::uint64_t(wrapMask) + 1)
        return;
    samples = view->getSamples();
    memory = samples;
    frames = view->getSize();
    channels = view->getChannels();
    readMask = wrapMask;
}

} // namespace PatchEngine
