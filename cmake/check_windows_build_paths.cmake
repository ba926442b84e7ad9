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
# A folder counts where it ends a name: at the end of the text or before a separator or
# a quote. (The embedded root certificates are base64, which holds "/usr" followed by
# letters here and there by chance.)
set(found)
foreach(text IN LISTS narrow wide)
  foreach(folder IN LISTS FOLDERS)
    string(LENGTH "${folder}" folder_length)
    set(rest "${text}")
    set(offset 0)
    while(TRUE)
      string(FIND "${rest}" "${folder}" at)
      if(at EQUAL -1)
        break()
      endif()
      math(EXPR after "${at} + ${folder_length}")
      string(SUBSTRING "${rest}" ${after} 1 next)
      if(NOT next MATCHES "^[A-Za-z0-9_.+-]$")
        math(EXPR where "${offset} + ${at}")
        set(from 0)
        if(where GREATER 60)
          math(EXPR from "${where} - 60")
        endif()
        string(SUBSTRING "${text}" ${from} 160 around)
        list(APPEND found "${folder} in \"${around}\"")
        break()
      endif()
      math(EXPR skip "${at} + 1")
      string(SUBSTRING "${rest}" ${skip} -1 rest)
      math(EXPR offset "${offset} + ${skip}")
    endwhile()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "${PROGRAM} names folders of the build machine:\n  ${found}")
endif()
message(STATUS "${PROGRAM} names none of: ${FOLDERS}")
