# The layers of the driver, lowest first, and which layers each one may use (include and link).
# A layer is a folder. The framework's rooms are layers of their own: the settings and the text
# helpers at the bottom, then the call trace and the diagnostics, the descriptors with the value
# conversion, the result sets, and the handles on top. The front knows no back end; the dialects
# (what a database's SQL and literals look like: the front's TargetDialect for each database) know
# the front; the back ends know the front and the dialects but not each other; the registry in
# driver/ knows the back ends, and the exported functions sit on top of it all.
# cmake/CheckLayers.cmake reads the same lists, so a new dependency is allowed here or nowhere.
set(TARNWELL_FRAMEWORK_ROOMS framework/settings framework/text framework/trace framework/diagnostics
    framework/descriptors framework/results framework/handles)
set(TARNWELL_LAYERS platform ${TARNWELL_FRAMEWORK_ROOMS} mysqlfront dialect postgres repeater driver api setup)
# Headers outside every room that any layer may include: the ODBC headers and their type classes.
set(TARNWELL_COMMON_HEADERS framework/Odbc.h framework/SqlTypes.h)

set(TARNWELL_LAYER_platform_USES platform)
set(TARNWELL_LAYER_framework/settings_USES framework/settings)
set(TARNWELL_LAYER_framework/text_USES framework/settings framework/text)
# The trace reaches its environment through TraceTarget, which the environment implements.
set(TARNWELL_LAYER_framework/trace_USES framework/settings framework/text framework/trace)
set(TARNWELL_LAYER_framework/diagnostics_USES framework/settings framework/text framework/diagnostics)
# A descriptor reaches its connection and the statements that use it through DescriptorConnection
# and DescriptorUser, a result set its statement through ResultOwner.
set(TARNWELL_LAYER_framework/descriptors_USES framework/settings framework/text framework/trace
    framework/diagnostics framework/descriptors)
set(TARNWELL_LAYER_framework/results_USES framework/settings framework/text framework/trace framework/diagnostics
    framework/descriptors framework/results)
set(TARNWELL_LAYER_framework/handles_USES ${TARNWELL_FRAMEWORK_ROOMS})
set(TARNWELL_LAYER_mysqlfront_USES platform ${TARNWELL_FRAMEWORK_ROOMS} mysqlfront)
set(TARNWELL_LAYER_dialect_USES platform ${TARNWELL_FRAMEWORK_ROOMS} mysqlfront dialect)
set(TARNWELL_LAYER_postgres_USES platform ${TARNWELL_FRAMEWORK_ROOMS} mysqlfront dialect postgres)
# The repeater reaches PostgreSQL databases too, and speaks to them in the PostgreSQL dialect, which
# it finds in dialect/ beside DB2's: it needs nothing of the libpq back end.
set(TARNWELL_LAYER_repeater_USES platform ${TARNWELL_FRAMEWORK_ROOMS} mysqlfront dialect repeater)
set(TARNWELL_LAYER_driver_USES platform ${TARNWELL_FRAMEWORK_ROOMS} mysqlfront dialect postgres repeater driver)
set(TARNWELL_LAYER_api_USES platform ${TARNWELL_FRAMEWORK_ROOMS} driver api)
set(TARNWELL_LAYER_setup_USES platform ${TARNWELL_FRAMEWORK_ROOMS} mysqlfront dialect postgres repeater driver api
    setup)

# Headers of outside libraries that belong to one back end only.
set(TARNWELL_LIBPQ_LAYERS postgres)

# The layer's name as a piece of a target name ("framework/trace" -> "framework_trace").
function(tarnwell_layer_id layer out)
  string(MAKE_C_IDENTIFIER ${layer} id)
  set(${out} ${id} PARENT_SCOPE)
endfunction()

# A shared module made of the objects of whole layers, linked with --no-undefined: it fails to link
# as soon as one of these layers calls into a layer that is not listed.
function(tarnwell_module name)
  set(objects)
  set(libraries)
  foreach(layer IN LISTS ARGN)
    tarnwell_layer_id(${layer} id)
    list(APPEND objects $<TARGET_OBJECTS:tarnwell_${id}_objects>)
    list(APPEND libraries ${TARNWELL_LAYER_${layer}_LIBS})
  endforeach()
  add_library(${name} SHARED ${objects})
  target_link_libraries(${name} PRIVATE ${libraries})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()
