#pragma once

#include "patch/subpatchers/LevelSubpatcher.h"

namespace PatchEngine
{

// "postq_Level~": the output level, after the equaliser.
class OutputLevel : public LevelSubpatcher
{
public:
    OutputLevel()
        : LevelSubpatcher({"postq_Level~/number_obj-14", "postq_Level~/number_obj-5",
                           "postq_Level~/number_obj-7"})
    {
    }
};

} // namespace PatchEngine
