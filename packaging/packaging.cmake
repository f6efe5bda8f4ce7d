# Installation and packages: `cmake --install`, and `cpack` (a .deb on Linux; a ZIP, and an NSIS
# installer where makensis is present, on Windows).
#
# The program finds its icon through install_layout::data_folder (src/common/install_layout.h):
# beside the executable on Windows, in ../share/snippora elsewhere. The destinations below follow
# that rule, which is why they are fixed paths rather than GNUInstallDirs variables.

set(SNIPPORA_PACKAGE_MAINTAINER "NORLAK <support@${SNIPPORA_WEB_HOST}>" CACHE STRING
    "Maintainer named in the packages (\"Name <address>\")")

if(WIN32)
  set(snippora_bin_destination .)
  set(snippora_data_destination .)
else()
  set(snippora_bin_destination bin)
  set(snippora_data_destination share/snippora)
endif()

# The helper is also carried inside the program (src/update); the installed copy beside the program
# is for running it by hand. On Windows the DLLs both link are collected for windows.cmake (when
# cross-built, windows.cmake follows them itself).
if(WIN32 AND CMAKE_HOST_WIN32)
  set(snippora_dependency_set RUNTIME_DEPENDENCY_SET snippora_runtime_dlls)
endif()
install(TARGETS snippora snippora-updater ${snippora_dependency_set} RUNTIME DESTINATION ${snippora_bin_destination})
install(FILES ${PROJECT_SOURCE_DIR}/resources/app_icon.ico DESTINATION ${snippora_data_destination})

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
else()
  # The desktop entry runs the launcher, which starts the program in a per-user data folder.
  install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/linux/snippora-launcher DESTINATION bin)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/linux/snippora.desktop DESTINATION share/applications)
  # The frames of resources/app_icon.ico as PNG files, made once with ImageMagick:
  #   convert 'resources/app_icon.ico[N]' -strip PNG:resources/icons/snippora-SIZE.png
  # The package test checks that they still match the .ico.
  foreach(size 16 32 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/snippora-${size}.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME snippora.png)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME snippora)
set(CPACK_PACKAGE_VENDOR NORLAK)
set(CPACK_PACKAGE_CONTACT "${SNIPPORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard history for the desktop")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "NORLAK:Snippora watches the clipboard and keeps every text you copy in a\n"
    "local history. It copies an entry back on double-click, deletes entries,\n"
    "saves them as JSON, plain text or CSV, hands them to the mail program, and\n"
    "lives on in the system tray.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "NORLAK Snippora")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(SNIPPORA_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.${SNIPPORA_WEB_HOST}")
  # Depends from the libraries the binaries link, through dpkg-shlibdeps (package dpkg-dev).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
