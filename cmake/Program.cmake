# Quarvel.exe: the window program, a GUI-subsystem executable with its icon,
# version information and manifest, built into the release folder beside the
# converters.
if(TARGET window)
  add_executable(Quarvel WIN32
    ${CMAKE_SOURCE_DIR}/Project1.cpp
    ${CMAKE_SOURCE_DIR}/resources/Quarvel.rc)
  target_link_libraries(Quarvel PRIVATE window)
  set_target_properties(Quarvel PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUARVEL_RELEASE_DIR})
  quarvel_version_resource(Quarvel "Quarvel: ISO, CSO and DAX disc image conversion")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/resources/Quarvel.rc PROPERTIES
    OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/resources/Quarvel.manifest)
endif()

# The release folder as a zip beside it: Quarvel-<version>-win64.zip holding
# the folder Quarvel-<version> with the three programs and the readme
# 使用说明.txt.
if(TARGET Quarvel AND TARGET ciso AND TARGET mydax)
  set(QUARVEL_ZIP ${CMAKE_BINARY_DIR}/Quarvel-${PROJECT_VERSION}-win64.zip)
  set(QUARVEL_README ${CMAKE_SOURCE_DIR}/docs/使用说明.txt)
  add_custom_command(
    OUTPUT ${QUARVEL_ZIP}
    COMMAND ${CMAKE_COMMAND} -DRELEASE_DIR=${QUARVEL_RELEASE_DIR} -DREADME=${QUARVEL_README}
            -DFOLDER=Quarvel-${PROJECT_VERSION} -DZIP=${QUARVEL_ZIP} -P ${CMAKE_SOURCE_DIR}/cmake/MakeZip.cmake
    DEPENDS Quarvel ciso mydax ${QUARVEL_README} ${CMAKE_SOURCE_DIR}/cmake/MakeZip.cmake
    COMMENT "Packing the release folder into ${QUARVEL_ZIP}")
  add_custom_target(release_zip ALL DEPENDS ${QUARVEL_ZIP})
endif()
