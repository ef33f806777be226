#pragma once

#include "processor/CurrentPreset.h"
#include "processor/UserPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PluginProcessor;

// The preset bar: the preset's name between a previous and a next button, marked once the sound
// was changed after loading ("Large Hall *"). A click on the name opens the menu: the defaults,
// the factory presets by category, the user's own presets, and saving, deleting and showing
// them. Choosing a preset is one undo step. The name follows the processor (host program
// changes, restored sessions) by polling, as the other read-outs do.
class PresetSelector : public juce::Component, private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 100;
    static constexpr const char* changedMark = " *";

    // Menu item identifiers, by range.
    enum MenuIds
    {
        factoryItems = 1,    // + program
        userItems = 1000,    // + place in the user listing
        deleteItems = 2000,  // + place in the user listing
        skippedItems = 3000, // + place in the skipped files (shown, not chosen)
        saveAsItem = 4000,
        showFolderItem = 4001,
    };

    explicit PresetSelector(PluginProcessor& processor);
    ~PresetSelector() override;

    static juce::String displayName(const CurrentPreset::Status& status);
    const juce::String& getDisplayedName() const { return shownName; }

    // Steps through the factory bank and then the user's presets, around at the ends.
    void previous();
    void next();

    // The menu as the name opens it, with the user's folder read anew.
    juce::PopupMenu buildMenu();
    void menuItemChosen(int itemId);

    // Asks for a name and saves the current sound as a user preset under it.
    void askToSaveAs();

    // Opens the user's preset folder (creating it first); replaceable where nothing may be
    // launched.
    std::function<void(const juce::File&)> openFolder;

    juce::Button& getPreviousButton() { return previousButton; }
    juce::Button& getNextButton() { return nextButton; }
    juce::Rectangle<int> getNameArea() const;
    // The dialog or question now open, if any.
    juce::AlertWindow* getOpenDialog() const { return dialog.getComponent(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    class ArrowButton : public juce::Button
    {
    public:
        ArrowButton(const juce::String& name, bool pointsLeft);
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    private:
        const bool left;
    };

    void timerCallback() override;
    void refresh();
    void step(int direction);
    void scanUserFolder();
    void loadFactory(int program);
    void loadUser(std::size_t place);
    // Where the current preset is in the factory bank followed by the user's presets; -1 when
    // it is not there (a user preset since deleted).
    int currentPlace() const;
    void save(const juce::String& name);
    void confirmDelete(std::size_t place);
    // A question with two buttons; `onYes` runs if the first is chosen.
    void ask(const juce::String& title, const juce::String& message, const juce::String& yes,
             std::function<void()> onYes);
    void tell(const juce::String& title, const juce::String& message);

    PluginProcessor& processor;
    ArrowButton previousButton{"previous preset", true};
    ArrowButton nextButton{"next preset", false};
    juce::String shownName;
    UserPresets::Listing userPresets;
    juce::Component::SafePointer<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetSelector)
};
