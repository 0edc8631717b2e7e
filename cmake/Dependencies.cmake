# Libraries the engine and its tests build against (Debian 12 packages; scripts/setup-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# SDL: the static build of Debian's source that scripts/build-sdl2.sh installs (its back ends are
# loaded when first used), else Debian's shared library (which links every back end at start).
# The sanitizer build keeps Debian's: the static SDL closes the desktop bus library again when no
# bus answers, and LeakSanitizer then reports what that library kept as leaks of an unknown module.
set(GORVAX_SDL2_PREFIX "/usr/local/lib/gorvax-sdl2" CACHE PATH "Where scripts/build-sdl2.sh installed SDL")
set(GORVAX_SDL2_TARGETS "${GORVAX_SDL2_PREFIX}/lib/cmake/SDL2/SDL2staticTargets.cmake")
if(EXISTS "${GORVAX_SDL2_TARGETS}" AND NOT GORVAX_SANITIZE)
  include("${GORVAX_SDL2_TARGETS}")
  message(STATUS "SDL: static, from ${GORVAX_SDL2_PREFIX}")
  set(GORVAX_SDL2_STATIC ON)
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  target_link_libraries(SDL2::SDL2 INTERFACE SDL2::SDL2-static)
  # Programs export their SDL, so that a plug-in they load calls the same copy (one event queue).
  target_link_options(SDL2::SDL2 INTERFACE "LINKER:--export-dynamic-symbol=SDL_*")
else()
  set(GORVAX_SDL2_STATIC OFF)
  find_package(SDL2 REQUIRED)
endif()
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
  # The HTTP benchmark's peer: libcurl's easy interface.
  pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
endif()
