# Writes a Markdown document of the tree as it is installed: each link to a
# file of the tree names that file where the install puts it, relative to the
# folder the document goes to, so that the links that work in the tree work in
# the installed tree too. The tree's own documents stay as they are, for the
# readers of the source.
#
# cmake -DINPUT=SOURCE/PATH.md -DOUTPUT=FILE.md -DSOURCE=DIR -DINSTALLED_IN=DIR
#       "-DNAMES=TREE-PATH=INSTALLED-PATH|..." -P doc_links.cmake
#
# TREE-PATH is relative to SOURCE, INSTALLED-PATH absolute, as INSTALLED_IN is
# (the folders of one prefix). A link is "](TARGET)" or "](TARGET#ANCHOR)",
# TARGET relative to the document's own folder.

file(READ "${INPUT}" text)
get_filename_component(tree_folder "${INPUT}" DIRECTORY)
string(REPLACE "|" ";" names "${NAMES}")
# Each link goes to a mark (a control character and its number) first and to
# its installed name last, so that no installed name is taken for a tree name
# that comes later in the list.
string(ASCII 1 mark)
set(count 0)
foreach(name IN LISTS names)
  if(NOT name MATCHES "^([^=]+)=(.+)$")
    message(FATAL_ERROR "doc_links.cmake: ${name} is no TREE-PATH=INSTALLED-PATH")
  endif()
  file(RELATIVE_PATH tree_link "${tree_folder}" "${SOURCE}/${CMAKE_MATCH_1}")
  file(RELATIVE_PATH installed_link_${count} "${INSTALLED_IN}" "${CMAKE_MATCH_2}")
  string(REPLACE "](${tree_link})" "](${mark}${count})" text "${text}")
  string(REPLACE "](${tree_link}#" "](${mark}${count}#" text "${text}")
  math(EXPR count "${count} + 1")
endforeach()
while(count GREATER 0)
  math(EXPR count "${count} - 1")
  string(REGEX REPLACE "\\]\\(${mark}${count}([)#])" "](${installed_link_${count}}\\1" text
                       "${text}")
endwhile()
file(WRITE "${OUTPUT}" "${text}")
