# The layers of the driver, lowest first, and which layers each one may use (include and link).
# The front knows no back end, the back ends know the front, the registry in driver/ knows the
# back ends, and the exported functions sit on top of it all. cmake/CheckLayers.cmake reads the
# same lists, so a new dependency is allowed here or nowhere.
set(TARNWELL_LAYERS platform framework mysqlfront postgres repeater driver api setup)

set(TARNWELL_LAYER_platform_USES platform)
set(TARNWELL_LAYER_framework_USES platform framework)
set(TARNWELL_LAYER_mysqlfront_USES platform framework mysqlfront)
set(TARNWELL_LAYER_postgres_USES platform framework mysqlfront postgres)
# The repeater reaches PostgreSQL databases too, and speaks to them in the PostgreSQL dialect.
set(TARNWELL_LAYER_repeater_USES platform framework mysqlfront postgres repeater)
set(TARNWELL_LAYER_driver_USES platform framework mysqlfront postgres repeater driver)
set(TARNWELL_LAYER_api_USES platform framework driver api)
set(TARNWELL_LAYER_setup_USES platform framework mysqlfront postgres repeater driver api setup)

# Headers of outside libraries that belong to one back end only.
set(TARNWELL_LIBPQ_LAYERS postgres)

# A shared module made of the objects of whole layers, linked with --no-undefined: it fails to link
# as soon as one of these layers calls into a layer that is not listed.
function(tarnwell_module name)
  set(objects)
  set(libraries)
  foreach(layer IN LISTS ARGN)
    list(APPEND objects $<TARGET_OBJECTS:tarnwell_${layer}_objects>)
    list(APPEND libraries ${TARNWELL_LAYER_${layer}_LIBS})
  endforeach()
  add_library(${name} SHARED ${objects})
  target_link_libraries(${name} PRIVATE ${libraries})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()
