// Work in progress: full screen and the digital zoom are being built.
#include "main_dlg.h"

namespace quorvan {

void CMainDlg::ToggleFullScreen() {}
void CMainDlg::ResetZoom() {}

}  // namespace quorvan
