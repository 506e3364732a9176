# A Windows build made on Linux (cmake/mingw-w64-x86_64.cmake) runs its tests under Wine: CTest
# starts every test program through a wrapper that gives Wine this build's own prefix, keeps its
# debug channels quiet and keeps it out of the host's desktop menus.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
    return()
endif()

set(VORLIX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
