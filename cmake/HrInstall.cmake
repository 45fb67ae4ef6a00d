# What an install holds. For host developers: the report module, the client
# library a host links (one archive), the headers both need and the packages
# that find them (CMake and pkg-config). For running reports: hrreport,
# hrservice, the stand-in engine with its registry file, the man pages. Then
# the release packages: a .deb on Linux, a ZIP on Windows (cpack).
include(CMakePackageConfigHelpers)

set(HR_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(HR_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/HRReport")

# --- Headers ------------------------------------------------------------------

# hr_header_closure(<out> <headers...>): the headers given and every project
# header they include, directly or not (paths relative to the source tree).
function(hr_header_closure out)
  set(pending ${ARGN})
  set(found)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    list(APPEND found ${header})
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${PROJECT_SOURCE_DIR}/${header}")
    file(STRINGS "${PROJECT_SOURCE_DIR}/${header}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
      if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${included}")
        message(FATAL_ERROR "${header} includes ${included}, which is not a header of the tree")
      endif()
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The module's header (installed at the top), the client object's, what a
# host calls on it (connecting, logging in, queries), the host side of the
# module boundary, and what they include, each at its path in the tree.
hr_header_closure(hr_public_headers
  module/include/hrreport_module.h
  client/hr_web_service_client.h
  client/connection.h
  client/query.h
  platform/boundary/boundary.h)
foreach(header IN LISTS hr_public_headers)
  get_filename_component(folder "${header}" DIRECTORY)
  string(REGEX REPLACE "^module/include/?" "" folder "${folder}")
  install(FILES "${header}" DESTINATION "${HR_INSTALL_INCLUDEDIR}/${folder}")
endforeach()

# --- The client library -------------------------------------------------------

# hr_static_parts(<parts> <outside> <targets...>): the project's static and
# object libraries the targets are made of, and what they need from outside
# (imported targets and system libraries).
function(hr_static_parts parts_out outside_out)
  set(pending ${ARGN})
  set(parts)
  set(outside)
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(item IN_LIST parts OR item IN_LIST outside)
      continue()
    endif()
    if(item MATCHES "^\\$<" OR NOT TARGET ${item})
      list(APPEND outside ${item})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    if(imported)
      list(APPEND outside ${item})
    elseif(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    elseif(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      list(APPEND parts ${item})
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(links ${item} ${property})
        if(links)
          list(APPEND pending ${links})
        endif()
      endforeach()
    else()
      message(FATAL_ERROR "the client library cannot hold ${item} (${type})")
    endif()
  endwhile()
  set(${parts_out} ${parts} PARENT_SCOPE)
  set(${outside_out} ${outside} PARENT_SCOPE)
endfunction()

# One archive holds the client library and every project library it is made
# of, with the BSTR allocator and the host side of the module boundary.
hr_static_parts(hr_client_parts hr_client_outside hr_client hr_com hr_boundary)
add_library(hrreport_client STATIC)
foreach(part IN LISTS hr_client_parts)
  target_sources(hrreport_client PRIVATE $<TARGET_OBJECTS:${part}>)
endforeach()
target_link_libraries(hrreport_client INTERFACE ${hr_client_outside})
target_include_directories(hrreport_client INTERFACE $<INSTALL_INTERFACE:${HR_INSTALL_INCLUDEDIR}>)
target_compile_features(hrreport_client INTERFACE cxx_std_20)
set_target_properties(hrreport_client PROPERTIES EXPORT_NAME client LINKER_LANGUAGE CXX)

# The module's target: its headers and the client library come with it.
target_link_libraries(hrmodule INTERFACE hrreport_client)
set_target_properties(hrmodule PROPERTIES EXPORT_NAME module)

install(TARGETS hrmodule hrreport_client EXPORT HRReportTargets
  LIBRARY DESTINATION ${HR_INSTALL_MODULEDIR}
  RUNTIME DESTINATION ${HR_INSTALL_MODULEDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  # For hosts that link the module through its import library or make their own.
  install(FILES module/hrreport_module.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# --- Programs -----------------------------------------------------------------

install(TARGETS hrreport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  install(TARGETS hrservice RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The man pages say what --help says: help2man writes them from it.
  find_program(HR_HELP2MAN help2man REQUIRED)
  set(hr_man_pages)
  foreach(program hrreport hrservice)
    if(program STREQUAL "hrreport")
      set(summary "load HR reports through the report module and run queries")
    else()
      set(summary "the stand-in HR web service")
    endif()
    set(page "${PROJECT_BINARY_DIR}/man/${program}.1")
    add_custom_command(OUTPUT "${page}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
      COMMAND ${HR_HELP2MAN} --no-info --section 1 --name "${summary}" --output "${page}" $<TARGET_FILE:${program}>
      DEPENDS ${program}
      COMMENT "Writing the man page of ${program}"
      VERBATIM)
    list(APPEND hr_man_pages "${page}")
  endforeach()
  add_custom_target(hr_man_pages ALL DEPENDS ${hr_man_pages})
  install(FILES ${hr_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The service's data folder and its systemd unit (installed, never enabled),
  # placed from the prefix the install is made for.
  install(CODE "set(HR_UNIT_TEMPLATE \"${HR_PACKAGING_DIR}/hrservice.service.in\")
    set(HR_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(HR_STAGING \"${PROJECT_BINARY_DIR}/packaging/service\")")
  install(SCRIPT "${HR_PACKAGING_DIR}/install_service.cmake")
endif()

# --- The packages that find the install -------------------------------------

# What the client library needs from outside, as packages to find (CMake) and
# to require (pkg-config).
set(HR_CONFIG_DEPENDENCIES)
set(HR_CONFIG_PKGCONFIG)  # prefix, module, ...
set(HR_PC_REQUIRES)
set(HR_PC_LIBS)
foreach(item IN LISTS hr_client_outside)
  if(item STREQUAL "Threads::Threads")
    list(APPEND HR_CONFIG_DEPENDENCIES Threads)
    list(APPEND HR_PC_LIBS -pthread)
  elseif(item STREQUAL "CURL::libcurl")
    list(APPEND HR_CONFIG_DEPENDENCIES CURL)
    list(APPEND HR_PC_REQUIRES libcurl)
  elseif(item STREQUAL "ZLIB::ZLIB")
    list(APPEND HR_CONFIG_DEPENDENCIES ZLIB)
    list(APPEND HR_PC_REQUIRES zlib)
  elseif(item MATCHES "^pugixml::")
    list(APPEND HR_CONFIG_DEPENDENCIES pugixml)
    list(APPEND HR_PC_REQUIRES pugixml)
  elseif(item MATCHES "^PkgConfig::(.+)$")
    # Found with pkg_check_modules(<prefix> ... IMPORTED_TARGET <module>) in this folder.
    set(prefix "${CMAKE_MATCH_1}")
    if(NOT ${prefix}_MODULE_NAME)
      message(FATAL_ERROR "the client library needs ${item}: find it in the top folder's CMakeLists.txt")
    endif()
    list(APPEND HR_CONFIG_PKGCONFIG ${prefix} ${${prefix}_MODULE_NAME})
    list(APPEND HR_PC_REQUIRES ${${prefix}_MODULE_NAME})
  elseif(item MATCHES "^\\$<")
    message(WARNING "hrreport.pc leaves out ${item}, which only CMake can read")
  elseif(NOT TARGET ${item})
    list(APPEND HR_PC_LIBS -l${item})
  else()
    message(FATAL_ERROR "the client library needs ${item}, which no package names")
  endif()
endforeach()
list(REMOVE_DUPLICATES HR_CONFIG_DEPENDENCIES)

install(EXPORT HRReportTargets NAMESPACE HRReport:: DESTINATION ${HR_INSTALL_CMAKEDIR})
configure_package_config_file("${HR_PACKAGING_DIR}/HRReportConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/packaging/HRReportConfig.cmake" INSTALL_DESTINATION ${HR_INSTALL_CMAKEDIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/packaging/HRReportConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/packaging/HRReportConfig.cmake"
              "${PROJECT_BINARY_DIR}/packaging/HRReportConfigVersion.cmake"
        DESTINATION ${HR_INSTALL_CMAKEDIR})

# pkg-config: every path from the file's own folder.
file(RELATIVE_PATH HR_PC_TO_PREFIX "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" HR_PC_TO_PREFIX "${HR_PC_TO_PREFIX}")
list(REMOVE_DUPLICATES HR_PC_REQUIRES)
list(JOIN HR_PC_REQUIRES ", " HR_PC_REQUIRES)
list(JOIN HR_PC_LIBS " " HR_PC_LIBS)
if(WIN32)
  set(HR_PC_MODULE_FILE "$<TARGET_FILE_NAME:hrmodule>")
else()
  set(HR_PC_MODULE_FILE "$<TARGET_SONAME_FILE_NAME:hrmodule>")
endif()
configure_file("${HR_PACKAGING_DIR}/hrreport.pc.in" "${PROJECT_BINARY_DIR}/packaging/hrreport.pc.in" @ONLY)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/packaging/hrreport.pc"
  INPUT "${PROJECT_BINARY_DIR}/packaging/hrreport.pc.in")
install(FILES "${PROJECT_BINARY_DIR}/packaging/hrreport.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(WIN32)
  install(FILES "${HR_PACKAGING_DIR}/README-Windows.txt" DESTINATION .)
  # The C++ runtime's DLLs, which the programs and the module share.
  install(FILES ${HR_WINDOWS_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# --- Release packages ---------------------------------------------------------

set(CPACK_PACKAGE_NAME hrreport)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "HR report module with its SOAP client, the hrreport host and the stand-in HR web service")
set(CPACK_PACKAGE_CONTACT "HR report maintainers <hrreport@localhost>")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  # The package installs under /usr, with the data folder in /var.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What a host built against the installed package links besides it.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "g++, pkg-config, libcurl4-openssl-dev, libpugixml-dev, zlib1g-dev")
endif()
include(CPack)

# The install and the .deb as their users get them (not for sanitizer builds,
# whose libraries need the sanitizer's runtime in the host).
if(HR_BUILD_TESTS AND NOT WIN32 AND NOT HR_SANITIZE AND NOT HR_TSAN)
  foreach(test consumer deb)
    add_test(NAME package_${test}_test
      COMMAND bash "${HR_PACKAGING_DIR}/${test}_test.sh" "${PROJECT_BINARY_DIR}" "${PROJECT_BINARY_DIR}/package_tests/${test}")
    set_tests_properties(package_${test}_test PROPERTIES TIMEOUT 300)
  endforeach()
endif()
# The Windows set-up's source archives, read from the machine's apt sources.
if(HR_BUILD_TESTS AND NOT WIN32)
  add_test(NAME apt_source_archives_test COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/apt_sources_test.sh")
endif()
