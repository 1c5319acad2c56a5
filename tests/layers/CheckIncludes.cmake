# The direction of dependencies, checked on the sources: a folder never includes a folder above
# it. Run as `cmake -DROOT=<checkout> -P CheckIncludes.cmake`; fails naming every upward include.
#
# The game's folders, lowest first: rules, cards, seats, match, profile, online, screens, app.
# rules (the pure rules and the match driver) includes no other folder of the game, so the
# server may link it; platform and protocol include nothing of the game, the server nothing but
# rules.
set(_game "rules cards seats match profile online screens app")
set(_scene "cards seats match profile online screens app")
set(_rules
  "src/rules:${_scene}"
  "src/cards:seats match profile online screens app"
  "src/seats:match profile online screens app"
  "src/match:profile online screens app"
  "src/profile:online screens app"
  "src/online:screens app"
  "src/screens:app"
  "src/platform:${_game}"
  "src/protocol:${_game}"
  "server:${_scene}")

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -P CheckIncludes.cmake")
endif()

set(_faults "")
set(_checked 0)
foreach(_rule IN LISTS _rules)
  string(FIND "${_rule}" ":" _colon)
  string(SUBSTRING "${_rule}" 0 ${_colon} _folder)
  math(EXPR _rest "${_colon} + 1")
  string(SUBSTRING "${_rule}" ${_rest} -1 _above)
  string(REPLACE " " "|" _above "${_above}")
  string(REPLACE ";" "|" _above "${_above}")
  file(GLOB_RECURSE _files "${ROOT}/${_folder}/*.h" "${ROOT}/${_folder}/*.cpp")
  foreach(_file IN LISTS _files)
    math(EXPR _checked "${_checked} + 1")
    file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${_above})/")
    foreach(_line IN LISTS _lines)
      file(RELATIVE_PATH _rel "${ROOT}" "${_file}")
      string(STRIP "${_line}" _line)
      string(APPEND _faults "\n  ${_rel}: ${_line}")
    endforeach()
  endforeach()
endforeach()

if(_checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT}")
endif()
if(_faults)
  message(FATAL_ERROR "a lower folder includes a higher one:${_faults}")
endif()
message(STATUS "${_checked} sources, no upward include")
