# The installer's two files, in ${CMAKE_BINARY_DIR}/package: KRVMX10.CAB, packed by the gcab
# tool with the application and the library it loads, stripped (their debug information is
# that of the same files in bin/ and lib/, found by build id), and the application manager's
# SetupMX.ini. Which of those targets exist is decided once the whole tree is configured, so
# the order of the folders does not matter.

find_program(KRV_GCAB_TOOL gcab REQUIRED)

function(krv_add_setup_package setupSourceDir testSourceDir)
  # What the cabinet holds: the application and the port finder it loads at run time.
  set(KRV_PACKAGE_TARGETS KRVMX10 Krvmx10)
  set(dir ${CMAKE_BINARY_DIR}/package)
  set(targets "")
  set(files "")
  set(strip_commands "")
  foreach(target IN LISTS KRV_PACKAGE_TARGETS)
    if(TARGET ${target})
      list(APPEND targets ${target})
      set(stripped "${dir}/stripped/$<TARGET_FILE_NAME:${target}>")
      list(APPEND files "${stripped}")
      list(APPEND strip_commands COMMAND ${CMAKE_STRIP} --strip-unneeded
           --remove-section=.comment -o "${stripped}" "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  if(NOT targets)
    list(JOIN KRV_PACKAGE_TARGETS ", " wanted)
    message(STATUS "setup: none of ${wanted} exists yet; KRVMX10.CAB is not built")
    return()
  endif()

  add_custom_command(
    OUTPUT ${dir}/KRVMX10.CAB ${dir}/SetupMX.ini
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/stripped
    ${strip_commands}
    COMMAND ${KRV_GCAB_TOOL} -c -n -z ${dir}/KRVMX10.CAB.new ${files}
    COMMAND ${CMAKE_COMMAND} -E rename ${dir}/KRVMX10.CAB.new ${dir}/KRVMX10.CAB
    COMMAND ${CMAKE_COMMAND} -E copy ${setupSourceDir}/SetupMX.ini ${dir}/SetupMX.ini
    DEPENDS ${targets} ${setupSourceDir}/SetupMX.ini
    COMMENT "Packing KRVMX10.CAB from ${targets}"
    VERBATIM)
  add_custom_target(setup_package ALL DEPENDS ${dir}/KRVMX10.CAB ${dir}/SetupMX.ini)
  # Installed beside the installed setup, where it looks for them when not started in their
  # folder (setup/CMakeLists.txt); the cabinet holds programs, so not under share/.
  install(FILES ${dir}/KRVMX10.CAB ${dir}/SetupMX.ini DESTINATION ${KRV_INSTALL_PKGLIBDIR})
  if(NOT BUILD_TESTING)
    return()
  endif()

  list(JOIN files "|" packed)
  set(sources ${testSourceDir}/package_test.cpp)
  set(libraries krv_setup_test_support)
  # Once the application is packed, it is also started from its install folder against krvsim.
  set(withApplication FALSE)
  if(TARGET KRVMX10 AND TARGET krvsim AND TARGET krv_sim_test_child)
    set(withApplication TRUE)
    list(APPEND sources ${testSourceDir}/package_app_test.cpp)
    list(APPEND libraries krv_sim_test_child)
  endif()
  krv_add_test(setup_package_tests SOURCES ${sources} LIBS ${libraries})
  target_compile_definitions(setup_package_tests PRIVATE
    KRV_PACKAGE_DIR="${dir}"
    KRV_PACKAGE_FILES="${packed}"
    KRV_GCAB_TOOL="${KRV_GCAB_TOOL}"
    KRV_APPMGR_PATH="$<TARGET_FILE:ceappmgr>"
    KRV_SETUP_PATH="$<TARGET_FILE:setup>"
    KRV_BIN_DIR="$<TARGET_FILE_DIR:ceappmgr>"
    KRV_SYNC_SCRIPT="${setupSourceDir}/make-sync-software.sh")
  add_dependencies(setup_package_tests setup_package ceappmgr setup krvreg)
  if(withApplication)
    target_compile_definitions(setup_package_tests PRIVATE KRV_KRVSIM_PATH="$<TARGET_FILE:krvsim>")
    add_dependencies(setup_package_tests krvsim)
  endif()
endfunction()
