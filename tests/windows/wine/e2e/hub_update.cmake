# The hub and the update installation end to end under Wine. Both run a second configuration of the
# program, built as a production build (it offers updates) whose hub address is a loopback HTTPS
# server that the scripts start in their own network namespace (hub_server.py, with the build's
# throwaway test certificate). Qt on Windows trusts only the roots of the system's certificate
# store, so trust_ca.exe puts the test CA into the ROOT store of the test's own prefix.
# Included from CMakeLists.txt beside this file, in the cross-built Windows build.
include(ExternalProject)

# Any port will do: the server and the program share a network namespace of their own.
set(snippora_hub_port 48443)
set(snippora_hub_program_dir ${CMAKE_CURRENT_BINARY_DIR}/hub-program)
set(snippora_hub_installed ${CMAKE_CURRENT_BINARY_DIR}/hub-installed)

# The same sources, the same toolchain, only the program and its helper built, then installed as a
# user gets it. Built every time, so that it follows the sources (a check costs a second).
ExternalProject_Add(snippora_hub_program
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${snippora_hub_program_dir}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
             -DCMAKE_BUILD_TYPE=Release
             -DSNIPPORA_BUILD_TESTS=OFF
             -DSNIPPORA_PRODUCTION_MODE=ON
             -DSNIPPORA_API_URL=https://127.0.0.1:${snippora_hub_port}/hub/db/app-api.php
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target snippora snippora-updater
  INSTALL_COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --prefix ${snippora_hub_installed}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${snippora_hub_installed}/snippora.exe ${snippora_hub_installed}/snippora-updater.exe
  USES_TERMINAL_BUILD ON)

add_executable(trust_ca ${CMAKE_CURRENT_LIST_DIR}/trust_ca.c)
set_target_properties(trust_ca PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
target_compile_definitions(trust_ca PRIVATE UNICODE _UNICODE)
target_link_libraries(trust_ca PRIVATE crypt32)
if(MINGW)
  # No DLL of the compiler's runtime: the program runs in a bare prefix.
  target_link_options(trust_ca PRIVATE -municode -static)
endif()

# hub_e2e.sh / update_e2e.sh WINE INSTALLED PROGRAM TRUST_CA TLS_DIR PORT: INSTALLED, the default
# build's installation, is not used; PROGRAM is the production build's. About 15 and 30 seconds.
set(snippora_hub_e2e_args ${snippora_hub_installed} $<TARGET_FILE:trust_ca> ${SNIPPORA_TEST_TLS_DIR} ${snippora_hub_port})
snippora_wine_e2e(hub 180 ${snippora_hub_e2e_args})
snippora_wine_e2e(update 240 ${snippora_hub_e2e_args})
# Their program is the one built above: the default installation's fixture is not needed.
set_tests_properties(e2e_windows_hub e2e_windows_update PROPERTIES FIXTURES_REQUIRED "")
