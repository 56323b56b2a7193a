# Checks the include directions between the app library's folders; fails naming every include
# that goes against them. Run as a script:
#   cmake -DROOT=<source dir> -P cmake/check_app_layers.cmake
#
# Each folder may include the folders listed for it (and itself). The kit is what every page is
# made of, so it knows nothing of the shell, the screens, the duel or the social pages; the shell
# is the composition root and may include anything; the duel may use the screens' dialogs, so the
# screens may not include the duel. The routing table is the shell's own: the pages never include
# it, the shell registers them.
cmake_minimum_required(VERSION 3.16)

set(allowed_core core)
set(allowed_kit core kit)
set(allowed_screens core kit screens shell)
set(allowed_duel core kit duel screens shell)
set(allowed_social core kit screens social shell)
set(allowed_shell core kit shell screens duel social)
set(shell_only "app/shell/routes.h")

if(NOT ROOT)
  message(FATAL_ERROR "check_app_layers: ROOT (the source folder) is not set")
endif()

set(folders core kit screens duel social shell)
set(violations "")
foreach(folder ${folders})
  file(GLOB files ${ROOT}/app/${folder}/*.h ${ROOT}/app/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]app/")
    file(RELATIVE_PATH name ${ROOT} ${file})
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" target "${line}")
      string(REGEX REPLACE "^app/([^/]*)/.*$" "\\1" target_folder "${target}")
      if(NOT target_folder IN_LIST allowed_${folder})
        list(APPEND violations "${name}: includes ${target} (app/${folder} may include only: ${allowed_${folder}})")
      elseif(NOT folder STREQUAL "shell" AND target IN_LIST shell_only)
        list(APPEND violations "${name}: includes ${target} (the shell's routing, which registers the pages itself)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes against the app's layers:\n  ${text}")
endif()
message(STATUS "app layers: every include goes the allowed way")
