#pragma once

#include "patch/objects/ListLookup.h"
#include "patch/objects/Toggle.h"
#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

// "preq_LowCut~": the input high-pass, switched between 20 Hz (off) and 45 Hz (on).
class Subpatcher_78 : public CutFilterSubpatcher
{
public:
    Subpatcher_78();

    // Inlet 3: the low-cut switch; any non-zero value is on.
    void in3_number_set(double value) { toggleSet(value); }
    void listlookup_01_input_set(const listbase& values);
    void linetilde_08_segments_set(const listbase& values) { cutoffRampSegmentsSet(values); }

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
