# Read by cpack: Depends from what the maker and this machine's stub link, as dpkg-shlibdeps
# finds it. Its run over every program in the package would stop at the aarch64 stub, whose
# libraries this machine does not have. For programs linked in the build root, the root
# found them already (scripts/portable-stub.sh).
if(CPACK_GENERATOR STREQUAL DEB)
  if(CPACK_STOWLY_DEPENDS_FILE)
    file(READ ${CPACK_STOWLY_DEPENDS_FILE} found)
  else()
    set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
    file(WRITE ${work}/debian/control "")
    execute_process(COMMAND dpkg-shlibdeps -O ${CPACK_STOWLY_OWN_PROGRAMS}
      WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found RESULT_VARIABLE failed ERROR_VARIABLE why)
    if(failed)
      message(FATAL_ERROR "dpkg-shlibdeps failed: ${why}")
    endif()
  endif()
  if(NOT found MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "no dependencies found for the package: ${found}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
