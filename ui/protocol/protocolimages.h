// The image list of the protocol window, drawn by the program: images 0 to 7
// for the tool buttons, 8 to 12 for the findings of levels 1 to 5.
#pragma once

#include <QIcon>
#include <vector>

namespace ferian {

// 0 save, 1 print, 2 browser, 3 list, 4 list and document, 5 document,
// 6 word processor, 7 save corrections; 8 + level - 1 a finding's level.
// Made for each window: pixmaps live no longer than the application object.
std::vector<QIcon> ProtocolImages();

}  // namespace ferian
