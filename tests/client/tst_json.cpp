/*
 * Checks the JSON writer and reader against fixed inputs, byte for byte where text is written,
 * since the checksum vectors hash that text and one changed byte would alter the result. In the
 * table-driven tests a slot ending in _data fills the rows, and the test of the same name runs
 * once per row. Refusals are checked by exception type: FormatError for bad text or unwritable
 * strings, JsonTypeError for a value of the wrong kind. The tests share no state, so their order
 * does not matter.
 */
#include "service-client/errors.h"
#include "service-client/json.h"

#include <QCryptographicHash>
#include <QTest>

#include <algorithm>

using keld_client::Json;

// The compact writer and the strict reader every stored record and reply goes through.
class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compactWriterEscapesExactly_data();
    void compactWriterEscapesExactly();
    void numbersKeepIntegerAndFloatApart_data();
    void numbersKeepIntegerAndFloatApart();
    void objectsKeepInsertionOrder();
    void parsedObjectsKeepTheirOrderAndReadBackExactly();
    void vaultChecksumVectorsMatch_data();
    void vaultChecksumVectorsMatch();
    void malformedTextIsAFormatError_data();
    void malformedTextIsAFormatError();
    void nestingIsLimited_data();
    void nestingIsLimited();
    void invalidUtf8InAStringCannotBeWritten();
    void integerChecksTellIntegersFromFloats_data();
    void integerChecksTellIntegersFromFloats();
    void checkedReadersRaiseTypeErrors();
};

// The table fixes one spelling per character. Quotation mark and backslash are escaped, control
// characters below 0x20 use the short form where JSON has one and four lower-case hex digits
// otherwise, and the remaining rows go out as plain UTF-8.
void TestJson::compactWriterEscapesExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QStringLiteral("abc") << QByteArray(R"("abc")");
    QTest::newRow("quotation mark") << QStringLiteral("a\"b") << QByteArray(R"("a\"b")");
    QTest::newRow("reverse solidus") << QStringLiteral("a\\b") << QByteArray(R"("a\\b")");
    QTest::newRow("solidus as itself") << QStringLiteral("a/b") << QByteArray(R"("a/b")");
    QTest::newRow("backspace") << QStringLiteral("\b") << QByteArray(R"("\b")");
    QTest::newRow("tab") << QStringLiteral("\t") << QByteArray(R"("\t")");
    QTest::newRow("line feed") << QStringLiteral("\n") << QByteArray(R"("\n")");
    QTest::newRow("form feed") << QStringLiteral("\f") << QByteArray(R"("\f")");
    QTest::newRow("carriage return") << QStringLiteral("\r") << QByteArray(R"("\r")");
    QTest::newRow("nul") << QString(QChar(0)) << QByteArray(R"("\u0000")");
    QTest::newRow("vertical tab") << QStringLiteral("\v") << QByteArray(R"("\u000b")");
    QTest::newRow("unit separator lower-case hex")
        << QString(QChar(0x1f)) << QByteArray(R"("\u001f")");
    QTest::newRow("escape char") << QString(QChar(0x1b)) << QByteArray(R"("\u001b")");
    QTest::newRow("space as itself") << QStringLiteral(" ") << QByteArray(R"(" ")");
    QTest::newRow("delete as itself") << QString(QChar(0x7f)) << QByteArray("\"\x7f\"");
    QTest::newRow("cyrillic as itself") << QStringLiteral("Ж") << QByteArray("\"\xd0\x96\"");
    QTest::newRow("line separator as itself")
        << QString(QChar(0x2028)) << QByteArray("\"\xe2\x80\xa8\"");
    // One character outside the 16-bit range: two UTF-16 units in the QString, but four UTF-8
    // bytes in the output rather than two escapes.
    QTest::newRow("astral as itself")
        << QString::fromUtf8("\xf0\x9f\x82\xa1") << QByteArray("\"\xf0\x9f\x82\xa1\"");
}

void TestJson::compactWriterEscapesExactly()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const Json value = keld_client::jsonString(text);
    QCOMPARE(keld_client::compactJsonBytes(value), expected);
    // The reader gives the same text back.
    QCOMPARE(keld_client::toQString(keld_client::parseJson(expected).get<std::string>()), text);
}

// Whether a number is an integer depends on how it is spelled, not on its value: 1 is an integer,
// while 1.0 and 1e2 are floats. Floats are written with a fraction or an exponent, so they read
// back as floats.
void TestJson::numbersKeepIntegerAndFloatApart_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("integer");

    QTest::newRow("integer") << QByteArray("1") << QByteArray("1") << true;
    QTest::newRow("float with zero fraction") << QByteArray("1.0") << QByteArray("1.0") << false;
    QTest::newRow("negative integer") << QByteArray("-42") << QByteArray("-42") << true;
    // The sign is lost because an integer has no negative zero, so this text does not come back as
    // it went in.
    QTest::newRow("minus zero integer") << QByteArray("-0") << QByteArray("0") << true;
    QTest::newRow("fraction") << QByteArray("1.5") << QByteArray("1.5") << false;
    QTest::newRow("exponent is a float") << QByteArray("1e2") << QByteArray("100.0") << false;
    // This is 2^64 - 1, the largest integer kept exactly; one more falls back to a double, and its
    // last digits are rounded away in the written form.
    QTest::newRow("largest unsigned 64-bit")
        << QByteArray("18446744073709551615") << QByteArray("18446744073709551615") << true;
    QTest::newRow("beyond 64 bits becomes a float")
        << QByteArray("18446744073709551616") << QByteArray("1.8446744073709552e+19") << false;
}

void TestJson::numbersKeepIntegerAndFloatApart()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, written);
    QFETCH(bool, integer);
    const Json value = keld_client::parseJson(input);
    QCOMPARE(keld_client::isInteger(value), integer);
    QCOMPARE(keld_client::compactJsonBytes(value), written);
}

void TestJson::objectsKeepInsertionOrder()
{
    // The keys are not added in alphabetical order, so an object type that sorts its members would
    // fail here.
    Json object = Json::object();
    object["slots"] = Json::object();
    object["proofs"] = Json::object();
    object["journal"] = Json::object();
    object["retired"] = Json::array();
    object["slots"]["candidate"] = "c";
    object["slots"]["active"] = "a";
    // An updated member keeps its place; a new one goes last.
    object["slots"]["candidate"] = "d";
    object["extra"] = nullptr;
    QCOMPARE(keld_client::compactJsonBytes(object),
             QByteArray(R"({"slots":{"candidate":"d","active":"a"},"proofs":{},"journal":{},)"
                        R"("retired":[],"extra":null})"));
    object.erase("proofs");
    QCOMPARE(keld_client::compactJsonBytes(object),
             QByteArray(R"({"slots":{"candidate":"d","active":"a"},"journal":{},"retired":[],)"
                        R"("extra":null})"));
}

void TestJson::parsedObjectsKeepTheirOrderAndReadBackExactly()
{
    const QByteArray text = R"({"z":1,"a":[true,false,null,{"y":"x","b":-1.25}],"m":{}})";
    QCOMPARE(keld_client::compactJsonBytes(keld_client::parseJson(text)), text);
    const QByteArray spaced = "{ \"z\" : 1 ,\n\t\"a\" : [ ] }";
    QCOMPARE(keld_client::compactJsonBytes(keld_client::parseJson(spaced)),
             QByteArray(R"({"z":1,"a":[]})"));
}

// A vector gives the payload, the sequence as text, the array that wraps both, and the SHA-256 of
// that array's written bytes in hex. The payload goes into the array as a string, not as an
// object, so its quotation marks are escaped a second time.
void TestJson::vaultChecksumVectorsMatch_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QByteArray>("arrayText");
    QTest::addColumn<QByteArray>("checksum");

    QTest::newRow("empty payload at sequence 1")
        << QByteArray(R"({"slots":{},"proofs":{},"journal":{},"retired":[]})") << "1"
        << QByteArray(R"([2,"1","{\"slots\":{},\"proofs\":{},\"journal\":{},\"retired\":[]}"])")
        << QByteArray("a469c0bebc19d26fdf82e1bee558880b6d7d1a6da07858f72e848c04921ab68c");
    // Follows escapes through both passes: a line feed in the value is \n in the payload and \\n
    // in the array, a quotation mark is \" and then \\\", while the slash and the Cyrillic letter
    // stay as they are.
    QTest::newRow("escaped payload at sequence 7")
        << QByteArray(
               "{\"slots\":{},\"proofs\":{},\"journal\":{\"k\":{\"n\":\"\xd0\x96\\n\\\"/\"}},"
               "\"retired\":[]}")
        << "7"
        << QByteArray("[2,\"7\",\"{\\\"slots\\\":{},\\\"proofs\\\":{},\\\"journal\\\":{\\\"k\\\":"
                      "{\\\"n\\\":\\\"\xd0\x96\\\\n\\\\\\\"/\\\"}},\\\"retired\\\":[]}\"]")
        << QByteArray("01a4c7a2733023f70ddfec8c30c7fcc929c0c216b79ddd22b045ea22087a85c4");
}

void TestJson::vaultChecksumVectorsMatch()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, sequence);
    QFETCH(QByteArray, arrayText);
    QFETCH(QByteArray, checksum);
    // Parsing and rewriting first shows that the payload is already in the writer's own form;
    // otherwise the hash would cover different text.
    const std::string payloadText = keld_client::compactJson(keld_client::parseJson(payload));
    QCOMPARE(QByteArray::fromStdString(payloadText), payload);
    const Json array = Json::array({2, keld_client::toStd(sequence), payloadText});
    const QByteArray written = keld_client::compactJsonBytes(array);
    QCOMPARE(written, arrayText);
    QCOMPARE(QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex(), checksum);
}

void TestJson::malformedTextIsAFormatError_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated object") << QByteArray(R"({"a":1)");
    QTest::newRow("trailing text") << QByteArray(R"({"a":1} x)");
    QTest::newRow("two documents") << QByteArray(R"({} {})");
    QTest::newRow("single quotes") << QByteArray("{'a':1}");
    QTest::newRow("trailing comma") << QByteArray(R"([1,])");
    QTest::newRow("raw control character in string") << QByteArray("\"a\nb\"");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{}");
    QTest::newRow("invalid utf-8 in string") << QByteArray("\"\xff\"");
    // C0 AF is a two-byte spelling of the slash, which UTF-8 allows only as one byte. The next row
    // spells the surrogate U+D800 in three bytes, which UTF-8 does not allow at all.
    QTest::newRow("overlong utf-8") << QByteArray("\"\xc0\xaf\"");
    QTest::newRow("utf-8 encoded surrogate") << QByteArray("\"\xed\xa0\x80\"");
    QTest::newRow("lone surrogate escape") << QByteArray(R"("\ud800")");
    QTest::newRow("NaN") << QByteArray("NaN");
    QTest::newRow("leading zero") << QByteArray("01");
}

void TestJson::malformedTextIsAFormatError()
{
    QFETCH(QByteArray, text);
    // An exception of another type is not caught here, so it does not pass for a refusal. Just the
    // start of the message is compared, which leaves the detail after it free.
    try {
        keld_client::parseJson(text);
        QFAIL("parsed malformed JSON");
    } catch (const keld_client::FormatError &error) {
        QVERIFY(error.message.startsWith(QLatin1String("invalid JSON")));
    }
}

// Text of depth levels: arrays and objects in turn, around one number.
QByteArray nested(std::size_t depth)
{
    QByteArray open;
    QByteArray close;
    // Five bytes is the longest opener, {"k":, so this is an upper bound and the loop need not
    // reallocate.
    open.reserve(qsizetype(depth * 5));
    close.reserve(qsizetype(depth * 1));
    for (std::size_t level = 0; level < depth; ++level) {
        open += level % 2 == 0 ? "[" : "{\"k\":";
        close += level % 2 == 0 ? "]" : "}";
    }
    // The closers were collected from the outside in, and reversing works because a closer is one
    // byte. Depth 2 opens with [{"k": and collects ]}, which turns into }], giving [{"k":7}]. The
    // number adds no level, and depth 0 gives 7 alone.
    std::reverse(close.begin(), close.end());
    return open + "7" + close;
}

void TestJson::nestingIsLimited_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qulonglong>("limit"); // 0: the default limit
    QTest::addColumn<bool>("accepted");

    const std::size_t wire = keld_client::jsonDepthLimit;
    const std::size_t stored = keld_client::storedJsonDepthLimit;
    QTest::newRow("just under the limit") << nested(wire - 1) << 0ull << true;
    QTest::newRow("at the limit") << nested(wire) << 0ull << true;
    QTest::newRow("one over the limit") << nested(wire + 1) << 0ull << false;
    QTest::newRow("100,000 levels") << nested(100000) << 0ull << false;
    QTest::newRow("brackets inside a string do not count")
        << "[\"" + QByteArray(100000, '[') + "\"]" << 0ull << true;
    // The string is an escaped quotation mark, the braces and an escaped backslash. Taking the
    // first mark for the end of the string would make the braces count as levels.
    QTest::newRow("an escaped quotation mark does not end the string")
        << "[\"\\\"" + QByteArray(100000, '{') + "\\\\\"]" << 0ull << true;
    // The string holds one escaped backslash, so the quotation mark after it does close the
    // string. The outer array adds one level to nested(wire), which makes one over the limit; a
    // scan that took the mark as escaped would miss those levels.
    QTest::newRow("nesting after a string with escapes still counts")
        << "[\"\\\\\"," + nested(wire) + "]" << 0ull << false;
    // The cast matters: Qt Test expects the exact column type, and std::size_t may be a different
    // type from qulonglong even at the same size.
    QTest::newRow("stored records: at their limit") << nested(stored) << qulonglong(stored) << true;
    QTest::newRow("stored records: one over") << nested(stored + 1) << qulonglong(stored) << false;
    QTest::newRow("stored records: 100,000 levels")
        << nested(100000) << qulonglong(stored) << false;
}

void TestJson::nestingIsLimited()
{
    QFETCH(QByteArray, text);
    QFETCH(qulonglong, limit);
    QFETCH(bool, accepted);
    try {
        // With 0 the argument is left out, so the row tests the reader's own default and not a
        // copy of it.
        const Json value = limit == 0 ? keld_client::parseJson(text)
                                      : keld_client::parseJson(text, std::size_t(limit));
        QVERIFY(accepted);
        // What was accepted writes back exactly (this recursion is what the limit protects).
        QCOMPARE(keld_client::compactJsonBytes(value), text);
    } catch (const keld_client::FormatError &error) {
        QVERIFY2(!accepted, qPrintable(error.message));
        QVERIFY(error.message.startsWith(QLatin1String("invalid JSON")));
    }
}

void TestJson::invalidUtf8InAStringCannotBeWritten()
{
    // Built directly from a byte, because the reader refuses such text and could not supply the
    // value.
    const Json value = std::string("\xff");
    QVERIFY_THROWS_EXCEPTION(keld_client::FormatError, keld_client::compactJson(value));
}

// Two separate questions: is the value the integer 1, and does it fit a signed 64-bit integer.
// Kind counts as well as value, so 1.0, "1" and true fail both.
void TestJson::integerChecksTellIntegersFromFloats_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isOne");
    QTest::addColumn<bool>("fitsInt64");

    QTest::newRow("integer one") << QByteArray("1") << true << true;
    QTest::newRow("float one") << QByteArray("1.0") << false << false;
    QTest::newRow("text one") << QByteArray(R"("1")") << false << false;
    QTest::newRow("true") << QByteArray("true") << false << false;
    QTest::newRow("two") << QByteArray("2") << false << true;
    // This is 2^63, one above the signed maximum; the minimum in the next row, -2^63, just fits.
    QTest::newRow("above int64") << QByteArray("9223372036854775808") << false << false;
    QTest::newRow("int64 minimum") << QByteArray("-9223372036854775808") << false << true;
}

void TestJson::integerChecksTellIntegersFromFloats()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isOne);
    QFETCH(bool, fitsInt64);
    const Json value = keld_client::parseJson(text);
    QCOMPARE(keld_client::isIntegerEqual(value, 1), isOne);
    QCOMPARE(keld_client::integerValue(value).has_value(), fitsInt64);
}

void TestJson::checkedReadersRaiseTypeErrors()
{
    const Json object = keld_client::parseJson(QByteArray(R"({"s":"x","b":true,"n":null,"i":3})"));
    QCOMPARE(keld_client::requireString(object, "s"), QStringLiteral("x"));
    QCOMPARE(keld_client::requireBool(object, "b"), true);
    // Null and absent mean the same to an optional reader, whereas requireString refuses null
    // below.
    QVERIFY(!keld_client::optionalString(object, "n").has_value());
    QVERIFY(!keld_client::optionalString(object, "absent").has_value());
    QVERIFY_THROWS_EXCEPTION(keld_client::JsonTypeError, keld_client::requireString(object, "i"));
    QVERIFY_THROWS_EXCEPTION(keld_client::JsonTypeError, keld_client::requireString(object, "n"));
    // Optional covers a missing value, not a wrong kind: text where a bool belongs is an error.
    QVERIFY_THROWS_EXCEPTION(keld_client::JsonTypeError, keld_client::optionalBool(object, "s"));
    QVERIFY_THROWS_EXCEPTION(keld_client::JsonTypeError,
                             keld_client::requireObject(Json::array(), "reply"));
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
