# cmake --install: the libraries, the header, the pkg-config file and the programs, in the
# GNUInstallDirs places. The programs load libKrvmx10.so from the libdir beside their bindir,
# which the loader knows (platform/core), and libKRVCom.so loads it from its own folder.
# libKRVCom.so.1 and its file for running programs; the unversioned libKRVCom.so link for
# building them, with the header and the pkg-config file (the development files).
install(TARGETS KRVCom LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                               NAMELINK_COMPONENT development)
# The port finder keeps its plain name libKrvmx10.so: KRVMX10 and libKRVCom.so load it at run
# time by that file name (Krvmx10.dll), as on the handheld, and nothing links against it, so
# it has no SONAME and no versioned name.
install(TARGETS Krvmx10 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
install(FILES krvcom.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/krvcom COMPONENT development)

# Relocatable: the prefix is found from the file's own folder, so `cmake --install --prefix`
# works too, unless a folder was given as an absolute path.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KRVCOM_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY
             "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig" OUTPUT_VARIABLE up)
  set(KRVCOM_PC_PREFIX "\${pcfiledir}/${up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(KRVCOM_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(KRVCOM_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(krvcom.pc.in ${CMAKE_CURRENT_BINARY_DIR}/krvcom.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/krvcom.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)

# The programs, once every folder has defined its targets (KRVMX10, setup and the stand-in
# application manager CEAppMgr.exe where they exist): those a user types on the PATH; the
# installer and the manager it starts in the package's own folder, the installer on the PATH
# as krv-setup.
# krvcom_installed builds everything the installation takes, for the test that installs.
function(krvcom_install_programs)
  add_custom_target(krvcom_installed)
  add_dependencies(krvcom_installed KRVCom Krvmx10)
  foreach(program krvsim krvctl krvreg KRVMX10 setup ceappmgr)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(destination ${CMAKE_INSTALL_BINDIR})
    if(program STREQUAL setup OR program STREQUAL ceappmgr)
      set(destination ${KRV_INSTALL_PKGLIBDIR})
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${destination})
    add_dependencies(krvcom_installed ${program})
  endforeach()
  if(TARGET setup)
    cmake_path(RELATIVE_PATH KRV_INSTALL_PKGLIBDIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
               OUTPUT_VARIABLE pkglibdir_from_bindir)
    file(CREATE_LINK ${pkglibdir_from_bindir}/setup ${CMAKE_BINARY_DIR}/krv-setup SYMBOLIC)
    install(FILES ${CMAKE_BINARY_DIR}/krv-setup DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL krvcom_install_programs)
