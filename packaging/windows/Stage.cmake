# Lays out in STAGE what the installer installs, as it will lie on the Windows machine: the three
# programs, the Qt plugins (platform, style), the Qt libraries and the mingw-w64 runtime they
# import (CollectDlls.cmake), Qt's own French and German texts with a qt.conf that points Qt at
# them, the icon, the licence, the WinUSB driver file when there is one; all binaries stripped.
# Then writes UNINSTALL_LIST: the uninstaller's lines for exactly these files and folders.
#   cmake -DINPUTS=<file> -P Stage.cmake
# INPUTS sets STAGE, UNINSTALL_LIST, PROGRAMS, PLUGINS ("kind|path" items), SEARCH_DIRS, OBJDUMP,
# STRIP, SYSTEM_DIR, TRANSLATIONS, EXTRA_FILES and DRIVER_FILES (into driver/).
cmake_minimum_required(VERSION 3.25)
include(${INPUTS})
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(COPY ${PROGRAMS} ${EXTRA_FILES} DESTINATION "${STAGE}")

# PLUGINS: "kind|path" pairs, e.g. "platforms|/.../qwindows.dll".
set(plugin_files "")
foreach(entry IN LISTS PLUGINS)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 kind)
  list(GET parts 1 path)
  file(COPY "${path}" DESTINATION "${STAGE}/${kind}")
  get_filename_component(name "${path}" NAME)
  list(APPEND plugin_files "${STAGE}/${kind}/${name}")
endforeach()

if(DRIVER_FILES)
  file(COPY ${DRIVER_FILES} DESTINATION "${STAGE}/driver")
endif()
if(TRANSLATIONS)
  file(COPY ${TRANSLATIONS} DESTINATION "${STAGE}/translations")
endif()
# Qt finds its plugins beside the programs, and its translations in translations/.
file(WRITE "${STAGE}/qt.conf" "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")

file(GLOB programs_staged "${STAGE}/*.exe")
set(FILES ${programs_staged} ${plugin_files})
set(DESTINATION "${STAGE}")
include("${CMAKE_CURRENT_LIST_DIR}/CollectDlls.cmake")

file(GLOB_RECURSE binaries "${STAGE}/*.exe" "${STAGE}/*.dll")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND "${STRIP}" --strip-unneeded "${binary}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Stage.cmake: ${STRIP} ${binary} failed")
  endif()
endforeach()

# Files first, then their folders, deepest first, in Windows' spelling.
file(GLOB_RECURSE staged RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT staged)
set(lines "")
set(folders "")
foreach(relative IN LISTS staged)
  string(REPLACE "/" "\\" windows "${relative}")
  string(APPEND lines "  Delete \"$INSTDIR\\${windows}\"\n")
  get_filename_component(folder "${relative}" DIRECTORY)
  while(folder)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows "${folder}")
  string(APPEND lines "  RMDir \"$INSTDIR\\${windows}\"\n")
endforeach()
file(WRITE "${UNINSTALL_LIST}" "${lines}")
list(LENGTH staged count)
message(STATUS "Stage.cmake: ${count} files in ${STAGE}")
