# Installs the stand-in service's data folder and its systemd unit for the
# prefix the install is made for, where GNUInstallDirs would place them: under
# /usr the data folder is /var/lib/hrservice, elsewhere <prefix>/var/lib/hrservice.
# The unit is installed, never enabled. Set beforehand: HR_UNIT_TEMPLATE,
# HR_INSTALL_BINDIR, HR_STAGING (a folder of the build).
cmake_policy(VERSION 3.25)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(HR_STATE_DIR /var/lib/hrservice)
else()
  set(HR_STATE_DIR "${CMAKE_INSTALL_PREFIX}/var/lib/hrservice")
endif()
set(HR_PROGRAM "${CMAKE_INSTALL_PREFIX}/${HR_INSTALL_BINDIR}/hrservice")

# Each install (cpack's, a staging one) writes its own copy.
string(MD5 hr_install_id "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(APPEND HR_STAGING "/${hr_install_id}")
configure_file("${HR_UNIT_TEMPLATE}" "${HR_STAGING}/hrservice.service" @ONLY)
file(MAKE_DIRECTORY "${HR_STAGING}/hrservice")
get_filename_component(hr_state_parent "${HR_STATE_DIR}" DIRECTORY)
file(INSTALL DESTINATION "${hr_state_parent}" TYPE DIRECTORY FILES "${HR_STAGING}/hrservice")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE FILES "${HR_STAGING}/hrservice.service")
