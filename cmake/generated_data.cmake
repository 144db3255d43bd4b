# Data made at build time: the shipped trace container, the synthetic 60,000-record database
# for benchmarks and scale tests, and the program icon.

# velmora_pack_traces(<output> <record text> [RAW]): RAW packs the bytes as they are;
# otherwise the text is read as a database source (UTF-8, comments and blank lines dropped,
# lines ended with CR LF, converted to Windows-1252).
function(velmora_pack_traces output input)
  cmake_parse_arguments(arg "RAW" "" "" ${ARGN})
  set(mode)
  if(arg_RAW)
    set(mode --raw)
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND "${VELMORA_TOOL_trace_pack}" pack ${mode} "${input}" "${output}"
    DEPENDS "${input}" ${VELMORA_TOOL_DEPENDS}
    COMMENT "Packing ${input}"
    VERBATIM)
endfunction()

set(VELMORA_TRACE_CONTAINER "${VELMORA_GENERATED}/trace_signatures.bin")
velmora_pack_traces("${VELMORA_TRACE_CONTAINER}" "${VELMORA_TRACE_DATABASE}")

set(VELMORA_SYNTHETIC_TEXT "${VELMORA_GENERATED}/synthetic_60k.txt")
set(VELMORA_SYNTHETIC_CONTAINER "${VELMORA_GENERATED}/synthetic_60k.bin")
add_custom_command(OUTPUT "${VELMORA_SYNTHETIC_TEXT}"
  COMMAND "${VELMORA_TOOL_trace_synth}" "${VELMORA_SYNTHETIC_TEXT}"
  DEPENDS ${VELMORA_TOOL_DEPENDS}
  COMMENT "Generating the synthetic 60,000-record trace database"
  VERBATIM)
velmora_pack_traces("${VELMORA_SYNTHETIC_CONTAINER}" "${VELMORA_SYNTHETIC_TEXT}" RAW)

set(VELMORA_ICON "${VELMORA_GENERATED}/velmora.ico")
add_custom_command(OUTPUT "${VELMORA_ICON}"
  COMMAND "${VELMORA_TOOL_make_icon}" "${VELMORA_ICON}"
  DEPENDS ${VELMORA_TOOL_DEPENDS}
  COMMENT "Painting the program icon"
  VERBATIM)

add_custom_target(velmora_data ALL DEPENDS
  "${VELMORA_TRACE_CONTAINER}" "${VELMORA_SYNTHETIC_CONTAINER}" "${VELMORA_ICON}")
