cmake_minimum_required(VERSION 3.25)
# Fails unless a Windows program carries what a security review of a Windows binary looks
# for first:
#
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=quelvar.exe -P check_windows_hardening.cmake
#
# - in its PE header, address space layout randomisation over the whole 64-bit space
#   (DYNAMIC_BASE, HIGH_ENTROPY_VA) and no code run from data pages (NX_COMPAT);
# - the application manifest (packaging/windows/application.manifest): started with the
#   caller's rights (asInvoker), the Windows versions it is written for, long paths.
set(flags DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
set(manifest_parts
    "<requestedExecutionLevel level=\"asInvoker\""
    "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"
    "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"
    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
    ">true</longPathAware>")

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed")
endif()
# The characteristics word, then one indented flag name per line.
if(NOT dump MATCHES "\nDllCharacteristics[ \t]+[0-9a-fA-F]+\n(([ \t]+[A-Z_]+\n)*)")
  message(FATAL_ERROR "${PROGRAM}: no DllCharacteristics in its PE header")
endif()
string(REGEX MATCHALL "[A-Z_]+" present "${CMAKE_MATCH_1}")
set(missing)
foreach(flag IN LISTS flags)
  if(NOT flag IN_LIST present)
    list(APPEND missing ${flag})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${PROGRAM} lacks ${missing} (it has: ${present})")
endif()

file(READ ${PROGRAM} image HEX)
foreach(part IN LISTS manifest_parts)
  string(HEX "${part}" part_hex)
  string(FIND "${image}" "${part_hex}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM}: its embedded manifest lacks ${part}")
  endif()
endforeach()
message(STATUS "${PROGRAM} has ${flags} and its manifest")
