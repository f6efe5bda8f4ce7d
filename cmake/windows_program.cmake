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

# The folders that hold the DLLs the Windows programs load (Qt's, those of the prefixes the build
# found its packages in, the compiler's runtime), into <out>; used to collect them into the
# installation and, when cross-built, as Wine's search path for the tests. Call it after Qt is found.
function(snippora_windows_dll_dirs out)
  get_target_property(qmake Qt5::qmake IMPORTED_LOCATION)
  get_filename_component(qt_bin_dir "${qmake}" DIRECTORY)
  get_filename_component(compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
  set(dirs "${qt_bin_dir}")
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND dirs "${prefix}/bin")
  endforeach()
  if(CMAKE_CROSSCOMPILING)
    # MinGW's runtime (libstdc++, libgcc, winpthreads) and what its sysroot carries (zlib) are not
    # beside a cross compiler: ask the compiler where its DLLs lie.
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE found
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${found}" AND EXISTS "${found}")
        get_filename_component(found "${found}" REALPATH)
        get_filename_component(found_dir "${found}" DIRECTORY)
        list(APPEND dirs "${found_dir}")
      endif()
    endforeach()
    foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
      list(APPEND dirs "${root}/bin" "${root}/lib")
    endforeach()
  else()
    list(APPEND dirs "${compiler_dir}")
  endif()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()
