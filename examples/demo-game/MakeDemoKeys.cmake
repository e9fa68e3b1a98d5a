# cmake -DTOOL=vornzone-tool -DPREFIX=build/x/keys/demo-module -P MakeDemoKeys.cmake
# Makes the key pair only when it is not there yet: a new pair on every
# build would turn away content signed with the last one.
if(EXISTS ${PREFIX}.key AND EXISTS ${PREFIX}.pub)
  return()
endif()
execute_process(COMMAND ${TOOL} keygen --out ${PREFIX} --force RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "vornzone-tool keygen failed (${_rc})")
endif()
