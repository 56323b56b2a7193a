/*
 * Checks integers of arbitrary size given as decimal text: which strings parse, how they print,
 * how two values order and what adding one yields. Qt Test pairs each slot ending in _data with
 * the slot of the same name without the suffix, and runs the latter once per table row. Numbers go
 * in as strings because many of them fit no built-in integer. No state is shared between rows.
 */
#include "service-client/decimal.h"
#include "service-client/errors.h"

#include <QTest>

using keld_client::BigDecimal;

// Revisions, cursors and sequences beyond 64 bits: parse, canonical text, order and +1.
class TestDecimal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesTheStrictGrammarToCanonicalText_data();
    void parsesTheStrictGrammarToCanonicalText();
    void comparesAsIntegers_data();
    void comparesAsIntegers();
    void incrementCarriesAndCrossesZero_data();
    void incrementCarriesAndCrossesZero();
    void canonicalTextIsRecognised_data();
    void canonicalTextIsRecognised();
    void parseRaisesAFormatError();
    void int64ConstructorCoversTheRange();
};

void TestDecimal::parsesTheStrictGrammarToCanonicalText_data()
{
    // Column types must match the QFETCH types below. A string literal streamed into a row is
    // stored as a QString, so it suits these columns.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("zero") << "0" << true << "0";
    // Minus zero is valid input but loses its sign, which leaves zero a single canonical text.
    QTest::newRow("minus zero") << "-0" << true << "0";
    QTest::newRow("leading zeros") << "000123" << true << "123";
    QTest::newRow("negative leading zeros") << "-007" << true << "-7";
    QTest::newRow("forty digits") << "1234567890123456789012345678901234567890" << true
                                  << "1234567890123456789012345678901234567890";
    QTest::newRow("beyond 64 bits") << "18446744073709551616" << true << "18446744073709551616";
    // Invalid rows leave the last column empty, since the test reads it only when valid is true.
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("minus alone") << "-" << false << "";
    QTest::newRow("plus sign") << "+1" << false << "";
    QTest::newRow("space before") << " 1" << false << "";
    QTest::newRow("newline after") << "1\n" << false << "";
    QTest::newRow("double minus") << "--1" << false << "";
    QTest::newRow("fraction") << "1.0" << false << "";
    QTest::newRow("exponent") << "1e3" << false << "";
    QTest::newRow("hex") << "0x10" << false << "";
    // Unicode counts U+0661 and U+FF11 as digits with the value 1, so a parser built on
    // QChar::isDigit would accept them. The grammar takes ASCII digits only.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << false << "";
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF11)) << false << "";
}

void TestDecimal::parsesTheStrictGrammarToCanonicalText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, canonical);
    const auto value = BigDecimal::tryParse(QStringView(text));
    QCOMPARE(value.has_value(), valid);
    // The temporary std::string lives until the end of this statement, which covers the call. A
    // view kept in a variable would dangle.
    const auto fromUtf8 = BigDecimal::tryParse(std::string_view(text.toStdString()));
    QCOMPARE(fromUtf8.has_value(), valid);
    // A failed QCOMPARE returns from the function, so here both results are known to hold a value
    // when valid is true.
    if (valid) {
        QCOMPARE(value->toString(), canonical);
        QCOMPARE(*fromUtf8, *value);
    }
}

void TestDecimal::comparesAsIntegers_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order");

    QTest::newRow("equal") << "5"
                           << "5" << 0;
    QTest::newRow("equal with leading zeros") << "0005"
                                              << "5" << 0;
    QTest::newRow("zero and minus zero") << "0"
                                         << "-0" << 0;
    // Plain text order would put "99" after "100"; the digit count has to decide before the digits
    // do.
    QTest::newRow("shorter is smaller") << "99"
                                        << "100" << -1;
    QTest::newRow("same length lexical") << "123"
                                         << "124" << -1;
    QTest::newRow("negative below zero") << "-1"
                                         << "0" << -1;
    // Below zero the order of magnitudes flips: 100 is more than 99, so -100 is less than -99.
    QTest::newRow("larger magnitude negative is smaller") << "-100"
                                                          << "-99" << -1;
    QTest::newRow("huge above 64 bits") << "100000000000000000000000000000000000000"
                                        << "99999999999999999999" << 1;
}

void TestDecimal::comparesAsIntegers()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);
    const auto a = BigDecimal::parse(QStringView(left));
    const auto b = BigDecimal::parse(QStringView(right));
    // The operator yields an ordering type and not an int, so its sign is mapped to -1, 0 or 1 to
    // match the column.
    const auto result = a <=> b;
    QCOMPARE(result < 0 ? -1 : (result > 0 ? 1 : 0), order);
    // Swapping the operands must mirror the result: "99" against "100" gives -1, the reverse gives
    // 1.
    const auto reverse = b <=> a;
    QCOMPARE(reverse < 0 ? -1 : (reverse > 0 ? 1 : 0), -order);
    QCOMPARE(a == b, order == 0);
}

void TestDecimal::incrementCarriesAndCrossesZero_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("next");

    QTest::newRow("zero") << "0"
                          << "1";
    QTest::newRow("simple") << "41"
                            << "42";
    QTest::newRow("carry") << "199"
                           << "200";
    // The carry runs through every digit and adds one in front: 999 becomes 1000.
    QTest::newRow("new digit") << "999"
                               << "1000";
    QTest::newRow("past 64 bits") << "18446744073709551615"
                                  << "18446744073709551616";
    QTest::newRow("forty nines") << QString(40, QChar('9')) << "1" + QString(40, QChar('0'));
    // For a negative value, adding one lowers the magnitude. Reaching zero must drop the sign, or
    // the text would be "-0".
    QTest::newRow("minus one") << "-1"
                               << "0";
    // The magnitude drops from 10 to 9 and loses a digit; a kept leading zero would print "-09".
    QTest::newRow("minus ten") << "-10"
                               << "-9";
    QTest::newRow("minus hundred") << "-100"
                                   << "-99";
    QTest::newRow("minus two") << "-2"
                               << "-1";
}

void TestDecimal::incrementCarriesAndCrossesZero()
{
    QFETCH(QString, value);
    QFETCH(QString, next);
    const auto incremented = BigDecimal::parse(QStringView(value)).incremented();
    QCOMPARE(incremented.toString(), next);
    QVERIFY(incremented > BigDecimal::parse(QStringView(value)));
}

void TestDecimal::canonicalTextIsRecognised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("canonical");

    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("negative") << "-12" << true;
    QTest::newRow("leading zero") << "01" << false;
    QTest::newRow("minus zero") << "-0" << false;
    QTest::newRow("double zero") << "00" << false;
    // Text that does not parse gives false here, not an exception.
    QTest::newRow("not a number") << "x" << false;
}

void TestDecimal::canonicalTextIsRecognised()
{
    QFETCH(QString, text);
    QFETCH(bool, canonical);
    QCOMPARE(BigDecimal::isCanonical(QStringView(text)), canonical);
    QCOMPARE(BigDecimal::isCanonical(std::string_view(text.toStdString())), canonical);
}

void TestDecimal::parseRaisesAFormatError()
{
    QVERIFY_THROWS_EXCEPTION(keld_client::FormatError, BigDecimal::parse(std::string_view("1a")));
}

void TestDecimal::int64ConstructorCoversTheRange()
{
    QCOMPARE(BigDecimal(0).toString(), QStringLiteral("0"));
    QCOMPARE(BigDecimal(-5).toString(), QStringLiteral("-5"));
    // INT64_MAX is 9223372036854775807, so the incremented value no longer fits the type it was
    // built from.
    QCOMPARE(BigDecimal(INT64_MAX).incremented().toString(), QStringLiteral("9223372036854775808"));
    // The magnitude of INT64_MIN is one more than INT64_MAX, so negating it as an int64 would
    // overflow.
    QCOMPARE(BigDecimal(INT64_MIN).toString(), QStringLiteral("-9223372036854775808"));
    QVERIFY(BigDecimal().isZero());
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
