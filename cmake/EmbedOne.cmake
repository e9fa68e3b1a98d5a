file(READ ${IN} _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _size "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE ${OUT} "#include \"platform/values/EmbeddedData.h\"\n"
  "namespace { const unsigned char data_[] = {${_bytes} 0};\n"
  "const vorn::platform::EmbeddedData::Registrar reg_(\"${NAME}\", data_, ${_size}); }\n")
