# CPack pre-build script: adds to the staging tree of the .deb, and only of
# it, the copyright file and the compressed changelog that Debian expects in
# /usr/share/doc/<package>.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(doc_dir "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VELM_DEB_DOC_DIR}")
file(MAKE_DIRECTORY "${doc_dir}")
file(COPY_FILE "${CPACK_VELM_DEB_COPYRIGHT}" "${doc_dir}/copyright")
file(CHMOD "${doc_dir}/copyright" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(
  COMMAND "${CPACK_VELM_GZIP}" -9nc "${CPACK_VELM_DEB_CHANGELOG}"
  OUTPUT_FILE "${doc_dir}/changelog.Debian.gz"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of the Debian changelog failed: ${status}")
endif()
