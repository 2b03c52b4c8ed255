// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status bar: pieces of one sprite in rows of 16 pixels. In client mode it shows the
// connection strip of the network state and five lamps; in player mode the icon of the play
// state and two texts.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>
#include <array>
#include <vector>

namespace quorvan {

struct SpriteBlit {
    QRect source;  // in the sprite
    QPoint target;
};

// Rows of the connection strip exist for network states 0-5; the passing state 6 (relay
// answered) and anything higher show the row of 5.
constexpr int kStatusStripRows = 6;

// The sprite pieces a panel of `mode` draws (1 player, 2 client).
std::vector<SpriteBlit> StatusPanelBlits(int mode, int state, int playState);

struct ColourSwap {
    QRgb from;
    QRgb to;
};

class CStatusPanel : public QWidget {
    Q_OBJECT
  public:
    enum Mode { Player = 1, Client = 2 };

    explicit CStatusPanel(QWidget* parent = nullptr);

    // Loads ":/skin/<number>.png" with the colour map applied; false when it is missing.
    bool SetSprite(int number);
    void SetSpriteImage(const QImage& sprite);
    void SetColourMap(const std::array<ColourSwap, 3>& map) { m_colourMap = map; }
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void SetState(int state);
    int GetState() const { return m_state; }
    void SetPlayState(int playState);
    int GetPlayState() const { return m_playState; }
    void SetTexts(const QString& text1, const QString& text2);
    QString Text1() const { return m_text1; }
    QString Text2() const { return m_text2; }
    void SetTextColour(const QColor& colour) { m_textColour = colour; }
    // While something is being recorded: a red dot and this text at the right end, over
    // whatever is there, in both modes; empty: none.
    void SetRecordingText(const QString& text);
    QString RecordingText() const { return m_recordingText; }
    const QImage& Sprite() const { return m_sprite; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QRgb Background() const;  // the sprite's black as the colour map makes it
    void PaintTexts();
    QRectF SpritePixels(const QRect& source) const;

    QImage m_sprite;
    // The owner may recolour the sprite; the default leaves it as drawn.
    std::array<ColourSwap, 3> m_colourMap{{{qRgb(0x3F, 0xB5, 0xFF), qRgb(0x3F, 0xB5, 0xFF)},
                                           {qRgb(0x17, 0x40, 0x67), qRgb(0x17, 0x40, 0x67)},
                                           {qRgb(0, 0, 0), qRgb(0, 0, 0)}}};
    int m_mode = Client;
    int m_state = 0;
    int m_playState = 0;
    QString m_text1, m_text2;
    QString m_recordingText;
    QColor m_textColour{0, 255, 0};
    QFont m_font;
};

}  // namespace quorvan
