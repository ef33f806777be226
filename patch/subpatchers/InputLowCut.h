#pragma once

#include "patch/objects/ListLookup.h"
#include "patch/objects/Toggle.h"
#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

// "preq_LowCut~": the input high-pass, switched between 20 Hz (off) and 45 Hz (on).
class InputLowCut : public CutFilterSubpatcher
{
public:
    InputLowCut();

    // Inlet 3: the low-cut switch; any non-zero value is on.
    void setSwitch(double value) { toggleSet(value); }
    // A list into the cutoff lookup: its first element picks the entry.
    void lookupList(const listbase& values);

    void initialize() override;
    const char* resolveTag(MessageTag tag) const override;

    double getToggleValue() const { return toggle.value; }

protected:
    void handleNumMessage(MessageTag tag, ObjectId objectId, double payload) override;

private:
    static constexpr const char* toggleName = "preq_LowCut~/toggle_obj-42";

    void toggleSet(double value);
    void lookupInput(const double* values, size_t count);

    Toggle toggle;
    ListLookup lookup;
};

} // namespace PatchEngine
