// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbers of the skin images (":/skin/<number>.png"), as the main window asks for them.

namespace quorvan::skin {

// Window and title bar.
constexpr int kBackground = 270;  // 58 x 200 nine-patch of the main window
constexpr int kAppIcon = 130;     // 256 x 256; 130_48, 130_32 and 130_16 are its smaller sizes
constexpr int kWindowIcon = 285;  // 16 x 16 button strip (double-click leaves)
constexpr int kMinimize = 261;
constexpr int kClose = 264;
constexpr int kAviStart = 374;
constexpr int kAviStop = 376;
constexpr int kPlayerMode = 359;
constexpr int kClientMode = 360;

// Player buttons.
constexpr int kOpen = 281;
constexpr int kPlay = 200;
constexpr int kReversePlay = 282;
constexpr int kPause = 227;
constexpr int kRewind = 230;
constexpr int kFastForward = 231;
constexpr int kNextFrame = 236;
constexpr int kPreviousFrame = 237;
constexpr int kSnapshot = 242;
constexpr int kOneCamera = 300;
constexpr int kFourCameras = 245;
constexpr int kNineCameras = 248;
constexpr int kSixteenCameras = 251;
constexpr int kSound = 371;  // frame 1 (pressed, checked) shows the muted speaker

// Client buttons.
constexpr int kConnect = 306;
constexpr int kDisconnect = 333;
constexpr int kDvrStop = 326;
constexpr int kDvrRecord = 316;
constexpr int kDvrChannel1 = 308;  // 308-311 channels 1-4
constexpr int kDvrMenu = 312;
constexpr int kDvrUp = 313;
constexpr int kDvrDown = 314;
constexpr int kDvrSelect = 315;
constexpr int kDvrChannel5 = 364;  // 364-368 channels 5-9
constexpr int kDvrSequence = 369;

// Sliders: the position bar runs in fill mode, the volume slider at its own width (62).
constexpr int kPositionTrack = 271;
constexpr int kPositionTrackFilled = 272;
constexpr int kPositionThumb = 273;
constexpr int kPositionThumbPressed = 274;
constexpr int kVolumeTrack = 275;
constexpr int kVolumeTrackFilled = 276;
constexpr int kVolumeThumb = 277;
constexpr int kVolumeThumbPressed = 278;

// Status bar sprite: rows of 16 pixels.
constexpr int kStatusSprite = 320;

}  // namespace quorvan::skin
