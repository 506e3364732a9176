# Debian's hardening for the optimised builds, the ones users run and the package is made from:
# the compiler and linker flags of every hardening feature, as dpkg-buildflags gives them to Debian's
# own packages (DEB_BUILD_MAINT_OPTIONS=hardening=+all), so the set follows the system's policy.
# Of what it gives, the optimisation level, the debug information and the path mapping are left to
# CMake's build type; everything else is kept. What older releases of dpkg do not give yet is asked
# for on top: stack clash protection, control flow protection on x86 (as dpkg's "branch" feature
# gives it), and position independent executables.
#
# Instrumented builds go without: the sanitizers bring their own checks, and _FORTIFY_SOURCE needs
# optimisation, which the sanitizer and plain Debug builds do not have. VORLIX_HARDENING=OFF leaves
# it out of an optimised build too, to measure its cost beside the hardened one. A Windows build
# goes without as well: dpkg's flags are for ELF programs (mingw-w64's linker sets the protections
# of a Windows program itself: address space layout randomisation and no-execute data).
if(NOT VORLIX_HARDENING OR VORLIX_SANITIZE OR VORLIX_FUZZ OR WIN32
   OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return()
endif()

find_program(VORLIX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# Usage: vorlix_debian_flags(KIND RESULT): the hardening flags of one dpkg-buildflags kind
# (CPPFLAGS, CXXFLAGS, LDFLAGS) as a list.
function(vorlix_debian_flags kind result)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                --unset=DEB_BUILD_OPTIONS --unset=DEB_CXXFLAGS_SET --unset=DEB_CPPFLAGS_SET
                --unset=DEB_LDFLAGS_SET
                ${VORLIX_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${text}")
    list(FILTER flags EXCLUDE REGEX "^(-O.*|-g.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
    set(${result} ${flags} PARENT_SCOPE)
endfunction()

vorlix_debian_flags(CPPFLAGS vorlix_hardening_cppflags)
vorlix_debian_flags(CXXFLAGS vorlix_hardening_cxxflags)
vorlix_debian_flags(LDFLAGS vorlix_hardening_ldflags)
list(APPEND vorlix_hardening_cxxflags -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    list(APPEND vorlix_hardening_cxxflags -fcf-protection)
endif()
list(REMOVE_DUPLICATES vorlix_hardening_cxxflags)
list(JOIN vorlix_hardening_cppflags " " vorlix_shown_cppflags)
list(JOIN vorlix_hardening_cxxflags " " vorlix_shown_cxxflags)
list(JOIN vorlix_hardening_ldflags " " vorlix_shown_ldflags)
message(STATUS "Hardening: ${vorlix_shown_cppflags} ${vorlix_shown_cxxflags}; linking "
               "${vorlix_shown_ldflags}, position independent executables")

add_compile_options(${vorlix_hardening_cppflags} ${vorlix_hardening_cxxflags})
add_link_options(${vorlix_hardening_ldflags})

include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE vorlix_pie_problem LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "the linker cannot make position independent executables: "
                        "${vorlix_pie_problem}")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
