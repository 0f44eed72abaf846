# The Debian packages, built by CPack's DEB generator (scripts/package.sh): krv, the running
# system (programs, everything under share/, the udev rule and the systemd user unit);
# libkrvcom1, the serial API library libKRVCom.so.1 with the port finder libKrvmx10.so it
# loads; and libkrvcom-dev, the files to build against libKRVCom (the unversioned link, the
# header, the pkg-config file). The install components "runtime", "library" and "development"
# decide which file goes where. Dependencies come from dpkg-shlibdeps; what is loaded or run
# without the dynamic linker seeing it is named. Each package's debug information goes into
# its -dbgsym package, below /usr/lib/debug/.build-id.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME krv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision of this packaging of the version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(KRV_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_CONTACT
    "KRV adapter system maintainers <maintainers@users.noreply.c-seed-17e0aa7d.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Strips the programs and libraries, keeping what it takes off in the -dbgsym packages.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime library development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME krv)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
# KRVMX10 loads the port finder at run time, and draws with the font named.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
    "libkrvcom1 (= ${KRV_DEBIAN_VERSION}), fonts-ipafont-gothic")
# sigrok-cli reads and converts what krvctl capture writes; PulseView shows .sr files, socat
# joins krvsim to a program that wants a tty of its own.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS sigrok-cli)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "pulseview, socat")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/postinst
    ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "application and tools for the KRV serial measurement adapters
KRVMX10 measures with the KRV-MX10, KRV-AI10 and KRV-AO10 serial adapters:
block sampling of the A/D channels with a scrolling waveform, the D/A outputs
and the GPIO ports, on an emulated handheld. With it come the adapter
simulator krvsim, krvctl to drive an adapter from the shell, krvreg for the
emulated registry and the installer krv-setup.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkrvcom1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# A shlibs file for libKRVCom.so.1, and the library cache updated by dpkg's ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/debian/triggers)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "serial API library for the KRV measurement adapters
libKRVCom opens a KRV adapter's serial port by number, exchanges bytes with it
and finds the port a KRV adapter is plugged into, through the port finder
libKrvmx10 that this package holds too.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkrvcom-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libkrvcom1 (= ${KRV_DEBIAN_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "development files of the KRV serial API library
libKRVCom opens a KRV adapter's serial port by number, exchanges bytes with it
and finds the port a KRV adapter is plugged into. This package holds its
header krvcom/krvcom.h, the link libKRVCom.so and the pkg-config file krvcom.")

# Each package's copyright and changelog, as Debian wants them in its doc folder; krv's also
# the README, the two example clients of libKRVCom and the ser2net configuration for a host
# that serves adapters.
# The day the version's Debian revision was made, for its changelog entry.
set(KRV_DEBIAN_REVISION_DATE 2026-12-31)
execute_process(COMMAND date -u -R -d ${KRV_RELEASE_DATE} OUTPUT_VARIABLE KRV_CHANGELOG_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -R -d ${KRV_DEBIAN_REVISION_DATE}
                OUTPUT_VARIABLE KRV_REVISION_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
foreach(component runtime library development)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright DESTINATION
          ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION
          ${CMAKE_INSTALL_DATADIR}/doc/${package} RENAME changelog.Debian.gz COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/krv)
install(FILES ${PROJECT_SOURCE_DIR}/examples/krvcom_client.c
              ${PROJECT_SOURCE_DIR}/examples/krvcom_client.py
              ${PROJECT_SOURCE_DIR}/dist/ser2net/krv.yaml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/krv/examples)

# python3-krv, kept in a file of its own.
include(${PROJECT_SOURCE_DIR}/cmake/PythonPackage.cmake)

include(CPack)
