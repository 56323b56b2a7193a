/*
 * Shows either the player's nickname or a form to choose one, and sends the chosen name through
 * the controller. The constructor builds both frames once; refresh decides which of them is
 * visible and renews the texts, and it runs at the start, on the controller's updated signal and
 * after a save. The field's validator and its counter both count with codePointCount, so the
 * number shown and the limit kept agree. The panel holds the controller weakly, and save uses
 * guarded pointers because the panel may be gone before the answer comes.
 */
#include "app/screens/nickname.h"

#include "app/core/controller.h"
#include "app/core/detached.h"
#include "app/kit/dialogs.h"
#include "app/kit/theme.h"
#include "app/shell/banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

namespace screens {

namespace {

// The colour is written with its alpha, so a translucent one stays translucent in the style sheet.
QLabel *plainLabel(const ui::TextStyle &style, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFont(ui::styleFont(style));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
    label->setWordWrap(true);
    return label;
}

// Keeps the field to nicknameMaxLength code points: what an edit brings beyond that is dropped
// from just before the cursor (where typing and pasting end), so a paste keeps its beginning and
// no surrogate pair is ever split.
class CodePointLimit final : public QValidator
{
public:
    using QValidator::QValidator;
    // Changes the input and the cursor in place. With 23 letters in the field and three pasted at
    // the end, the count is 26 and the excess 2: the last two are removed, the first pasted one
    // stays and the cursor ends at 24. If the cursor reaches the start with an excess left, the
    // edit is Invalid and the field refuses it.
    State validate(QString &input, int &position) const override
    {
        int excess = codePointCount(input) - nicknameMaxLength;
        while (excess > 0 && position > 0) {
            const bool pair = position >= 2 && input.at(position - 1).isLowSurrogate()
                              && input.at(position - 2).isHighSurrogate();
            // A surrogate pair takes two QChars but counts as one code point, so two positions go
            // for one step of the excess.
            const int width = pair ? 2 : 1;
            input.remove(position - width, width);
            position -= width;
            --excess;
        }
        return excess > 0 ? Invalid : Acceptable;
    }
};

} // namespace

// Steps over the second half of each surrogate pair. An emoji between two letters, for example,
// has size 4 and gives 3. The check of i + 1 keeps a high surrogate at the very end from reading
// past the text.
int codePointCount(const QString &text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

NicknamePanel::NicknamePanel(std::shared_ptr<GameController> controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("nickname-panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // The name once chosen.
    auto *nameBox = new QWidget;
    auto *nameColumn = new QVBoxLayout(nameBox);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    m_name = plainLabel(ui::displayStyle(26, 700), ui::palette::gold, nameBox);
    m_name->setObjectName(QStringLiteral("nickname-shown"));
    m_name->setAlignment(Qt::AlignCenter);
    nameColumn->addWidget(m_name);
    m_nameFrame = new ui::Frame(nameBox);
    outer->addWidget(m_nameFrame);

    // The form.
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_heading = new ui::TextLabel(QString(), ui::displayStyle(24, 700, 0, ui::palette::gold));
    m_heading->setHeading(true);
    column->addWidget(m_heading);
    m_optional = new ui::TextLabel(QString(), ui::bodyStyle(14, 400, 1.35));
    column->addWidget(m_optional);
    m_label = plainLabel(ui::bodyStyle(13, 600), ui::palette::lightText, form);
    column->addWidget(m_label);
    auto *fieldRow = new QHBoxLayout;
    m_field = new QLineEdit(form);
    m_field->setObjectName(QStringLiteral("nickname-input"));
    // The field is the validator's parent, so the two are deleted together.
    m_field->setValidator(new CodePointLimit(m_field));
    m_field->setMinimumHeight(44);
    m_field->setFont(ui::styleFont(ui::bodyStyle(17)));
    // No completion or prediction: the desktop field offers neither.
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    fieldRow->addWidget(m_field, 1);
    column->addLayout(fieldRow);
    m_counter = plainLabel(ui::bodyStyle(12), ui::palette::lightText, form);
    m_counter->setObjectName(QStringLiteral("nickname-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    m_error = plainLabel(ui::bodyStyle(14, 600), ui::palette::error, form);
    m_error->setObjectName(QStringLiteral("nickname-error"));
    column->addWidget(m_error);
    ui::ButtonOptions saveOptions;
    saveOptions.compact = true;
    saveOptions.expand = true;
    m_save = new ui::OstleButton(
        QString(), [this] { save(); }, saveOptions, form);
    m_save->setObjectName(QStringLiteral("nickname-save"));
    column->addWidget(m_save);
    m_form = new ui::Frame(form);
    outer->addWidget(m_form);

    // Fires on changes only, so the text for the empty field is set by hand further down.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_counter->setText(
            QStringLiteral("%1 / %2").arg(codePointCount(m_field->text())).arg(nicknameMaxLength));
    });
    connect(m_field, &QLineEdit::returnPressed, this, &NicknamePanel::save);
    connect(controller.get(), &GameController::updated, this, &NicknamePanel::refresh);
    m_counter->setText(QStringLiteral("0 / %1").arg(nicknameMaxLength));
    refresh();
}

// isVisibleTo asks whether the frame would show if the panel did, so the answer also holds while
// the panel itself is hidden or not yet shown.
QString NicknamePanel::shownName() const
{
    return m_nameFrame->isVisibleTo(this) ? m_name->text() : QString();
}

bool NicknamePanel::formShown() const
{
    return m_form->isVisibleTo(this);
}

// An eligible player with a nickname sees the name frame, an eligible one without sees the form,
// and for others both are hidden. The field's text is not touched, so an update in the middle of
// typing loses nothing. Once the controller is gone, the last state stays.
void NicknamePanel::refresh()
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    const bool eligible = game->nicknameEligible();
    const std::optional<QString> nickname = game->nickname();
    m_nameFrame->setVisible(eligible && nickname.has_value());
    m_form->setVisible(eligible && !nickname);
    if (nickname)
        m_name->setText(*nickname);
    m_heading->setText(game->t(QStringLiteral("nickname_title")));
    m_optional->setText(game->t(QStringLiteral("nickname_optional")));
    m_label->setText(game->t(QStringLiteral("nickname_label")));
    m_field->setAccessibleName(m_label->text());
    m_save->setLabel(game->t(QStringLiteral("nickname_save")));
    // Whatever error the controller holds at the moment is shown, and the label goes away when
    // there is none.
    const std::optional<QString> &error = game->error();
    m_error->setVisible(error.has_value());
    if (error) {
        m_error->setText(
            app::bannerText(*error, [&game](const QString &key) { return game->t(key); }));
    }
}

// Reached from the save button and from Return in the field. While the controller is busy nothing
// is sent: the player gets an explanation and the typed text stays for another try.
void NicknamePanel::save()
{
    const auto game = m_controller.lock();
    if (!game)
        return;
    if (game->busy()) {
        ui::showActionExplanation(this, game->t(QStringLiteral("back")),
                                  game->t(QStringLiteral("close")),
                                  game->t(QStringLiteral("home_action_pending")),
                                  game->t(QStringLiteral("nickname_save")));
        return;
    }
    const QPointer<NicknamePanel> panel = this;
    // The lambda captures nothing on purpose. Its parameters are copied into the coroutine and
    // last over the wait, whereas captures would live in the lambda object, which is gone once
    // save returns. The shared pointer keeps the controller alive until the save is done, and the
    // QPointer tells whether there is still a panel to refresh.
    const auto send = [](QPointer<NicknamePanel> panel, std::shared_ptr<GameController> game,
                         QString text) -> QCoro::Task<> {
        co_await game->saveNickname(text);
        if (panel)
            panel->refresh();
    };
    detached::start(send(panel, game, m_field->text()), "nickname save");
}

} // namespace screens
