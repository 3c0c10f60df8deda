# cmake -DRELEASE_DIR=... -DREADME=... -DFOLDER=... -DZIP=... -P MakeZip.cmake
# Packs the three programs of the release folder and the readme README into
# ZIP, inside a folder named FOLDER: unpacked, that folder is the program.
set(stage ${ZIP}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${FOLDER})
foreach(program Quarvel.exe ciso.exe mydax.exe)
  file(COPY ${RELEASE_DIR}/${program} DESTINATION ${stage}/${FOLDER})
endforeach()
file(COPY ${README} DESTINATION ${stage}/${FOLDER})
file(REMOVE ${ZIP})
# The readme's name is Chinese: the archiver reads it in the locale's
# character set and stores it as UTF-8, flagged so (the zip's language
# encoding bit) for Windows to show it right. Under the C locale it cannot
# read such a name at all.
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${FOLDER}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${stage})
if(failed)
  message(FATAL_ERROR "could not write ${ZIP}")
endif()
