# quarvel_version_resource(TARGET DESCRIPTION)
# Gives a Windows program the project's icon (resources/Quarvel.ico) and
# version information (the version of project() in the top CMakeLists.txt),
# from resources/version.rc.in. Does nothing in the native build.
function(quarvel_version_resource target description)
  if(NOT QUARVEL_WINDOWS)
    return()
  endif()
  set(QV_NAME ${target})
  set(QV_FILE ${target}.exe)
  set(QV_DESCRIPTION "${description}")
  set(QV_ICON ${CMAKE_SOURCE_DIR}/resources/Quarvel.ico)
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QV_ICON})
endfunction()
