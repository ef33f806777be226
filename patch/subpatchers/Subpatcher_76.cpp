/*
 * A stereo peaking filter whose centre, gain and q each follow a ramp: values set at the number
 * boxes retarget the ramps, and each block renders the three ramps and feeds their per-sample
 * outputs to the filter. Gain arrives in dB and is converted to a linear amplitude on the way; the
 * display box only stores what it is sent.
 */
#include "patch/subpatchers/Subpatcher_76.h"

#include "patch/objects/DecibelToAmplitude.h"

namespace PatchEngine
{

namespace
{
constexpr const char* linearGainName = "HighMid~/number_obj-3";
constexpr const char* decibelName = "HighMid~/number_obj-4";
constexpr const char* frequencyName = "HighMid~/number_obj-7";
constexpr const char* displayName = "HighMid~/number_obj-18";
} // namespace

// Start values: 1700 Hz, unity gain, q 0.5; initialize restores the same ones.
Subpatcher_76::Subpatcher_76()
    : frequencyRamp(1700.0), gainRamp(1.0), qRamp(0.5), filter(FilterResponse::peaking)
{
}

void Subpatcher_76::initialize()
{
    frequencyBox.init();
    decibelBox.init();
    linearGainBox.init();
    displayBox.init();
    frequencyRamp.init(1700.0);
    gainRamp.init(1.0);
    qRamp.init(0.5);
    filter.init();
}

const char* Subpatcher_76::resolveTag(MessageTag tag) const
{
    for (const char* name : {linearGainName, decibelName, frequencyName, displayName})
        if (tag == messageTag(name))
            return name;
    return resolveCommonTag(tag);
}

void Subpatcher_76::numberobj_08_value_set(double dB)
{
    // dB box, then amplitude conversion, then the linear gain box, whose result retargets the gain
    // ramp.
    linearGainBoxSet(decibelToAmplitude(decibelBox.set(dB)));
}

void Subpatcher_76::resizeObjectSignals(size_t maxBlockLength)
{
    frequencyRamp.resize(maxBlockLength);
    gainRamp.resize(maxBlockLength);
    qRamp.resize(maxBlockLength);
    filter.resize(maxBlockLength);
}

void Subpatcher_76::setupObjects(bool force)
{
    // Only the filter needs set-up; force is passed on when the rate or block size changed.
    filter.setup(force, timing.blockLength);
}

void Subpatcher_76::renderBlock(const double* const* inputs, double* const* outputs, size_t n)
{
    // Read before the ramps render, so it describes their state at the start of this block.
    const bool settled = frequencyRamp.idle() && gainRamp.idle() && qRamp.idle();
    renderRamp(frequencyRamp, frequencyCompletionId, n);
    renderRamp(gainRamp, gainCompletionId, n);
    renderRamp(qRamp, qCompletionId, n);
    filter.process(frequencyRamp.output(), gainRamp.output(), qRamp.output(), inputs, outputs, n,
                   timing.sampleRate, settled);
}

NumberBox* Subpatcher_76::boxFor(ObjectId objectId)
{
    if (objectId == messageTag(frequencyName))
        return &frequencyBox;
    if (objectId == messageTag(decibelName))
        return &decibelBox;
    if (objectId == messageTag(linearGainName))
        return &linearGainBox;
    if (objectId == messageTag(displayName))
        return &displayBox;
    return nullptr;
}

void Subpatcher_76::handleNumMessage(MessageTag tag, ObjectId objectId, double payload)
{
    NumberBox* box = boxFor(objectId);
    if (box == nullptr)
        return;
    // A format message applies to any of the four boxes and sets no ramp.
    if (tag == tagFormat)
        box->setFormat(payload);
    else if (box == &frequencyBox)
        frequencyBoxSet(payload);
    else if (box == &decibelBox)
        numberobj_08_value_set(payload);
    else if (box == &linearGainBox)
        linearGainBoxSet(payload);
    else
        displayBox.set(payload);
}

} // namespace PatchEngine
