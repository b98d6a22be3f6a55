# Run by `cmake --install` before it installs anything: adds to
# ORVALE_CREATED_LIST each directory of ORVALE_INSTALL_DIRS (relative to the
# prefix, or absolute) that is missing, and each missing one above it, as
# the install will make them. The uninstall target removes these again. A
# component installed alone has a list of its own, as it has a manifest.
if(CMAKE_INSTALL_COMPONENT)
  string(REGEX REPLACE "\\.txt$" "_${CMAKE_INSTALL_COMPONENT}.txt" ORVALE_CREATED_LIST "${ORVALE_CREATED_LIST}")
endif()
set(created)
if(EXISTS "${ORVALE_CREATED_LIST}")
  file(STRINGS "${ORVALE_CREATED_LIST}" created)
endif()
foreach(dir ${ORVALE_INSTALL_DIRS})
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  # Listed as the manifest lists files: without DESTDIR.
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${dir}")
    list(APPEND created "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
if(created)
  list(REMOVE_DUPLICATES created)
  list(JOIN created "\n" text)
  file(WRITE "${ORVALE_CREATED_LIST}" "${text}\n")
endif()
