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
