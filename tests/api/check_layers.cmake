# Fails when a file of the core below src/api includes from it: the coder and
# the platform layer know nothing of the exported interface.
file(GLOB_RECURSE sources ${SRC}/coder/* ${SRC}/platform/*)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"api/")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${SRC} ${source})
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes from src/api below it:${found}")
endif()
