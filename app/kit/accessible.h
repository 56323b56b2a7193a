#pragma once

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace ui {

// Makes an object's interface for assistive technology.
using AccessibleMaker = QAccessibleInterface *(*)(QObject *object);

// Gives every object of the class type, or of a class derived from it, the interface maker makes
// (the most derived registered class decides). One factory serves every registered class;
// registering a class again changes nothing, so a widget may register from its constructor.
void registerAccessible(const QMetaObject &type, AccessibleMaker maker);
template<typename Widget>
void registerAccessible(AccessibleMaker maker)
{
    registerAccessible(Widget::staticMetaObject, maker);
}

// A picture that only decorates: present for the toolkit, invisible to assistive technology.
class DecorationAccessible final : public QAccessibleWidget
{
public:
    explicit DecorationAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Graphic)
    {}
    QAccessible::State state() const override;
};

// Makes every widget of the class type a decoration for assistive technology.
template<typename Widget>
void registerDecoration()
{
    registerAccessible<Widget>([](QObject *object) -> QAccessibleInterface * {
        return new DecorationAccessible(static_cast<QWidget *>(object));
    });
}

// A button with a selected state: pressing clicks it, and its state reads selected (and selectable,
// when it always is or is selected now) each time it is asked.
class SelectableButtonAccessible final : public QAccessibleWidget
{
public:
    SelectableButtonAccessible(QAbstractButton *button, std::function<bool()> selected,
                               bool alwaysSelectable);
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    std::function<bool()> m_selected;
    bool m_alwaysSelectable;
};

} // namespace ui
