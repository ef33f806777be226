#pragma once

#include "patch/subpatchers/LevelSubpatcher.h"

namespace PatchEngine
{

// "preq_Level~": the input level, before the pre-delay and the tank.
class Subpatcher_77 : public LevelSubpatcher
{
public:
    Subpatcher_77()
        : LevelSubpatcher(
              {"preq_Level~/number_obj-14", "preq_Level~/number_obj-5", "preq_Level~/number_obj-7"})
    {
    }

    void scale_03_input_set(const listbase& values) { scalerListInput(values); }
    void numberobj_12_value_set(double dB) { decibelBoxSet(dB); }
    void linetilde_07_segments_set(const listbase& values) { gainRampSegmentsSet(values); }
};

} // namespace PatchEngine
