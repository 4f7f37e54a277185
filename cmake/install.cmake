# Installation layout, shell completions, packaging tests and the Debian
# package. Included from the top-level CMakeLists.txt.
#
#   cmake --install <build> --prefix <dir>   installs into <dir>
#   cpack -G DEB (in <build>)                writes dirtally_<version>_<arch>.deb

include(GNUInstallDirs)

# --- Shell completions -------------------------------------------------------
#
# The completion scripts in completions/ offer the program's options, as
# gen_cli_docs writes them from the option table, and complete --lang with the
# Linguist language names and aliases, which the language-table generator
# lists; a CMake script writes the scripts with both filled in.

set(DIRTALLY_COMPLETIONS_DIR ${PROJECT_BINARY_DIR}/completions)
set(DIRTALLY_COMPLETION_SOURCES
  ${PROJECT_SOURCE_DIR}/completions/dirtally.bash
  ${PROJECT_SOURCE_DIR}/completions/_dirtally
  ${PROJECT_SOURCE_DIR}/completions/dirtally.fish)
set(DIRTALLY_COMPLETION_FILES
  ${DIRTALLY_COMPLETIONS_DIR}/dirtally
  ${DIRTALLY_COMPLETIONS_DIR}/_dirtally
  ${DIRTALLY_COMPLETIONS_DIR}/dirtally.fish)

add_custom_command(
  OUTPUT ${DIRTALLY_COMPLETION_FILES}
  COMMAND ${CMAKE_COMMAND}
    -DLANGUAGE_LIST=${DIRTALLY_LANGUAGE_LIST}
    -DCLI_DOCS=${DIRTALLY_CLI_DOCS}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/completions
    -DOUTPUT_DIR=${DIRTALLY_COMPLETIONS_DIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/bake_completions.cmake
  DEPENDS
    ${DIRTALLY_LANGUAGE_LIST}
    ${DIRTALLY_CLI_DOCS}
    ${DIRTALLY_COMPLETION_SOURCES}
    ${PROJECT_SOURCE_DIR}/cmake/bake_completions.cmake
  COMMENT "Writing the shell completions"
  VERBATIM)

add_custom_target(dirtally_completions ALL DEPENDS ${DIRTALLY_COMPLETION_FILES})
add_dependencies(dirtally_completions dirtally_cli_docs)

# --- Manual page -------------------------------------------------------------

# The page carries the project's version, and the options as gen_cli_docs
# writes them from the option table.
set(DIRTALLY_MANPAGE ${PROJECT_BINARY_DIR}/dirtally.1)
add_custom_command(
  OUTPUT ${DIRTALLY_MANPAGE}
  COMMAND ${CMAKE_COMMAND}
    -DPAGE=${PROJECT_SOURCE_DIR}/docs/dirtally.1.in
    -DCLI_DOCS=${DIRTALLY_CLI_DOCS}
    -DVERSION=${PROJECT_VERSION}
    -DOUTPUT=${DIRTALLY_MANPAGE}
    -P ${PROJECT_SOURCE_DIR}/cmake/bake_manpage.cmake
  DEPENDS
    ${PROJECT_SOURCE_DIR}/docs/dirtally.1.in
    ${DIRTALLY_CLI_DOCS}
    ${PROJECT_SOURCE_DIR}/cmake/bake_manpage.cmake
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_target(dirtally_manpage ALL DEPENDS ${DIRTALLY_MANPAGE})
add_dependencies(dirtally_manpage dirtally_cli_docs)

# Everything written from the option table.
add_dependencies(dirtally_docs dirtally_completions dirtally_manpage)

# --- Installation ------------------------------------------------------------

install(TARGETS dirtally RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${DIRTALLY_MANPAGE}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DIRTALLY_COMPLETIONS_DIR}/dirtally
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${DIRTALLY_COMPLETIONS_DIR}/_dirtally
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${DIRTALLY_COMPLETIONS_DIR}/dirtally.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/third_party/linguist/NOTICE.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licences of libraries linked into the program go with it.
set(DIRTALLY_LINKED_LICENSE_NAMES "")
set(dirtally_licenses ${DIRTALLY_LINKED_LICENSES})
while(dirtally_licenses)
  list(POP_FRONT dirtally_licenses dirtally_license_file dirtally_license_name)
  install(FILES ${dirtally_license_file} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME ${dirtally_license_name})
  list(APPEND DIRTALLY_LINKED_LICENSE_NAMES ${dirtally_license_name})
endwhile()

# --- Packaging tests ---------------------------------------------------------

if(DIRTALLY_TESTS)
  set(DIRTALLY_PACKAGING_TESTS ${PROJECT_SOURCE_DIR}/tests/packaging)
  find_program(DIRTALLY_BASH bash REQUIRED)

  # Installs into a temporary prefix and runs the installed program.
  add_test(NAME packaging.install
    COMMAND ${DIRTALLY_BASH} ${DIRTALLY_PACKAGING_TESTS}/install.sh
      ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
      ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR} ${CMAKE_INSTALL_DATADIR}
      ${CMAKE_INSTALL_DOCDIR} ${DIRTALLY_LANGUAGE_LIST} ${DIRTALLY_LINKED_LICENSE_NAMES})

  # The manual page must format without a single warning.
  add_test(NAME packaging.manpage
    COMMAND ${DIRTALLY_BASH} ${DIRTALLY_PACKAGING_TESTS}/manpage.sh
      ${DIRTALLY_MANPAGE})

  # The generated list of --lang words.
  add_test(NAME packaging.language-list
    COMMAND ${DIRTALLY_BASH} ${DIRTALLY_PACKAGING_TESTS}/language-list.sh
      ${DIRTALLY_LANGUAGE_LIST} ${DIRTALLY_LANGUAGES_JSON})

  # Every completion script offers exactly the options of --help.
  add_test(NAME packaging.completions
    COMMAND ${DIRTALLY_BASH} ${DIRTALLY_PACKAGING_TESTS}/completions.sh
      $<TARGET_FILE:dirtally> ${DIRTALLY_COMPLETIONS_DIR} ${PROJECT_SOURCE_DIR}/completions)

  # Builds the Debian package into a temporary directory and inspects it.
  add_test(NAME packaging.deb
    COMMAND ${DIRTALLY_BASH} ${DIRTALLY_PACKAGING_TESTS}/deb.sh
      ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})

  set_tests_properties(
    packaging.install packaging.manpage packaging.language-list
    packaging.completions packaging.deb
    PROPERTIES LABELS packaging SKIP_RETURN_CODE 77)
  # Both run the install rules, which write install_manifest.txt into the
  # build directory.
  set_tests_properties(packaging.install packaging.deb
    PROPERTIES RESOURCE_LOCK dirtally_install_rules)
endif()

# --- Debian package ----------------------------------------------------------

set(DIRTALLY_PACKAGE_MAINTAINER "The dirtally developers <dirtally@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dirtally)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The dirtally developers")
set(CPACK_PACKAGE_CONTACT ${DIRTALLY_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "count the files of chosen languages in each directory of a tree")
set(CPACK_PACKAGE_DESCRIPTION
  "dirtally walks a directory tree in parallel and counts, per directory and
per language, the files of the languages or file extensions you select, and
on request their lines. It prints the directory tree annotated with the
counts, as a text report, as a JSON document or as a self-contained HTML page
that draws the tree as a zoomable treemap. Languages are selected by the
names and aliases of the GitHub Linguist language definitions, which are
built in.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME dirtally)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DIRTALLY_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Runtime dependencies: dpkg-shlibdeps derives them, with versions, from the
# shared libraries the binary links (none when oneTBB and the runtimes are
# linked statically; otherwise libc6, libtbb12, libstdc++6 and libgcc-s1).
# Without dpkg-shlibdeps (package dpkg-dev) and file, or with
# DIRTALLY_DEB_SHLIBDEPS off, the Debian 12 package names are declared
# directly.
option(DIRTALLY_DEB_SHLIBDEPS "Derive the package's dependencies with dpkg-shlibdeps" ON)
find_program(DIRTALLY_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(DIRTALLY_FILE_COMMAND file)
if(DIRTALLY_DEB_SHLIBDEPS AND DIRTALLY_DPKG_SHLIBDEPS AND DIRTALLY_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  if(NOT DIRTALLY_STATIC_DEPS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libtbb12")
  endif()
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/bench/corpora/")

include(CPack)
