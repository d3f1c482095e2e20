#!/usr/bin/env bash
# build-example.sh PREFIX EXAMPLE_DIR WORK_DIR CXX PICTURE_CHECK CAMERA
# Builds the example program against the control installed in PREFIX, once with its
# CMake package and once with pkg-config, runs it headless on the virtual camera named
# CAMERA and reads the picture it saved with PICTURE_CHECK.
set -euo pipefail
prefix=$1 example=$2 work=$3 cxx=$4 picture_check=$5 camera=$6

rm -rf "$work"
mkdir -p "$work"
cmake -S "$example" -B "$work/cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

pc_file=$(find "$prefix" -name webcam.pc)
flags=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs webcam)
# shellcheck disable=SC2086 # the flags are words
"$cxx" -o "$work/grab_bitmap_pc" "$example/grab_bitmap.cpp" $flags

picture="$work/grabbed.bmp"
QT_QPA_PLATFORM=offscreen VIRTUAL_CAPTURE_DEVICES=camera "$work/cmake/grab_bitmap" "$picture" "$camera"
"$picture_check" "$picture"
