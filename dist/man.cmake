# Manual pages, made at build time by man/make_man_page.py from each program's own --help (for
# krvctl and krvreg also each command's), so they list exactly the options and commands the
# program has, with the page's hand-written sections in man/NAME.sections (description, files,
# environment, examples, value names); installed compressed, as man finds them and Debian
# wants them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(KRV_GZIP gzip REQUIRED)

set(KRV_MAN_PAGES "")
set(KRV_MAN_PROGRAMS "")
set(generator ${CMAKE_CURRENT_SOURCE_DIR}/man/make_man_page.py)
# target:name pairs; the page is named after the program as it is typed.
foreach(pair KRVMX10:KRVMX10 krvsim:krvsim krvctl:krvctl krvreg:krvreg setup:krv-setup
             ceappmgr:CEAppMgr.exe)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 target)
  list(GET pair 1 name)
  set(sections ${CMAKE_CURRENT_SOURCE_DIR}/man/${name}.sections)
  set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${Python3_EXECUTABLE} ${generator} $<TARGET_FILE:${target}> ${name} ${sections}
            ${PROJECT_VERSION} ${KRV_RELEASE_DATE} ${page}
    COMMAND ${KRV_GZIP} -9nkf ${page}
    DEPENDS ${target} ${sections} ${generator}
    COMMENT "Manual page ${name}(1)"
    VERBATIM)
  list(APPEND KRV_MAN_PAGES ${page})
  list(APPEND KRV_MAN_PROGRAMS $<TARGET_FILE:${target}>)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${KRV_MAN_PAGES})
