#pragma once

#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

// "LowCut~": the output high-pass, 12 dB per octave.
class Subpatcher_74 : public CutFilterSubpatcher
{
public:
    Subpatcher_74() : CutFilterSubpatcher(FilterResponse::highPass, 20.0, "LowCut~/number_obj-37")
    {
    }

    // Inlet 3: cutoff in Hz.
    void in3_number_set(double hz) { cutoffBoxSet(hz); }
    void linetilde_02_segments_set(const listbase& values) { cutoffRampSegmentsSet(values); }
};

} // namespace PatchEngine
