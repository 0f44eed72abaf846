# The systemd user unit, with the installed krvctl's full path, where systemd finds the user
# units that packages bring (each user turns it on for themselves).
set(KRV_SYSTEMD_USER_UNIT ${CMAKE_CURRENT_BINARY_DIR}/krvctl-attach.service)
configure_file(systemd/krvctl-attach.service.in ${KRV_SYSTEMD_USER_UNIT} @ONLY)
install(FILES ${KRV_SYSTEMD_USER_UNIT} DESTINATION lib/systemd/user)
