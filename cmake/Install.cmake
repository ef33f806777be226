# Where each piece goes when installed under a prefix (/usr for the Debian package, /usr/local
# by default): the plug-in bundles where hosts look for them, the Standalone as `lumasil` with
# its desktop entry and icon, the renderer beside it. scripts/package.sh stages this, adds the
# Debian files and packs it.
include(GNUInstallDirs)

# Hosts search lib/lv2 and lib/vst3 under the prefix, not the multiarch library folder.
install(DIRECTORY "$<TARGET_GENEX_EVAL:Lumasil_LV2,$<TARGET_PROPERTY:Lumasil_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS COMPONENT plugins)
install(DIRECTORY "$<TARGET_GENEX_EVAL:Lumasil_VST3,$<TARGET_PROPERTY:Lumasil_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS COMPONENT plugins)

install(PROGRAMS "$<TARGET_FILE:Lumasil_Standalone>" DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME lumasil COMPONENT programs)
if(TARGET lumasil-render)
    install(TARGETS lumasil-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()

set(LUMASIL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${LUMASIL_PACKAGING_DIR}/lumasil.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
install(FILES ${LUMASIL_PACKAGING_DIR}/lumasil.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT programs)
install(FILES ${LUMASIL_PACKAGING_DIR}/lumasil.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

# What is installed links as Debian's own packages do: relocations read-only, symbols bound at
# load. Linker flags only, so the compiled code and the compiler cache are the same as ever.
foreach(target Lumasil_VST3 Lumasil_LV2 Lumasil_Standalone lumasil-render)
    if(TARGET ${target})
        target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
    endif()
endforeach()
