# Fails when a source file includes a header of a layer that its own layer may not use
# (cmake/Layers.cmake), when a file of a layered folder belongs to no layer, or when a back end's
# outside library is included outside that back end.
# Run as: cmake -DSOURCE_DIR=<repository> -P cmake/CheckLayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# The layer that holds a path (a folder or a file of it), the longest layer folder that contains it;
# empty when none does.
function(layer_of path out)
  set(found "")
  set(foundLength 0)
  foreach(layer IN LISTS TARNWELL_LAYERS)
    string(LENGTH ${layer} length)
    if((path STREQUAL layer OR path MATCHES "^${layer}/") AND length GREATER foundLength)
      set(found ${layer})
      set(foundLength ${length})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(violations "")

# Every source of a folder that holds layers belongs to one of them (or is a common header), so that
# a new room cannot slip past the check.
set(layered_roots)
foreach(layer IN LISTS TARNWELL_LAYERS)
  string(REGEX REPLACE "/.*" "" root ${layer})
  list(APPEND layered_roots ${root})
endforeach()
list(REMOVE_DUPLICATES layered_roots)
foreach(root IN LISTS layered_roots)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${root}/*.cpp ${SOURCE_DIR}/${root}/*.h)
  foreach(file IN LISTS files)
    layer_of(${file} owner)
    list(FIND TARNWELL_COMMON_HEADERS ${file} common)
    if("${owner}" STREQUAL "" AND common EQUAL -1)
      string(APPEND violations "  ${file}: belongs to no layer of cmake/Layers.cmake\n")
    endif()
  endforeach()
endforeach()

foreach(layer IN LISTS TARNWELL_LAYERS)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
  foreach(file IN LISTS files)
    # A file of a room nested in this layer's folder is that room's.
    layer_of(${file} owner)
    if(NOT "${owner}" STREQUAL "${layer}")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+/[^\"]*)\"")
        layer_of(${CMAKE_MATCH_1} used)
        if(NOT "${used}" STREQUAL "")
          list(FIND TARNWELL_LAYER_${layer}_USES ${used} allowed)
          if(allowed EQUAL -1)
            string(APPEND violations "  ${file}: ${layer}/ may not include ${used}/\n")
          endif()
        endif()
      elseif(line MATCHES "libpq-fe\\.h")
        list(FIND TARNWELL_LIBPQ_LAYERS ${layer} allowed)
        if(allowed EQUAL -1)
          string(APPEND violations "  ${file}: libpq belongs to postgres/ only\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Layering broken:\n${violations}")
endif()
