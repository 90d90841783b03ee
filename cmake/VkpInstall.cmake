# Install rules. They run at the end of the top directory, so that programs declared anywhere
# (with vkp_program or by hand) are installed when their targets exist.
include(GNUInstallDirs)

function(vkp_install)
  get_property(programs GLOBAL PROPERTY VKP_PROGRAMS)
  foreach(program IN ITEMS VKPAGENT mdbdump mdb2mysql vkpwizard)
    if(TARGET ${program} AND NOT program IN_LIST programs)
      list(APPEND programs ${program})
    endif()
  endforeach()
  foreach(program IN LISTS programs)
    install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vkp_install)
