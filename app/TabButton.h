#pragma once

#include <QPushButton>

namespace tarnbeck {

// A tab button of the window: checked while its page is in front, which is how it looks
// selected and how screen readers learn which tab is. The window sets the check; a click or
// Space does not take it away.
class TabButton : public QPushButton {
    Q_OBJECT

  public:
    TabButton(const QString& caption, QWidget* parent);

  protected:
    void nextCheckState() override {}
};

}  // namespace tarnbeck
