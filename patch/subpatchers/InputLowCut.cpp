/*
 * Switches the input high-pass between two cutoffs: the toggle's value goes as a one-element list
 * into the lookup, and the entry it picks becomes the cutoff of the base filter stage.
 */
#include "patch/subpatchers/InputLowCut.h"

namespace PatchEngine
{

InputLowCut::InputLowCut()
    : CutFilterSubpatcher(FilterResponse::highPass, 20.0, "preq_LowCut~/number_obj-37")
{
    lookup.table = {20.0, 45.0};
}

void InputLowCut::initialize()
{
    CutFilterSubpatcher::initialize();
    toggle = Toggle{};
    lookup.table = {20.0, 45.0};
}

const char* InputLowCut::resolveTag(MessageTag tag) const
{
    if (tag == messageTag(toggleName))
        return toggleName;
    return CutFilterSubpatcher::resolveTag(tag);
}

void InputLowCut::handleNumMessage(MessageTag tag, ObjectId objectId, double payload)
{
    // Any message to the toggle stops here; only a value changes it, and a format message is
    // dropped.
    if (objectId == messageTag(toggleName))
    {
        if (tag == tagValin)
            toggleSet(payload);
        return;
    }
    CutFilterSubpatcher::handleNumMessage(tag, objectId, payload);
}

void InputLowCut::toggleSet(double value)
{
    const double on = toggle.set(value);
    lookupInput(&on, 1);
}

void InputLowCut::lookupList(const listbase& values)
{
    lookupInput(values.data(), values.size());
}

void InputLowCut::lookupInput(const double* values, size_t count)
{
    double cutoff;
    // The cutoff changes only when the lookup yields an entry.
    if (lookup.input(values, count, cutoff))
        cutoffBoxSet(cutoff);
}

} // namespace PatchEngine
