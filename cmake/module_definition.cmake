# The Windows module-definition file of the shared library, from the names
# that the ELF version script exports, so that the ten names are stated once.
function(quartet_module_definition map def dll)
  file(READ ${map} text)
  string(REGEX MATCH "global:([^}]*)local:" block "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${CMAKE_MATCH_1}")
  set(out "LIBRARY ${dll}\nEXPORTS\n")
  foreach(name IN LISTS names)
    string(APPEND out "  ${name}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${def} CONTENT "${out}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map})
endfunction()
