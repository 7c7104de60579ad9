// GroupFrame: a group box drawn as an etched frame whose top line runs
// through the middle of its title, so that controls placed in dialog units
// just below the title sit inside the frame.  Apart from its painting it is
// a plain QGroupBox (title, enabled state).
#pragma once

#include <QGroupBox>

class GroupFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupFrame(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
