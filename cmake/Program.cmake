# Quarvel.exe: the window program, a GUI-subsystem executable with its icon,
# version information and manifest, built into the release folder beside the
# converters.
if(TARGET window)
  add_executable(Quarvel WIN32
    ${CMAKE_SOURCE_DIR}/Project1.cpp
    ${CMAKE_SOURCE_DIR}/resources/Quarvel.rc)
  target_link_libraries(Quarvel PRIVATE window)
  set_target_properties(Quarvel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARVEL_RELEASE_DIR})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/Quarvel.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/resources/Quarvel.ico;${CMAKE_SOURCE_DIR}/resources/Quarvel.manifest")
endif()
