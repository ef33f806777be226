/*
 * Turns a level into a gliding gain: a value entering at any of the three number boxes runs down
 * the chain from that box to the ramp, and each block renders only the ramp, ignoring the audio
 * channels.
 */
#include "patch/subpatchers/LevelSubpatcher.h"

#include "patch/objects/DecibelToAmplitude.h"

namespace PatchEngine
{

// The object tags are computed once here so that dispatch compares stored ids; the gain ramp
// starts at unity.
LevelSubpatcher::LevelSubpatcher(Names names_)
    : names(names_), levelId(messageTag(names_.level)), decibelsId(messageTag(names_.decibels)),
      amplitudeId(messageTag(names_.amplitude)), gainRamp(1.0)
{
    scaler = Scaler{-100.0, 100.0, -18.0, 18.0, 1.0};
}

void LevelSubpatcher::initialize()
{
    levelBox.init();
    decibelBox.init();
    amplitudeBox.init();
    scaler = Scaler{-100.0, 100.0, -18.0, 18.0, 1.0};
    gainRamp.init(1.0);
}

const char* LevelSubpatcher::resolveTag(MessageTag tag) const
{
    if (tag == levelId)
        return names.level;
    if (tag == decibelsId)
        return names.decibels;
    if (tag == amplitudeId)
        return names.amplitude;
    return resolveCommonTag(tag);
}

void LevelSubpatcher::decibelBoxSet(double dB)
{
    amplitudeBoxSet(decibelToAmplitude(decibelBox.set(dB)));
}

void LevelSubpatcher::renderBlock(const double* const*, double* const*, size_t n)
{
    renderRamp(gainRamp, completionId, n);
}

NumberBox* LevelSubpatcher::boxFor(ObjectId objectId)
{
    if (objectId == levelId)
        return &levelBox;
    if (objectId == decibelsId)
        return &decibelBox;
    if (objectId == amplitudeId)
        return &amplitudeBox;
    return nullptr;
}

void LevelSubpatcher::handleNumMessage(MessageTag tag, ObjectId objectId, double payload)
{
    NumberBox* box = boxFor(objectId);
    // Messages for objects other than the three boxes are ignored.
    if (box == nullptr)
        return;
    if (tag == tagFormat)
    {
        box->setFormat(payload);
        return;
    }
    // A value enters the chain at its own box and boxes upstream keep their old values: a dB value
    // skips the level box and the scaler, while a level of 50 scales to 9 dB before reaching the
    // dB box.
    if (box == &levelBox)
        levelBoxSet(payload);
    else if (box == &decibelBox)
        decibelBoxSet(payload);
    else
        amplitudeBoxSet(payload);
}

} // namespace PatchEngine
