# Makes the VST3 wrapper (compiled in Lumasil_VST3) include a copy of juce_VST3Common.h in which
# the per-callback copy of an input bus's channel map is a reference. Only the wrapper sees the
# copy: it includes the header as <juce_audio_processors/format_types/juce_VST3Common.h>, and the
# copy's folder comes first on that target's include path. The header includes nothing itself,
# and JUCE's hosting code (which includes the original) does not use the client buffer mapper.
if(NOT TARGET Lumasil_VST3)
    return()
endif()

get_target_property(lumasil_juce_modules juce::juce_audio_processors INTERFACE_JUCE_MODULE_PATH)
set(lumasil_vst3_common
    "${lumasil_juce_modules}/juce_audio_processors/format_types/juce_VST3Common.h")
set(lumasil_copy_before "const auto mapping = map[busIndex];")
set(lumasil_copy_after "const auto& mapping = map[busIndex];")

if(EXISTS "${lumasil_vst3_common}")
    file(READ "${lumasil_vst3_common}" lumasil_header)
    string(FIND "${lumasil_header}" "${lumasil_copy_before}" lumasil_at)
    if(lumasil_at GREATER -1)
        string(REPLACE "${lumasil_copy_before}" "${lumasil_copy_after}" lumasil_header
                       "${lumasil_header}")
        set(lumasil_fixed_root "${CMAKE_BINARY_DIR}/juce-fixes")
        file(WRITE "${lumasil_fixed_root}/juce_audio_processors/format_types/juce_VST3Common.h"
             "${lumasil_header}")
        target_include_directories(Lumasil_VST3 BEFORE PRIVATE "${lumasil_fixed_root}")
        # Reconfigure when JUCE's header changes.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lumasil_vst3_common}")
    else()
        message(STATUS "VST3 wrapper: channel-map copy not found; using JUCE's header as it is")
    endif()
endif()
