# What both Windows toolchains share; QUARTET_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${QUARTET_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUARTET_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUARTET_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUARTET_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# GCC cannot realign the 64-bit Windows stack to the 32 bytes of an AVX
# register it spills; the assembler makes those moves unaligned instead (as
# fast on aligned data).
if(NOT CMAKE_CXX_FLAGS_INIT MATCHES "unaligned-vector-move")  # read once per try-compile too
  string(APPEND CMAKE_C_FLAGS_INIT " -Wa,-muse-unaligned-vector-move")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -Wa,-muse-unaligned-vector-move")
endif()
# Programs carry their C++ runtime as the DLL does, so that Wine needs no
# mingw DLLs on its path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
