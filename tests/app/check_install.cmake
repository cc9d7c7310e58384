# cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
# Installs the window's part of a build into PREFIX and checks that a Linux desktop would
# find it: the program on the path, a menu entry naming it and its icon, icons in the theme.
file(REMOVE_RECURSE ${PREFIX})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component desktop
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(program ${PREFIX}/bin/kelvorn-pdf-encryption)
set(entry ${PREFIX}/share/applications/kelvorn-pdf-encryption.desktop)
if(NOT EXISTS ${program} OR IS_DIRECTORY ${program})
  message(FATAL_ERROR "missing ${program}")
endif()
if(NOT EXISTS ${entry})
  message(FATAL_ERROR "missing ${entry}")
endif()
foreach(size 16 32 48 64 128 256)
  set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/kelvorn-pdf-encryption.png)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "missing ${icon}")
  endif()
  file(READ ${icon} signature LIMIT 8 HEX)
  if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${icon} is not a PNG image")
  endif()
endforeach()

# The entry's required keys, and the names it gives matching what was installed.
file(STRINGS ${entry} lines)
list(GET lines 0 first)
if(NOT first STREQUAL "[Desktop Entry]")
  message(FATAL_ERROR "the entry does not begin with [Desktop Entry]")
endif()
foreach(expected "Type=Application" "Name=Kelvorn PDF Encryption"
                 "Exec=kelvorn-pdf-encryption" "Icon=kelvorn-pdf-encryption" "Terminal=false")
  list(FIND lines "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the entry lacks ${expected}")
  endif()
endforeach()
foreach(line IN LISTS lines)
  if(line MATCHES "^Categories=" AND NOT line MATCHES ";$")
    message(FATAL_ERROR "Categories must end with a semicolon: ${line}")
  endif()
endforeach()
message(STATUS "installed and found: ${program}, ${entry}, icons")
