# Installs files that their host finds in a directory of its own (GStreamer's
# plug-in directory, Python's site-packages). With the default prefix,
# /usr/local, where GStreamer does not look, they go where the host looks on
# this system; with any other prefix, given when configuring or as
# `cmake --install --prefix P`, under that prefix like everything else. A
# directory set explicitly wins. DESTDIR applies as usual.
#
#   quartet_host_install(COMPONENT c SYSTEM_DIR abs UNDER_PREFIX rel DIR_OVERRIDE value
#                        TYPE MODULE|FILE FILES f...)
function(quartet_host_install)
  cmake_parse_arguments(ARG "" "COMPONENT;SYSTEM_DIR;UNDER_PREFIX;DIR_OVERRIDE;TYPE" "FILES" ${ARGN})
  set(files "")
  foreach(file ${ARG_FILES})
    string(APPEND files " \"${file}\"")
  endforeach()
  install(CODE "
    if(NOT \"${ARG_DIR_OVERRIDE}\" STREQUAL \"\")
      set(quartet_dir \"${ARG_DIR_OVERRIDE}\")
    elseif(CMAKE_INSTALL_PREFIX STREQUAL \"/usr/local\")
      set(quartet_dir \"${ARG_SYSTEM_DIR}\")
    else()
      set(quartet_dir \"\${CMAKE_INSTALL_PREFIX}/${ARG_UNDER_PREFIX}\")
    endif()
    file(INSTALL DESTINATION \"\${quartet_dir}\" TYPE ${ARG_TYPE} FILES${files})"
    COMPONENT ${ARG_COMPONENT})
endfunction()
