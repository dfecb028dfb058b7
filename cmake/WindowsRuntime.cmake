# Windows programs that link Qt, run from the build folder under Wine (the tests and their
# discovery too): Qt's DLLs and the compiler's runtime copied beside them, and a qt.conf there
# that points Qt at its plugins. The installer lays out its own (packaging/windows).

# The folders of the mingw-w64 runtime DLLs that Qt's DLLs import.
function(kestrune_mingw_runtime_dlls out)
  set(dlls "")
  foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" REALPATH)
    list(APPEND dlls ${path})
  endforeach()
  set(${out} ${dlls} PARENT_SCOPE)
endfunction()

function(kestrune_windows_runtime target)
  if(NOT WIN32)
    return()
  endif()
  kestrune_mingw_runtime_dlls(runtime)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${target}> ${runtime}
            $<TARGET_FILE_DIR:${target}>
    COMMAND_EXPAND_LISTS)
  get_filename_component(qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
  # Wine's drive Z: is the Linux root.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/qt.conf "[Paths]\nPrefix = Z:${qt_prefix}\n")
endfunction()
