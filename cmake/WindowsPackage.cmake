# The Windows release: an installer made with NSIS and a zip, both holding the VST3 bundle, the
# Standalone and the renderer, in build-win/dist/. `cmake --build build-win --target
# windows-package`; scripts/package-windows.sh builds it and checks it under Wine. The version
# is the project's.
find_program(LUMASIL_MAKENSIS makensis)
set(LUMASIL_WINDOWS_NAME lumasil-${PROJECT_VERSION}-windows-x64)
set(LUMASIL_WINDOWS_DIST ${CMAKE_BINARY_DIR}/dist)
set(stage ${LUMASIL_WINDOWS_DIST}/${LUMASIL_WINDOWS_NAME})
set(vst3 "$<TARGET_GENEX_EVAL:Lumasil_VST3,$<TARGET_PROPERTY:Lumasil_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
               ${CMAKE_BINARY_DIR}/packaging/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright
               ${CMAKE_BINARY_DIR}/packaging/copyright.txt COPYONLY)

if(LUMASIL_MAKENSIS)
    set(installer_step
        COMMAND ${LUMASIL_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
                -DOUTFILE=${LUMASIL_WINDOWS_DIST}/${LUMASIL_WINDOWS_NAME}-setup.exe
                ${PROJECT_SOURCE_DIR}/packaging/windows/Lumasil.nsi)
else()
    set(installer_step COMMAND ${CMAKE_COMMAND} -E echo "makensis not found: no installer")
endif()

file(MAKE_DIRECTORY ${LUMASIL_WINDOWS_DIST})
add_custom_target(windows-package
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${LUMASIL_WINDOWS_NAME}.zip
            ${LUMASIL_WINDOWS_NAME}-setup.exe
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${vst3} ${stage}/Lumasil.vst3
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Lumasil_Standalone>
            $<TARGET_FILE:lumasil-render> ${CMAKE_BINARY_DIR}/packaging/README.txt
            ${stage}/
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/packaging/copyright.txt ${stage}/
    # Without the symbols, as a release goes out: a third of the size.
    COMMAND ${CMAKE_STRIP} --strip-unneeded ${stage}/Lumasil.exe ${stage}/lumasil-render.exe
            ${stage}/Lumasil.vst3/Contents/x86_64-win/Lumasil.vst3
    ${installer_step}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${LUMASIL_WINDOWS_NAME}.zip --format=zip
            ${LUMASIL_WINDOWS_NAME}
    WORKING_DIRECTORY ${LUMASIL_WINDOWS_DIST}
    DEPENDS Lumasil_VST3 Lumasil_Standalone lumasil-render
    COMMENT "Making the Windows installer and zip in ${LUMASIL_WINDOWS_DIST}"
    VERBATIM)
