#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace juce
{
// The framework's own step of the message loop on Linux; modal loops are off
// in the plug-in build, so tests drive the loop through this.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace EditorTest
{
// Runs the message loop until done() holds or the time is up; returns done().
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pumpFor(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

// A processor with its editor, as a host would open it.
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override { closeEditor(); }

    void openEditor()
    {
        editor.reset(dynamic_cast<PluginEditor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr) << "createEditor did not return a PluginEditor";
    }

    void closeEditor()
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
    }

    // Puts the editor in a window of its own so it can hold the keyboard focus.
    void showInWindow()
    {
        editor->addToDesktop(0);
        editor->setVisible(true);
        editor->toFront(true);
    }

    ::testing::AssertionResult focus(juce::Component& target)
    {
        if (pumpUntil(
                [&]
                {
                    target.grabKeyboardFocus();
                    return target.hasKeyboardFocus(false);
                }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "could not give the keyboard focus to " << target.getComponentID();
    }

    // A key as the window receives it: to the focused component first, then
    // up through its parents.
    bool pressKey(const juce::KeyPress& key)
    {
        auto* peer = editor->getPeer();
        return peer != nullptr ? peer->handleKeyPress(key) : editor->keyPressed(key);
    }

    EditorContent& content() { return editor->getContent(); }

    ParameterControl& control(const juce::String& id)
    {
        auto* found = content().findControl(id);
        if (found == nullptr)
            throw std::runtime_error("no control for " + id.toStdString());
        return *found;
    }

    juce::Component& child(const juce::String& componentID)
    {
        auto* found = content().findChildWithID(componentID);
        if (found == nullptr)
            throw std::runtime_error("no child " + componentID.toStdString());
        return *found;
    }

    juce::RangedAudioParameter& parameter(const juce::String& id)
    {
        return *processor.parameterState.getParameter(id);
    }

    float valueOf(const juce::String& id)
    {
        auto& p = parameter(id);
        return p.convertFrom0to1(p.getValue());
    }

    void setValue(const juce::String& id, float realValue)
    {
        auto& p = parameter(id);
        p.setValueNotifyingHost(p.convertTo0to1(realValue));
    }

    // Prepares the processor and plays `seconds` of `signal` (silence by default) through it in
    // blocks, as a host would. From the second block on, the read-out shows what the patch
    // measures (patchDecayReadout).
    using Signal = float (*)(int channel, double seconds);
    void play(
        double seconds, Signal signal = [](int, double) { return 0.0f; })
    {
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        processor.setRateAndBufferSizeDetails(rate, block);
        processor.prepareToPlay(rate, block);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < seconds * rate; start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample(ch, i, signal(ch, (start + i) / rate));
            processor.processBlock(buffer, midi);
        }
    }

    // Makes the tree state flush pending parameter changes into its tree, as its
    // timer would; a history that recorded flushes would grow here.
    void flushToUndoManager() { processor.parameterState.copyState(); }

    juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> position,
                             juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                                mods.withFlags(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &target, &target, now, position, now, clicks,
                                false);
    }

    // Presses at `from`, moves one pixel at a time by `dy` (negative is up)
    // and releases there.
    void drag(juce::Component& target, juce::Point<float> from, int dy,
              juce::ModifierKeys mods = {})
    {
        target.mouseDown(mouseAt(target, from, mods));
        dragMore(target, from, dy, mods);
        target.mouseUp(mouseAt(target, from.translated(0.0f, static_cast<float>(dy)), mods));
    }

    // Moves an already pressed mouse one pixel at a time.
    void dragMore(juce::Component& target, juce::Point<float> from, int dy,
                  juce::ModifierKeys mods = {})
    {
        const int step = dy < 0 ? -1 : 1;
        for (int moved = step; moved != dy + step; moved += step)
            target.mouseDrag(
                mouseAt(target, from.translated(0.0f, static_cast<float>(moved)), mods));
    }

    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
};

} // namespace EditorTest
