/*
 * The output level stage under its patch object names, with entry points named after the patch
 * objects.
 */
#pragma once

#include "patch/subpatchers/LevelSubpatcher.h"

namespace PatchEngine
{

// "postq_Level~": the output level, after the equaliser.
class Subpatcher_73 : public LevelSubpatcher
{
public:
    Subpatcher_73()
        : LevelSubpatcher({"postq_Level~/number_obj-14", "postq_Level~/number_obj-5",
                           "postq_Level~/number_obj-7"})
    {
    }

    void scale_01_input_set(const listbase& values) { scalerListInput(values); }
    // Enters at the decibel box, skipping the level box and the scaler.
    void numberobj_03_value_set(double dB) { decibelBoxSet(dB); }
    void linetilde_01_segments_set(const listbase& values) { gainRampSegmentsSet(values); }
};

} // namespace PatchEngine
