# Run at install time of a Windows build cross-built on another system: copies into the installed
# folder the DLLs that the installed programs load, followed from one DLL to the next. CMake's own
# runtime-dependency sets cannot do it there: they look imported names up in lower case, which a
# case-sensitive file system does not find (Qt5Core.dll). Names are matched here as Windows
# matches them, without regard to case. Only DLLs found in SNIPPORA_DLL_DIRS are followed (those
# of Qt, MinGW's runtime and the libraries); every other import is Windows' own.
# Set before it runs: SNIPPORA_INSTALLED_PROGRAMS (paths inside the installed folder),
# SNIPPORA_DLL_DIRS, SNIPPORA_OBJDUMP, SNIPPORA_DLL_DESTINATION.

cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW) # if(IN_LIST)

foreach(dir IN LISTS SNIPPORA_DLL_DIRS)
  file(GLOB dlls LIST_DIRECTORIES false "${dir}/*.dll" "${dir}/*.DLL")
  foreach(dll IN LISTS dlls)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" key)
    if(NOT DEFINED "found_${key}")
      set("found_${key}" "${dll}")
    endif()
  endforeach()
endforeach()

set(pending ${SNIPPORA_INSTALLED_PROGRAMS})
set(copied "")
while(pending)
  list(POP_FRONT pending module)
  execute_process(COMMAND "${SNIPPORA_OBJDUMP}" -p "${module}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump could not read ${module}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" name "${import}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" key)
    if(NOT DEFINED "found_${key}" OR key IN_LIST copied)
      continue()
    endif()
    list(APPEND copied "${key}")
    set(source "${found_${key}}")
    file(INSTALL DESTINATION "${SNIPPORA_DLL_DESTINATION}" TYPE SHARED_LIBRARY FILES "${source}"
         FOLLOW_SYMLINK_CHAIN)
    get_filename_component(source_name "${source}" NAME)
    list(APPEND pending "${SNIPPORA_DLL_DESTINATION}/${source_name}")
  endforeach()
endwhile()
cmake_policy(POP)
