/*
 * Checks a set of lenient JSON readers against one table, where a row holds a JSON document and
 * the answer expected from each reader. The test slot runs once per row: it parses the bytes, asks
 * each reader for the member named "key", then asks again with the member's value alone and
 * expects the same answers. Optional answers are turned into text first, so one string column can
 * state either a value or the lack of one.
 */
#include "app/core/json_fields.h"

#include <QTest>

using keld_client::Json;

namespace {

// A reader's answer as the table writes it: "absent" for none, else the value as text.
template<typename T>
QString shown(const std::optional<T> &value)
{
    // No row uses "absent" as a JSON string, because such a value would look the same as no value
    // here.
    if (!value) {
        return QStringLiteral("absent");
    }
    // The branch has to be chosen at compile time: QString::number has no overload for a QString,
    // so an ordinary if would not compile for the text readers.
    if constexpr (std::is_same_v<T, QString>) {
        return *value;
    } else {
        return QString::number(*value);
    }
}

} // namespace

// The app's lenient JSON reader: one table holds its rule for every kind of value.
class TestJsonFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this slot with the test by name, the test's name plus _data, so the two must
    // be renamed together.
    void everyReaderFollowsTheOneRule_data();
    void everyReaderFollowsTheOneRule();
};

void TestJsonFields::everyReaderFollowsTheOneRule_data()
{
    QTest::addColumn<QByteArray>("document"); // JSON text, read under "key" unless told
    // Rows stream their cells in the order of these columns and with their types; a column added
    // or moved here means editing each row.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("textOrNumber");
    QTest::addColumn<QString>("integer");
    QTest::addColumn<QString>("wholeNumber");
    QTest::addColumn<bool>("object"); // object() gives the member rather than an empty object
    QTest::addColumn<bool>("isTrue");

    const QString absent = QStringLiteral("absent");
    QTest::newRow("string") << QByteArray(R"({"key": "fire"})") << "fire"
                            << "fire" << absent << absent << false << false;
    // An empty string is a value, so the text readers answer "" and not absent.
    QTest::newRow("empty string") << QByteArray(R"({"key": ""})") << ""
                                  << "" << absent << absent << false << false;
    // Quoted digits stay text: the number readers do not convert them.
    QTest::newRow("digits as a string") << QByteArray(R"({"key": "6"})") << "6"
                                        << "6" << absent << absent << false << false;
    QTest::newRow("integer") << QByteArray(R"({"key": 6})") << absent << "6"
                             << "6"
                             << "6" << false << false;
    QTest::newRow("zero") << QByteArray(R"({"key": 0})") << absent << "0"
                          << "0"
                          << "0" << false << false;
    QTest::newRow("negative") << QByteArray(R"({"key": -7})") << absent << "-7"
                              << "-7"
                              << "-7" << false << false;
    // This row sets the number readers apart: 6.0 keeps its fraction as text, is no integer, yet
    // counts as the whole number 6.
    QTest::newRow("float without fraction")
        << QByteArray(R"({"key": 6.0})") << absent << "6.0" << absent << "6" << false << false;
    QTest::newRow("float with fraction")
        << QByteArray(R"({"key": 6.5})") << absent << "6.5" << absent << absent << false << false;
    QTest::newRow("largest int") << QByteArray(R"({"key": 2147483647})") << absent << "2147483647"
                                 << "2147483647"
                                 << "2147483647" << false << false;
    QTest::newRow("smallest int") << QByteArray(R"({"key": -2147483648})") << absent
                                  << "-2147483648"
                                  << "-2147483648"
                                  << "-2147483648" << false << false;
    // 4294967302 is 2^32 + 6, so cutting it to 32 bits would give a believable 6. The row demands
    // absent from wholeNumber instead, while integer still holds it in 64 bits.
    QTest::newRow("beyond int") << QByteArray(R"({"key": 4294967302})") << absent << "4294967302"
                                << "4294967302" << absent << false << false;
    QTest::newRow("below int") << QByteArray(R"({"key": -4294967302})") << absent << "-4294967302"
                               << "-4294967302" << absent << false << false;
    QTest::newRow("largest 64-bit integer")
        << QByteArray(R"({"key": 9223372036854775807})") << absent << "9223372036854775807"
        << "9223372036854775807" << absent << false << false;
    // 2^64 - 1 fits an unsigned 64-bit number but not a signed one, where a cast would turn it
    // into -1. Only the text form survives.
    QTest::newRow("beyond 64 bits") << QByteArray(R"({"key": 18446744073709551615})") << absent
                                    << "18446744073709551615" << absent << absent << false << false;
    // The value has no fraction but lies outside int, so wholeNumber refuses it. The text is the
    // number written out again, not the source's 1e12.
    QTest::newRow("float beyond int") << QByteArray(R"({"key": 1e12})") << absent
                                      << "1000000000000.0" << absent << absent << false << false;
    QTest::newRow("true") << QByteArray(R"({"key": true})") << absent << absent << absent << absent
                          << false << true;
    QTest::newRow("false") << QByteArray(R"({"key": false})") << absent << absent << absent
                           << absent << false << false;
    QTest::newRow("null") << QByteArray(R"({"key": null})") << absent << absent << absent << absent
                          << false << false;
    QTest::newRow("object") << QByteArray(R"({"key": {"round": 3}})") << absent << absent << absent
                            << absent << true << false;
    QTest::newRow("empty object") << QByteArray(R"({"key": {}})") << absent << absent << absent
                                  << absent << true << false;
    QTest::newRow("array") << QByteArray(R"({"key": [6]})") << absent << absent << absent << absent
                           << false << false;
    QTest::newRow("missing key") << QByteArray(R"({"other": 6})") << absent << absent << absent
                                 << absent << false << false;
    // The readers do not search inside an array, even when an element holds the key.
    QTest::newRow("array input") << QByteArray(R"([{"key": 6}])") << absent << absent << absent
                                 << absent << false << false;
    QTest::newRow("string input") << QByteArray(R"("key")") << absent << absent << absent << absent
                                  << false << false;
    QTest::newRow("null input") << QByteArray("null") << absent << absent << absent << absent
                                << false << false;
}

void TestJsonFields::everyReaderFollowsTheOneRule()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);
    QFETCH(QString, textOrNumber);
    QFETCH(QString, integer);
    QFETCH(QString, wholeNumber);
    QFETCH(bool, object);
    QFETCH(bool, isTrue);

    const Json source = keld_client::parseJson(document);
    QCOMPARE(shown(fields::text(source, "key")), text);
    QCOMPARE(shown(fields::textOrNumber(source, "key")), textOrNumber);
    QCOMPARE(shown(fields::integer(source, "key")), integer);
    QCOMPARE(shown(fields::wholeNumber(source, "key")), wholeNumber);
    // The member is dereferenced only in rows that expect an object; in the others it may not
    // exist, as with the missing key, and an empty object is expected.
    QVERIFY(fields::object(source, "key")
            == (object ? *fields::member(source, "key") : Json::object()));
    QCOMPARE(fields::isTrue(source, "key"), isTrue);

    // The same readers on the member's value (null when it is absent) answer alike.
    const Json value = fields::value(source, "key");
    QCOMPARE(shown(fields::text(value)), text);
    QCOMPARE(shown(fields::textOrNumber(value)), textOrNumber);
    QCOMPARE(shown(fields::integer(value)), integer);
    QCOMPARE(shown(fields::wholeNumber(value)), wholeNumber);
    // The form by key was checked against the table above, so agreeing with it is enough.
    QVERIFY(fields::object(value) == fields::object(source, "key"));
    QCOMPARE(fields::isTrue(value), isTrue);
}

QTEST_GUILESS_MAIN(TestJsonFields)
#include "tst_json_fields.moc"
