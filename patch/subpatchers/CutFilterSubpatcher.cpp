#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

CutFilterSubpatcher::CutFilterSubpatcher(FilterResponse response, double initialCutoff_,
                                         const char* cutoffBoxName_)
    : initialCutoff(initialCutoff_), cutoffBoxName(cutoffBoxName_),
      cutoffBoxId(messageTag(cutoffBoxName_)), cutoffRamp(initialCutoff_), calculator(response)
{
}

void CutFilterSubpatcher::initialize()
{
    cutoffBox.init();
    cutoffRamp.init(initialCutoff);
    calculator.init();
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
    calculator.resize(maxBlockLength);
}

void CutFilterSubpatcher::setupObjects(bool force)
{
    calculator.setup(force, timing.blockLength);
    left.setup(force);
    right.setup(force);
}

void CutFilterSubpatcher::renderBlock(const double* const* inputs, double* const* outputs, size_t n)
{
    const bool settled = cutoffRamp.idle();
    renderRamp(cutoffRamp, completionId, n);
    calculator.process(cutoffRamp.output(), nullptr, nullptr, n, timing.sampleRate, settled);
    BiquadSection::processPair(right, inputs[1], outputs[1], left, inputs[0], outputs[0], n,
                               calculator);
}

void CutFilterSubpatcher::handleNumMessage(MessageTag tag, ObjectId objectId, double payload)
{
    if (objectId != cutoffBoxId)
        return;
    if (tag == tagValin)
        cutoffBoxSet(payload);
    else if (tag == tagFormat)
        cutoffBox.setFormat(payload);
}

} // namespace PatchEngine
