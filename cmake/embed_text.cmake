# Writes OUTPUT: one string constant PREFIX<stem> per text file in INPUTS (a ;-list), holding
# the file's text, so a program carries the file inside it (artwork, the web page).
# Run as: cmake -DOUTPUT=file -DINPUTS=a.xpm;b.xpm -DPREFIX=kXpm_ -P embed_text.cmake
set(text "// Made at build time from the files named below; edit them, not this.\n#pragma once\n\n#include <string_view>\n\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(stem "${input}" NAME_WE)
  get_filename_component(name "${input}" NAME)
  file(READ "${input}" content)
  string(FIND "${content}" ")krvtext\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} holds the closing delimiter of the embedded text")
  endif()
  string(APPEND text "// ${name}\ninline constexpr std::string_view ${PREFIX}${stem} = R\"krvtext(${content})krvtext\";\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
# Replaced only when different, so an unchanged set rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
