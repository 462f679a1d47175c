# Install rules and the Debian package. Included last, when every target of
# the project exists: the libraries and the setup program are installed when
# their targets are part of the build.
include(GNUInstallDirs)

install(TARGETS tarnix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tnxodbc-setup)
  # The setup program loads the installer library by name: the installed
  # program looks in the installed library folder first.
  file(RELATIVE_PATH tnx_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  # An old-style RPATH: dlopen consults it even when the call comes through
  # an interposed library (the sanitizers'), where a RUNPATH would not apply.
  set_target_properties(tnxodbc-setup PROPERTIES INSTALL_RPATH "$ORIGIN/${tnx_bin_to_lib}")
  target_link_options(tnxodbc-setup PRIVATE -Wl,--disable-new-dtags)
  install(TARGETS tnxodbc-setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(library tnxodbc tnxcmc)
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()

# Man pages, compressed at build time as Debian installs them (gzip -n: no
# name or time stamp in the file, so the same page gives the same bytes).
file(GLOB TNX_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.[1-9])
set(TNX_MAN_GZ)
foreach(page ${TNX_MAN_PAGES})
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${page})
  get_filename_component(name ${page} NAME)
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  list(APPEND TNX_MAN_GZ ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(manpages ALL DEPENDS ${TNX_MAN_GZ})

# Sample settings and web server configurations.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/webservers/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The registry file names the mail library where it is installed. The path
# is known only at install time (a package is installed under its own
# prefix), so the file is written then, and installed where the program
# reads it.
get_filename_component(TNX_REGISTRY_DIR ${TARNIX_REGISTRY_FILE} DIRECTORY)
get_filename_component(TNX_REGISTRY_NAME ${TARNIX_REGISTRY_FILE} NAME)
if(TARGET tnxcmc)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
    set(cmcdir ${CMAKE_INSTALL_LIBDIR})
  else()
    set(cmcdir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  set(TNX_REGISTRY_OUT ${CMAKE_BINARY_DIR}/install/${TNX_REGISTRY_NAME})
  install(CODE "file(WRITE \"${TNX_REGISTRY_OUT}\"
\"[SOFTWARE\\\\Microsoft\\\\Windows Messaging Subsystem]
CMC=1
CMCDLLNAME32=${cmcdir}/$<TARGET_FILE_NAME:tnxcmc>
\")")
  install(FILES ${TNX_REGISTRY_OUT} DESTINATION ${TNX_REGISTRY_DIR})
  file(WRITE ${CMAKE_BINARY_DIR}/install/conffiles "${TARNIX_REGISTRY_FILE}\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/install/conffiles)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnix)
set(CPACK_PACKAGE_VERSION 1.23)
set(CPACK_PACKAGE_CONTACT "tarnix developers <tarnix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "server-side page processor for the web")
set(CPACK_PACKAGE_DESCRIPTION "tarnix runs pages of HTML with tags of the tarnix \
language as a CGI program or a FastCGI application: it queries and updates SQL databases through ODBC, \
keeps sessions, includes other pages, runs commands and sends mail.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARNIX_PRODUCT_URL})
# The libraries the programs link against are found by dpkg-shlibdeps; the
# driver manager's tools and the SQLite driver are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, odbcinst, libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "lighttpd | apache2 | nginx")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "fcgiwrap, default-mta | mail-transport-agent, odbc-postgresql, odbc-mdbtools")
include(CPack)
