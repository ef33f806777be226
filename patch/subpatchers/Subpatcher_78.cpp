/*
 * Input high-pass whose cutoff is chosen by a toggle: the toggle's value passes as a one-element
 * list through a two-entry lookup, 20 or 45 Hz, to the base class's cutoff box.
 */
#include "patch/subpatchers/Subpatcher_78.h"

namespace PatchEngine
{

Subpatcher_78::Subpatcher_78()
    : CutFilterSubpatcher(FilterResponse::highPass, 20.0, "preq_LowCut~/number_obj-37")
{
    lookup.table = {20.0, 45.0};
}

void Subpatcher_78::initialize()
{
    // The base state is reset first, then the toggle and the lookup table return to their
    // constructed values.
    CutFilterSubpatcher::initialize();
    toggle = Toggle{};
    lookup.table = {20.0, 45.0};
}

const char* Subpatcher_78::resolveTag(MessageTag tag) const
{
    if (tag == messageTag(toggleName))
        return toggleName;
    return CutFilterSubpatcher::resolveTag(tag);
}

void Subpatcher_78::handleNumMessage(MessageTag tag, ObjectId objectId, double payload)
{
    // Format messages to the toggle are dropped.
    if (objectId == messageTag(toggleName))
    {
        if (tag == tagValin)
            toggleSet(payload);
        return;
    }
    CutFilterSubpatcher::handleNumMessage(tag, objectId, payload);
}

void Subpatcher_78::toggleSet(double value)
{
    const double on = toggle.set(value);
    lookupInput(&on, 1);
}

void Subpatcher_78::listlookup_01_input_set(const listbase& values)
{
    lookupInput(values.data(), values.size());
}

void Subpatcher_78::lookupInput(const double* values, size_t count)
{
    double cutoff;
    if (lookup.input(values, count, cutoff))
        cutoffBoxSet(cutoff);
}

} // namespace PatchEngine
