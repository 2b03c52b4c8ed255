// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The AVI button's command: what it asks the user, the texts it shows and the frame rate
// it gives the file. The questions and the button belong to the window; the command takes
// them through AviCaptureUi, so that it runs the same without one.

#include <cstdint>
#include <string>

namespace quorvan {

inline constexpr const char* kAviStartText = "Сохранить в AVI";
inline constexpr const char* kAviFinishText = "Завершить AVI";
inline constexpr const char* kLowSpeedQuestion = "Internet low speed?";
// The file chosen could not be made (its folder is missing or not writable): no capture.
inline constexpr const char* kAviCreateFailedMessage =
    "Запись AVI не начата: не удалось создать файл";
// A write the disk refused ended the capture; the file chosen was left as it was.
inline constexpr const char* kAviWriteStoppedMessage =
    "Запись AVI остановлена: не удалось записать файл";

// The save dialog as the command opens it.
struct AviSaveDialog {
    std::string defaultExtension = "avi";
    std::string defaultName = "DVR.avi";
    std::string filter = "AVI Files (*.avi)|*.avi||";
    std::string initialPath;  // the last file chosen
    size_t capacity = 8192;   // characters the file name may have
};

class AviCaptureUi {
  public:
    virtual ~AviCaptureUi() = default;
    // A yes/no question; true for yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // The save-file dialog; false when the user cancelled, else the chosen path.
    virtual bool ChooseSavePath(const AviSaveDialog& dialog, std::string* path) = 0;
    // The AVI button's text: kAviStartText while idle, kAviFinishText while capturing.
    virtual void ShowAviButton(const std::string& text) = 0;
};

// Frames per second of a player-mode capture: the table's value for the picture height and
// VideoFormat, divided by frameSkip + 1 and by the channels in channelMask, truncated, at
// most 25 (272-line pictures) or 30. At least 1, since a file cannot have no rate.
int PlayerAviRate(unsigned pictureHeight, int videoFormat, uint16_t channelMask, int frameSkip);
// Frames per second of a client-mode capture: 25 for 272-line pictures or a low-speed
// connection, otherwise 30.
int ClientAviRate(unsigned pictureHeight, bool lowSpeed);

}  // namespace quorvan
