#pragma once

#include "app/kit/widgets.h"
#include "service-client/json.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class GameController;
class QVBoxLayout;

namespace screens {

using Json = keld_client::Json;

// The option chosen for a decision: the profile's "campaign_choices" under its "decision_id";
// none when any step is missing or the value is null.
std::optional<QString> chosenOption(const Json &profile, const Json &decision);

// An option's "label" or "consequence": in Russian the narrative's translation when it has one,
// else the option's own text.
QString decisionText(const GameController &controller, const Json &decision, const Json &option,
                     const char *field);

// Whether the player may choose in a decision: its chapter is completed, or the match on screen
// is a saved win of that chapter (the profile may not list it yet).
bool decisionAllowed(const QSet<int> &completed, const Json &decision, const Json *matchState);

// A campaign decision: the heading, then each option's consequence over its button. Once chosen,
// only the chosen option remains (as a primary button); tapping it plays its outcome again. The
// first tap saves the choice and then plays the outcome scene. Follows the controller.
class DecisionPanel final : public QWidget
{
    Q_OBJECT

public:
    DecisionPanel(std::shared_ptr<GameController> controller, Json decision,
                  QWidget *parent = nullptr);

    void refresh();
    // The option's button (for tests and keyboard), null when not shown.
    ui::OstleButton *optionButton(const QString &optionId) const;
    const Json &decision() const { return m_decision; }

private:
    void decisionContent();
    void tap(const QString &optionId);

    std::weak_ptr<GameController> m_controller;
    Json m_decision;
    QString m_signature;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace screens
