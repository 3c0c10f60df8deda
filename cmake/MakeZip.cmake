# cmake -DRELEASE_DIR=... -DFOLDER=... -DZIP=... -P MakeZip.cmake
# Packs the three programs of the release folder into ZIP, inside a folder
# named FOLDER: unpacked, that folder is the program.
set(stage ${ZIP}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${FOLDER})
foreach(program Quarvel.exe ciso.exe mydax.exe)
  file(COPY ${RELEASE_DIR}/${program} DESTINATION ${stage}/${FOLDER})
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${FOLDER}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${stage})
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
