#include "app/kit/accessible.h"

#include <QAbstractButton>
#include <QHash>

namespace ui {

namespace {

QHash<QString, AccessibleMaker> &makers()
{
    static QHash<QString, AccessibleMaker> registered;
    return registered;
}

QAccessibleInterface *registeredAccessible(const QString &className, QObject *object)
{
    const AccessibleMaker maker = makers().value(className);
    return maker ? maker(object) : nullptr;
}

} // namespace

void registerAccessible(const QString &className, AccessibleMaker maker)
{
    static const bool installed = [] {
        QAccessible::installFactory(registeredAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    if (!makers().contains(className))
        makers().insert(className, maker);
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
