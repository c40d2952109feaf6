# Run by CPack on the folder it has installed the package's files into, before
# it packs them: every folder gets mode 755. CMake makes the folders with the
# umask of the build taken off that mode, whatever the install asks for, and
# the package must be the same under any umask.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${folder}")
    file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
