# python3-krv, the Python module krv (install component "python", python/CMakeLists.txt), made
# by the same CPack run as krv and libkrvcom-dev. The module carries the adapter client inside
# it, so it needs none of krv's files; its compiled part is for one Python version.
list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-krv)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
math(EXPR krv_python_next "${KRV_PYTHON_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${KRV_PYTHON_VERSION_MAJOR}.${KRV_PYTHON_VERSION_MINOR}~), python3 (<< ${KRV_PYTHON_VERSION_MAJOR}.${krv_python_next}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "krv, python3-pandas, python3-matplotlib")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python module for the KRV serial measurement adapters
The module krv drives the KRV-MX10, KRV-AI10 and KRV-AO10 adapters from
Python: find and open an adapter, read its A/D inputs, take sample blocks as
numpy arrays, save them as sigrok sessions, CSV or plots, set its D/A outputs
and GPIO ports. Failures are exceptions; Ctrl-C stops a run on the adapter.")
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-krv COMPONENT python)
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION
        ${CMAKE_INSTALL_DATADIR}/doc/python3-krv RENAME changelog.Debian.gz COMPONENT python)
