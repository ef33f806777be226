/*
 * Runs the high-mid peaking filter. Frequency, gain and q each glide through their own ramp, and
 * all three ramp outputs drive the coefficient calculator every block. Four number boxes receive
 * messages: the decibel box converts its value to linear gain and passes it on through
 * linearGainBoxSet. The display box only stores what it is sent.
 */
#include "patch/subpatchers/HighMid.h"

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

HighMid::HighMid()
    : frequencyRamp(1700.0), gainRamp(1.0), qRamp(0.5), filter(FilterResponse::peaking)
{
}

void HighMid::initialize()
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

const char* HighMid::resolveTag(MessageTag tag) const
{
    // Each name's tag is computed again on every call and compared in turn.
    for (const char* name : {linearGainName, decibelName, frequencyName, displayName})
        if (tag == messageTag(name))
            return name;
    return resolveCommonTag(tag);
}

void HighMid::decibelBoxSet(double dB)
{
    // The box bounds and formats the value before conversion; after init its format keeps
    // fractions, so -6 dB gives about 0.501.
    linearGainBoxSet(decibelToAmplitude(decibelBox.set(dB)));
}

void HighMid::resizeObjectSignals(size_t maxBlockLength)
{
    frequencyRamp.resize(maxBlockLength);
    gainRamp.resize(maxBlockLength);
    qRamp.resize(maxBlockLength);
    filter.resize(maxBlockLength);
}

void HighMid::setupObjects(bool force)
{
    filter.setup(force, timing.blockLength);
}

void HighMid::renderBlock(const double* const* inputs, double* const* outputs, size_t n)
{
    // The block counts as settled only when all three ramps are idle, since any one gliding
    // changes the coefficients within the block.
    const bool settled = frequencyRamp.idle() && gainRamp.idle() && qRamp.idle();
    renderRamp(frequencyRamp, frequencyCompletionId, n);
    renderRamp(gainRamp, gainCompletionId, n);
    renderRamp(qRamp, qCompletionId, n);
    filter.process(frequencyRamp.output(), gainRamp.output(), qRamp.output(), inputs, outputs, n,
                   timing.sampleRate, settled);
}

// Unknown objects give null, so handleNumMessage drops their messages.
NumberBox* HighMid::boxFor(ObjectId objectId)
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

void HighMid::handleNumMessage(MessageTag tag, ObjectId objectId, double payload)
{
    NumberBox* box = boxFor(objectId);
    if (box == nullptr)
        return;
    // Format applies to any of the four boxes, and every other tag is taken as a value for the
    // box's chain.
    if (tag == tagFormat)
        box->setFormat(payload);
    else if (box == &frequencyBox)
        frequencyBoxSet(payload);
    else if (box == &decibelBox)
        decibelBoxSet(payload);
    else if (box == &linearGainBox)
        linearGainBoxSet(payload);
    else
        displayBox.set(payload);
}

} // namespace PatchEngine
