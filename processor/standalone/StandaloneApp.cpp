// The Standalone program: JUCE's plug-in window and audio holder, with its settings kept however
// the program ends. The framework's own application writes the audio set-up only on a clean
// quit, and the reverb's settings only when the window's close button is used: a desktop
// session ending (SIGTERM, SIGHUP) lost both, a terminal's Ctrl+C lost the reverb's settings.
// Here a device choice is written as soon as it is made, and those requests (on Windows: Ctrl+C
// and the console closing) quit as the close button does.
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/standalone/QuitRequests.h"

#include <atomic>

namespace
{
std::atomic<bool> quitRequested{false};

class StandaloneApp : public juce::JUCEApplication,
                      private juce::ChangeListener,
                      private juce::Timer
{
public:
    StandaloneApp()
    {
        // Where the framework keeps them: ~/.config/Lumasil.settings on Linux,
        // %APPDATA%\Lumasil\Lumasil.settings on Windows.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override
    {
        return JucePlugin_Name;
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(
                juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);
        window->getDeviceManager().addChangeListener(this);
        window->setVisible(true);

        QuitRequests::install(quitRequested);
        startTimer(100);
    }

    void shutdown() override
    {
        stopTimer();
        if (window != nullptr)
            window->getDeviceManager().removeChangeListener(this);
        window = nullptr;
        properties.saveIfNeeded();
        QuitRequests::settingsSaved();
    }

    void systemRequestedQuit() override
    {
        saveSettings();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
            return;
        }
        quit();
    }

private:
    // Everything the window's teardown would write, written as soon as a quit is asked for: taking
    // the window and the audio device down can take seconds (ten under Wine), and a console
    // closing on Windows ends the program five seconds after it asks.
    void saveSettings()
    {
        if (window == nullptr)
            return;
        window->pluginHolder->savePluginState();
        window->pluginHolder->saveAudioDeviceState();
        if (auto* settings = properties.getUserSettings())
        {
            // The framework's keys for the window's place, which its window writes as it closes.
            settings->setValue("windowX", window->getX());
            settings->setValue("windowY", window->getY());
        }
        properties.saveIfNeeded();
        QuitRequests::settingsSaved();
    }

    // A device, rate or block size chosen: written now, not only at a clean exit. Without a JACK
    // server the framework falls back to another device, but what it writes stays the choice
    // made, so JACK is used again once a server runs.
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        window->pluginHolder->saveAudioDeviceState();
        properties.saveIfNeeded();
    }

    void timerCallback() override
    {
        if (quitRequested.exchange(false))
            systemRequestedQuit();
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
