#pragma once

#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

// "HighCut~": the output low-pass, 12 dB per octave.
class HighCut : public CutFilterSubpatcher
{
public:
    HighCut() : CutFilterSubpatcher(FilterResponse::lowPass, 20000.0, "HighCut~/number_obj-37") {}

    // Inlet 3: cutoff in Hz.
    void setCutoff(double hz) { cutoffBoxSet(hz); }
};

} // namespace PatchEngine
