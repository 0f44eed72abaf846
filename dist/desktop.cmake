# The desktop entry of KRVMX10, its icon at 48 and 128 pixels and scalable, and its AppStream
# metainfo. The icon is the KRV-MX10 adapter card of the application's own artwork, drawn as
# SVG from the text image at build time and rendered to PNG by rsvg-convert.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(KRV_RSVG_CONVERT rsvg-convert REQUIRED)

set(KRV_APP_ID org.krv.KRVMX10)
set(artwork ${PROJECT_SOURCE_DIR}/app/res/bitmaps/card_purple.xpm)
set(icons ${CMAKE_BINARY_DIR}/icons)
set(svg ${icons}/scalable/${KRV_APP_ID}.svg)
add_custom_command(
  OUTPUT ${svg}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/scalable
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/desktop/xpm_to_svg.py ${artwork} ${svg}
  DEPENDS ${artwork} ${CMAKE_CURRENT_SOURCE_DIR}/desktop/xpm_to_svg.py
  COMMENT "Icon ${KRV_APP_ID}.svg from the adapter card"
  VERBATIM)
set(KRV_ICONS ${svg})
install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128)
  set(png ${icons}/${size}x${size}/${KRV_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/${size}x${size}
    COMMAND ${KRV_RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${svg}
    DEPENDS ${svg}
    COMMENT "Icon ${KRV_APP_ID}.png at ${size} pixels"
    VERBATIM)
  list(APPEND KRV_ICONS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${KRV_ICONS})

set(KRV_DESKTOP_ENTRY ${CMAKE_CURRENT_SOURCE_DIR}/desktop/${KRV_APP_ID}.desktop)
install(FILES ${KRV_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The release in the metainfo is the system's version.
set(KRV_METAINFO ${CMAKE_BINARY_DIR}/metainfo/${KRV_APP_ID}.metainfo.xml)
configure_file(desktop/${KRV_APP_ID}.metainfo.xml.in ${KRV_METAINFO} @ONLY)
install(FILES ${KRV_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
