# Install rules and the Debian packages. They are made at the end of the top directory, so that
# programs declared anywhere (with vkp_program or by hand) are installed when their targets exist.
#
#   bin/                      the programs; the wizard's help pages beside the wizard
#   share/man/man1/           a man page per installed program
#   share/doc/vkp/            NOTICE and the licence texts
#
# Two packages: "vkp" with the console programs, and "vkp-wizard" with the wizard, the only one
# that needs Qt, so that a server gets no Qt.
include(GNUInstallDirs)

set(VKP_CONSOLE_PROGRAMS VKPAGENT mdbdump mdb2mysql)
set(VKP_WIZARD_PROGRAM vkpwizard)

# Debian 12 packages of the shared libraries the programs load.
set(VKP_DEB_DEPENDS "libc6, libstdc++6, libgcc-s1, libmariadb3, libicu72, libboost-regex1.74.0")
set(VKP_DEB_WIZARD_DEPENDS "libqt6core6, libqt6gui6, libqt6widgets6, qt6-qpa-plugins")

function(vkp_install_program program component)
  install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT ${component})
  set(man_page "${CMAKE_SOURCE_DIR}/docs/man/${program}.1")
  if(EXISTS "${man_page}")
    install(FILES "${man_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT ${component})
  endif()
endfunction()

function(vkp_install)
  get_property(programs GLOBAL PROPERTY VKP_PROGRAMS)
  foreach(program IN LISTS VKP_CONSOLE_PROGRAMS)
    if(TARGET ${program} AND NOT program IN_LIST programs)
      list(APPEND programs ${program})
    endif()
  endforeach()
  list(REMOVE_ITEM programs ${VKP_WIZARD_PROGRAM})
  foreach(program IN LISTS programs)
    vkp_install_program(${program} console)
  endforeach()
  install(FILES "${CMAKE_SOURCE_DIR}/NOTICE" DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT console)
  install(DIRECTORY "${CMAKE_SOURCE_DIR}/licenses/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/licenses"
          COMPONENT console)

  set(components console)
  if(TARGET ${VKP_WIZARD_PROGRAM})
    vkp_install_program(${VKP_WIZARD_PROGRAM} wizard)
    # The wizard opens its help pages from beside its own program file.
    set(help "${CMAKE_SOURCE_DIR}/docs/${VKP_WIZARD_PROGRAM}.html")
    if(EXISTS "${help}")
      install(FILES "${help}" DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT wizard)
    endif()
    list(APPEND components wizard)
  endif()

  # The code that ships (layers and programs, no tests), for builds that only compile.
  add_custom_target(vkp_shipped)
  add_dependencies(vkp_shipped ${VKP_LAYER_TARGETS} ${programs})
  if(TARGET ${VKP_WIZARD_PROGRAM})
    add_dependencies(vkp_shipped ${VKP_WIZARD_PROGRAM})
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME vkp)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_VENDOR "Quenlor")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_COMPONENTS_ALL ${components})
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Varnook PRO maintainers")
  set(CPACK_DEBIAN_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME vkp)
  set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS "${VKP_DEB_DEPENDS}")
  set(CPACK_DEBIAN_CONSOLE_DESCRIPTION "MySQL and MariaDB to Access converter, console programs
VKPAGENT converts the MySQL and MariaDB databases of a saved profile into Access .mdb files
(Jet 4) without a user; mdbdump prints the schema and rows of any .mdb file.")
  set(CPACK_DEBIAN_WIZARD_PACKAGE_NAME vkp-wizard)
  set(CPACK_DEBIAN_WIZARD_PACKAGE_DEPENDS "${VKP_DEB_DEPENDS}, ${VKP_DEB_WIZARD_DEPENDS}")
  set(CPACK_DEBIAN_WIZARD_PACKAGE_SECTION x11)
  set(CPACK_COMPONENT_WIZARD_DEPENDS console)
  set(CPACK_DEBIAN_WIZARD_DESCRIPTION "MySQL and MariaDB to Access converter, graphical wizard
vkpwizard (Qt 6) picks the databases and their destination files, converts them with the
progress shown, and saves the choices as a profile for VKPAGENT.")
  include(CPack)
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vkp_install)
