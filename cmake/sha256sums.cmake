# Writes SHA256SUMS at the top of a package's staging folder: one line per
# file in it, "<sha256>  <path>" as sha256sum -c reads them, paths from the
# top with forward slashes, sorted. CPack runs it (CPACK_PRE_BUILD_SCRIPTS)
# once the files are in place and before it archives them; by hand:
#   cmake -DFOLDER=<folder> -P sha256sums.cmake
if(NOT FOLDER)
  set(FOLDER "${CPACK_TEMPORARY_DIRECTORY}")
endif()
if(NOT FOLDER OR NOT IS_DIRECTORY "${FOLDER}")
  message(FATAL_ERROR "sha256sums.cmake: no folder to sum (\"${FOLDER}\")")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${FOLDER}" "${FOLDER}/*")
list(REMOVE_ITEM files SHA256SUMS)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "sha256sums.cmake: ${FOLDER} holds no files")
endif()
set(sums "")
foreach(file IN LISTS files)
  file(SHA256 "${FOLDER}/${file}" sum)
  string(APPEND sums "${sum}  ${file}\n")
endforeach()
file(WRITE "${FOLDER}/SHA256SUMS" "${sums}")
