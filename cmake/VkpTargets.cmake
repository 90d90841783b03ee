# Library targets per layer and program targets per folder.
#
# Every target gets its own include root under ${CMAKE_BINARY_DIR}/include/<target>: a folder
# named like the source folder whose entries link to the sources. A target compiles against its
# own root and the roots of the targets it links, and nothing else (src/ itself is never on the
# include path), so `#include "sql/..."` inside the Jet engine finds no file.

set(VKP_INCLUDE_ROOTS "${CMAKE_BINARY_DIR}/include")

# vkp_include_root(<root> <folder> [<excluded entry>...]): mirrors src/<folder> below <root>.
function(vkp_include_root root folder)
  set(mirror "${root}/${folder}")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${mirror}")
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*")
  foreach(entry IN LISTS entries)
    get_filename_component(entry_name "${entry}" NAME)
    if(NOT entry_name IN_LIST ARGN)
      file(CREATE_LINK "${entry}" "${mirror}/${entry_name}" SYMBOLIC)
    endif()
  endforeach()
endfunction()

# vkp_layer(<layer> [FOLDER <folder below src>] [EXCLUDE <subfolder>...]
#           [EXPOSES <lower layer>...] [DEPENDS <lower layer>...] [LIBS <library>...])
# Makes the static library vkp_<layer> from src/<folder> (default: src/<layer>) without the
# excluded subfolders (which are layers of their own). EXPOSES names the lower layers whose
# headers this layer's own headers include (their users see them too); DEPENDS the lower layers
# only its sources include. Both link privately otherwise, so a layer compiles against exactly
# the layers it names and those they expose: an include that skips a layer, or goes upwards,
# finds no file. The layers are declared bottom up, so no layer can name one above it.
function(vkp_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "EXCLUDE;EXPOSES;DEPENDS;LIBS")
  set(folder "${layer}")
  if(arg_FOLDER)
    set(folder "${arg_FOLDER}")
  endif()
  set(dir "${CMAKE_SOURCE_DIR}/src/${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${dir}/${excluded}/")
  endforeach()

  set(target vkp_${layer})
  add_library(${target} STATIC ${sources})
  set(root "${VKP_INCLUDE_ROOTS}/${target}")
  vkp_include_root("${root}" "${folder}" ${arg_EXCLUDE})
  target_include_directories(${target} PUBLIC "${root}")
  target_compile_options(${target} PRIVATE ${VKP_WARNINGS})
  foreach(scope IN ITEMS EXPOSES DEPENDS)
    foreach(lower IN LISTS arg_${scope})
      if(NOT TARGET vkp_${lower})
        message(FATAL_ERROR "layer ${layer} depends on ${lower}, which is not a layer declared below it")
      endif()
      if(scope STREQUAL "EXPOSES")
        target_link_libraries(${target} PUBLIC vkp_${lower})
      else()
        target_link_libraries(${target} PRIVATE vkp_${lower})
      endif()
    endforeach()
  endforeach()
  target_link_libraries(${target} PUBLIC ${arg_LIBS})
  set(VKP_LAYER_TARGETS ${VKP_LAYER_TARGETS} ${target} PARENT_SCOPE)
endfunction()

# vkp_program(<folder> <name> [LINKS <layer or library>...])
# Makes the program <name> from src/<folder>, linking the named layers (or, without LINKS,
# every layer through vkpcore). Names that are not layers (Qt6::Widgets, ...) link as given.
# Programs are installed into bin/ by cmake/VkpInstall.cmake.
function(vkp_program folder name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "LINKS")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set(root "${VKP_INCLUDE_ROOTS}/${name}")
  vkp_include_root("${root}" "${folder}")
  target_include_directories(${name} PRIVATE "${root}")
  target_compile_options(${name} PRIVATE ${VKP_WARNINGS})
  if(NOT arg_LINKS)
    set(arg_LINKS vkpcore)
  endif()
  foreach(library IN LISTS arg_LINKS)
    if(TARGET vkp_${library})
      target_link_libraries(${name} PRIVATE vkp_${library})
    else()
      target_link_libraries(${name} PRIVATE ${library})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VKP_PROGRAMS ${name})
endfunction()
