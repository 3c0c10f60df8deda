# quarvel_version_resource(TARGET DESCRIPTION)
# Gives a Windows program the project's icon (resources/Quarvel.ico) and
# version information (the version of project() in the top CMakeLists.txt),
# from resources/version.rc.in: in Chinese, with the program's Chinese
# description from the table below, and in English with DESCRIPTION. Does
# nothing in the native build.
set(QUARVEL_COPYRIGHT_YEARS 2026)
set(QUARVEL_DESCRIPTION_ZH_Quarvel "Quarvel：ISO、CSO、DAX 光盘镜像转换")
set(QUARVEL_DESCRIPTION_ZH_ciso "ciso：ISO 与 CSO 光盘镜像互相转换")
set(QUARVEL_DESCRIPTION_ZH_mydax "mydax：ISO 与 DAX 光盘镜像互相转换")

function(quarvel_version_resource target description)
  if(NOT QUARVEL_WINDOWS)
    return()
  endif()
  if(NOT DEFINED QUARVEL_DESCRIPTION_ZH_${target})
    message(FATAL_ERROR "cmake/Version.cmake: no Chinese description for ${target}")
  endif()
  set(QV_NAME ${target})
  set(QV_FILE ${target}.exe)
  set(QV_DESCRIPTION "${description}")
  set(QV_DESCRIPTION_ZH "${QUARVEL_DESCRIPTION_ZH_${target}}")
  set(QV_ICON ${CMAKE_SOURCE_DIR}/resources/Quarvel.ico)
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QV_ICON})
endfunction()
