# Precompiled headers. Most of a translation unit's parsing is the same
# headers every time: the standard library, the runtime's headers (in nearly
# every file of the libraries and the tests), GoogleTest in the tests and Qt
# in the windows. Each group of targets with the same compiler flags builds
# them once and shares them (REUSE_FROM); a target whose flags differ from its
# group's would get a header the compiler refuses (-Winvalid-pch), so the
# groups follow the flags: the libraries and tools, the main windows
# (position-independent, Qt), and the test programs with their support
# library.
option(FERIAN_PCH "Build with precompiled headers" ON)

set(FERIAN_PCH_STANDARD
  <algorithm> <array> <bitset> <chrono> <cstdint> <cstring> <functional> <map> <memory> <optional>
  <set> <span> <sstream> <string> <string_view> <typeindex> <unordered_map> <unordered_set>
  <utility> <vector>)
# Named from the source root, so that the generated header reads the same in
# every clone and the compiler cache serves a clone in another folder.
set(FERIAN_PCH_CORE
  <core/startup/runtime.h>
  <core/text/text.h>
  <core/text/w1251.h>
  <core/files/fileio.h>)

# The Qt headers of most window files (the whole of QtWidgets would make a
# header file of some 450 MB).
set(FERIAN_PCH_QT
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QHBoxLayout> <QKeyEvent> <QLabel>
  <QLineEdit> <QPainter> <QPlainTextEdit> <QPushButton> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)

# ferian_share_pch(first HEADERS header... [USERS target...]): first
# precompiles the headers, each existing user target takes first's.
function(ferian_share_pch first)
  cmake_parse_arguments(PCH "" "" "HEADERS;USERS" ${ARGN})
  if(NOT FERIAN_PCH OR NOT TARGET ${first})
    return()
  endif()
  target_precompile_headers(${first} PRIVATE ${PCH_HEADERS})
  foreach(user ${PCH_USERS})
    if(TARGET ${user} AND NOT user STREQUAL first)
      target_precompile_headers(${user} REUSE_FROM ${first})
    endif()
  endforeach()
endfunction()
