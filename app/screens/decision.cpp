/*
 * Draws one campaign decision and carries a tap on an option through to the saved choice and its
 * outcome scene. The free functions read the JSON for the stored choice, the text in the current
 * language and the permission to choose. The panel holds the controller weakly and locks it again
 * on entry to its methods that need it; controller updates reach refresh, which rebuilds the
 * widgets only when its signature changes. A tap passes the busy and permission checks, then
 * starts a detached coroutine that works on its own copies, since the panel may be gone before the
 * save returns.
 */
#include "app/screens/decision.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/core/json_fields.h"
#include "app/kit/dialogs.h"
#include "app/kit/theme.h"
#include "app/screens/champion.h"
#include "app/screens/reader.h"
#include "app/screens/story_art.h"

#include <QVBoxLayout>

namespace screens {

namespace {

using fields::member;

} // namespace

std::optional<QString> chosenOption(const Json &profile, const Json &decision)
{
    const Json *choices = member(profile, "campaign_choices");
    const Json *id = member(decision, "decision_id");
    if (!choices || !choices->is_object() || !id || !id->is_string())
        return std::nullopt;
    // With "campaign_choices" holding {"d1": "a"}, a decision whose id is "d1" gives "a"; a
    // decision not listed there gives none.
    return fields::textOrNumber(*choices, id->get_ref<const std::string &>());
}

QString decisionText(const GameController &controller, const Json &decision, const Json &option,
                     const char *field)
{
    // The Russian text is looked up by decision id, "options", option id and field in turn. A miss
    // at any of these steps falls through to the option's own text, but an entry that is found
    // ends the search, even when it holds no text and the result is empty.
    if (controller.strings().locale() == QLatin1String("ru")) {
        const Json *decisions = member(controller.narrativeRu(), "decisions");
        const QString decisionId =
            fields::textOrNumber(decision, "decision_id").value_or(QString());
        const QString optionId = fields::textOrNumber(option, "option_id").value_or(QString());
        if (decisions) {
            if (const Json *entry = member(*decisions, decisionId.toStdString().c_str()))
                if (const Json *options = member(*entry, "options"))
                    if (const Json *text = member(*options, optionId.toStdString().c_str()))
                        if (const Json *value = member(*text, field))
                            return fields::text(*value).value_or(QString());
        }
    }
    return fields::text(option, field).value_or(QString());
}

// For a decision of chapter 3 with chapters 1 and 2 completed, a saved win in chapter 3 allows the
// choice, while a saved win in chapter 2 does not. A decision without a whole chapter number is
// refused before either test.
bool decisionAllowed(const QSet<int> &completed, const Json &decision, const Json *matchState)
{
    const std::optional<int> chapter = fields::wholeNumber(decision, "chapter");
    if (!chapter)
        return false;
    if (completed.contains(*chapter))
        return true;
    if (!matchState)
        return false;
    const Json *saved = member(*matchState, "saved");
    const Json *result = member(*matchState, "result");
    if (!saved || !saved->is_boolean() || !saved->get<bool>() || !result)
        return false;
    const Json *outcome = member(*result, "outcome");
    return outcome && outcome->is_string() && outcome->get_ref<const std::string &>() == "win"
           && fields::wholeNumber(*result, "chapter") == chapter;
}

DecisionPanel::DecisionPanel(std::shared_ptr<GameController> controller, Json decision,
                             QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_decision(std::move(decision))
{
    setObjectName(QStringLiteral("decision-")
                  + fields::textOrNumber(m_decision, "decision_id").value_or(QString()));
    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    ui::FrameOptions options;
    options.padding = QMargins(16, 14, 16, 16);
    auto *frame = new ui::Frame(m_content, options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    connect(controller.get(), &GameController::updated, this, &DecisionPanel::refresh);
    // The first call does build: the signature holds at least the "|" separator, so it differs
    // from the empty m_signature.
    refresh();
}

void DecisionPanel::refresh()
{
    const auto controller = m_controller.lock();
    if (!controller)
        return;
    // Rebuilt only when what it shows changes (the choice or the language).
    const QString signature = chosenOption(controller->profile(), m_decision).value_or(QString())
                              + QLatin1Char('|') + controller->strings().locale();
    if (signature == m_signature)
        return;
    m_signature = signature;
    decisionContent();
}

void DecisionPanel::decisionContent()
{
    const auto controller = m_controller.lock();
    if (!controller)
        return;
    // takeAt gives up the layout item but not its widget, so both are disposed of here. Taking the
    // widget out of the tree at once keeps optionButton from finding an old button under the same
    // name, and deleteLater lets a button whose click is still being handled finish first.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const std::optional<QString> chosen = chosenOption(controller->profile(), m_decision);
    auto *heading = new ui::TextLabel(
        controller->t(chosen ? QStringLiteral("story_committed") : QStringLiteral("story_commit")),
        ui::displayStyle(24, 700, 0, ui::palette::gold));
    heading->setObjectName(QStringLiteral("decision-heading"));
    heading->setHeading(true);
    m_column->addWidget(heading);
    const Json *options = member(m_decision, "options");
    if (!options || !options->is_array())
        return;
    for (const Json &option : *options) {
        const QString optionId = fields::textOrNumber(option, "option_id").value_or(QString());
        // When the stored choice matches none of the options, all are skipped and the heading
        // stands alone.
        if (chosen && optionId != *chosen)
            continue;
        auto *consequence =
            new ui::TextLabel(decisionText(*controller, m_decision, option, "consequence"),
                              ui::bodyStyle(16, 400, 1.35));
        m_column->addWidget(consequence);
        ui::ButtonOptions buttonOptions;
        buttonOptions.compact = true;
        buttonOptions.expand = true;
        buttonOptions.primary = chosen.has_value();
        auto *button = new ui::OstleButton(
            decisionText(*controller, m_decision, option, "label"),
            [this, optionId] { tap(optionId); }, buttonOptions);
        button->setObjectName(QStringLiteral("decision-option-") + optionId);
        m_column->addWidget(button);
    }
}

ui::OstleButton *DecisionPanel::optionButton(const QString &optionId) const
{
    for (ui::OstleButton *button : m_content->findChildren<ui::OstleButton *>())
        if (button->objectName() == QStringLiteral("decision-option-") + optionId)
            return button;
    return nullptr;
}

void DecisionPanel::tap(const QString &optionId)
{
    const auto controller = m_controller.lock();
    if (!controller)
        return;
    const Json *state =
        controller->presentation().snapshot ? &*controller->presentation().snapshot : nullptr;
    const bool allowed =
        decisionAllowed(story_art::completedChapters(*controller), m_decision, state);
    // Replaying a chosen option passes this check too. When the controller is busy and the chapter
    // is also locked, the pending message wins.
    if (controller->busy() || !allowed) {
        ui::showActionExplanation(
            this, controller->t(QStringLiteral("back")), controller->t(QStringLiteral("close")),
            controller->t(controller->busy() ? QStringLiteral("home_action_pending")
                                             : QStringLiteral("chapter_locked")),
            controller->t(QStringLiteral("story_commit")));
        return;
    }
    // Stays null when the option names no outcome scene; the coroutine then ends after the save
    // without playing one.
    Json outcomeScene;
    if (const Json *options = member(m_decision, "options"); options && options->is_array())
        for (const Json &option : *options)
            if (fields::textOrNumber(option, "option_id").value_or(QString()) == optionId)
                outcomeScene =
                    member(option, "outcome_scene_id") ? option.at("outcome_scene_id") : Json();
    const Json decision = m_decision;
    const QPointer<DecisionPanel> panel = this;
    // The lambda captures nothing and takes its data as parameters by value, because those are
    // kept in the coroutine's frame. Captures would live in this local object, which is gone once
    // tap returns, while the coroutine may still be waiting for the save.
    const auto choose = [](QPointer<DecisionPanel> panel, QPointer<QWidget> screen,
                           std::shared_ptr<GameController> controller, Json decision,
                           QString optionId, Json outcomeScene) -> QCoro::Task<> {
        // A decision that already has a choice is not saved again; its tap goes straight to the
        // scene. The chapter fallback of 0 is not reached from tap, since decisionAllowed has
        // already required a chapter.
        if (!chosenOption(controller->profile(), decision)) {
            const std::optional<int> chapter = fields::wholeNumber(decision, "chapter");
            co_await controller->saveCampaignDecision(
                chapter.value_or(0),
                fields::textOrNumber(decision, "decision_id").value_or(QString()), optionId);
        }
        // The panel may have been rebuilt by the saved choice (the chapter's detail changes with
        // it); the outcome plays over the same window while that still shows.
        QPointer<QWidget> context = panel ? QPointer<QWidget>(panel.data()) : screen;
        // Checked after the wait, when the window may have closed or the controller been disposed.
        // A save that left no choice, or another option than the one tapped, also differs from
        // optionId here, so no scene plays for it.
        if (!context || controller->disposed()
            || chosenOption(controller->profile(), decision) != optionId)
            co_return;
        if (outcomeScene.is_string())
            co_await showScene(context, controller,
                               QString::fromStdString(outcomeScene.get<std::string>()));
    };
    detached::start(choose(panel, window(), controller, decision, optionId, outcomeScene),
                    "campaign decision");
}

} // namespace screens
