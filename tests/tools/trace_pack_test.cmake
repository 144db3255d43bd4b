# The packer's command line: a built container inspects as valid with its records counted,
# a damaged copy as invalid with no records, and a source with a record the product could
# not hold is refused.
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${TOOL}" inspect "${CONTAINER}" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "verdict: valid" OR NOT out MATCHES "header size: 136")
  message(FATAL_ERROR "inspect of the built container: rc=${rc}\n${out}")
endif()

file(READ "${CONTAINER}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR last "${length} - 2")
string(SUBSTRING "${hex}" 0 ${last} head)
string(SUBSTRING "${hex}" ${last} 2 tail)
if(tail STREQUAL "00")
  set(tail "01")
else()
  set(tail "00")
endif()
file(WRITE "${WORK}/damaged.hex" "${head}${tail}")
execute_process(COMMAND python3 -c "import sys;open(sys.argv[2],'wb').write(bytes.fromhex(open(sys.argv[1]).read()))"
                "${WORK}/damaged.hex" "${WORK}/damaged.bin")
execute_process(COMMAND "${TOOL}" inspect "${WORK}/damaged.bin" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 2 OR NOT out MATCHES "verdict: invalid" OR NOT out MATCHES "records: 0")
  message(FATAL_ERROR "inspect of a damaged container: rc=${rc}\n${out}")
endif()

string(REPEAT "x" 260 long)
file(WRITE "${WORK}/long.txt" "# a comment\n6|Too.Long|C:\\${long}\n")
execute_process(COMMAND "${TOOL}" pack "${WORK}/long.txt" "${WORK}/long.bin"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "longer than 259")
  message(FATAL_ERROR "an over-long record was packed: rc=${rc}\n${err}")
endif()
