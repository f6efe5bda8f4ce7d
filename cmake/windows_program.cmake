# The Windows form of an executable: its subsystem and its application manifest.
#   snippora_windows_program(<target> GUI|CONSOLE MANIFEST <file>)
# GUI builds a program that Windows starts without a console window (a console program started
# from Explorer gets one, and closing it ends the program); CONSOLE keeps the console subsystem.
# The manifest is embedded as resource 1 of type 24, the one Windows reads at start. Elsewhere
# the function does nothing. The program's build and the cross-built checks in tests/windows
# both use it.
if(WIN32)
  enable_language(RC)
endif()

function(snippora_windows_program target)
  cmake_parse_arguments(W "GUI;CONSOLE" "MANIFEST" "" ${ARGN})
  if(W_GUI STREQUAL W_CONSOLE)
    message(FATAL_ERROR "snippora_windows_program(${target}): say GUI or CONSOLE")
  endif()
  if(NOT WIN32)
    return()
  endif()
  if(W_GUI)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
  if(W_MANIFEST)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
    file(TO_CMAKE_PATH "${W_MANIFEST}" manifest)
    file(GENERATE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${W_MANIFEST})
    if(MSVC)
      # The linker would embed a manifest of its own as the same resource.
      target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
  endif()
endfunction()
