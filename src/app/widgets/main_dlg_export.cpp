// Work in progress: ExportVideoCommand is being built.
#include "main_dlg.h"

namespace quorvan {

void CMainDlg::ExportVideoCommand() {}

}  // namespace quorvan
