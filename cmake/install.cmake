# Where `cmake --install` puts the programs and what a desktop needs of them: the menu entry, the
# icons in the hicolor theme, the AppStream metainfo, the manual pages and the documents. The one
# application id below names the desktop entry, the icon and the metainfo alike.
include(GNUInstallDirs)

set(VORLIX_APP_ID org.example.vorlix)
set(VORLIX_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/vorlix)
set(vorlix_data ${PROJECT_SOURCE_DIR}/data)

# Manual pages and the Debian changelog are shipped compressed; -n leaves out the name and time
# stamp, so the same sources always give the same bytes.
set(vorlix_compressed
    ${vorlix_data}/vorlix.1 ${CMAKE_BINARY_DIR}/data/vorlix.1.gz
    ${vorlix_data}/vorlix-vault.1 ${CMAKE_BINARY_DIR}/data/vorlix-vault.1.gz
    ${vorlix_data}/changelog.Debian ${CMAKE_BINARY_DIR}/data/changelog.Debian.gz
)
set(vorlix_compressed_outputs)
while(vorlix_compressed)
    list(POP_FRONT vorlix_compressed source output)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${output}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND vorlix_compressed_outputs ${output})
endwhile()
add_custom_target(vorlix_compressed_documents ALL DEPENDS ${vorlix_compressed_outputs})

install(TARGETS vorlix-vault RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/data/vorlix-vault.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${vorlix_data}/copyright
              ${CMAKE_BINARY_DIR}/data/changelog.Debian.gz
        DESTINATION ${VORLIX_DOCDIR})

# The editor, and what puts it in the desktop's menu.
if(VORLIX_BUILD_GUI)
    install(TARGETS vorlix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_BINARY_DIR}/data/vorlix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${vorlix_data}/${VORLIX_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${vorlix_data}/${VORLIX_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    # The icon set: one picture per size and a scalable one, all named after the application id.
    install(DIRECTORY ${vorlix_data}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
