# Turns every file named *.embed.<ext> below a folder into a C++ source that
# registers its bytes under its path relative to that folder, so data such as
# the built-in string table stays a data file while shipping inside the library.
#   vorn_embed_files(OUT_VAR ROOT [INCLUDE REGEX | EXCLUDE REGEX])
# INCLUDE or EXCLUDE picks files by their path relative to ROOT, so that each
# library embeds the files of its own folders.
function(vorn_embed_files OUT_VAR ROOT)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "INCLUDE;EXCLUDE" "")
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${ROOT}/*.embed.*)
  set(_outs)
  foreach(_f IN LISTS _files)
    file(RELATIVE_PATH _rel ${ROOT} ${_f})
    if(DEFINED _arg_INCLUDE AND NOT _rel MATCHES "${_arg_INCLUDE}")
      continue()
    endif()
    if(DEFINED _arg_EXCLUDE AND _rel MATCHES "${_arg_EXCLUDE}")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${_rel}" _id)
    set(_out ${CMAKE_CURRENT_BINARY_DIR}/embed/${_id}.cpp)
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -DIN=${_f} -DOUT=${_out} -DNAME=${_rel} -DID=${_id}
              -P ${PROJECT_SOURCE_DIR}/cmake/EmbedOne.cmake
      DEPENDS ${_f} ${PROJECT_SOURCE_DIR}/cmake/EmbedOne.cmake
      COMMENT "Embedding ${_rel}")
    list(APPEND _outs ${_out})
  endforeach()
  set(${OUT_VAR} ${_outs} PARENT_SCOPE)
endfunction()
