# Lists the shared libraries the delivered programs need, with the Debian
# package each comes from, one "<soname>\t<package>" a line, for the
# installer's check that they are present (it installs nothing itself).
#   cmake -DEXECUTABLES=<files> -DMODULES=<files> -DOUTPUT=<file> -P ListRuntimeLibraries.cmake
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${EXECUTABLES}
  MODULES ${MODULES}
  RESOLVED_DEPENDENCIES_VAR resolved
  UNRESOLVED_DEPENDENCIES_VAR unresolved)
if(unresolved)
  message(FATAL_ERROR "Libraries the programs need are not on this machine: ${unresolved}")
endif()
set(lines "")
foreach(path IN LISTS resolved)
  get_filename_component(soname "${path}" NAME)
  set(package "")
  # The package database names a file by the path it was shipped under:
  # the path found, or the file a link leads to.
  file(REAL_PATH "${path}" real)
  foreach(query "${path}" "${real}")
    if(package STREQUAL "")
      execute_process(COMMAND dpkg-query -S "${query}" OUTPUT_VARIABLE found RESULT_VARIABLE status
                      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(status EQUAL 0 AND found MATCHES "^([^:, ]+)")
        set(package "${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  list(APPEND lines "${soname}\t${package}")
endforeach()
list(REMOVE_DUPLICATES lines)
list(SORT lines)
list(JOIN lines "\n" text)
set(text "${text}\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
