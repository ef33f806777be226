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
# JUCE modules are interface libraries that carry their sources: linking them publicly would
# compile JUCE again into every consumer and define each symbol twice. They are linked privately,
# and consumers (the formats, the renderer, tests, benchmarks) get the module headers through the
# shared code's include directories, as JUCE's own format wrappers do; the module and plug-in
# definitions reach them through the shared code's interface definitions.
target_include_directories(Lumasil INTERFACE $<TARGET_PROPERTY:Lumasil,INCLUDE_DIRECTORIES>)
target_link_libraries(Lumasil
    PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_gui_extra
    PUBLIC
        lumasil_patch)
target_compile_options(Lumasil PRIVATE -Wall -Wextra -ffp-contract=off)

# The offline renderer: a thin command line over the real processor.
file(GLOB LUMASIL_RENDER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/render/*.cpp)
if(LUMASIL_RENDER_SOURCES)
    add_library(lumasil_render STATIC ${LUMASIL_RENDER_SOURCES})
    # The plot draws with the editor's embedded font; the analysis is plain C++.
    target_link_libraries(lumasil_render PUBLIC Lumasil lumasil_analysis PRIVATE LumasilResources)
    target_compile_options(lumasil_render PRIVATE -Wall -Wextra -ffp-contract=off)
    add_executable(lumasil-render ${PROJECT_SOURCE_DIR}/tools/lumasil-render.cpp)
    target_link_libraries(lumasil-render PRIVATE lumasil_render)
endif()

# A dry example made from scratch: plucked tones and clicks, so the renderer has something to
# reverberate without any third-party recording.
add_executable(lumasil-make-example ${PROJECT_SOURCE_DIR}/tools/lumasil-make-example.cpp)
target_link_libraries(lumasil-make-example PRIVATE Lumasil)
target_compile_options(lumasil-make-example PRIVATE -Wall -Wextra)

# The LV2 description, completed after JUCE's manifest helper has written it.
if(TARGET Lumasil_LV2)
    add_custom_command(TARGET Lumasil_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DLV2_BUNDLE=$<TARGET_FILE_DIR:Lumasil_LV2>
                -P ${PROJECT_SOURCE_DIR}/cmake/Lv2Description.cmake
        VERBATIM)
endif()
