#pragma once

#include "processor/Preset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// Which preset the sound came from, and whether it was changed since: loads presets into the host
// parameters (every change told to the host, the levels left alone), remembers the one loaded
// and records both in the saved state. Thread-safe: hosts choose programs and save states from
// their own threads, the editor from the message thread; the audio thread never comes here.
class CurrentPreset
{
public:
    struct Status
    {
        juce::String name;
        int program = 0;   // the host's program: the factory preset last chosen
        bool user = false; // the name is a user preset's
        juce::String file; // that preset's file, when it was loaded or saved in this session
        bool changed = false;
    };

    CurrentPreset(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);

    Status status() const;
    int program() const noexcept { return currentProgram.load(std::memory_order_relaxed); }

    // Loads a factory preset, as a host's program change does.
    void loadProgram(int program);
    // Loads a preset: `program` is its place in the factory bank, or -1 for a user preset read
    // from `file`. With an undo manager (the editor's choice) it is one undo step.
    void load(const Preset& preset, int program, const juce::String& file,
              juce::UndoManager* undoManager = nullptr);

    // The current sound as a preset of that name.
    Preset capture(const juce::String& name, const juce::String& category) const;
    // The current sound was just saved under that name: it is now that user preset, unchanged.
    void markSaved(const juce::String& name, const juce::String& file);

    // The saved state's record of the preset; restoring it comes after the parameters were
    // restored. A state without the record (saved before the plug-in had a bank) shows the
    // defaults program, changed when the values are not the defaults.
    static const juce::Identifier stateType;
    juce::ValueTree toState() const;
    void restore(const juce::ValueTree& record);

private:
    class Change;
    using Values = std::array<float, Preset::settingCount>;

    struct Loaded
    {
        juce::String name;
        int program = 0;
        bool user = false;
        juce::String file;
        // The values as loaded; without them the sound counts as changed until the next load.
        bool hasReference = false;
        Values reference{};
    };

    void setNormalised(const Values& normalised);
    void setLoaded(const Loaded& next, bool tellHostOfProgram);
    Values normalisedValues() const;
    Values currentValues() const;
    // The host values a preset's values become (snapped to the parameters' steps).
    Values hostValuesOf(const Preset& preset) const;
    bool differs(const Loaded& from) const;

    juce::AudioProcessor& processor;
    std::array<juce::RangedAudioParameter*, Preset::settingCount> parameters{};
    std::array<const std::atomic<float>*, Preset::settingCount> values{};

    juce::CriticalSection lock;
    Loaded loaded;
    std::atomic<int> currentProgram{0};
};
