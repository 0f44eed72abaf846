# bash completion for krvctl, krvsim and krvreg: one script, installed under each name so that
# bash-completion's on-demand loader finds it in share/bash-completion/completions (the
# completionsdir of bash-completion's pkg-config file for the /usr prefix; below any other
# prefix's share/ it is found through XDG_DATA_DIRS).
set(KRV_BASH_COMPLETION ${CMAKE_CURRENT_SOURCE_DIR}/bash-completion/krv)
foreach(program krvctl krvsim krvreg)
  install(FILES ${KRV_BASH_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()
