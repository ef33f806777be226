/*
 * Runs one cut filter: cutoff values go through the number box into a 10 ms ramp. Each block
 * renders the ramp and feeds it as the frequency signal to the stereo biquad.
 */
#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

CutFilterSubpatcher::CutFilterSubpatcher(FilterResponse response, double initialCutoff_,
                                         const char* cutoffBoxName_)
    : initialCutoff(initialCutoff_), cutoffBoxName(cutoffBoxName_),
      cutoffBoxId(messageTag(cutoffBoxName_)), cutoffRamp(initialCutoff_), filter(response)
{
}

void CutFilterSubpatcher::initialize()
{
    cutoffBox.init();
    cutoffRamp.init(initialCutoff);
    filter.init();
}

const char* CutFilterSubpatcher::resolveTag(MessageTag tag) const
{
    if (tag == cutoffBoxId)
        return cutoffBoxName;
    return resolveCommonTag(tag);
}

void CutFilterSubpatcher::resizeObjectSignals(size_t maxBlockLength)
{
    cutoffRamp.resize(maxBlockLength);
    filter.resize(maxBlockLength);
}

void CutFilterSubpatcher::setupObjects(bool force)
{
    filter.setup(force, timing.blockLength);
}

void CutFilterSubpatcher::renderBlock(const double* const* inputs, double* const* outputs, size_t n)
{
    // Idleness is read before rendering, because a ramp that finishes during this block still
    // changed within it. Only a ramp idle beforehand gives a constant cutoff for the whole block.
    const bool settled = cutoffRamp.idle();
    renderRamp(cutoffRamp, completionId, n);
    // Null gain and q mean the constant 1.
    filter.process(cutoffRamp.output(), nullptr, nullptr, inputs, outputs, n, timing.sampleRate,
                   settled);
}

void CutFilterSubpatcher::handleNumMessage(MessageTag tag, ObjectId objectId, double payload)
{
    // Messages for other objects are ignored, and for the box only valin and format act.
    if (objectId != cutoffBoxId)
        return;
    if (tag == tagValin)
        cutoffBoxSet(payload);
    else if (tag == tagFormat)
        cutoffBox.setFormat(payload);
}

} // namespace PatchEngine
