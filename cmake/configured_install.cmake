# Files that name where the install puts the programs (a service's ExecStart, a start
# script's paths): the prefix is known only when the install runs (a package installs under
# /usr, a plain install under /usr/local), so they are filled in then, written straight to
# their place under DESTDIR and the prefix. Nothing lands in the build folder, so installs
# into several prefixes at once (the tests do) never share a file.
#
# velmoran_install_configured(SOURCE DESTINATION [PROGRAM]): @VELMORAN_BINDIR@ in SOURCE
# becomes the install's bin folder; DESTINATION is relative to the prefix; PROGRAM makes
# the file executable.
function(velmoran_install_configured source destination)
  get_filename_component(name ${source} NAME)
  set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(ARGN STREQUAL "PROGRAM")
    list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  install(CODE "
    set(VELMORAN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
    file(READ \"${source}\" text)
    string(CONFIGURE \"\${text}\" text @ONLY)
    message(STATUS \"Installing: \${target}\")
    file(WRITE \"\${target}\" \"\${text}\")
    file(CHMOD \"\${target}\" PERMISSIONS ${mode})
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${target}\")
  ")
endfunction()
