# Run by the uninstall target (cmake --build build --target uninstall): removes the files the last
# cmake --install of this build put in place, as install_manifest.txt lists them, and nothing else.
# The driver's registration in odbcinst.ini is not a file of the install: vantrelo-setup
# uninstall-driver (or odbcinst -u -d -n "Brimel Tarnwell") removes it.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to remove: ${MANIFEST} is missing, so this build has not been installed "
                      "(or was uninstalled already).")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(path IN LISTS installed)
  set(target "$ENV{DESTDIR}${path}")
  if(IS_SYMLINK "${target}" OR EXISTS "${target}")
    message(STATUS "Removing ${target}")
    file(REMOVE "${target}")
    if(IS_SYMLINK "${target}" OR EXISTS "${target}")
      message(FATAL_ERROR "Could not remove ${target}")
    endif()
  else()
    message(STATUS "Already gone: ${target}")
  endif()
endforeach()
file(REMOVE "${MANIFEST}")
