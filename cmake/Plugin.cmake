# The plug-in: one shared-code target (processor, editor, resources) that the
# plug-in formats, the offline renderer and the plug-in tests all link.
#
# These identities key the hosts' saved sessions: never change them.
set(LUMASIL_MANUFACTURER_CODE Lmsl)
set(LUMASIL_PLUGIN_CODE Lmsr)
set(LUMASIL_LV2_URI "https://lumasil.audio/plugins/lumasil")
set(LUMASIL_PRODUCT_NAME Lumasil)

if(WIN32)
    set(LUMASIL_FORMATS VST3 Standalone)
else()
    set(LUMASIL_FORMATS VST3 LV2 Standalone)
endif()

# JUCE, compiled once. The modules are interface libraries that carry their sources, so every
# target linking them would compile them again; instead this one static library compiles them and
# every JUCE target (the plug-in's shared code and through it the formats, the renderer, the
# plug-in and editor tests, the host test) links it. The modules see what the shared code would
# give them (the product name, a standalone build); VST3 and LV2 hosting are on for the host test,
# and the plug-in wrappers then take the VST3 SDK from here instead of compiling it again.
add_library(lumasil_juce STATIC)
target_link_libraries(lumasil_juce PRIVATE
    juce::juce_recommended_config_flags
    juce::juce_audio_utils
    juce::juce_audio_formats
    juce::juce_audio_processors
    juce::juce_gui_extra)
# Hidden like the plug-in's own code: a plug-in must not export JUCE to the host, whose own JUCE
# (or another plug-in's) would otherwise take over its calls.
set_target_properties(lumasil_juce PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    # The distribution's JUCE decodes images with the system's libpng and libjpeg.
    target_link_libraries(lumasil_juce PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
if(WIN32)
    # The same JUCE takes zlib, libpng and libjpeg from outside on Windows too: the static ones
    # built for the target (scripts/setup-windows.sh), linked into every program.
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(lumasil_juce PRIVATE PNG::PNG JPEG::JPEG)
endif()
target_compile_definitions(lumasil_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=$<NOT:$<BOOL:${WIN32}>>
        JUCE_MODAL_LOOPS_PERMITTED=1
    PRIVATE
        # The Standalone joins the JACK graph when a server runs; libjack is loaded at run time,
        # so without one it starts all the same and offers ALSA. Only the audio-device module
        # compiled here reads it. On Windows it plays through WASAPI or DirectSound.
        JUCE_JACK=$<NOT:$<BOOL:${WIN32}>>
        JucePlugin_Name="${LUMASIL_PRODUCT_NAME}"
        JucePlugin_Build_Standalone=1
        JUCE_STANDALONE_APPLICATION=1)
# Consumers get the module headers and the modules' availability flags, not their sources.
target_include_directories(lumasil_juce INTERFACE
    $<TARGET_PROPERTY:lumasil_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(lumasil_juce INTERFACE
    $<FILTER:$<TARGET_PROPERTY:lumasil_juce,COMPILE_DEFINITIONS>,INCLUDE,JUCE_MODULE_AVAILABLE_|JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED>)

juce_add_plugin(Lumasil
    COMPANY_NAME "Lumasil"
    COMPANY_WEBSITE "https://lumasil.audio"
    PRODUCT_NAME ${LUMASIL_PRODUCT_NAME}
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

# The presets (their format, the factory bank, the user's folder) are plain C++: a library of
# their own, which the host test links too, to know the bank the plug-in it loads should show.
set(LUMASIL_PRESET_SOURCES
    ${PROJECT_SOURCE_DIR}/processor/Preset.cpp
    ${PROJECT_SOURCE_DIR}/processor/FactoryBank.cpp
    ${PROJECT_SOURCE_DIR}/processor/UserPresets.cpp)
file(GLOB LUMASIL_PRESET_FILE_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/processor/native/PresetFiles*.cpp)
lumasil_platform_sources(LUMASIL_PRESET_FILE_SOURCES)
add_library(lumasil_presets STATIC ${LUMASIL_PRESET_SOURCES} ${LUMASIL_PRESET_FILE_SOURCES})
target_include_directories(lumasil_presets PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumasil_presets PUBLIC lumasil_patch PRIVATE lumasil_flags)

file(GLOB LUMASIL_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/processor/*.cpp ${PROJECT_SOURCE_DIR}/processor/*.h
    ${PROJECT_SOURCE_DIR}/editor/*.cpp ${PROJECT_SOURCE_DIR}/editor/*.h)
list(REMOVE_ITEM LUMASIL_PLUGIN_SOURCES ${LUMASIL_PRESET_SOURCES})
file(GLOB LUMASIL_PLUGIN_NATIVE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/editor/native/*.cpp)
lumasil_platform_sources(LUMASIL_PLUGIN_NATIVE_SOURCES)
list(APPEND LUMASIL_PLUGIN_SOURCES ${LUMASIL_PLUGIN_NATIVE_SOURCES})
target_sources(Lumasil PRIVATE ${LUMASIL_PLUGIN_SOURCES})

# Embedded font and icon (BinaryData).
include(${PROJECT_SOURCE_DIR}/resources/Resources.cmake)

target_compile_definitions(Lumasil PUBLIC JucePlugin_LV2URI="${LUMASIL_LV2_URI}")

target_include_directories(Lumasil PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(Lumasil
    PRIVATE
        juce::juce_recommended_config_flags
    PUBLIC
        lumasil_juce
        lumasil_patch
        lumasil_presets)
target_compile_options(Lumasil PRIVATE -Wall -Wextra -ffp-contract=off)

# The offline renderer: a thin command line over the real processor.
file(GLOB LUMASIL_RENDER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/render/*.cpp)
if(LUMASIL_RENDER_SOURCES)
    add_library(lumasil_render STATIC ${LUMASIL_RENDER_SOURCES})
    # The plot draws with the editor's embedded font; the analysis is plain C++.
    target_link_libraries(lumasil_render PUBLIC Lumasil lumasil_analysis PRIVATE LumasilResources)
    target_compile_options(lumasil_render PRIVATE -Wall -Wextra -ffp-contract=off)
    file(GLOB LUMASIL_CONSOLE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/native/Console_*.cpp)
    lumasil_platform_sources(LUMASIL_CONSOLE_SOURCES)
    add_executable(lumasil-render ${PROJECT_SOURCE_DIR}/tools/lumasil-render.cpp
                                  ${LUMASIL_CONSOLE_SOURCES})
    target_link_libraries(lumasil-render PRIVATE lumasil_render)
    # Brings docs/presets.md up to date with the factory bank, measured anew; a test checks that it
    # is. The user's own presets are kept out of the run.
    add_custom_target(preset-docs
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/no-user-presets
        COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/no-user-presets
                $<TARGET_FILE:lumasil-render> --list-presets
                --table ${PROJECT_SOURCE_DIR}/docs/presets.md
        DEPENDS lumasil-render
        COMMENT "Measuring the factory presets into docs/presets.md"
        VERBATIM)
endif()

# A dry example made from scratch: plucked tones and clicks, so the renderer has something to
# reverberate without any third-party recording.
add_executable(lumasil-make-example ${PROJECT_SOURCE_DIR}/tools/lumasil-make-example.cpp)
target_link_libraries(lumasil-make-example PRIVATE Lumasil)
target_compile_options(lumasil-make-example PRIVATE -Wall -Wextra)

# JUCE 7.0.5's LV2 client makes parameters patch properties, whose values Ardour 7 and 8 never
# show; the LV2 build compiles a copy of it in which they are control ports.
include(${PROJECT_SOURCE_DIR}/cmake/Lv2Client.cmake)

# JUCE 7.0.5's VST3 wrapper copies each input bus's channel map (a vector) by value in every
# process call: one heap allocation and free on the audio thread per callback, which hosts and the
# validator's allocation check see. Every other use of those maps takes a reference; the wrapper
# gets a copy of the header with this one taken by reference too, made at configure time from the
# installed JUCE. Where the text differs (another JUCE), the installed header is used unchanged.
include(${PROJECT_SOURCE_DIR}/cmake/Vst3WrapperFix.cmake)

# The Standalone's own application: the framework's window and audio holder, with its settings
# written when chosen and kept when a desktop session or a terminal ends the program.
if(TARGET Lumasil_Standalone)
    file(GLOB LUMASIL_STANDALONE_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/processor/standalone/*.cpp)
    lumasil_platform_sources(LUMASIL_STANDALONE_SOURCES)
    target_sources(Lumasil_Standalone PRIVATE ${LUMASIL_STANDALONE_SOURCES})
    target_compile_definitions(Lumasil_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    set_source_files_properties(${LUMASIL_STANDALONE_SOURCES}
                                PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")
endif()
