# Debian packages from this build, one per install component:
#   qz5m         the program          (component program)
#   qz5m-tools   the four tools       (component tools)
#   libqz5m0     the shared library   (component library; named for its SONAME)
#   libqz5m-dev  headers, static library, CMake package, pkg-config file
#                (component development)
# Made by `cpack -G DEB` in the build folder (script/packages). Their
# dependencies on the system's libraries come from dpkg-shlibdeps; the
# version is the project's.
if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
include(GNUInstallDirs)
# The library's package is named for its SONAME (libqz5m.so.0: libqz5m0).
get_target_property(soversion qz5m_shared SOVERSION)
set(library_package libqz5m${soversion})

set(QZ5M_PACKAGE_MAINTAINER "QZ5M maintainers <maintainers@qz5m.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME qz5m)
set(CPACK_PACKAGE_VENDOR "QZ5M")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QZ5M_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL program tools library development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE qz5m)
# A component's dependencies on others become "Depends: pkg (= version)".
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The library package says which package provides its SONAME (shlibs) and
# has dpkg refresh the linker's cache through its trigger. (CPack also adds
# maintainer scripts that run ldconfig, as older packages did: harmless.)
set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)
file(WRITE ${packaging_dir}/library/shlibs "libqz5m ${soversion} ${library_package} (>= ${PROJECT_VERSION})\n")
file(WRITE ${packaging_dir}/library/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${packaging_dir}/library/shlibs ${packaging_dir}/library/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME qz5m)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION sound)
string(CONCAT CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "real-time audiovisual program playing a synthesized tracker song\n"
    "At start-up QZ5M runs fifteen small synthesizer programs that make the\n"
    "instruments of its song, writes them into the song image (an Extended\n"
    "Module, XM) built into the program, and plays it through its own sequencer\n"
    "and software mixer, while an OpenGL window shows three lines of text.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qz5m-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)
string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION
    "command-line tools of the QZ5M engine: render, play and compile songs\n"
    "Four tools built on the QZ5M engine, each with its built-in song:\n"
    " - qz5m-render renders XM songs and song sources offline to WAV files,\n"
    "   exactly as the engine plays them (stems, info, sample dumps);\n"
    " - qz5m-play plays them through the audio device with a status line;\n"
    " - songc compiles a song source into its XM song image, or lints it;\n"
    " - songc-measure measures a rendered instrument's pitch, level and loop.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${library_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "QZ5M engine library: XM songs and synthesized instruments\n"
    "libqz5m plays songs in the Extended Module (XM) layout and renders the\n"
    "built-in song 'zerith' with the synthesizer that makes its instruments,\n"
    "at any output rate, with exact seeks; its render calls are safe in a\n"
    "real-time audio callback.\n"
    ".\n"
    "This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libqz5m-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "QZ5M engine library: development files\n"
    "libqz5m plays songs in the Extended Module (XM) layout and renders the\n"
    "built-in song 'zerith' with the synthesizer that makes its instruments,\n"
    "at any output rate, with exact seeks; its render calls are safe in a\n"
    "real-time audio callback.\n"
    ".\n"
    "This package holds the C header and the header-only C++ face, the static\n"
    "library, the CMake package (find_package(qz5m)), the pkg-config file and\n"
    "the manual page libqz5m(3).")

# What Debian wants in /usr/share/doc of every package: the copyright and a
# changelog. Only the packages get them (EXCLUDE_FROM_ALL: a component's own
# install installs them, `cmake --install` alone does not).
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP copyright_year "%Y" UTC)
configure_file(${PROJECT_SOURCE_DIR}/doc/copyright.in ${packaging_dir}/copyright @ONLY)
set(changelog ${packaging_dir}/changelog)
file(WRITE ${changelog}
  "qz5m (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Packages of QZ5M ${PROJECT_VERSION}, made by CPack from the release build.\n\n"
  " -- ${QZ5M_PACKAGE_MAINTAINER}  ${changelog_date}\n")
find_program(QZ5M_GZIP gzip)
execute_process(COMMAND ${QZ5M_GZIP} -9nf ${changelog})
foreach(component_package IN ITEMS program:qz5m tools:qz5m-tools library:${library_package} development:libqz5m-dev)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${packaging_dir}/copyright ${changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
