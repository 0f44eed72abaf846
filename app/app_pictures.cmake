# krv_add_pictures(TARGET NAME...): builds the pictures NAME.xpm of the folder's bitmaps/ into
# TARGET as text, in a header `pictures_data.h` holding kXpm_NAME for each; the target's
# sources list them with KRV_BITMAP (app/res/app_resources.h). The constants share one
# namespace across the program, so a name may be taken only once.
function(krv_add_pictures target)
  set(files ${ARGN})
  foreach(name IN LISTS files)
    get_property(taken GLOBAL PROPERTY KRV_PICTURE_NAMES)
    if(name IN_LIST taken)
      message(FATAL_ERROR "a picture named ${name} is built into the program twice")
    endif()
    set_property(GLOBAL APPEND PROPERTY KRV_PICTURE_NAMES ${name})
  endforeach()
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/bitmaps/)
  list(TRANSFORM files APPEND .xpm)
  set(header ${CMAKE_CURRENT_BINARY_DIR}/generated/pictures_data.h)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${header}" "-DINPUTS=${files}"
            -DPREFIX=kXpm_ -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding the pictures of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
endfunction()
