# Install rules and release packages (CPack), included at the end of the
# top-level CMakeLists.txt.
#
#   cmake --install <build dir> --prefix <dir>   the program, its manual page
#                                                (on Windows its usage text
#                                                instead), README, behaviour
#                                                notes and an example
#                                                settings file
#   cpack --config <build dir>/CPackConfig.cmake the packages of that build:
#                                                Linux: .tar.gz and .deb;
#                                                Windows: .zip
#
# scripts/package.sh builds all three, the Linux ones from the package
# preset, which builds as Debian does (dpkg-buildflags). The version is the
# one of the project() call, and nowhere else: the packages are named with
# it, the .deb carries it in its metadata and `velm_convert_ttp --version`
# prints it.

include(GNUInstallDirs)

# The package version, for --version (app/help.cc).
target_compile_definitions(velm_app PUBLIC
  VELM_PACKAGE_VERSION="${PROJECT_VERSION}")

set(VELM_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS velm_convert_ttp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The documents' folder. The Debian package's is named after the package,
# as Debian wants (its copyright file and changelog go there too), and the
# .tar.gz holds the same tree; the Windows package keeps the program's name.
# Debian package names have no '_'.
set(VELM_DEB_PACKAGE velm-convert-ttp)
if(WIN32)
  set(VELM_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
else()
  set(VELM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELM_DEB_PACKAGE})
endif()

# The manual page, gzip-compressed where man reads it (Linux). Windows has
# no reader of manual pages: its package holds the usage text that /?
# prints, as usage.txt (CR LF line ends, as the program writes it), made
# when the package is made by running the program (through Wine when cross
# compiling), so that it is the program's own text.
set(VELM_MANUAL_SOURCE ${PROJECT_SOURCE_DIR}/docs/velm_convert_ttp.1)
if(WIN32)
  install(CODE "
    set(usage_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELM_DOC_DIR}\")
    set(usage_file \"\${usage_dir}/usage.txt\")
    message(STATUS \"Installing: \${usage_file}\")
    file(MAKE_DIRECTORY \"\${usage_dir}\")
    execute_process(
      COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} \"$<TARGET_FILE:velm_convert_ttp>\" /?
      OUTPUT_FILE \"\${usage_file}\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"velm_convert_ttp /? for usage.txt failed: \${status}\")
    endif()")
else()
  find_program(VELM_GZIP gzip REQUIRED)
  set(VELM_MANUAL_GZ ${CMAKE_CURRENT_BINARY_DIR}/velm_convert_ttp.1.gz)
  # -n: no name or time stamp inside, so the same page gives the same bytes.
  add_custom_command(
    OUTPUT ${VELM_MANUAL_GZ}
    COMMAND ${VELM_GZIP} -9nc ${VELM_MANUAL_SOURCE} > ${VELM_MANUAL_GZ}
    DEPENDS ${VELM_MANUAL_SOURCE}
    COMMENT "Compressing the manual page")
  add_custom_target(velm_manual ALL DEPENDS ${VELM_MANUAL_GZ})
  install(FILES ${VELM_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# README, the behaviour notes and an example of the settings: on Windows a
# .reg file to merge into the registry, elsewhere the same export format as
# the file the program reads (/etc/velm_convert_ttp/settings.reg).
if(WIN32)
  set(VELM_EXAMPLE_SETTINGS ${VELM_PACKAGING_DIR}/settings-windows.reg)
else()
  set(VELM_EXAMPLE_SETTINGS ${VELM_PACKAGING_DIR}/settings-posix.reg)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/behaviour.md
        DESTINATION ${VELM_DOC_DIR})
install(FILES ${VELM_EXAMPLE_SETTINGS} DESTINATION ${VELM_DOC_DIR}
        RENAME settings.reg)

# ---------------------------------------------------------------------------
# CPack.

set(CPACK_PACKAGE_NAME velm_convert_ttp)
set(CPACK_PACKAGE_VENDOR Quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts a day of TTP performance archive files for the analysis agent")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(VELM_PACKAGE_MAINTAINER "velm_convert_ttp maintainers <velm_convert_ttp@quorvex.example>"
    CACHE STRING "Maintainer named in the .deb")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
else()
  set(CPACK_GENERATOR TGZ DEB)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" VELM_PACKAGE_SYSTEM)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${VELM_PACKAGE_SYSTEM})

  set(VELM_DEB_RELEASE 1)
  set(VELM_DEB_VERSION ${PROJECT_VERSION}-${VELM_DEB_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_NAME ${VELM_DEB_PACKAGE})
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELM_DEB_RELEASE})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELM_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The C and C++ runtime, found from the executable itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The summary is the first line of the description; this is the rest.
  set(CPACK_PACKAGE_DESCRIPTION
      "velm_convert_ttp converts one day of a storage system's performance
archive (up to 1440 TTP interval files) into the interval CPC file and
the summary file that the performance-analysis agent reads. It takes the
agent's two settings from a registry export file,
/etc/velm_convert_ttp/settings.reg by default; an example is in
/usr/share/doc/${VELM_DEB_PACKAGE}.")

  # The program is stripped as Debian strips it, in the staging tree of
  # both Linux packages (packaging/prepare_linux_staging.cmake); Debian's
  # copyright file and changelog, in /usr/share/doc/<package> beside the
  # program's documents, are added to the .deb's only.
  string(TIMESTAMP VELM_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${VELM_PACKAGING_DIR}/debian/changelog.in
                 ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian @ONLY)
  # CPack hands only CPACK_* variables on to its scripts.
  set(CPACK_VELM_DEB_DOC_DIR ${VELM_DOC_DIR})
  set(CPACK_VELM_STRIP ${CMAKE_STRIP})
  set(CPACK_VELM_DEB_COPYRIGHT ${VELM_PACKAGING_DIR}/debian/copyright)
  set(CPACK_VELM_DEB_CHANGELOG ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian)
  set(CPACK_VELM_GZIP ${VELM_GZIP})
  set(CPACK_PRE_BUILD_SCRIPTS ${VELM_PACKAGING_DIR}/prepare_linux_staging.cmake)
endif()

include(CPack)
