# Libraries the engine and its tests build against (Debian 12 packages; scripts/setup-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SDL2 REQUIRED)
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  target_include_directories(SDL2::SDL2 INTERFACE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(SDL2::SDL2 INTERFACE ${SDL2_LIBRARIES})
endif()
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(JPEG REQUIRED)
find_package(ODBC REQUIRED)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  # The cursor test reads the pointer's image back from the X server.
  pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes x11)
endif()
# The geometry tests and benchmark compare with GEOS (C interface).
if(BUILD_TESTING OR GORVAX_BENCH)
  find_package(GEOS CONFIG REQUIRED)
endif()
if(GORVAX_BENCH)
  find_package(benchmark REQUIRED)
  # The JPEG benchmark's peer: TurboJPEG's own interface.
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  # The flood fill benchmark's peer: Leptonica's binary seed fill.
  pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
endif()
