/*
 * Makes ClickableLabel report left clicks and appear to screen readers as a pressable link: the
 * mouse handlers feed a ClickTracker, and an installed accessibility factory gives each
 * ClickableLabel an interface whose single press action emits the same clicked signal a mouse
 * click does.
 */
#include "ClickableLabel.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

class AccessibleClickableLabel : public QAccessibleWidget {
public:
    explicit AccessibleClickableLabel(ClickableLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const auto* label = static_cast<const ClickableLabel*>(widget());
        // An empty accessible name falls back to the label's text, so a link label is named even
        // when no accessible name was set.
        return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction())
            emit static_cast<ClickableLabel*>(widget())->clicked();
    }
};

QAccessibleInterface* clickableLabelInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("ClickableLabel") && object->isWidgetType())
        return new AccessibleClickableLabel(static_cast<ClickableLabel*>(object));
    return nullptr;
}

} // namespace

void InstallClickableLabelAccessibility() {
    QAccessible::installFactory(clickableLabelInterface);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    m_click.pressed(event);
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_click.released(this, event);
    // The base handler finishes the release before any slot connected to clicked runs.
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}
