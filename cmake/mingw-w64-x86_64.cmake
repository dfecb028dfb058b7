# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour, winpthreads),
# tests run under Wine:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKESTRUNE_BUILD_GUI=OFF
# Libraries cross-built for Windows (libusb, GoogleTest, Qt) are found through
# CMAKE_PREFIX_PATH / KESTRUNE_WINDOWS_PREFIX, never in the Linux system folders.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRUNE_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KESTRUNE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRUNE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRUNE_MINGW_TRIPLE}-windres)

set(KESTRUNE_WINDOWS_PREFIX "" CACHE PATH
    "Folder(s) holding libraries cross-built for Windows (libusb, GoogleTest, Qt)")
set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUNE_MINGW_TRIPLE} ${KESTRUNE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (libusb) looks only in the cross-built libraries, never at the Linux ones. The
# test projects of try_compile read this file again without the prefix: they leave it alone.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRUNE_WINDOWS_PREFIX)
if(KESTRUNE_WINDOWS_PREFIX)
  set(_kestrune_pc_dirs "")
  foreach(_dir IN LISTS KESTRUNE_WINDOWS_PREFIX)
    list(APPEND _kestrune_pc_dirs ${_dir}/lib/pkgconfig)
  endforeach()
  string(REPLACE ";" ":" _kestrune_pc_dirs "${_kestrune_pc_dirs}")
  set(ENV{PKG_CONFIG_LIBDIR} "${_kestrune_pc_dirs}")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# 64-bit file offsets, the reentrant time functions (localtime_r) of the C runtime, and its
# printf of the C standard (%zu, %lld) rather than the system DLL's.
add_compile_definitions(_FILE_OFFSET_BITS=64 _POSIX_THREAD_SAFE_FUNCTIONS __USE_MINGW_ANSI_STDIO=1)

# The C and C++ runtimes and winpthreads linked in: the programs run without mingw's DLLs
# beside them (and under Wine without a WINEPATH).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the test programs through Wine.
find_program(KESTRUNE_WINE NAMES wine)
if(KESTRUNE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRUNE_WINE})
endif()
