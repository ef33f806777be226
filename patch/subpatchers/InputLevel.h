#pragma once

#include "patch/subpatchers/LevelSubpatcher.h"

namespace PatchEngine
{

// "preq_Level~": the input level, before the pre-delay and the tank.
class InputLevel : public LevelSubpatcher
{
public:
    InputLevel()
        : LevelSubpatcher(
              {"preq_Level~/number_obj-14", "preq_Level~/number_obj-5", "preq_Level~/number_obj-7"})
    {
    }
};

} // namespace PatchEngine
