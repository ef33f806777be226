#pragma once

#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

// "HighCut~": the output low-pass, 12 dB per octave.
class Subpatcher_75 : public CutFilterSubpatcher
{
public:
    Subpatcher_75()
        : CutFilterSubpatcher(FilterResponse::lowPass, 20000.0, "HighCut~/number_obj-37")
    {
    }

    // Inlet 3: cutoff in Hz.
    void in3_number_set(double hz) { cutoffBoxSet(hz); }
    void linetilde_03_segments_set(const listbase& values) { cutoffRampSegmentsSet(values); }
};

} // namespace PatchEngine
