// Ribbon buttons to a screen reader: every button's accessible actions do what a click
// does. The toolkit's own tool-button interface only flips a check mark on Toggle and
// does nothing on ShowMenu for buttons that open their menu at once; here Press and
// Toggle click the button (running its command) and ShowMenu opens the menu. Both are
// queued, so a menu's own event loop never blocks the reader's call.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QToolButton>

#include "app/ribbon.h"

namespace {

class RibbonButtonAccessible : public QAccessibleWidget {
public:
    explicit RibbonButtonAccessible(QToolButton* b) : QAccessibleWidget(b, RoleOf(b)) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }

    static QAccessible::Role RoleOf(const QToolButton* b) {
        if (b->menu()) return QAccessible::ButtonMenu;
        return b->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }
    QAccessible::Role role() const override { return RoleOf(button()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = button()->isCheckable();
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        s.hasPopup = button()->menu() != nullptr;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            QString name = button()->accessibleName();
            if (name.isEmpty()) name = button()->text();
            if (name.isEmpty() && button()->defaultAction()) name = button()->defaultAction()->text();
            return name.remove(QLatin1Char('&'));
        }
        if (t == QAccessible::Description) {
            const QString own = button()->accessibleDescription();
            return own.isEmpty() ? button()->toolTip() : own;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (button()->isCheckable()) names << toggleAction();
        if (button()->menu()) names << showMenuAction();
        return names;
    }

    void doAction(const QString& name) override {
        if (!button()->isEnabled()) return;
        if (name == showMenuAction() && button()->menu()) {
            QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
        } else if (name == pressAction() || name == toggleAction()) {
            QMetaObject::invokeMethod(button(), &QAbstractButton::click, Qt::QueuedConnection);
        }
    }
};

bool OnRibbon(const QObject* object) {
    for (const QObject* p = object ? object->parent() : nullptr; p; p = p->parent())
        if (qobject_cast<const CRibbonBar*>(p)) return true;
    return false;
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* b = qobject_cast<QToolButton*>(object);
    if (b && OnRibbon(b)) return new RibbonButtonAccessible(b);
    return nullptr;
}

}  // namespace

void InstallRibbonAccessibility() {
    static const bool installed = (QAccessible::installFactory(Factory), true);
    (void)installed;
}
