# The public web root certificates that quelvar trusts, compiled into the binary so that
# TLS verification never depends on the certificate store of the machine it runs on.
#
# Included from quelvar-cli/CMakeLists.txt, this file adds a build step that turns
# Debian's copy of Mozilla's root list (one PEM file per root) into a generated C++
# source for quelvar_core. Run with `cmake -P`, it performs that step.

set(QUELVAR_ROOTS_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH
    "Directory of PEM root certificates to embed (Debian's ca-certificates package)")

if(CMAKE_SCRIPT_MODE_FILE)
  # Build step: concatenate every root, in name order, into one raw string literal.
  file(GLOB roots "${ROOTS_DIR}/*.crt")
  list(SORT roots)
  list(LENGTH roots count)
  if(count EQUAL 0)
    message(FATAL_ERROR "no root certificates found in ${ROOTS_DIR}")
  endif()
  set(bundle "")
  foreach(root IN LISTS roots)
    file(READ "${root}" pem)
    string(APPEND bundle "${pem}\n")
  endforeach()
  string(FIND "${bundle}" ")qvroots\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "a root certificate file contains the literal's delimiter")
  endif()
  file(WRITE "${OUTPUT}.tmp"
    "// Generated at build time from ${ROOTS_DIR} (${count} roots). Do not edit.\n"
    "#include \"api/embedded_roots.h\"\n\n"
    "namespace quelvar {\n\n"
    "namespace {\n"
    "constexpr char kRoots[] = R\"qvroots(${bundle})qvroots\";\n"
    "}  // namespace\n\n"
    "std::string_view embedded_root_certificates() { return {kRoots, sizeof(kRoots) - 1}; }\n"
    "std::size_t embedded_root_certificate_count() { return ${count}; }\n\n"
    "}  // namespace quelvar\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

file(GLOB QUELVAR_ROOT_FILES CONFIGURE_DEPENDS "${QUELVAR_ROOTS_DIR}/*.crt")
if(NOT QUELVAR_ROOT_FILES)
  message(FATAL_ERROR "No root certificates in ${QUELVAR_ROOTS_DIR}: install Debian's ca-certificates package "
                      "(scripts/bootstrap.sh) or set QUELVAR_ROOTS_DIR")
endif()

set(QUELVAR_ROOTS_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_roots.cpp")
add_custom_command(
  OUTPUT "${QUELVAR_ROOTS_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" -DROOTS_DIR=${QUELVAR_ROOTS_DIR} -DOUTPUT=${QUELVAR_ROOTS_SOURCE}
          -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS ${QUELVAR_ROOT_FILES} "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Embedding ${QUELVAR_ROOTS_DIR} root certificates"
  VERBATIM)
target_sources(quelvar_core PRIVATE "${QUELVAR_ROOTS_SOURCE}")
