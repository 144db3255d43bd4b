# velmora_lookup_address(<output variable> <name> <host> <port> <silence ms>): writes the
# source that defines BuiltInLookupService() for one build and names it in the variable.
# The library carries the shipped address; an executable built with another address links
# a definition of its own, which the linker then takes before the library's.
function(velmora_lookup_address out name host port silence)
  set(lookup_host "${host}")
  set(lookup_port "${port}")
  set(lookup_silence_ms "${silence}")
  set(file "${VELMORA_GENERATED}/lookup_address_${name}.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/lookup_address.cpp.in" "${file}" @ONLY)
  set(${out} "${file}" PARENT_SCOPE)
endfunction()
