// Pieces of the service core on their own: decimal cursors, hashing, route matching, the failure
// log and the binding cache's bound.
#include "service/crypto.h"
#include "service/decimal.h"
#include "service/identity.h"
#include "service/log.h"
#include "service/router.h"
#include "service/service_state.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include <unistd.h>

namespace {

// What a call wrote to standard error.
QByteArray standardErrorOf(const std::function<void()> &call)
{
    // Works on the file descriptor and not on a stream object, so text is caught whichever way the
    // call writes to standard error.
    QTemporaryFile file;
    if (!file.open())
        return "no temporary file";
    // Text buffered before the call has to go to the real standard error now, or it would end up
    // in the file and be taken for the call's output.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, which is put back after the call so
    // that later output is not lost in the file.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    // The call must not throw, because the descriptor is restored only when it returns. The lambda
    // in failuresOfAnyTypeAreLogged catches everything itself for this reason.
    call();
    // Buffered text must reach the file before the descriptor is switched back.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Both descriptors share one file position, which the writes have moved to the end, so reading
    // has to start again from 0.
    file.seek(0);
    return file.readAll();
}

} // namespace

// These tests call the service core directly in the test process. No service is started and no
// request is sent.
class UnitsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sha256MatchesKnownDigests_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty")
            << QByteArray()
            << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc")
            << QByteArray("abc")
            << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // The input is 56 bytes. With the marker byte and the 8-byte length it needs 65, one more
        // than a 64-byte block holds, so the padding runs into a second block.
        QTest::newRow("two blocks of padding")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        // The message fills its block completely, so the padding takes a whole block of its own.
        QTest::newRow("exactly one block")
            << QByteArray(64, 'a')
            << QByteArray("ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
    }

    void sha256MatchesKnownDigests()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        QCOMPARE(QByteArray::fromStdString(keld::crypto::sha256Hex(input.toStdString())), digest);
    }

    void saltedHashesDifferBySalt()
    {
        const std::string secret(64, 'a');
        QVERIFY(keld::crypto::saltedHash("one", secret) != keld::crypto::saltedHash("two", secret));
        QVERIFY(keld::crypto::constantTimeEquals("abc", "abc"));
        QVERIFY(!keld::crypto::constantTimeEquals("abc", "abd"));
        // Inputs of different length are unequal even when one is the start of the other.
        QVERIFY(!keld::crypto::constantTimeEquals("abc", "abcd"));
    }

    // The reference vectors: key 00..0f, message 00..(n-1). Covers the empty, whole-word and
    // partial-word tails.
    void sipHashMatchesReferenceVectors_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<quint64>("tag");
        QTest::newRow("empty") << 0 << quint64(0x726fdb47dd0e0e31ULL);
        QTest::newRow("one word") << 8 << quint64(0x93f5f5799a932462ULL);
        // SipHash reads 8-byte words: 15 bytes are one word and 7 left over. Likewise 63 is 7
        // words and 7 bytes, while 8 leaves nothing over.
        QTest::newRow("partial last word") << 15 << quint64(0xa129ca6149be45e5ULL);
        QTest::newRow("seven words and seven bytes") << 63 << quint64(0x958a324ceb064572ULL);
    }

    void sipHashMatchesReferenceVectors()
    {
        QFETCH(int, length);
        QFETCH(quint64, tag);
        std::string message;
        for (int i = 0; i < length; ++i)
            message.push_back(static_cast<char>(i));
        // The key bytes 00 to 0f as two little-endian words, so byte 00 is the lowest of the first
        // word and 08 the lowest of the second.
        const std::array<std::uint64_t, 2> key = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
        QCOMPARE(quint64(keld::crypto::sipHash24(key, message)), tag);
        // There is no fixed value to compare a process tag with. The checks are that the same
        // message gives the same tag and that one more character changes it.
        QVERIFY(keld::crypto::constantTimeEquals(keld::crypto::processTag(message),
                                                 keld::crypto::processTag(message)));
        QVERIFY(!keld::crypto::constantTimeEquals(keld::crypto::processTag(message),
                                                  keld::crypto::processTag(message + "x")));
    }

    void decimalsBeyondSixtyFourBits()
    {
        using namespace keld::decimal;
        // Leading zeros go, but one digit always stays, so "000" becomes "0" and not an empty
        // string. Signs, exponents and empty text give no value at all.
        QCOMPARE(canonical("007").value(), std::string("7"));
        QCOMPARE(canonical("000").value(), std::string("0"));
        QVERIFY(!canonical("-1"));
        QVERIFY(!canonical(""));
        QVERIFY(!canonical("1e3"));
        // The first operand is 2^64 - 1, so the sum no longer fits 64 bits. The next line checks a
        // carry through every digit that makes the number longer.
        QCOMPARE(add("18446744073709551615", 1), std::string("18446744073709551616"));
        QCOMPARE(add("999", 1), std::string("1000"));
        QCOMPARE(add("0", 0), std::string("0"));
        // Compared as plain text, "99" would come after "100". The result has to follow the
        // numeric value.
        QCOMPARE(compare("99", "100"), -1);
        QCOMPARE(compare("100", "100"), 0);
        QCOMPARE(compare("101", "100"), 1);
        // Both operands are past 64 bits, but their difference is only 4. In the next line the
        // difference is far above the cap, so the cap of 1000 comes back.
        QCOMPARE(differenceCapped("18446744073709551620", "18446744073709551616", 1000), 4ULL);
        QCOMPARE(differenceCapped("100000000000000000000000", "1", 1000), 1000ULL);
        QCOMPARE(differenceCapped("5", "5", 1000), 0ULL);
    }

    // What ends a coroutine nobody awaits reaches the log whatever its type; a failure the
    // logger let through would end the event loop and the service with it.
    void failuresOfAnyTypeAreLogged_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("line");
        // Kind 0 leaves the exception pointer null, and for that nothing is written.
        QTest::newRow("none") << 0 << QByteArray();
        QTest::newRow("standard") << 1 << QByteArray("keld-service error: session: gone\n");
        QTest::newRow("an integer")
            << 2 << QByteArray("keld-service error: session: a failure of unknown type\n");
        // The thrown value is a plain C string and not a std::exception, so its text is not
        // printed and the line is the same as for an integer.
        QTest::newRow("a text") << 3
                                << QByteArray(
                                       "keld-service error: session: a failure of unknown type\n");
    }

    void failuresOfAnyTypeAreLogged()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, line);
        std::exception_ptr failure;
        if (kind == 1)
            failure = std::make_exception_ptr(std::runtime_error("gone"));
        if (kind == 2)
            failure = std::make_exception_ptr(42);
        if (kind == 3)
            failure = std::make_exception_ptr("gone");
        bool escaped = false;
        // The result is only noted inside the lambda. A check macro there would return from the
        // lambda alone, and the test would carry on.
        const QByteArray written = standardErrorOf([&] {
            try {
                keld::log::failure(failure, "session");
            } catch (...) {
                escaped = true;
            }
        });
        QVERIFY(!escaped);
        QCOMPARE(written, line);
    }

    // The verified bindings kept in memory are bounded: a full cache drops the device used least
    // recently, and a device dropped from it is verified from the database again.
    void bindingCacheKeepsTheDevicesUsedMostRecently()
    {
        keld::ServiceOptions options;
        options.databasePath = ":memory:";
        options.seed = 1;
        // Twelve devices against a limit of 4 force entries out, whatever registration has already
        // put in the cache.
        options.bindingCacheLimit = 4;
        keld::ServiceState state(options);
        std::vector<keld::Credential> devices;
        for (int i = 0; i < 12; ++i) {
            // Gives each device its own hex digit: for i = 11 the digit is 'b', so the id is 32
            // and the secret 64 times 'b'.
            const std::string digit(1, "0123456789ab"[i]);
            keld::Credential credential{std::string(32, digit[0]), std::string(64, digit[0])};
            keld::identity::registerBinding(state, credential, std::nullopt,
                                            keld::BindingStatus::Candidate);
            devices.push_back(credential);
        }
        const keld::Credential &busy = devices[0];
        // Device 0 is used again in every round, so it is never the one used least recently. Round
        // 4 needs a place for device 4 and drops device 1. After the last round the cache holds
        // devices 0, 9, 10 and 11.
        for (const keld::Credential &device : devices) {
            QVERIFY(keld::identity::verified(state, device));
            QVERIFY(keld::identity::verified(state, busy));
            QVERIFY(state.bindingCache.size() <= 4);
        }
        QCOMPARE(state.bindingCache.size(), std::size_t(4));
        QVERIFY(state.bindingCache.contains(busy.bindingId));
        QVERIFY(state.bindingCache.contains(devices.back().bindingId));
        QVERIFY(!state.bindingCache.contains(devices[1].bindingId));
        // Dropped entries answer from the database as before, a wrong secret included.
        keld::Credential wrong = devices[1];
        // No device was registered with 'f', and device 1 is no longer cached, so this refusal has
        // to come from the database.
        wrong.secret = std::string(64, 'f');
        QVERIFY(!keld::identity::verified(state, wrong));
        QCOMPARE(keld::identity::verified(state, devices[1])->id, devices[1].bindingId);
        // Verifying a dropped device again may put it back in the cache, but the bound still
        // holds.
        QVERIFY(state.bindingCache.size() <= 4);
    }

    void routesPreferLiteralsAndTellMethodFromPath()
    {
        keld::Router router;
        int called = 0;
        // The template is added before the literal, so the literal match below can't be explained
        // by the order of registration.
        router.add("GET", "operations/{id}", [&called](keld::RouteContext &) {
            called = 1;
            return keld::Reply::ok();
        });
        router.add("GET", "operations/latest", [&called](keld::RouteContext &) {
            called = 2;
            return keld::Reply::ok();
        });
        const auto byId = router.match("GET", {"operations", "abc"});
        QVERIFY(byId.handler);
        QCOMPARE(byId.params.at("id"), std::string("abc"));
        const auto literal = router.match("GET", {"operations", "latest"});
        QVERIFY(literal.handler);
        // No parameters means the literal route was chosen. The template would have filled id with
        // "latest".
        QVERIFY(literal.params.empty());
        const auto wrongMethod = router.match("POST", {"operations", "abc"});
        QVERIFY(!wrongMethod.handler);
        // pathKnown is what tells a wrong method on an existing path from a path that doesn't
        // exist.
        QVERIFY(wrongMethod.pathKnown);
        // An empty segment does not fill {id}, so the path counts as unknown, not merely as
        // lacking a handler.
        const auto emptySegment = router.match("GET", {"operations", ""});
        QVERIFY(!emptySegment.handler);
        QVERIFY(!emptySegment.pathKnown);
    }
};

QTEST_GUILESS_MAIN(UnitsTest)
#include "tst_units.moc"
