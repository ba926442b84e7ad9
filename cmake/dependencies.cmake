# Every third-party library comes from Debian's packages (scripts/bootstrap.sh installs them);
# the Windows build finds them cross-built from Debian's sources (scripts/windows-deps.sh).
find_package(PkgConfig REQUIRED)
if(QUELVAR_CLI)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  # The fast reader of the vault items answer and of record documents.
  find_package(simdjson 3.0 REQUIRED)
endif()
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# Asio is header-only (the standalone flavour, without Boost).
add_library(asio_standalone INTERFACE)
target_compile_definitions(asio_standalone INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio_standalone INTERFACE Threads::Threads)
