/*
 * Picks the accessible interface for a widget by its class: a table maps meta-objects to maker
 * functions, and a single factory given to Qt looks an object's classes up in it. Registration
 * fills the table; the interface classes further down work out their state at the moment they are
 * asked.
 */
#include "app/kit/accessible.h"

#include <QAbstractButton>
#include <QHash>

namespace ui {

namespace {

QHash<const QMetaObject *, AccessibleMaker> &makers()
{
    static QHash<const QMetaObject *, AccessibleMaker> registered;
    return registered;
}

// Qt asks with each class name of the object's chain, the most derived first; the object's own
// meta-object chain answers at the first asking.
QAccessibleInterface *registeredAccessible(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    // Climbs from the object's own class to its bases, so an entry for a derived class wins over
    // one for its base. With no entry the null result lets Qt try its other sources.
    for (const QMetaObject *type = object->metaObject(); type; type = type->superClass()) {
        if (const AccessibleMaker maker = makers().value(type))
            return maker(object);
    }
    return nullptr;
}

} // namespace

void registerAccessible(const QMetaObject &type, AccessibleMaker maker)
{
    // The static's initialiser runs once, so Qt gets one factory however many classes register.
    static const bool installed = [] {
        QAccessible::installFactory(registeredAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    if (!makers().contains(&type))
        makers().insert(&type, maker);
}

QAccessible::State DecorationAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
}

SelectableButtonAccessible::SelectableButtonAccessible(QAbstractButton *button,
                                                       std::function<bool()> selected,
                                                       bool alwaysSelectable)
    : QAccessibleWidget(button, QAccessible::Button)
    , m_selected(std::move(selected))
    , m_alwaysSelectable(alwaysSelectable)
{
    addControllingSignal(QStringLiteral("clicked(bool)"));
}

QAccessible::State SelectableButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // An empty function reads as not selected; calling it would throw.
    const bool selected = m_selected && m_selected();
    state.selectable = m_alwaysSelectable || selected;
    state.selected = selected;
    return state;
}

QStringList SelectableButtonAccessible::actionNames() const
{
    return {pressAction()};
}

void SelectableButtonAccessible::doAction(const QString &name)
{
    // A disabled button ignores the click.
    if (name == pressAction())
        static_cast<QAbstractButton *>(widget())->click();
}

} // namespace ui
