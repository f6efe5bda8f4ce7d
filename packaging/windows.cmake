# What a Windows installation needs beside snippora.exe, which the build does not put there:
#  - Qt's DLLs and plugins (platforms, styles, and imageformats for the .ico): through windeployqt
#    on Windows; cross-built on another system, where windeployqt cannot run, the same files are
#    copied from the Qt the build found;
#  - the OpenSSL DLLs that QtNetwork loads at its first HTTPS request: without them every hub
#    request and update download fails;
#  - the shared libraries the program links (SQLite, libzip and theirs, Qt's own dependencies, the
#    MinGW runtime), found by CMake in the folders below; the MSVC runtime through
#    InstallRequiredSystemLibraries.
# Included from packaging.cmake on Windows only.

get_target_property(snippora_qmake Qt5::qmake IMPORTED_LOCATION)
get_filename_component(snippora_qt_dir "${snippora_qmake}" DIRECTORY)
get_filename_component(snippora_qt_dir "${snippora_qt_dir}" DIRECTORY)
snippora_windows_dll_dirs(snippora_dll_dirs)

# OpenSSL: the DLL names carry the major version (libssl-3-x64.dll, libssl-1_1-x64.dll); the ones to
# ship are those the Qt build was made for. Found beside OpenSSL's package or the prefixes when the
# cache variable is left empty.
set(SNIPPORA_OPENSSL_DLLS "" CACHE STRING "The libssl and libcrypto DLLs that QtNetwork loads (a list)")
if(NOT SNIPPORA_OPENSSL_DLLS)
  find_package(OpenSSL QUIET)
  set(openssl_hints ${snippora_dll_dirs})
  if(OPENSSL_INCLUDE_DIR)
    get_filename_component(openssl_root "${OPENSSL_INCLUDE_DIR}" DIRECTORY)
    list(PREPEND openssl_hints "${openssl_root}/bin")
  endif()
  find_file(SNIPPORA_LIBSSL_DLL NAMES libssl-3-x64.dll libssl-1_1-x64.dll HINTS ${openssl_hints} NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  find_file(SNIPPORA_LIBCRYPTO_DLL NAMES libcrypto-3-x64.dll libcrypto-1_1-x64.dll HINTS ${openssl_hints}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT SNIPPORA_LIBSSL_DLL OR NOT SNIPPORA_LIBCRYPTO_DLL)
    message(FATAL_ERROR "The OpenSSL DLLs were not found (looked in: ${openssl_hints}). "
                        "Set SNIPPORA_OPENSSL_DLLS to the libssl and libcrypto DLLs your Qt loads.")
  endif()
  set(SNIPPORA_OPENSSL_DLLS "${SNIPPORA_LIBSSL_DLL};${SNIPPORA_LIBCRYPTO_DLL}")
endif()
install(FILES ${SNIPPORA_OPENSSL_DLLS} DESTINATION .)

if(CMAKE_HOST_WIN32)
  # The DLLs the executables link, collected by packaging.cmake's install(TARGETS) and followed from
  # one DLL to the next; Windows' own (system32 and the Windows folder) stay out.
  install(RUNTIME_DEPENDENCY_SET snippora_runtime_dlls
    DESTINATION .
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    POST_EXCLUDE_REGEXES "[/\\\\][Ss][Yy][Ss][Tt][Ee][Mm]32[/\\\\]" "^[A-Za-z]:[/\\\\][Ww][Ii][Nn][Dd][Oo][Ww][Ss][/\\\\][^/\\\\]*$"
    DIRECTORIES ${snippora_dll_dirs})

  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)

  # windeployqt belongs to the same Qt as qmake; MSYS2 names Qt 5's copy windeployqt-qt5.
  find_program(SNIPPORA_WINDEPLOYQT NAMES windeployqt windeployqt-qt5 HINTS "${snippora_qt_dir}/bin")
  if(NOT SNIPPORA_WINDEPLOYQT)
    message(FATAL_ERROR "windeployqt was not found beside ${snippora_qmake}; set SNIPPORA_WINDEPLOYQT")
  endif()
  # Qt's plugins and whatever of Qt the step above left out, into the installed program's folder.
  install(CODE "
    execute_process(
      COMMAND \"${SNIPPORA_WINDEPLOYQT}\" $<IF:$<CONFIG:Debug>,--debug,--release> --no-translations
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:snippora>\"
      RESULT_VARIABLE windeployqt_result)
    if(NOT windeployqt_result EQUAL 0)
      message(FATAL_ERROR \"windeployqt failed: \${windeployqt_result}\")
    endif()
  ")
else()
  # Cross-built: the DLLs are followed by windows_cross_dlls.cmake (see there why not by CMake's
  # runtime-dependency set), from the installed programs and the plugins below.
  find_program(SNIPPORA_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
  set(snippora_plugins platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll
                       imageformats/qgif.dll imageformats/qjpeg.dll bearer/qgenericbearer.dll)
  set(snippora_installed_programs "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:snippora>"
                                  "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:snippora-updater>")
  foreach(plugin IN LISTS snippora_plugins)
    list(APPEND snippora_installed_programs "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${plugin}")
  endforeach()
  # What windeployqt copies for this program: the platform plugin, the native style, the image
  # formats (the .ico among them), the network's bearer plugin.
  foreach(plugin IN LISTS snippora_plugins)
    get_filename_component(plugin_dir "${plugin}" DIRECTORY)
    if(NOT EXISTS "${snippora_qt_dir}/plugins/${plugin}")
      message(FATAL_ERROR "Qt's plugin ${plugin} is not in ${snippora_qt_dir}/plugins")
    endif()
    install(FILES "${snippora_qt_dir}/plugins/${plugin}" DESTINATION ${plugin_dir})
  endforeach()
  install(CODE "
    set(SNIPPORA_INSTALLED_PROGRAMS \"${snippora_installed_programs}\")
    set(SNIPPORA_DLL_DIRS \"${snippora_dll_dirs}\")
    set(SNIPPORA_OBJDUMP \"${SNIPPORA_MINGW_OBJDUMP}\")
    set(SNIPPORA_DLL_DESTINATION \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  ")
  install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows_cross_dlls.cmake)
endif()

# The installer's Start-menu shortcut starts the program in a per-user data folder, where it keeps
# its history store and log: %LOCALAPPDATA% is written unexpanded into the shortcut, so it is each
# user's own. The installer makes the folder for the user who installs. NSIS takes a shortcut's
# working folder from $OUTDIR.
find_program(SNIPPORA_MAKENSIS makensis)
set(CPACK_NSIS_DISPLAY_NAME "NORLAK:Snippora")
set(CPACK_NSIS_PACKAGE_NAME "NORLAK Snippora") # also the Start-menu folder, where a colon cannot stand
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/resources/app_icon.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/resources/app_icon.ico")
set(CPACK_NSIS_INSTALLED_ICON_NAME app_icon.ico)
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
# The installer is a 64-bit program like the one it installs (NSIS makes a 32-bit one by default,
# which a system without 32-bit support cannot run), and installs into the 64-bit program folder.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# CPack writes these into CPackConfig.cmake inside double quotes and unescaped: hence NSIS's single
# quotes, and backslashes doubled for that one more reading.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  ReadEnvStr $0 LOCALAPPDATA
  CreateDirectory '$0\\NORLAK\\Snippora'
  StrCpy $OUTDIR '%LOCALAPPDATA%\\NORLAK\\Snippora'
  CreateShortCut '$SMPROGRAMS\\$STARTMENU_FOLDER\\NORLAK Snippora.lnk' '$INSTDIR\\snippora.exe' '' '$INSTDIR\\app_icon.ico'
  SetOutPath '$INSTDIR'
]=])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete '$SMPROGRAMS\\$MUI_TEMP\\NORLAK Snippora.lnk'
]=])
