# Instrumented builds. Included before any target is made, so the flags reach every library,
# program and test of the build.
#
# VORLIX_SANITIZE: AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer; the first
# report ends the program, so a finding always fails its test.
# VORLIX_FUZZ: clang only; everything is built with the fuzzer's coverage hooks and the same
# sanitizers, and the fuzz targets link libFuzzer's own main.

set(vorlix_sanitizer_flags
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

if(VORLIX_SANITIZE OR VORLIX_FUZZ)
    # -O1 keeps the instrumented tests quick while stack traces stay readable.
    add_compile_options(${vorlix_sanitizer_flags} -O1 -g)
    add_link_options(${vorlix_sanitizer_flags})

    # Defaults for the sanitizer runtimes, built into every program of the build so that a test
    # behaves the same whether CTest, a script or a person starts it.
    add_library(vorlix_sanitizer_options OBJECT
        ${PROJECT_SOURCE_DIR}/tests/hardening/sanitizer_options.cpp)
    target_compile_definitions(vorlix_sanitizer_options PRIVATE
        VORLIX_LEAK_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/hardening/leak_suppressions.txt")
    link_libraries(vorlix_sanitizer_options)
endif()

if(VORLIX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VORLIX_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
