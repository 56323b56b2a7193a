#pragma once

#include "app/kit/support_chrome.h"
#include "app/screens/deck_model.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class GameController;

namespace screens {

// The champion panel: the figure's side and whether the change button sits on the schools line.
struct SupportChampionLook
{
    qreal figure = 66;
    bool inlineButton = false;
};
SupportChampionLook supportChampionLook(qreal width, bool change, const QString &language,
                                        qreal textScale);

// The panel of the player's chosen deck: its champion (portrait, figure or the schools' cards),
// name and schools, with a change-deck button when onChangeDeck is given. Follows the chosen deck
// and the language at refresh().
class SupportChampion final : public QWidget
{
    Q_OBJECT

public:
    SupportChampion(std::shared_ptr<GameController> controller,
                    std::function<void()> onChangeDeck = {}, bool figure = false,
                    QWidget *parent = nullptr);
    SupportChampion(DeckModel model, std::function<void()> onChangeDeck = {}, bool figure = false,
                    QWidget *parent = nullptr);

    void refresh();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // What it shows, for tests.
    QString name() const { return m_name; }
    QString characterId() const { return m_characterId; }
    QString schoolsLine() const { return m_schoolsLine; }
    SupportChampionLook look() const;
    ui::SupportButton *changeButton() const { return m_change; }
    // The portrait or figure (none for the schools' cards).
    QWidget *figure() const { return m_figure; }

private:
    class Body;

    void read();
    QString t(const QString &key) const;

    DeckModel m_model;
    std::function<void()> m_onChangeDeck;
    bool m_figureVariant = false;
    QString m_deckId;
    QString m_language;
    QString m_name;
    QString m_characterId;
    QStringList m_schools;
    QString m_schoolsLine;
    qreal m_textScale = 1;
    ui::SupportPanel *m_panel = nullptr;
    Body *m_body = nullptr;
    ui::SupportButton *m_change = nullptr;
    QPointer<QWidget> m_figure;
};

} // namespace screens
