# Debian's default hardening, for every build of the program: stack
# protection, control-flow protection, a position-independent executable
# with a read-only relocation table, and fortified libc calls where the
# build optimises (fortification needs it). Flags from the environment, as
# dpkg-buildflags hands them, come on top: CXXFLAGS and LDFLAGS through
# CMake itself, CPPFLAGS through CMAKE_CXX_FLAGS_INIT (top CMakeLists.txt).
option(VARNOK_HARDENING "Build with Debian's default hardening flags" ON)

add_library(varnok_hardening INTERFACE)
if(VARNOK_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  target_compile_options(varnok_hardening INTERFACE
    -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  # A level chosen from outside wins; two different ones would clash.
  if(NOT "${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(varnok_hardening INTERFACE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(varnok_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endif()
