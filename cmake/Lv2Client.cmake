# Makes the LV2 build compile a copy of JUCE's LV2 client with the changes in Lv2Client.patch:
# every host parameter an LV2 control port rather than a patch property, the UI writing the
# plug-in's own changes to the host's ports, presets of port values and a description that
# validates (the patch file's head says why). The copy is made at configure time from the
# installed JUCE and compiled in place of the framework's LV2 wrapper source, which then stays
# out of the build. The changes must apply exactly: where JUCE's text differs (another JUCE),
# configuring stops here, since a plug-in built without them would lose its parameters in LV2
# hosts.
if(NOT TARGET Lumasil_LV2)
    return()
endif()

get_target_property(lumasil_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(lumasil_lv2_wrapper "${lumasil_juce_modules}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set(lumasil_lv2_client "${lumasil_juce_modules}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(lumasil_lv2_patch "${CMAKE_CURRENT_LIST_DIR}/Lv2Client.patch")
set(lumasil_lv2_copy_dir "${CMAKE_BINARY_DIR}/juce-fixes/lv2")

find_program(LUMASIL_PATCH patch)
if(NOT LUMASIL_PATCH)
    message(FATAL_ERROR "LV2 client: the 'patch' program is needed (scripts/setup.sh installs it)")
endif()
if(NOT EXISTS "${lumasil_lv2_client}" OR NOT EXISTS "${lumasil_lv2_wrapper}")
    message(FATAL_ERROR "LV2 client: ${lumasil_lv2_client} not found; is this JUCE 7.0.5?")
endif()

file(READ "${lumasil_lv2_client}" lumasil_lv2_text)
string(REPLACE "\r\n" "\n" lumasil_lv2_text "${lumasil_lv2_text}")
file(WRITE "${lumasil_lv2_copy_dir}/juce_LV2_Client.original.cpp" "${lumasil_lv2_text}")
execute_process(
    COMMAND "${LUMASIL_PATCH}" --batch --quiet --fuzz=0 --no-backup-if-mismatch
            --reject-file=- -o "${lumasil_lv2_copy_dir}/juce_LV2_Client.cpp"
            "${lumasil_lv2_copy_dir}/juce_LV2_Client.original.cpp" "${lumasil_lv2_patch}"
    RESULT_VARIABLE lumasil_lv2_failed
    OUTPUT_VARIABLE lumasil_lv2_output
    ERROR_VARIABLE lumasil_lv2_output)
if(lumasil_lv2_failed)
    message(FATAL_ERROR "LV2 client: cmake/Lv2Client.patch does not apply to ${lumasil_lv2_client}"
                        " (another JUCE?):\n${lumasil_lv2_output}")
endif()

set_source_files_properties("${lumasil_lv2_wrapper}" PROPERTIES HEADER_FILE_ONLY TRUE)
target_sources(Lumasil_LV2 PRIVATE "${lumasil_lv2_copy_dir}/juce_LV2_Client.cpp")
# The copy is made anew when JUCE's file or the changes change.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${lumasil_lv2_client}" "${lumasil_lv2_patch}")
