# Debian's hardening for every build but the sanitizer and fuzzing ones: the flags dpkg-buildflags gives
# with hardening=+all (_FORTIFY_SOURCE, the strong stack protector, format checks, PIE, full RELRO with
# bind-now), so the programs built here and the package carry the same protection as a Debian package
# built by debhelper. _FORTIFY_SOURCE needs optimisation, so a Debug build is left as it is.
if(GCAL_SANITIZE OR GCAL_TSAN OR GCAL_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
endif()
find_program(GCAL_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT GCAL_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags (./dev installs dpkg-dev)")
    return()
endif()

function(gcal_debian_flags variable kind)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${GCAL_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The build type chooses optimisation and debug information; the rest is Debian's.
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g)$")
    set(${variable} ${flags} PARENT_SCOPE)
endfunction()

gcal_debian_flags(gcal_cppflags CPPFLAGS)
gcal_debian_flags(gcal_cxxflags CXXFLAGS)
gcal_debian_flags(gcal_ldflags LDFLAGS)
add_compile_options(${gcal_cppflags} ${gcal_cxxflags})
add_link_options(${gcal_ldflags})
# Executables linked as position-independent, whatever the compiler's default.
include(CheckPIESupported)
check_pie_supported()
set(GCAL_HARDENING_FLAGS "${gcal_cppflags};${gcal_cxxflags};${gcal_ldflags}")
message(STATUS "Debian hardening flags: ${GCAL_HARDENING_FLAGS}")
