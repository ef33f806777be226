#pragma once

#include "patch/objects/NumberBox.h"
#include "patch/objects/Ramp.h"
#include "patch/objects/Scaler.h"
#include "patch/subpatchers/SubpatcherBase.h"

namespace PatchEngine
{

// A smoothed stereo gain: a level on a -100...100 scale maps linearly onto -18...18 dB,
// becomes a linear amplitude and glides there over 10 ms. The two level stages are this
// class with different object names. Its block renders the gliding gain (getGainRamp()); the
// signal chain applies it, in one pass with the stages around it (SignalFlow.cpp).
class LevelSubpatcher : public SubpatcherBase
{
public:
    // Object names of the three number boxes: level, decibels, amplitude.
    struct Names
    {
        const char* level;
        const char* decibels;
        const char* amplitude;
    };

    // Inlet 3: the level, -100...100.
    void setLevel(double level) { levelBoxSet(level); }

    void initialize() override;
    const char* resolveTag(MessageTag tag) const override;

    const Ramp& getGainRamp() const { return gainRamp; }

protected:
    static constexpr ClockId completionId = Ramp::unheardCompletionClock;

    explicit LevelSubpatcher(Names names);

    // The chain, each step entering at one object: level box, scaler, dB box,
    // decibel-to-amplitude, amplitude box, ramp.
    void levelBoxSet(double level) { scalerInput(levelBox.set(level)); }
    void scalerInput(double level) { decibelBoxSet(scaler.map(level)); }
    void decibelBoxSet(double dB);
    void amplitudeBoxSet(double amplitude)
    {
        gainRamp.setTarget(amplitudeBox.set(amplitude), timing);
    }

    void resizeObjectSignals(size_t maxBlockLength) override { gainRamp.resize(maxBlockLength); }
    void setupObjects(bool) override {}
    void renderBlock(const double* const* inputs, double* const* outputs, size_t n) override;
    void handleNumMessage(MessageTag tag, ObjectId objectId, double payload) override;

private:
    NumberBox* boxFor(ObjectId objectId);

    const Names names;
    const ObjectId levelId, decibelsId, amplitudeId;

    NumberBox levelBox;
    Scaler scaler;
    NumberBox decibelBox;
    NumberBox amplitudeBox;
    Ramp gainRamp;
};

} // namespace PatchEngine
