#pragma once

#include "patch/subpatchers/SubpatcherBase.h"

#include <vector>

namespace PatchEngine
{

// "Full_Mix~": equal-power crossfade between the dry input (channels 0, 1) and the
// processed signal (channels 2, 3), driven per sample by the mix position on channel 4. Its block
// computes each sample's weights from the mix position (dryWeight(), wetWeight()); the signal
// chain applies them, in one pass with the stages around it (SignalFlow.cpp).
class MixStage : public SubpatcherBase
{
public:
    Index getNumInputChannels() const override { return 5; }
    const char* resolveTag(MessageTag) const override { return nullptr; }

    // Dry and wet weights for mix position m; positions outside 0...1 act as the nearer end,
    // a NaN gives 0 for both.
    static void weights(double m, double& dry, double& wet);

    const double* dryWeight() const { return dryWeights.data(); }
    const double* wetWeight() const { return wetWeights.data(); }

protected:
    void resizeObjectSignals(size_t maxBlockLength) override;
    void setupObjects(bool) override {}
    void renderBlock(const double* const* inputs, double* const* outputs, size_t n) override;
    void handleNumMessage(MessageTag, ObjectId, double) override {}

private:
    std::vector<double> dryWeights;
    std::vector<double> wetWeights;
};

} // namespace PatchEngine
