# The editor's embedded typeface and icon, looked up by name through BinaryData.
# LeagueSpartanMedium.otf is under the SIL Open Font License 1.1 (see
# LeagueSpartanMedium-LICENSE.txt beside it).
set(LUMASIL_RESOURCE_FILES
    ${CMAKE_CURRENT_LIST_DIR}/LeagueSpartanMedium.otf
    ${CMAKE_CURRENT_LIST_DIR}/highpass.svg)

juce_add_binary_data(LumasilResources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${LUMASIL_RESOURCE_FILES})

# juceaide only watches its list of inputs: regenerate when a resource itself changes.
add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_LumasilResources/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${LUMASIL_RESOURCE_FILES})

target_link_libraries(Lumasil PRIVATE LumasilResources)

# The factory presets: one text file each, embedded in the order of their file names, which is
# the bank's order. Adding a file re-runs the configuration (the glob) and rewrites the source.
file(GLOB LUMASIL_PRESET_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/presets/*.preset)
list(SORT LUMASIL_PRESET_FILES)
set(LUMASIL_PRESET_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/FactoryPresetFiles.cpp)
add_custom_command(
    OUTPUT ${LUMASIL_PRESET_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${LUMASIL_PRESET_SOURCE} "-DINPUTS=${LUMASIL_PRESET_FILES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedPresets.cmake
    DEPENDS ${LUMASIL_PRESET_FILES} ${PROJECT_SOURCE_DIR}/cmake/EmbedPresets.cmake
    COMMENT "Embedding the factory presets"
    VERBATIM)
target_sources(lumasil_presets PRIVATE ${LUMASIL_PRESET_SOURCE})
