#include "viewer_app.h"

#include <QKeyEvent>
#include <array>

#include "app/widgets/key_codes.h"
#include "app/widgets/main_layout.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

const std::array<Accelerator, 7> kAccelerators{{
    {Qt::CTRL | Qt::Key_O, control::kOpenFile},
    {Qt::CTRL | Qt::Key_C, control::kCloseRecording},
    {Qt::CTRL | Qt::Key_F, control::kStandardSize},
    {Qt::CTRL | Qt::Key_N, control::kNextFrame},
    {Qt::CTRL | Qt::Key_V, control::kPreviousFrame},
    {Qt::CTRL | Qt::Key_P, control::kPause},
    {QKeyCombination(Qt::Key_F10), control::kAbout},
}};

}  // namespace

std::span<const Accelerator> AcceleratorTable() {
    return kAccelerators;
}

CViewerApp::CViewerApp(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(this);
}

CViewerApp::~CViewerApp() {
    removeEventFilter(this);
}

bool CViewerApp::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches the filter once per widget it is offered to; the repeat is the
    // same key, so storing it again changes nothing.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const int vk = VirtualKeyOf(key->key(), int(key->modifiers()))) StoreLastKey(vk);
    }
    return QApplication::eventFilter(watched, event);
}

}  // namespace quorvan
