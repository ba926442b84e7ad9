# Cross build for Windows x86-64 with Debian's mingw-w64 toolchain (posix threads, so
# std::thread and std::mutex work). Programs are linked statically: each .exe imports
# only DLLs that ship with Windows.
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DQUELVAR_WINDOWS_DEPS=$(bash scripts/windows-deps.sh --prefix)
#
# Tests run under wine (CMAKE_CROSSCOMPILING_EMULATOR) in a private prefix kept in the
# build folder, never the user's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELVAR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELVAR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELVAR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELVAR_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUELVAR_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUELVAR_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${QUELVAR_MINGW_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${QUELVAR_MINGW_TRIPLE}-strip CACHE FILEPATH "")

# Windows 10 API level; the C++ runtime, libgcc and winpthread go into the .exe.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Stack buffers guarded by a canary; mingw's libssp is linked in statically like the rest
# (the imports check fails if it ever comes as a DLL).
set(CMAKE_C_FLAGS_INIT "-fstack-protector-strong")
set(CMAKE_CXX_FLAGS_INIT "-fstack-protector-strong")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -fstack-protector-strong")
# Windows refuses to start a program that asks for a newer system than it is: 6.2 is
# Windows 8, the first whose job objects nest (the child of `quelvar run` is held in one).
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " -Wl,--major-subsystem-version,6,--minor-subsystem-version,2,--major-os-version,6,--minor-os-version,2")

# The cross-built libraries (scripts/windows-deps.sh) are the only place searched for
# libraries and packages; programs still come from the build machine.
if(QUELVAR_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUELVAR_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${QUELVAR_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${QUELVAR_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${QUELVAR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every test program runs under wine, in the build folder's own prefix, without
# wine's diagnostics on standard error.
find_program(QUELVAR_WINE wine REQUIRED)
if(CMAKE_BINARY_DIR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${QUELVAR_WINE})
endif()
