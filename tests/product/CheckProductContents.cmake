# cmake -DNM=nm -DFILES="a;b" -P CheckProductContents.cmake
# Fails when a product file defines or uses a symbol of the tests' support code.
# Besides the support libraries' own names: seams that once sat in the product for tests
# only (a scope replacing device providers, a count of pool allocations, a header refresh
# interval and a stall timeout to set, an unpaced camera).
set(test_support_symbols ScriptedDialogs ReadFrameCounter SilentPlaybackIo SilentSpeakers ScopedDeviceProviders
    OnlyVirtualDevices testsupport:: devicetest:: BufferAllocations SetRefreshInterval SetStallTimeout
    AsFastAsPossible)
set(failures 0)
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${NM} -C ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "nm could not read ${file}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  foreach(name IN LISTS test_support_symbols)
    string(FIND "${symbols}" "${name}" at)
    if(NOT at EQUAL -1)
      message(SEND_ERROR "${file} holds test support: ${name}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH FILES checked)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} finding(s) in ${checked} product files")
endif()
message(STATUS "${checked} product files hold no test support")
