# cmake -DSOURCE_DIR=<project> -P CheckLayering.cmake
# Fails when a source includes a layer above its own (see the README's layout section).
set(rules
  "platform/winapi|com/ dshow/ vcl/ vcap/ app/"
  "platform/com|dshow/ vcl/ vcap/ app/"
  "platform/vcl|dshow/ vcap/ app/"
  "platform/dshow|vcl/ vcap/ app/"
  "platform/dshow/media|dshow/core/ dshow/filters/ dshow/devices/"
  "platform/dshow/core|dshow/filters/ dshow/devices/"
  "platform/dshow/filters|dshow/devices/"
  "vcap|app/")
set(failures 0)
set(checked 0)
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(GET parts 1 forbidden)
  string(REPLACE " " ";" forbidden "${forbidden}")
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${source} includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      foreach(layer IN LISTS forbidden)
        if(line MATCHES "^#include \"${layer}")
          file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
          message(SEND_ERROR "${name} (${folder}) includes a layer above it: ${line}")
          math(EXPR failures "${failures} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) against the layering")
endif()
message(STATUS "${checked} sources include only their own layer and those below")
