#include "patch/blocks/ModulationTap.h"

namespace PatchEngine
{

const double ModulationTap::silence = 0.0;

void ModulationTap::bind(DataRef& tableRef)
{
    view = SampleBufferRef::create(tableRef);
    beginBlock();
}

void ModulationTap::reInit()
{
    if (view)
        view->reInit();
    beginBlock();
}

void ModulationTap::beginBlock()
{
    table = &silence;
    channels = 0;
    if (!view)
        return;
    view->updateCachedSize();
    // A table that is missing or shorter than its 16384 entries reads as 0.
    if (view->getSamples() == nullptr || view->getChannels() == 0 || view->getSize() < tableSize)
        return;
    table = view->getSamples();
    channels = view->getChannels();
}

} // namespace PatchEngine
