// TApplicationLook: the one look the windows are laid out for — the Fusion style with its
// own light palette, Tahoma registered, and the program's icon — applied to the whole
// application, so neither a desktop theme nor a dark colour scheme moves or hides a
// control of the fixed layout. The program and its tests apply the same look.
#pragma once

namespace kelvorn {

class TApplicationLook {
 public:
  // Call once after the QApplication exists and before any window is made.
  static void Apply();
};

}  // namespace kelvorn
