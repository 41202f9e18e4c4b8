# The layering as the build declares it. tests/cli/layers_test.cpp holds every
# source of the build to it, by what the compiler itself says each source
# includes, so no way of writing an include gets past it.
#
#   kelvaro_layer(<target> [PRIVATE_HEADERS <pattern>...])
#     <target> is the library of a layer, whose sources and headers are the
#     folder of the CMakeLists.txt that calls this. Each pattern is a file name
#     in that folder, * and ? allowed, and names headers that only the layer
#     itself and its own tests may include; the layer's other headers are for
#     every target that links it. A new private header is one more pattern, or
#     none when a pattern already matches its name.
#
#   kelvaro_tests_inside(<target> <layer target>...)
#     <target> holds tests of those layers: it may include their headers, the
#     private ones too, whether or not it links them. kelvaro_test() declares
#     this itself for a test folder named like a layer's folder (tests/kit/).
#
#   kelvaro_write_layer_rules(<file>)
#     Writes what the check reads, once every target exists: the layers, their
#     private headers, and for every target the layers it links and those it
#     tests.

function(kelvaro_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "PRIVATE_HEADERS")
  set_property(GLOBAL APPEND PROPERTY KELVARO_LAYERS ${target})
  set_target_properties(${target} PROPERTIES
    KELVARO_LAYER_FOLDER "${CMAKE_CURRENT_SOURCE_DIR}"
    KELVARO_PRIVATE_HEADERS "${LAYER_PRIVATE_HEADERS}")
endfunction()

function(kelvaro_tests_inside target)
  set_property(TARGET ${target} APPEND PROPERTY KELVARO_TESTS_INSIDE ${ARGN})
endfunction()

# The layer whose folder has the name <folder>, or nothing.
function(kelvaro_layer_named folder out)
  set(found "")
  get_property(layers GLOBAL PROPERTY KELVARO_LAYERS)
  foreach(layer IN LISTS layers)
    get_target_property(layer_folder ${layer} KELVARO_LAYER_FOLDER)
    get_filename_component(name "${layer_folder}" NAME)
    if(name STREQUAL folder)
      set(found ${layer})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every target defined in <dir> and the folders below it.
function(_kelvaro_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kelvaro_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Every target that <target> links, directly or through the targets it links.
function(_kelvaro_linked target out)
  set(seen "")
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(more "${item}" INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND queue ${more})
    endif()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(kelvaro_write_layer_rules file)
  get_property(layers GLOBAL PROPERTY KELVARO_LAYERS)
  set(text "root\t${PROJECT_SOURCE_DIR}\nbuild\t${PROJECT_BINARY_DIR}\n")
  foreach(layer IN LISTS layers)
    get_target_property(folder ${layer} KELVARO_LAYER_FOLDER)
    string(APPEND text "layer\t${layer}\t${folder}\n")
    get_target_property(patterns ${layer} KELVARO_PRIVATE_HEADERS)
    foreach(pattern IN LISTS patterns)
      string(APPEND text "private\t${layer}\t${pattern}\n")
    endforeach()
  endforeach()
  _kelvaro_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    _kelvaro_linked(${target} linked)
    set(line "target\t${target}")
    foreach(item IN LISTS linked)
      if(item IN_LIST layers)
        string(APPEND line "\t${item}")
      endif()
    endforeach()
    string(APPEND text "${line}\n")
    get_target_property(inside ${target} KELVARO_TESTS_INSIDE)
    if(inside)
      list(JOIN inside "\t" inside)
      string(APPEND text "inside\t${target}\t${inside}\n")
    endif()
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()
