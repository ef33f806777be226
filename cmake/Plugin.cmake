# The plug-in: one shared-code target (processor, editor, resources) that the
# plug-in formats, the offline renderer and the plug-in tests all link.
#
# These identities key the hosts' saved sessions: never change them.
set(LUMASIL_MANUFACTURER_CODE Lmsl)
set(LUMASIL_PLUGIN_CODE Lmsr)
set(LUMASIL_LV2_URI "https://lumasil.audio/plugins/lumasil")

if(APPLE)
    set(LUMASIL_FORMATS AU VST3 Standalone)
else()
    set(LUMASIL_FORMATS VST3 LV2 Standalone)
endif()

juce_add_plugin(Lumasil
    COMPANY_NAME "Lumasil"
    COMPANY_WEBSITE "https://lumasil.audio"
    PRODUCT_NAME "Lumasil"
    BUNDLE_ID "audio.lumasil.Lumasil"
    PLUGIN_MANUFACTURER_CODE ${LUMASIL_MANUFACTURER_CODE}
    PLUGIN_CODE ${LUMASIL_PLUGIN_CODE}
    FORMATS ${LUMASIL_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI ${LUMASIL_LV2_URI}
    VST3_CATEGORIES Fx Reverb
    AU_MAIN_TYPE kAudioUnitType_Effect)

file(GLOB LUMASIL_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/processor/*.cpp ${PROJECT_SOURCE_DIR}/processor/*.h
    ${PROJECT_SOURCE_DIR}/editor/*.cpp ${PROJECT_SOURCE_DIR}/editor/*.h)
target_sources(Lumasil PRIVATE ${LUMASIL_PLUGIN_SOURCES})

# Embedded font and icon (BinaryData).
include(${PROJECT_SOURCE_DIR}/resources/Resources.cmake OPTIONAL RESULT_VARIABLE LUMASIL_HAVE_RESOURCES)

target_compile_definitions(Lumasil
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JucePlugin_LV2URI="${LUMASIL_LV2_URI}")

target_include_directories(Lumasil PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(Lumasil
    PRIVATE
        juce::juce_recommended_config_flags
    PUBLIC
        lumasil_patch
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_gui_extra)
target_compile_options(Lumasil PRIVATE -Wall -Wextra -ffp-contract=off)
