// Work in progress: SaveClipCommand is being built.
#include "main_dlg.h"

namespace quorvan {

void CMainDlg::SaveClipCommand() {}

}  // namespace quorvan
