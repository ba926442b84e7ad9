cmake_minimum_required(VERSION 3.25)
# Fails if a Windows program, stripped as the archive ships it, names a folder of the
# machine that built it:
#
#   cmake -DSTRIP=x86_64-w64-mingw32-strip -DPROGRAM=quelvar.exe \
#     "-DFOLDERS=/usr;/etc;$HOME;<libraries cache>;<source>;<build>" -P check_windows_build_paths.cmake
#
# Windows reads a path without a drive letter on the current drive, where any user may
# be able to create it: a folder of this machine left in a program is a place the
# program might read from on someone else's. Every string of the whole file is searched,
# in 8-bit text and in UTF-16.
get_filename_component(name ${PROGRAM} NAME)
set(shipped ${CMAKE_CURRENT_BINARY_DIR}/${name}.paths-check)
execute_process(COMMAND ${STRIP} -o ${shipped} ${PROGRAM} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${STRIP} ${PROGRAM} failed")
endif()
file(STRINGS ${shipped} narrow)
file(STRINGS ${shipped} wide ENCODING UTF-16LE)
file(REMOVE ${shipped})
if(NOT narrow)
  message(FATAL_ERROR "${PROGRAM}: no strings found; is it a program?")
endif()
set(found)
foreach(text IN LISTS narrow wide)
  foreach(folder IN LISTS FOLDERS)
    string(FIND "${text}" "${folder}" at)
    if(NOT at EQUAL -1)
      # The text around it, not the whole run of printable bytes it was found in.
      set(from 0)
      if(at GREATER 60)
        math(EXPR from "${at} - 60")
      endif()
      string(SUBSTRING "${text}" ${from} 160 around)
      list(APPEND found "${folder} in \"${around}\"")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "${PROGRAM} names folders of the build machine:\n  ${found}")
endif()
message(STATUS "${PROGRAM} names none of: ${FOLDERS}")
