#pragma once

#include "patch/subpatchers/CutFilterSubpatcher.h"

namespace PatchEngine
{

// The output equaliser's two cut filters, 12 dB per octave each; inlet 3 is the cutoff in Hz.
// "LowCut~": the high-pass.
class LowCut : public CutFilterSubpatcher
{
public:
    LowCut() : CutFilterSubpatcher(FilterResponse::highPass, 20.0, "LowCut~/number_obj-37") {}
    void setCutoff(double hz) { cutoffBoxSet(hz); }
};

// "HighCut~": the low-pass.
class HighCut : public CutFilterSubpatcher
{
public:
    HighCut() : CutFilterSubpatcher(FilterResponse::lowPass, 20000.0, "HighCut~/number_obj-37") {}
    void setCutoff(double hz) { cutoffBoxSet(hz); }
};

} // namespace PatchEngine
