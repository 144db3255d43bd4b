# The text resource converter: UTF-8 in, UTF-16 LE with CR LF out, the byte-order mark and
# the final line end as asked; malformed input is refused with its line. Inputs are given as
# hexadecimal bytes.
file(MAKE_DIRECTORY "${WORK}")

function(write_input name hex)
  execute_process(COMMAND python3 -c "import sys; open(sys.argv[1], 'wb').write(bytes.fromhex(sys.argv[2]))"
                  "${WORK}/${name}" "${hex}")
endfunction()

function(expect_bytes input flags expected)
  write_input(in.txt "${input}")
  execute_process(COMMAND "${TOOL}" ${flags} "${WORK}/in.txt" "${WORK}/out.bin"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(READ "${WORK}/out.bin" hex HEX)
  if(NOT rc EQUAL 0 OR NOT hex STREQUAL expected)
    message(FATAL_ERROR "text_resource ${flags} on ${input}: rc=${rc} ${err}\n${hex}\nexpected\n${expected}")
  endif()
endfunction()

# "a" LF "ä" CR LF "€𝄞" LF LF: every line end one CR LF, the trailing ones a single CR LF,
# the character outside the basic plane a surrogate pair.
expect_bytes("610ac3a40d0ae282acf09d849e0a0a" "" "61000d000a00e4000d000a00ac2034d81edd0d000a00")
expect_bytes("5b475d0a413d310a" "--bom;--no-final-line-end" "fffe5b0047005d000d000a0041003d003100")
# A UTF-8 byte-order mark in the source is not carried over.
expect_bytes("efbbbf78" "" "78000d000a00")

function(expect_refusal name input message)
  write_input(${name} "${input}")
  execute_process(COMMAND "${TOOL}" "${WORK}/${name}" "${WORK}/${name}.bin"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "${message}")
    message(FATAL_ERROR "text_resource accepted ${name}: rc=${rc} ${err}")
  endif()
endfunction()

expect_refusal(bad_utf8.txt "410a42c30a" ":2: malformed UTF-8")
expect_refusal(overlong.txt "c0af" ":1: malformed UTF-8")
expect_refusal(surrogate.txt "eda080" ":1: malformed UTF-8")
expect_refusal(cut.txt "41e282" ":1: malformed UTF-8")
expect_refusal(lone_cr.txt "410d42" ":1: a CR without LF")
expect_refusal(zero.txt "0a0a00" ":3: a zero character")
