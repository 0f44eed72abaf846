# The udev rule that gives the logged-in user the serial devices an adapter appears on. Below
# the prefix, so the package puts it in /usr/lib/udev/rules.d, which udev reads.
set(KRV_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING "Where the udev rule is installed")
set(KRV_UDEV_RULE ${CMAKE_CURRENT_SOURCE_DIR}/udev/70-krv-adapters.rules)
install(FILES ${KRV_UDEV_RULE} DESTINATION ${KRV_UDEV_RULES_DIR})
