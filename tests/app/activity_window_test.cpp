// SPDX-License-Identifier: GPL-3.0-or-later
// "Поиск движения..." on the demo recording, as the user runs it: the region drawn with the
// mouse over the single view, the search on its thread, the events on the position bar and
// in the list (the same as the library's search), a double-click and N / Shift+N showing
// each event's peak picture exactly as decoded, a cancel and a closed dialog stopping the
// thread, and the region and sensitivity kept in the settings. Pictures of the dialog, the
// strip and the list in both languages in <build>/test-artifacts/.

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "activity/activity_search.h"
#include "app/dialogs/activity_dlg.h"
#include "app/language/ui_translation.h"
#include "app/session/activity_job.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_dlg_activity.h"
#include "app/widgets/region_overlay.h"
#include "app/widgets/timeline_bar.h"
#include "app_test_support.h"
#include "codec/colour_convert.h"
#include "media/record_reader.h"
#include "present/scaler.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// Labels are drawn over the top of the cell; the picture is compared below them.
constexpr int kLabelRows = 40;

// Pixels of the single view's cell that differ from the picture as the window scales it.
int CellMismatches(CVideoWnd& wnd, int camera, const PeakPicture& picture) {
    const QImage shown = wnd.Grab().convertToFormat(QImage::Format_RGB32);
    const CellRect cell = wnd.CellRectOf(camera);
    const int w = picture.width, h = picture.height;
    QImage expected(w, h, QImage::Format_RGB32);
    YuvToSurface(Rgb32, expected.bits(), expected.bytesPerLine(), picture.yuv.data(), w, h);
    int mismatches = 0;
    for (int y = kLabelRows; y < cell.Height(); ++y)
        for (int x = 0; x < cell.Width(); ++x) {
            const QRgb a = shown.pixel(cell.left + x, cell.top + y);
            const QRgb b =
                expected.pixel(SourceIndex(x, w, cell.Width()), SourceIndex(y, h, cell.Height()));
            if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                std::abs(qBlue(a) - qBlue(b)) > 2)
                ++mismatches;
        }
    return mismatches;
}

PeakPicture ExactPeak(const std::string& path, const ActivityEvent& event) {
    CRecordReader reader;
    EXPECT_EQ(reader.Open(path, false), 1);
    PeakPicture peak;
    EXPECT_TRUE(DecodePeakPicture(reader, event, &peak));
    EXPECT_TRUE(peak.exact);
    return peak;
}

class ActivityWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        ASSERT_TRUE(SaveSettingsFile(DefaultSettings(), ini, nullptr));
        window = std::make_unique<TestWindow>(NoArguments(), ini);
        Activate();
    }
    void TearDown() override { InstallUiLanguage(UiLanguage::Russian); }
    void Activate() {
        window->show();
        window->activateWindow();
        // The search dialog, shown last, keeps the application's active window otherwise.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Opened and paused, in the single view of a camera or (-1) the grid.
    void Open(const std::string& path, int single = -1) {
        window->OpenRecording(QString::fromStdString(path), 0);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 2; }));
        if (single >= 0) window->Engine().SetLayout(1, single);
        ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(std::max(0, single)); }));
        window->OnCommand(control::kPause);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 6; }));
        ASSERT_TRUE(WaitFor([&] { return window->TimelineBar()->HasTimeline(); }));
    }
    CActivityDlg& OpenDialog() {
        window->OnCommand(control::kFindActivity);
        CActivityDlg* dialog = window->ActivityDialog();
        EXPECT_TRUE(dialog && dialog->isVisible());
        return *dialog;
    }
    // A left drag over the overlay, in the video widget's pixels.
    void Drag(QPoint from, QPoint to) {
        CRegionOverlay* overlay = window->RegionOverlay();
        ASSERT_TRUE(overlay && overlay->isVisible());
        QTest::mousePress(overlay, Qt::LeftButton, {}, from);
        QTest::mouseMove(overlay, (from + to) / 2);
        QTest::mouseMove(overlay, to);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, to);
    }
    void Search(CActivityDlg& dialog) {
        dialog.StartButton()->click();
        EXPECT_TRUE(window->ActivitySearching() || !window->ActivityHits().empty());
        ASSERT_TRUE(WaitFor([&] { return !window->ActivitySearching(); }, 60000));
    }
    // The library's events for the same choice, of the cameras kept.
    std::vector<ActivityEvent> LibraryEvents(int channel, ActivityRegion region, int sensitivity,
                                             uint16_t keep) {
        ActivityRequest request;
        request.input = DemoPath();
        request.settings.channel = channel;
        request.settings.region = region;
        request.settings.threshold = ActivityThreshold(sensitivity);
        ActivityResult result;
        EXPECT_TRUE(SearchActivity(request, nullptr, &result, nullptr));
        std::vector<ActivityEvent> kept;
        for (const ActivityEvent& e : result.events)
            if (keep & (1u << e.channel)) kept.push_back(e);
        std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
            return a.peak != b.peak ? a.peak < b.peak : a.channel < b.channel;
        });
        return kept;
    }
    void ExpectSameEvents(const std::vector<ActivityEvent>& expected) {
        const auto& hits = window->ActivityHits();
        ASSERT_EQ(hits.size(), expected.size());
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].event.channel, expected[i].channel) << i;
            EXPECT_EQ(hits[i].event.start, expected[i].start) << i;
            EXPECT_EQ(hits[i].event.end, expected[i].end) << i;
            EXPECT_EQ(hits[i].event.position, expected[i].position) << i;
        }
    }
    // The dialog over the window's picture, the dialog beside it, for people to look at.
    void SaveScreens(CActivityDlg& dialog, const std::string& name) {
        Pump(200);
        SaveArtifact(window->Screenshot(), "activity-" + name + "-window.png");
        SaveArtifact(dialog.grab().toImage(), "activity-" + name + "-dialog.png");
    }
    void ExpectPeakShown(int index) {
        const ActivityHit& hit = window->ActivityHits()[size_t(index)];
        const PeakPicture peak = ExactPeak(DemoPath(), hit.event);
        int mismatches = -1;
        // The seek's picture reaches the window on the worker's time.
        const bool shown = WaitFor(
            [&] {
                if (window->Engine().PlayState() != 6) return false;
                mismatches = CellMismatches(window->VideoWindow(), hit.event.channel, peak);
                return mismatches == 0;
            },
            30000);
        EXPECT_TRUE(shown) << "event " << index << ": " << mismatches << " pixels differ";
        EXPECT_EQ(window->CurrentActivity(), index);
        EXPECT_EQ(window->ActivityDialog()->List()->currentItem(),
                  window->ActivityDialog()->List()->topLevelItem(index));
    }

    fixtures::TempFolder folder;
    std::string ini = folder / "viewer.INI";
    std::unique_ptr<TestWindow> window;
};

// The region drawn over camera 2's single view, a search in it: the events are the
// library's for that region and sensitivity, on the strip in camera 2's colour and in the
// list with their pictures.
TEST_F(ActivityWindow, ARegionSearchDrawsTheStripAndFillsTheList) {
    Open(DemoPath(), 1);
    CActivityDlg& dialog = OpenDialog();
    EXPECT_EQ(dialog.Choice().camera, 1);  // the single view's camera
    EXPECT_TRUE(dialog.Choice().region.Whole());
    EXPECT_FALSE(dialog.WholePictureButton()->isEnabled());

    // The drag in the cell's pixels is the rectangle in the picture's (640 x 272 shown at
    // 640 x 448).
    const CellRect cell = window->VideoWindow().CellRectOf(1);
    ASSERT_EQ(window->VideoWindow().PictureHeight(1), 272);
    Drag(QPoint(cell.left + 4, cell.top + 4), QPoint(cell.left + 164, cell.top + 164));
    const ActivityArea drawn{4, 2, 161, 98};
    EXPECT_EQ(dialog.Choice().region, drawn);
    EXPECT_EQ(window->RegionOverlay()->Region(), drawn);
    EXPECT_FALSE(window->RegionOverlay()->RegionRect().isEmpty());
    EXPECT_TRUE(dialog.WholePictureButton()->isEnabled());
    dialog.Sensitivity()->setValue(7);
    SaveScreens(dialog, "region");

    Search(dialog);
    const auto expected = LibraryEvents(1, {4, 2, 161, 98}, 7, 0xFFFF);
    ASSERT_GE(expected.size(), 5u);
    ExpectSameEvents(expected);
    EXPECT_EQ(dialog.Bar()->value(), 100);
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());

    // The list: a row per event, each with its peak picture.
    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->topLevelItemCount(), int(expected.size()));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        EXPECT_FALSE(list->topLevelItem(i)->icon(0).isNull()) << i;
        EXPECT_EQ(list->topLevelItem(i)->text(1), "Камера 2");
    }

    // The strip: one span per event, inside the bar, in camera 2's lane and colour.
    CTimelineBar* bar = window->TimelineBar();
    const auto& strip = bar->DrawnActivityStrip();
    ASSERT_EQ(strip.size(), expected.size());
    const QImage shot = window->Screenshot();
    int coloured = 0;
    for (const auto& span : strip) {
        EXPECT_EQ(span.channel, 1);
        EXPECT_GE(span.x0, 0);
        EXPECT_LE(span.x1, bar->width());
        EXPECT_LT(span.x0, span.x1);
        const QPoint at = bar->geometry().topLeft() + QPoint((span.x0 + span.x1) / 2, span.top);
        if (shot.pixel(at) == CTimelineBar::ActivityColour(1).rgb()) ++coloured;
    }
    // All but one under the thumb at most.
    EXPECT_GE(coloured, int(strip.size()) - 1);
    SaveScreens(dialog, "results");

    // "Весь кадр" puts the region back to the whole picture.
    dialog.WholePictureButton()->click();
    EXPECT_TRUE(dialog.Choice().region.Whole());
    EXPECT_TRUE(window->RegionOverlay()->RegionRect().isEmpty());
}

// Every visible camera of the grid: the strip has a lane per camera; a double-click on a row
// and N / Shift+N go to the events' peaks, each shown exactly as decoded, the camera put in
// view; N past the last and Shift+N before the first stay.
TEST_F(ActivityWindow, TheListAndNAndShiftNGoToThePeaks) {
    Open(DemoPath());
    CActivityDlg& dialog = OpenDialog();
    EXPECT_EQ(dialog.Choice().camera, kAllVisibleCameras);
    dialog.Sensitivity()->setValue(1);
    Search(dialog);
    const auto expected = LibraryEvents(-1, {}, 1, 0x000F);
    ASSERT_GE(expected.size(), 4u);
    ExpectSameEvents(expected);
    const auto& strip = window->TimelineBar()->DrawnActivityStrip();
    std::set<int> lanes;
    for (const auto& span : strip) lanes.insert(span.top);
    EXPECT_EQ(lanes.size(), 4u);  // four cameras, a row of the groove each
    SaveScreens(dialog, "cameras");

    // A real double-click on the second row.
    QTreeWidget* list = dialog.List();
    QTreeWidgetItem* row = list->topLevelItem(1);
    const QPoint centre = list->visualItemRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    ExpectPeakShown(1);
    EXPECT_TRUE(window->VideoWindow().IsVisible(window->ActivityHits()[1].event.channel));
    // Another event's picture is not taken for it.
    const PeakPicture other = ExactPeak(DemoPath(), window->ActivityHits()[0].event);
    if (window->ActivityHits()[0].event.channel == window->ActivityHits()[1].event.channel)
        EXPECT_GT(
            CellMismatches(window->VideoWindow(), window->ActivityHits()[1].event.channel, other),
            0);

    Activate();  // the keys go to the window
    const int last = int(expected.size()) - 1;
    QTest::keyClick(window.get(), Qt::Key_N);
    ExpectPeakShown(2);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ShiftModifier);
    ExpectPeakShown(1);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ShiftModifier);
    ExpectPeakShown(0);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ShiftModifier);
    ExpectPeakShown(0);
    window->OnCommand(control::kNextActivity);
    ExpectPeakShown(1);
    // The same keys where the list has them.
    QApplication::setActiveWindow(&dialog);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_N);
    ExpectPeakShown(2);
    QTest::keyClick(list, Qt::Key_N, Qt::ShiftModifier);
    ExpectPeakShown(1);
    for (int i = 0; i < last + 2; ++i) window->OnCommand(control::kNextActivity);
    ExpectPeakShown(last);
    Pump(400);  // the position bar follows on the window's timer
    SaveArtifact(window->Screenshot(), "activity-peak-window.png");
}

// The search replaced by a new recording, and the keys off without events.
TEST_F(ActivityWindow, AnotherRecordingForgetsTheEvents) {
    Open(DemoPath());
    EXPECT_FALSE(window->CommandEnabled(control::kNextActivity));
    CActivityDlg& dialog = OpenDialog();
    Search(dialog);
    ASSERT_FALSE(window->ActivityHits().empty());
    EXPECT_TRUE(window->CommandEnabled(control::kNextActivity));
    EXPECT_TRUE(window->CommandEnabled(control::kPreviousActivity));
    window->CloseRecording();
    EXPECT_TRUE(window->ActivityHits().empty());
    EXPECT_TRUE(window->TimelineBar()->DrawnActivityStrip().empty());
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(window->CommandEnabled(control::kNextActivity));
    EXPECT_FALSE(window->CommandEnabled(control::kFindActivity));
}

// A long recording (the demo eight times over): the window answers while it is searched;
// Cancel stops the thread, and so does closing the dialog, neither leaving events behind.
TEST_F(ActivityWindow, CancelAndCloseStopTheWorker) {
    const std::string longer = folder / "long.zrf";
    {
        std::ifstream in(DemoPath(), std::ios::binary);
        const std::string demo((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(longer, std::ios::binary);
        for (int i = 0; i < 8; ++i) out << demo;
    }
    Open(longer);
    CActivityDlg& dialog = OpenDialog();

    // A whole search first: the event loop keeps running beside it.
    int pings = 0;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] {
        if (window->ActivitySearching()) ++pings;
    });
    ping.start(5);
    dialog.StartButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !window->ActivitySearching(); }, 60000));
    ping.stop();
    EXPECT_GT(pings, 0);
    EXPECT_GE(window->ActivityHits().size(), 8u);  // each copy's cameras
    std::printf("activity search of %s: %d pings of the event loop while it ran\n", longer.c_str(),
                pings);

    dialog.StartButton()->click();
    ASSERT_TRUE(window->ActivitySearching());
    EXPECT_FALSE(dialog.StartButton()->isEnabled());
    EXPECT_TRUE(window->ActivityHits().empty());  // the last search's events are replaced
    dialog.CancelButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !window->ActivitySearching(); }));
    EXPECT_TRUE(window->ActivityHits().empty());
    EXPECT_EQ(dialog.Status()->text(), "Поиск отменён.");
    EXPECT_TRUE(dialog.StartButton()->isEnabled());
    EXPECT_TRUE(window->TimelineBar()->DrawnActivityStrip().empty());

    dialog.StartButton()->click();
    ASSERT_TRUE(window->ActivitySearching());
    dialog.reject();  // the close button
    EXPECT_FALSE(window->ActivitySearching());
    EXPECT_TRUE(window->ActivityHits().empty());
    EXPECT_FALSE(window->RegionOverlay()->isVisible());
}

// The region and sensitivity of the last search are in the settings at the way out, and the
// next start's dialog begins with them.
TEST_F(ActivityWindow, TheRegionAndSensitivityAreKept) {
    Open(DemoPath(), 0);
    CActivityDlg& dialog = OpenDialog();
    const CellRect cell = window->VideoWindow().CellRectOf(0);
    Drag(QPoint(cell.left + 320, cell.top + 100), QPoint(cell.left + 480, cell.top + 260));
    const ActivityArea drawn = dialog.Choice().region;
    // The demo's pictures are 640 x 272, shown at 640 x 448.
    ASSERT_EQ(window->VideoWindow().PictureHeight(0), 272);
    EXPECT_EQ(drawn, (ActivityArea{320, 61, 161, 98}));
    dialog.Sensitivity()->setValue(3);
    Search(dialog);
    window->QuitWithoutAsking();
    const Settings saved = LoadSettingsFile(ini);
    EXPECT_EQ(saved.activityRegion, drawn);
    EXPECT_EQ(saved.activitySensitivity, 3);

    window = std::make_unique<TestWindow>(NoArguments(), ini);
    Activate();
    Open(DemoPath());
    CActivityDlg& again = OpenDialog();
    EXPECT_EQ(again.Choice().region, drawn);
    EXPECT_EQ(again.Choice().sensitivity, 3);
}

// The dialog and its results in English: nothing Russian, nothing cut.
TEST_F(ActivityWindow, TheDialogInEnglish) {
    InstallUiLanguage(UiLanguage::English);
    window = std::make_unique<TestWindow>(NoArguments(), ini);
    Activate();
    Open(DemoPath(), 1);
    CActivityDlg& dialog = OpenDialog();
    EXPECT_EQ(dialog.windowTitle(), "Find activity");
    const CellRect cell = window->VideoWindow().CellRectOf(1);
    Drag(QPoint(cell.left + 4, cell.top + 4), QPoint(cell.left + 164, cell.top + 164));
    Search(dialog);
    EXPECT_TRUE(dialog.Status()->text().startsWith("Events found:"))
        << dialog.Status()->text().toStdString();
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(1), "Camera 2");
    SaveScreens(dialog, "english");
}

}  // namespace
}  // namespace quorvan
