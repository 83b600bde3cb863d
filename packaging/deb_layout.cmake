# Run by CPack between staging the install and making the Debian package:
# turns the staged tree into the layout Debian's policy asks for. Manual
# pages are compressed (gzip -9n: the best compression, no time stamp), the
# zsh completion moves to the folder Debian's zsh reads packaged
# completions from, and the copyright file, the changelog and lintian's
# overrides are added.
# Every folder gets mode 755, whatever the umask the staged tree was made
# with.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(source ${CPACK_TARV_PACKAGING_FOLDER}/debian)
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(gzip_in_place path)
  execute_process(COMMAND gzip -9nf ${path} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed: ${status}")
  endif()
endfunction()

function(make_folder path)
  file(MAKE_DIRECTORY ${path})
  file(CHMOD ${path} PERMISSIONS ${folder_mode})
endfunction()

# The changelog's latest entry names the package's version, or a new
# version was packaged without an entry of its own.
set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
file(STRINGS ${source}/changelog latest LIMIT_COUNT 1)
string(FIND "${latest}" "${CPACK_PACKAGE_NAME} (${version}) " position)
if(NOT position EQUAL 0)
  string(REGEX MATCH "^[^)]*\\)" entry "${latest}")
  message(FATAL_ERROR "packaging/debian/changelog begins with '${entry}', not with an entry for ${version}")
endif()

file(GLOB pages ${usr}/share/man/man*/*)
foreach(page IN LISTS pages)
  gzip_in_place(${page})
endforeach()

make_folder(${usr}/share/zsh/vendor-completions)
file(RENAME ${usr}/share/zsh/site-functions/_tarv ${usr}/share/zsh/vendor-completions/_tarv)
file(REMOVE_RECURSE ${usr}/share/zsh/site-functions)

set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
make_folder(${usr}/share/doc)
make_folder(${doc})
file(COPY_FILE ${source}/copyright ${doc}/copyright)
file(COPY_FILE ${source}/changelog ${doc}/changelog.Debian)
file(CHMOD ${doc}/copyright ${doc}/changelog.Debian PERMISSIONS ${file_mode})
gzip_in_place(${doc}/changelog.Debian)

make_folder(${usr}/share/lintian)
make_folder(${usr}/share/lintian/overrides)
file(COPY_FILE ${source}/lintian-overrides ${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME})
file(CHMOD ${usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME} PERMISSIONS ${file_mode})

file(GLOB_RECURSE folders LIST_DIRECTORIES true ${usr} ${usr}/*)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${folder})
    file(CHMOD ${folder} PERMISSIONS ${folder_mode})
  endif()
endforeach()
