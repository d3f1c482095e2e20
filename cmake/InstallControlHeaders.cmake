# Installs the headers of the control's interface into WEBCAM_HEADER_DESTINATION: the
# control's own, those of the window library and the Win32 stand-ins that a program
# calls, and every project header they include, found by following their includes, so a
# header that gains an include needs no change here. WEBCAM_SOURCE_DIR is the project.
# Install scripts run with no policies set; this one is written for today's.
cmake_policy(VERSION 3.25)

# Include paths name files below platform/ (the layers) or the project's root (vcap/).
set(search_roots "${WEBCAM_SOURCE_DIR}/platform" "${WEBCAM_SOURCE_DIR}")
file(GLOB pending RELATIVE "${WEBCAM_SOURCE_DIR}" "${WEBCAM_SOURCE_DIR}/vcap/*.h")
foreach(layer vcl winapi)
  file(GLOB layer_headers RELATIVE "${WEBCAM_SOURCE_DIR}/platform" "${WEBCAM_SOURCE_DIR}/platform/${layer}/*.h")
  list(APPEND pending ${layer_headers})
endforeach()

set(installed "")
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST installed)
    continue()
  endif()
  set(source "")
  foreach(root IN LISTS search_roots)
    if(EXISTS "${root}/${header}")
      set(source "${root}/${header}")
      break()
    endif()
  endforeach()
  if(NOT source)
    message(FATAL_ERROR "A header of the control's interface includes \"${header}\", which is not in the project")
  endif()
  list(APPEND installed "${header}")
  get_filename_component(folder "${header}" DIRECTORY)
  file(INSTALL "${source}" DESTINATION "${WEBCAM_HEADER_DESTINATION}/${folder}")
  # Project headers are included with quotes, other libraries' with angle brackets.
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    list(APPEND pending "${included}")
  endforeach()
endwhile()
