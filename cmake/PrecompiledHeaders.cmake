# Precompiled third-party headers. Nearly every test and window source parses GoogleTest's and
# Qt's headers, which costs more than compiling the source itself. Builds that compile every
# source once (CI's sanitizer builds) precompile them, once per target. Off by default: a
# compiler cache shares no object built on a precompiled header between build folders.
option(KESTRUNE_PRECOMPILE_HEADERS
  "Precompile GoogleTest's and Qt's headers in each target that uses them" OFF)

# Every target that links `library`, directly or through other libraries, precompiles `headers`.
function(kestrune_precompile_for_users library)
  if(KESTRUNE_PRECOMPILE_HEADERS)
    set_property(TARGET ${library} APPEND PROPERTY INTERFACE_PRECOMPILE_HEADERS ${ARGN})
  endif()
endfunction()
