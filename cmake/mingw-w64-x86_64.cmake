# Cross-building for 64-bit Windows on Debian with mingw-w64's compilers of the posix thread model
# (std::thread and std::mutex over winpthreads). The programs link their runtime statically (libgcc,
# libstdc++, winpthreads) and libgcrypt with libgpg-error from their static archives, so an .exe
# runs on a Windows machine that has nothing installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORLIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORLIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORLIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VORLIX_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw-w64 tree only; programs (the build's own tools) from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VORLIX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
