#pragma once

#include <QMouseEvent>
#include <QWidget>

// Tells a click, a left press and a release over the same widget, from other mouse events; the clickable
// label and line edit report their clicks through it.
class ClickTracker {
public:
    void pressed(const QMouseEvent* event) { m_pressed = event->button() == Qt::LeftButton; }

    // True when this release ends a click on `widget`.
    bool released(const QWidget* widget, const QMouseEvent* event) {
        const bool click = m_pressed && event->button() == Qt::LeftButton &&
                           widget->rect().contains(event->position().toPoint());
        m_pressed = false;
        return click;
    }

private:
    bool m_pressed = false;
};
