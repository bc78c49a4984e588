# The library of a cross build, loaded by the host program under the emulator,
# against the library of a native build of this machine (QUARTET_REFERENCE_BUILD,
# e.g. one made by `make reference-build`): the same coded frames byte for byte
# and the same PCM bit for bit, under each kernel tier that both systems have.
set(QUARTET_REFERENCE_BUILD "" CACHE PATH
  "A native build whose library host and library the cross build is compared with")
set(QUARTET_REFERENCE_MASKS "" CACHE STRING
  "The QUARTET_CPU_MASK values under which both builds must agree (all: unset)")
if(QUARTET_REFERENCE_BUILD)
  foreach(mask ${QUARTET_REFERENCE_MASKS})
    add_test(NAME host.same_as_reference.${mask}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/same_as_reference.sh ${mask}
      ${CMAKE_CURRENT_BINARY_DIR}/same_as_reference.${mask}
      ${QUARTET_REFERENCE_BUILD}/tests/quartet_library_host
      ${QUARTET_REFERENCE_BUILD}/libquartet.so
      -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:quartet_library_host>
      $<TARGET_FILE:quartet>)
  endforeach()
endif()
