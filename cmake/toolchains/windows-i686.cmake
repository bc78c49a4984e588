# 32-bit Windows with Debian's mingw-w64; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUARTET_MINGW_TRIPLE i686-w64-mingw32)
# Floating point in SSE registers, as on x86-64, so that the frames and the
# PCM are those of the 64-bit builds bit for bit (x87 arithmetic rounds
# differently). Every processor a supported Windows runs on has SSE2. The
# stack is realigned where vectors are kept on it: 32-bit Windows promises
# only 4-byte alignment.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
include(${CMAKE_CURRENT_LIST_DIR}/windows-common.cmake)
