# Manual pages, made at build time by help2man from each program's --help and --version and
# the program's hand-written sections in man/NAME.h2m (description, files, environment,
# examples); installed compressed, as man finds them and Debian wants them.
find_program(KRV_HELP2MAN help2man REQUIRED)
find_program(KRV_GZIP gzip REQUIRED)

set(KRV_MAN_PAGES "")
# target:name pairs; the page is named after the program as it is typed.
foreach(pair KRVMX10:KRVMX10 krvsim:krvsim krvctl:krvctl krvreg:krvreg setup:setup
             ceappmgr:CEAppMgr.exe)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 target)
  list(GET pair 1 name)
  set(include ${CMAKE_CURRENT_SOURCE_DIR}/man/${name}.h2m)
  set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${KRV_HELP2MAN} --no-info --no-discard-stderr --include=${include}
            --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${KRV_GZIP} -9nkf ${page}
    DEPENDS ${target} ${include}
    COMMENT "Manual page ${name}(1)"
    VERBATIM)
  list(APPEND KRV_MAN_PAGES ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${KRV_MAN_PAGES})
