#pragma once

#include <QLabel>

namespace tarnbeck {

// A picture used as a button: shows one picture, takes the focus, reports the mouse. Its
// behaviour (lighting, clicks) lives in the window's event filter.
class PictureBox : public QLabel {
    Q_OBJECT

  public:
    explicit PictureBox(QWidget* parent = nullptr) : QLabel(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAlignment(Qt::AlignCenter);
    }
};

}  // namespace tarnbeck
