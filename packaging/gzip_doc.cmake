# Writes a document as Debian installs it: compressed with gzip -9n (no name
# or time in the header, so the same input makes the same bytes). With
# CHANGELOG=ON the input is CHANGELOG.md, written first in the Debian
# changelog form that a native package carries as changelog.gz:
#
#   korvel (1.4) unstable; urgency=medium
#
#     * each item of the release, its lines indented
#
#    -- NAME <ADDRESS>  Sat, 26 Dec 2026 00:00:00 +0000
#
# cmake -DINPUT=FILE -DOUTPUT=FILE.gz [-DCHANGELOG=ON -DPACKAGE=NAME
#       -DCONTACT="NAME <ADDRESS>"] -P gzip_doc.cmake

# The English names of the weekday and month of YYYY-MM-DD, by Zeller's rule.
function(rfc2822_date iso out)
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" matched "${iso}")
  if(NOT matched)
    message(FATAL_ERROR "${INPUT}: ${iso} is no YYYY-MM-DD date")
  endif()
  set(year ${CMAKE_MATCH_1})
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  math(EXPR month_index "${m} - 1")
  list(GET month_names ${month_index} month)
  if(m LESS 3)
    math(EXPR m "${m} + 12")
    math(EXPR y "${y} - 1")
  endif()
  # 0 Saturday .. 6 Friday
  math(EXPR w "(${d} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
  set(weekday_names Sat Sun Mon Tue Wed Thu Fri)
  list(GET weekday_names ${w} weekday)
  string(REGEX REPLACE "^0" "" day "${CMAKE_MATCH_3}")
  set(${out} "${weekday}, ${day} ${month} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Each "## VERSION (YYYY-MM-DD)" heading opens an entry; the items "- " below
# it become "  * ", their following lines and the plain paragraphs are kept,
# indented. What comes before the first heading is the file's own preface.
function(debian_changelog markdown out)
  file(STRINGS "${markdown}" lines ENCODING UTF-8)
  set(text "")
  set(version "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([^ ]+) \\(([0-9-]+)\\)$")
      set(version "${CMAKE_MATCH_1}")
      rfc2822_date("${CMAKE_MATCH_2}" date)
      string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${CONTACT}  ${date}\n\n")
    elseif(version STREQUAL "" OR line STREQUAL "")
      continue()
    elseif(line MATCHES "^- (.*)")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    else()
      string(APPEND text "  ${line}\n")
    endif()
  endforeach()
  if(version STREQUAL "")
    message(FATAL_ERROR "${markdown} has no release heading \"## VERSION (YYYY-MM-DD)\"")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE "${out}" "${text}${trailer}")
endfunction()

set(plain "${INPUT}")
if(CHANGELOG)
  set(plain "${OUTPUT}.txt")
  debian_changelog("${INPUT}" "${plain}")
endif()
execute_process(COMMAND gzip -9 -n -c "${plain}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip -9 -n ${plain} failed")
endif()
