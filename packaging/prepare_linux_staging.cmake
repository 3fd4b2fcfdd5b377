# CPack pre-build script of the Linux packages (.tar.gz and .deb): runs on
# each one's staging tree before it is packed.
#  - The program is stripped as Debian's dh_strip strips an executable:
#    every symbol and debugging section, and the .comment and .note
#    sections, which only name the compiler (lintian reports them as
#    binary-has-unneeded-section). Both packages hold the same program.
#  - The .deb, and only it, gets the copyright file and the compressed
#    changelog that Debian expects in /usr/share/doc/<package>, the folder
#    that holds the program's documents too.
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|DEB)$")
  return()
endif()

file(GLOB_RECURSE programs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}/*/bin/velm_convert_ttp"
     "${CPACK_TEMPORARY_DIRECTORY}/bin/velm_convert_ttp")
list(REMOVE_DUPLICATES programs)
list(LENGTH programs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one staged bin/velm_convert_ttp, found: ${programs}")
endif()
execute_process(
  COMMAND "${CPACK_VELM_STRIP}" --remove-section=.comment --remove-section=.note ${programs}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "strip of ${programs} failed: ${status}")
endif()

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
