# Writes OUTPUT: one string constant kXpm_<stem> per text image in INPUTS (a ;-list of .xpm
# files), holding the file's text, so the program carries its artwork inside it.
# Run as: cmake -DOUTPUT=file -DINPUTS=a.xpm;b.xpm -P embed_artwork.cmake
set(text "// Made from app/res/bitmaps at build time; edit the .xpm files, not this.\n#pragma once\n\n#include <string_view>\n\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(stem "${input}" NAME_WE)
  file(READ "${input}" xpm)
  string(FIND "${xpm}" ")krvxpm\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} holds the closing delimiter of the embedded text")
  endif()
  string(APPEND text "inline constexpr std::string_view kXpm_${stem} = R\"krvxpm(${xpm})krvxpm\";\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
# Replaced only when different, so an unchanged picture set rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
