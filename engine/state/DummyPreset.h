#pragma once

#include "engine/state/PatcherState.h"

namespace PatchEngine
{

// Handed out instead of a preset when none could be captured (a patcher
// installation was running); isDummy lets the caller tell.
class DummyPreset : public PatcherState
{
public:
    bool isDummy() const override { return true; }
};

} // namespace PatchEngine
