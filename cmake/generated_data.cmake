# Data made at build time: the shipped trace container, the synthetic 60,000-record database
# for benchmarks and scale tests, the program icon, the skin configuration, the string
# tables and the skin pictures.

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

# Text resources: the skin configuration and the string tables are kept as UTF-8 text under
# resources/ (plain diffs for translators) and converted to UTF-16 LE with CR LF.
# velmora_text_resource(<output> <UTF-8 text> [BOM] [NO_FINAL_LINE_END])
function(velmora_text_resource output input)
  cmake_parse_arguments(arg "BOM;NO_FINAL_LINE_END" "" "" ${ARGN})
  set(flags)
  if(arg_BOM)
    list(APPEND flags --bom)
  endif()
  if(arg_NO_FINAL_LINE_END)
    list(APPEND flags --no-final-line-end)
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND "${VELMORA_TOOL_text_resource}" ${flags} "${input}" "${output}"
    DEPENDS "${input}" ${VELMORA_TOOL_DEPENDS}
    COMMENT "Converting ${input}"
    VERBATIM)
endfunction()

# The skin's LastUpdate is the date of the built-in trace data: the "# Curated: YYYY-MM-DD
# HH:MM:SS" line the curation tool writes into the record text, in the configuration's
# yyMMdd-HHmmss form (VELMORA_LAST_UPDATE; VELMORA_TRACE_DATA_DATE keeps the text as written).
# The footer, the log, the JSON report and the update decision all take it from there. A
# change of the record text configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMORA_TRACE_DATABASE}")
file(STRINGS "${VELMORA_TRACE_DATABASE}" velmora_curated REGEX "^# Curated: " LIMIT_COUNT 1)
if(NOT velmora_curated MATCHES
   "^# Curated: 20([0-9][0-9])-([01][0-9])-([0-3][0-9]) ([0-2][0-9]):([0-5][0-9]):([0-5][0-9])$")
  message(FATAL_ERROR "${VELMORA_TRACE_DATABASE} has no line '# Curated: YYYY-MM-DD HH:MM:SS' "
                      "(the date of the data, which becomes the skin's LastUpdate)")
endif()
set(VELMORA_LAST_UPDATE
    "${CMAKE_MATCH_1}${CMAKE_MATCH_2}${CMAKE_MATCH_3}-${CMAKE_MATCH_4}${CMAKE_MATCH_5}${CMAKE_MATCH_6}")
string(SUBSTRING "${velmora_curated}" 11 19 VELMORA_TRACE_DATA_DATE)

# The configuration ends right after its last value.
set(VELMORA_SKIN_CONFIG_TEXT "${VELMORA_GENERATED}/skin_config.ini")
configure_file("${CMAKE_SOURCE_DIR}/resources/skin_config.ini" "${VELMORA_SKIN_CONFIG_TEXT}" @ONLY)
set(VELMORA_SKIN_CONFIG "${VELMORA_GENERATED}/skin_config.bin")
velmora_text_resource("${VELMORA_SKIN_CONFIG}" "${VELMORA_SKIN_CONFIG_TEXT}" BOM NO_FINAL_LINE_END)

# One table per language (resources/strings/<language>_<country>.ini), the resource
# IDR_<LANGUAGE>_<COUNTRY>_STRINGS. Every table but the Spanish one starts with a byte-order
# mark; the readers work either way, and the built-resource tests hold the tables to it.
set(VELMORA_STRING_TABLES de_DE en_US es_ES fr_FR hu_HU nl_NL pt_BR ru_RU zh_CN)
set(VELMORA_STRING_TABLES_WITHOUT_BOM es_ES)
set(VELMORA_STRING_TABLE_FILES)
foreach(table IN LISTS VELMORA_STRING_TABLES)
  set(bom BOM)
  if(table IN_LIST VELMORA_STRING_TABLES_WITHOUT_BOM)
    set(bom)
  endif()
  set(output "${VELMORA_GENERATED}/strings_${table}.bin")
  velmora_text_resource("${output}" "${CMAKE_SOURCE_DIR}/resources/strings/${table}.ini" ${bom})
  list(APPEND VELMORA_STRING_TABLE_FILES "${output}")
endforeach()

include(cmake/skin_images.cmake)

add_custom_target(velmora_data ALL DEPENDS
  "${VELMORA_TRACE_CONTAINER}" "${VELMORA_SYNTHETIC_CONTAINER}" "${VELMORA_ICON}"
  "${VELMORA_SKIN_CONFIG}" ${VELMORA_STRING_TABLE_FILES} ${VELMORA_SKIN_IMAGE_FILES})
