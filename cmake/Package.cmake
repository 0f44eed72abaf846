# The Debian packages, built by CPack's DEB generator (scripts/package.sh): krv, the running
# system (programs, libKRVCom.so.1, libKrvmx10.so, everything under share/ and the udev rule),
# and libkrvcom-dev, the files to build against libKRVCom (the unversioned link, the header,
# the pkg-config file). The install components "runtime" and "development" decide which file
# goes where. Dependencies come from dpkg-shlibdeps; the font the programs draw with is named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME krv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "KRV adapter system maintainers <maintainers@users.noreply.c-seed-17e0aa7d.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME krv)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS fonts-ipafont-gothic)
# A shlibs file for libKRVCom.so.1, and the library cache updated by dpkg's ldconfig trigger:
# given maintainer scripts of its own, CPack writes none that run ldconfig themselves.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/triggers
    ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "application and tools for the KRV serial measurement adapters
KRVMX10 measures with the KRV-MX10, KRV-AI10 and KRV-AO10 serial adapters:
block sampling of the A/D channels with a scrolling waveform, the D/A outputs
and the GPIO ports, on an emulated handheld. With it come the adapter
simulator krvsim, krvctl to drive an adapter from the shell, krvreg for the
emulated registry, the installer setup, the serial API library libKRVCom and
the port finder libKrvmx10.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkrvcom-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "krv (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "development files of the KRV serial API library
libKRVCom opens a KRV adapter's serial port by number, exchanges bytes with it
and finds the port a KRV adapter is plugged into. This package holds its
header krvcom/krvcom.h, the link libKRVCom.so and the pkg-config file krvcom.")

# Each package's copyright and changelog, as Debian wants them in its doc folder.
execute_process(COMMAND date -u -R -d ${KRV_RELEASE_DATE} OUTPUT_VARIABLE KRV_CHANGELOG_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
foreach(component runtime development)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# python3-krv, kept in a file of its own.
include(${PROJECT_SOURCE_DIR}/cmake/PythonPackage.cmake)

include(CPack)
