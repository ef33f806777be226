#pragma once

#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

// "LowCut~": the output high-pass, 12 dB per octave.
class LowCut : public CutFilterSubpatcher
{
public:
    LowCut() : CutFilterSubpatcher(FilterResponse::highPass, 20.0, "LowCut~/number_obj-37") {}

    // Inlet 3: cutoff in Hz.
    void setCutoff(double hz) { cutoffBoxSet(hz); }
};

} // namespace PatchEngine
