// Every text the game reaches through a key it builds at run time has a text of its own in
// English and in Russian, so no bare key ever shows: what each error code reads as (every code the
// service facade can answer: its own and the game controller's, and those of the service client and
// of keld-service as the facade passes them on), and every key a page composes from data.
//
// A page that builds keys adds its rows to composedKeys(); a new error code goes into the list of
// whoever raises it.

#include "app/core/api.h"
#include "app/core/assets.h"
#include "app/core/i18n.h"
#include "app/core/input.h"
#include "app/kit/cards.h"
#include "app/screens/lessons.h"
#include "app/screens/rules.h"
#include "app/shell/banner.h"
#include "app/social/ratings.h"
#include "content/catalogue.h"
#include "service-client/errors.h"

#include <QSet>
#include <QTest>

namespace {

// Codes the facade and the game controller raise themselves, and those the banner names.
const QStringList appCodes{
    "INVALID_OPERATION",   "MATCH_INTERRUPTED", "PENDING_COMMAND",
    "MATCH_ACTIVE",        "MATCH_NOT_STARTED", "CODE_INVALID",
    "SERVICE_UNAVAILABLE", "INVALID_RESPONSE",  "CONNECTION_REPLACED",
    "APP_UPDATE_REQUIRED", "OFFLINE",           "ALREADY_ACTIVE",
    "CONNECT_REQUIRED",    "MATCH_NOT_FOUND",
};

// Codes keld-service answers with (its routes, its rules of play and its server).
const QStringList serviceCodes{
    "CANDIDATE_UNAVAILABLE",
    "CHOICE_LOCKED",
    "DEVICE_LIMIT",
    "already_joined",
    "chapter_locked",
    "chapter_not_completed",
    "choice_already_made",
    "confirmation_required",
    "conflict",
    "forbidden",
    "full",
    "internal_error",
    "invalid_action",
    "invalid_card",
    "invalid_code",
    "invalid_json",
    "invalid_mode",
    "invalid_nickname",
    "invalid_path",
    "invalid_request",
    "last_device_confirmation_required",
    "match_active",
    "method_not_allowed",
    "nickname_not_eligible",
    "not_a_player",
    "not_found",
    "pending_result",
    "rate_limited",
    "revision_conflict",
    "selection_changed",
    "session_ended",
    "session_lost",
    "timeout",
    "too_large",
    "transfer_completed",
    "unauthorized",
    "unavailable",
    "unsupported_version",
};

// Codes the service client raises itself.
const QStringList clientCodes{
    "account_required",
    "action_busy",
    "busy",
    "cancelled",
    "closed",
    "command_busy",
    "confirmation_required",
    "credential_capacity",
    "deletion_pending",
    "disconnected",
    "durable_storage_required",
    "failed",
    "identity_changing",
    "identity_pending",
    "inactive_session",
    "invalid_account",
    "invalid_journal_key",
    "invalid_operation",
    "invalid_operation_order",
    "invalid_slot",
    "invalid_snapshot",
    "missing_candidate",
    "missing_previous",
    "missing_transfer",
    "pending_action",
    "pending_admission",
    "pending_command",
    "pending_identity",
    "preference_busy",
    "preference_unconfirmed",
    "retired_binding",
    "selection_changed",
    "session_lost",
    "session_selection_required",
    "stale_connection",
    "storage_capacity",
    "storage_error",
    "storage_verification",
    "timeout",
    "too_large",
    "transfer_pending",
    "transfer_retired",
    "unsupported_version",
};

// The code the facade answers for a failure of the service client with code.
QString answeredCode(const QString &code)
{
    return api::VornApi::errorCode(std::make_exception_ptr(keld_client::KeldException(code)));
}

struct KeyRow
{
    QString source;
    QString key;
};

// The keys the pages compose from data, each with where it comes from.
QList<KeyRow> composedKeys()
{
    namespace content = keld::content;
    const content::Catalogue &catalogue = content::catalogue();
    QList<KeyRow> rows;
    const auto add = [&rows](const QString &source, const QString &key) {
        rows.append({source, key});
    };

    // Card faces (hand, reveal, deck details, pickers): every key the kit looks up for each card
    // of each deck, recorded as the kit asks for it.
    QSet<QString> cardKeys;
    ui::CardContext cards;
    cards.lookup = [&cardKeys](const QString &key, const i18n::Params &) {
        cardKeys.insert(key);
        return key;
    };
    cards.decks = ui::fixedDecks(ui::deckCharacters(catalogue.catalogJson));
    cards.characterName = [](const QString &) { return QString(); };
    for (const content::Deck &deck : catalogue.decks) {
        for (const content::Card &card : deck.cards) {
            ui::CardOptions withPower;
            withPower.power = card.power + 1;
            ui::cardFace(cards, card.info, {});
            ui::cardFace(cards, card.info, withPower);
        }
    }
    for (const QString &key : cardKeys)
        add(QStringLiteral("card face"), key);

    // Deck page: each deck's quote.
    for (const content::Deck &deck : catalogue.decks)
        add(QStringLiteral("deck quote"), QStringLiteral("deck_quote.") + deck.id.c_str());
    // School names: deck strip, deck page, plates, result page.
    for (int school = 0; school < content::kSchoolCount; ++school) {
        add(QStringLiteral("school"), QString::fromStdString(std::string(content::schoolName(
                                          static_cast<content::School>(school)))));
    }
    // Deck details: each card type's rule.
    for (const auto type : {content::CardType::Creature, content::CardType::Spell,
                            content::CardType::Heal, content::CardType::Cancel}) {
        add(QStringLiteral("deck details"),
            QString::fromStdString(std::string(content::typeName(type))) + "_rule");
    }
    // Result page: each reason a match ends for, and the one it assumes when none is given.
    for (const char *reason : {"death", "exhaustion"})
        add(QStringLiteral("result reason"), QLatin1String(reason) + QStringLiteral("_end"));
    // Lessons and rule panels.
    for (const screens::LessonPage &page : screens::lessonPages())
        add(QStringLiteral("lesson"), QStringLiteral("lesson.") + page.lesson);
    for (const QString &rule : screens::ruleKeys())
        add(QStringLiteral("rule"), rule);
    // Ratings page: each board's tab.
    for (const social::RatingsBoard board : social::ratingsBoards)
        add(QStringLiteral("ratings board"), QStringLiteral("rank.") + social::boardName(board));
    // Controls page: each action's title, and what a capture says for each device.
    for (const input::Action action : input::actions)
        add(QStringLiteral("controls action"),
            input::actionName(action) + QStringLiteral("_action"));
    for (const input::Device device : input::devices) {
        add(QStringLiteral("controls capture"),
            QStringLiteral("capture_press_") + input::deviceName(device));
        add(QStringLiteral("controls capture"),
            QStringLiteral("capture_cancel_") + input::deviceName(device));
    }
    return rows;
}

} // namespace

class TestTextKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_english = std::make_unique<i18n::Strings>(
            i18n::Strings::load(QStringLiteral("en"), assets::root()));
        m_russian = std::make_unique<i18n::Strings>(
            i18n::Strings::load(QStringLiteral("ru"), assets::root()));
    }

    void everyBuiltKeyHasTextInBothLanguages_data()
    {
        QTest::addColumn<QString>("key");
        // What an error code reads as: the banner's wording, which the nickname form shares.
        for (const QString &code : appCodes) {
            QTest::addRow("app code %s", qPrintable(code)) << app::bannerKey(code);
        }
        for (const QString &code : serviceCodes) {
            QTest::addRow("service code %s", qPrintable(code))
                << app::bannerKey(answeredCode(code));
        }
        for (const QString &code : clientCodes) {
            QTest::addRow("client code %s", qPrintable(code)) << app::bannerKey(answeredCode(code));
        }
        QSet<QString> seen;
        for (const KeyRow &row : composedKeys()) {
            if (seen.contains(row.key))
                continue;
            seen.insert(row.key);
            QTest::addRow("%s %s", qPrintable(row.source), qPrintable(row.key)) << row.key;
        }
    }
    void everyBuiltKeyHasTextInBothLanguages()
    {
        QFETCH(QString, key);
        QVERIFY2(m_english->hasEnglish(key), qPrintable("no English text for " + key));
        QVERIFY2(m_russian->hasLocalized(key), qPrintable("no Russian text for " + key));
        QVERIFY(!m_english->text(key).isEmpty());
        QVERIFY(!m_russian->text(key).isEmpty());
    }

    // A code no table knows still reads as a sentence, never as its key.
    void unknownCodeReadsAsTheServiceError()
    {
        for (const i18n::Strings *strings : {m_english.get(), m_russian.get()}) {
            const auto lookup = [strings](const QString &key) { return strings->text(key); };
            QCOMPARE(app::bannerText(QStringLiteral("brand_new_code"), lookup),
                     strings->text(QStringLiteral("service_error")));
        }
    }

private:
    std::unique_ptr<i18n::Strings> m_english;
    std::unique_ptr<i18n::Strings> m_russian;
};

QTEST_GUILESS_MAIN(TestTextKeys)
#include "tst_text_keys.moc"
