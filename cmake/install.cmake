# What `cmake --install build [--prefix P]` lays out, by GNUInstallDirs: the programs in
# bin/, a gzipped man page for each in share/man/man1, and a board template (the sample
# board, its database tree and the VELMORAN.DB built from it) in share/velmoran/board.
# A folder with an install() rule of its own (a program, its units) adds to the same set.
include(GNUInstallDirs)

# Folders made by the install are the usual 0755, whatever the umask of the one who runs it.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

foreach(program velmoran velmcmd velmoran-mkdb pcbconv velmedit)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Man pages: every man/*.1, compressed at build time as Debian wants them (-n: no name or
# time stamp inside, so the same page packs to the same bytes).
find_program(VELMORAN_GZIP gzip REQUIRED)
file(GLOB velmoran_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(velmoran_man_built "")
foreach(page ${velmoran_man_pages})
  get_filename_component(name ${page} NAME)
  set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${name}
    COMMAND ${VELMORAN_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${name}
    DEPENDS ${page} VERBATIM)
  list(APPEND velmoran_man_built ${out})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${velmoran_man_built})
install(FILES ${velmoran_man_built} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The board template: the sample board as it is in the source tree (its working folder
# WORK stays, empty), the database tree beside it in db/, and the database built from
# that tree by the velmoran-mkdb of this build.
set(velmoran_board_dir ${CMAKE_INSTALL_DATADIR}/velmoran/board)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/sample/board/ DESTINATION ${velmoran_board_dir}
        PATTERN .keep EXCLUDE)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/sample/db/ DESTINATION ${velmoran_board_dir}/db)
if(TARGET velmoran-mkdb)
  file(GLOB_RECURSE velmoran_sample_sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tools/sample/db/*)
  set(velmoran_sample_db ${PROJECT_BINARY_DIR}/sample/VELMORAN.DB)
  add_custom_command(OUTPUT ${velmoran_sample_db}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/sample
    COMMAND velmoran-mkdb -q -o ${velmoran_sample_db} ${PROJECT_SOURCE_DIR}/tools/sample/db
    DEPENDS velmoran-mkdb ${velmoran_sample_sources} VERBATIM)
  add_custom_target(sample_database ALL DEPENDS ${velmoran_sample_db})
  install(FILES ${velmoran_sample_db} DESTINATION ${velmoran_board_dir})
endif()

# The package's documents: its copyright and its change log (gzipped, as the man pages).
set(velmoran_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/velmoran)
set(velmoran_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${velmoran_changelog}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog
          ${PROJECT_BINARY_DIR}/packaging/changelog
  COMMAND ${VELMORAN_GZIP} -9nf ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${velmoran_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${velmoran_changelog}
        DESTINATION ${velmoran_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velmoran)

# The install test installs and packs this build: everything above is built first.
if(TARGET e2e_install_test)
  add_dependencies(e2e_install_test man_pages package_changelog)
  if(TARGET sample_database)
    add_dependencies(e2e_install_test sample_database)
  endif()
endif()

# The start scripts a board copies into its door folder (a BBS's DOOR32.SYS, an ssh forced
# command), made at install time to name the installed programs' folder.
foreach(script start.sh start-ssh.sh)
  velmoran_install_configured(${PROJECT_SOURCE_DIR}/scripts/board/${script}
                              ${CMAKE_INSTALL_DATADIR}/velmoran/scripts PROGRAM)
endforeach()
