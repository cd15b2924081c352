# What `cmake --install` lays out, and the two Debian packages CPack builds from it:
#   mirado         the control host, libmirado.so, mirado-probe, the web files, the recorder unit
#   mirado-player  player-cli, player (the Qt player, when built) and the model table
include(GNUInstallDirs)

function(qv_install_programs component)
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component}
                                LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component})
    endif()
  endforeach()
endfunction()

qv_install_programs(mirado mirado-host mirado mirado-probe)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/mirado/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/mirado/web COMPONENT mirado)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/mirado-recorder@.service DESTINATION lib/systemd/system COMPONENT mirado)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/recorder.env DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirado/examples COMPONENT mirado)

qv_install_programs(player player-cli player)
install(FILES ${CMAKE_SOURCE_DIR}/player/app/qv_model.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/mirado COMPONENT player)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirado)
set(CPACK_PACKAGE_VENDOR "Mirado developers")
set(CPACK_PACKAGE_CONTACT "Mirado developers <mirado@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL mirado player)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# Runtime dependencies come from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_MIRADO_PACKAGE_NAME mirado)
set(CPACK_DEBIAN_MIRADO_DESCRIPTION
    "Live-view control host for network video servers\n The control host serves the live-view control to web pages on this machine, records\n to local disks, and runs as a headless recorder service (mirado-recorder@NAME).")
set(CPACK_DEBIAN_PLAYER_PACKAGE_NAME mirado-player)
set(CPACK_DEBIAN_PLAYER_DESCRIPTION
    "Player for recordings of network video servers\n Searches and plays recordings from recording servers, local stores, exported folders\n and single recordings; player-cli does the same without a screen.")
include(CPack)
