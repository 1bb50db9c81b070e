// AccessibilityTestSupport.h: walks a window's accessibility tree as a screen reader sees it and
// lists the controls it could not name.
#pragma once
#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

// Roles a user operates or that announce a window's subject; each needs a name of its own.
inline bool IsNamedRole(QAccessible::Role Role) {
    switch (Role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ProgressBar:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::Heading:
        return true;
    default:
        return false;
    }
}

// "path (role 0x2b)" for each visible control (a named role, or anything the keyboard can reach) of
// Window without a name, or whose name still carries the translation mark. Walks the visible
// widgets and asks each for its accessibility node; hidden ones are skipped, as a screen reader never
// meets them. Stops at web content, which the engine names itself, later.
inline QStringList UnnamedControls(QWidget* Window, int* Controls = nullptr) {
    QStringList unnamed;
    int count = 0;
    std::vector<std::pair<QWidget*, QString>> pending{{Window, Window->objectName()}};
    // An explicit stack: the depth is the window's.
    while (!pending.empty()) {
        auto [widget, path] = pending.back();
        pending.pop_back();
        if (widget != Window && !widget->isVisibleTo(Window))
            continue;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        if (!node || !node->isValid())
            continue;
        const QAccessible::Role role = node->role();
        if (role == QAccessible::WebDocument || role == QAccessible::Document)
            continue;
        if (IsNamedRole(role) || node->state().focusable) {
            ++count;
            const QString name = node->text(QAccessible::Name).trimmed();
            if (name.isEmpty() || name.startsWith(QStringLiteral("!!")))
                unnamed.append(QStringLiteral("%1 (role 0x%2)").arg(path).arg(static_cast<int>(role), 0, 16));
        }
        const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const QString name = (*it)->objectName().isEmpty() ? QString::fromLatin1((*it)->metaObject()->className())
                                                               : (*it)->objectName();
            pending.emplace_back(*it, path + QLatin1Char('/') + name);
        }
    }
    if (Controls)
        *Controls = count;
    return unnamed;
}

// The heading a screen reader announces for Window: the name of its first Heading node.
inline QString HeadingOf(QWidget* Window) {
    for (QWidget* widget : Window->findChildren<QWidget*>()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        if (node && node->role() == QAccessible::Heading)
            return node->text(QAccessible::Name);
    }
    return {};
}
