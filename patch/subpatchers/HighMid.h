#pragma once

#include "patch/objects/NumberBox.h"
#include "patch/objects/Ramp.h"
#include "patch/objects/StereoBiquad.h"
#include "patch/subpatchers/SubpatcherBase.h"

namespace PatchEngine
{

// "HighMid~": a stereo peaking band whose centre, gain and q each glide over 10 ms.
class HighMid : public SubpatcherBase
{
public:
    HighMid();

    // Inlet 3: centre frequency in Hz.
    void setFrequency(double hz) { frequencyBoxSet(hz); }
    // Inlet 4: gain in dB.
    void setGain(double dB) { decibelBoxSet(dB); }
    // Inlet 5: quality factor, straight to its ramp.
    void setQ(double q) { qRamp.setTarget(q, timing); }

    void initialize() override;
    const char* resolveTag(MessageTag tag) const override;

    const CoefficientCalculator& getCalculator() const { return filter.getCalculator(); }
    // The audio end, for an owner that runs it in series with others (StereoBiquad::setCascaded).
    StereoBiquad& stereoFilter() { return filter; }
    const Ramp& getGainRamp() const { return gainRamp; }

protected:
    void resizeObjectSignals(size_t maxBlockLength) override;
    void setupObjects(bool force) override;
    void renderBlock(const double* const* inputs, double* const* outputs, size_t n) override;
    void handleNumMessage(MessageTag tag, ObjectId objectId, double payload) override;

private:
    static constexpr ClockId frequencyCompletionId = -1621164530;
    static constexpr ClockId gainCompletionId = 1114681293;
    static constexpr ClockId qCompletionId = Ramp::unheardCompletionClock;

    void decibelBoxSet(double dB);
    void frequencyBoxSet(double hz) { frequencyRamp.setTarget(frequencyBox.set(hz), timing); }
    void linearGainBoxSet(double gain) { gainRamp.setTarget(linearGainBox.set(gain), timing); }
    NumberBox* boxFor(ObjectId objectId);

    NumberBox frequencyBox;  // "HighMid~/number_obj-7"
    NumberBox decibelBox;    // "HighMid~/number_obj-4"
    NumberBox linearGainBox; // "HighMid~/number_obj-3"
    NumberBox displayBox;    // "HighMid~/number_obj-18": nothing downstream reaches the audio
    Ramp frequencyRamp;
    Ramp gainRamp;
    Ramp qRamp;
    StereoBiquad filter;
};

} // namespace PatchEngine
