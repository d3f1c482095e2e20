# The libraries the capture control and its platform link. The build finds them here, and
# the installed package includes this same file for the programs built against it, so
# both link the same way.
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)

# pkg-config modules, also the Requires of the installed webcam.pc.
set(WEBCAM_FFMPEG_MODULES libavcodec libavformat libavutil libswscale)
if(NOT TARGET PkgConfig::FFMPEG)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET ${WEBCAM_FFMPEG_MODULES})
endif()
if(NOT TARGET PkgConfig::ALSA)
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
endif()

# libyuv converts pictures for the streaming layer and for drawing; Debian's package ships no pkg-config
# file.
if(NOT TARGET libyuv::libyuv)
  find_path(LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
  find_library(LIBYUV_LIBRARY yuv REQUIRED)
  add_library(libyuv::libyuv UNKNOWN IMPORTED)
  set_target_properties(libyuv::libyuv PROPERTIES IMPORTED_LOCATION ${LIBYUV_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${LIBYUV_INCLUDE_DIR})
endif()
