cmake_minimum_required(VERSION 3.25)
# Fails unless a Windows program imports only DLLs that ship with every Windows:
#
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=quelvar-desktop.exe -P check_windows_imports.cmake
#
# A static build must not need the toolchain's runtime DLLs (libstdc++, libgcc,
# libwinpthread) or any library's DLL next to the .exe.
set(system_dlls
    advapi32.dll bcrypt.dll crypt32.dll kernel32.dll msvcrt.dll mswsock.dll ole32.dll
    shell32.dll user32.dll ws2_32.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
if(NOT names)
  message(FATAL_ERROR "${PROGRAM}: no imports found; is it a Windows program?")
endif()
set(foreign)
foreach(line IN LISTS names)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  list(APPEND found "${dll}")
  if(NOT lower IN_LIST system_dlls)
    list(APPEND foreign "${dll}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} imports DLLs that do not ship with Windows: ${foreign}")
endif()
list(JOIN found ", " found)
message(STATUS "${PROGRAM} imports only ${found}")
