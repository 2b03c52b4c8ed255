// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Поиск движения": what to search (a camera or all visible ones, the sensitivity, the
// region drawn on the picture) and, below, the search's progress and the events it found,
// each with its peak picture. It stays open beside the window, without blocking it, so that
// the region can be drawn on the picture and the events visited; the window runs the
// search and fills the list.

#include <QDialog>
#include <QImage>
#include <QString>
#include <vector>

#include "app/settings.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvan {

// A camera value of the choice: every camera the window shows.
constexpr int kAllVisibleCameras = -1;

struct ActivityChoice {
    int camera = kAllVisibleCameras;
    int sensitivity = kDefaultActivitySensitivity;
    ActivityArea region;
};

// One event of the list, written out by the window.
struct ActivityRow {
    QImage thumbnail;  // null: none
    int camera = 0;
    QString peak, duration, activity;
};

class CActivityDlg : public QDialog {
    Q_OBJECT
  public:
    // cameras: those the recording has, 0-based.
    CActivityDlg(const std::vector<int>& cameras, const ActivityChoice& choice,
                 QWidget* parent = nullptr);

    ActivityChoice Choice() const;
    // The region drawn on the picture of a camera: it becomes the camera searched.
    void SetRegion(int camera, const ActivityArea& region);
    // Searching: Start off, Cancel on, the settings locked.
    void SetRunning(bool running);
    bool Running() const { return m_running; }
    void SetProgress(double fraction);
    void SetStatus(const QString& text);
    void SetRows(const std::vector<ActivityRow>& rows);
    // The row of the event the window went to.
    void SelectRow(int index);

    QComboBox* Cameras() const { return m_cameras; }
    QSlider* Sensitivity() const { return m_sensitivity; }
    QLabel* RegionText() const { return m_regionText; }
    QPushButton* WholePictureButton() const { return m_whole; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Bar() const { return m_bar; }
    QLabel* Status() const { return m_status; }
    QTreeWidget* List() const { return m_list; }

  signals:
    void StartRequested();
    void CancelRequested();
    // The region back to the whole picture.
    void RegionCleared();
    void EventActivated(int index);
    // N and Shift+N while the dialog has the keys: the next (1) or previous (-1) event.
    void StepRequested(int step);
    // Hidden: closed or Esc. A search still running is the window's to stop.
    void Closed();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void ShowRegion();

    QComboBox* m_cameras;
    QSlider* m_sensitivity;
    QLabel* m_sensitivityValue;
    QLabel* m_regionText;
    QPushButton* m_whole;
    QLabel* m_hint;
    QProgressBar* m_bar;
    QLabel* m_status;
    QTreeWidget* m_list;
    QPushButton* m_start;
    QPushButton* m_cancel;
    QPushButton* m_close;
    ActivityArea m_region;
    bool m_running = false;
};

}  // namespace quorvan
