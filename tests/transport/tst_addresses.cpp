#include "addresscheck.h"
#include "mailhost.h"

#include <QTest>

using namespace Qt::StringLiterals;

/// What may be written on the wire: recipients, senders and the server's own address.
class TestAddresses : public QObject
{
    Q_OBJECT

private slots:
    void judges()
    {
        const QString label(63, u'd'), long3 = (label + u'.').repeated(3);
        const auto words = [](const char *text) { return QString::fromUtf8(text).split(u' '); };
        const QStringList shaped =
            words("a@example.org first.last+tag@mail.example.org !#$%&'*+-/=?^_`{|}~@x.org "
                  "\"a.b@c\"@example.org \"a,b\\\"\"@example.org a@[192.0.2.1] "
                  "a@[IPv6:2001:db8::1] info@bücher.example jörg@example.org \U0001f4e7@x.org")
            << u" a@example.org "_s << QString(64, u'a') + u"@example.org"_s
            << u"a@"_s + long3 + QString(60, u'e');
        const QStringList usable =
            words("postmaster a@localhost @example.org a@ a..b@example.org .a@example.org "
                  "a.@example.org a@-x.org a@x-.org a@x..org a@x_y.org a@example.org.")
            << QString(65, u'a') + u"@example.org"_s << QString(33, u'ä') + u"@example.org"_s
            << u"a@d"_s + label + u".org"_s << u"ab@"_s + long3 + QString(60, u'e');
        // Two addresses, or part of a command.
        const QStringList useless =
            words("a@x,b@y.org a@x;b@y.org a,b@example.org Team:a@x.org; a(,b@y.org,)@example.org "
                  "\"a@x.org\",b@y.org \"a\"@x.org,\"b\"@y.org \"a@x,b@y.org a@[x,b@y.org] "
                  "a@[300.0.2.1] a@[192.0.2.1 @x,@y:a@example.org a\\,b@y.org a@b@example.org "
                  "b@x\uff0cy a@x\uff20y.org \"\"@example.org \"a\\\"@example.org <a@example.org> "
                  "a@example.org> a@example.org\r\nDATA a@example.org\n a\tb@example.org "
                  "a\x7f@example.org a\u2028@example.org a\u00a0b@example.org a@\u2026")
            << u""_s << u"a b@example.org"_s << u"a\u0085@example.org"_s << QString(2000, u'a')
            << u"a@example.org"_s + QChar(0) << u"a"_s + QChar(0xd800) + u"@example.org"_s;
        for (const QString &address : shaped + usable + useless) {
            const auto isFine = [&](AddressRules r) { return addressFault(address, r).isEmpty(); };
            QVERIFY2(isFine(AddressRules::Always) != useless.contains(address),
                     qPrintable(address));
            QVERIFY2(isFine(AddressRules::Shape) == shaped.contains(address), qPrintable(address));
        }
        QCOMPARE(wireAddress(u" \u00a0jö@Bücher.example "_s), "jö@xn--bcher-kva.example");
    }

    void readsServers()
    {
        const struct {
            const char *text, *url;
            bool loopback = false;
        } rows[] = {
            {" mail_1.example.org:587 ", "smtp://mail_1.example.org:587"},
            {"SMTPS://mail.example.org", "smtps://mail.example.org:465"},
            {"smtps://mail.example.org:4650", "smtps://mail.example.org:4650"},
            {"münchen.example", "smtp://xn--mnchen-3ya.example:25"},
            {"[2001:db8::1]", "smtp://[2001:db8::1]:25"},
            {"[::1]:2525", "smtp://[::1]:2525", true},
            {"127.8.9.10", "smtp://127.8.9.10:25", true},
            {"LocalHost:2525", "smtp://localhost:2525", true},
            // What only looks like this machine, or is it by the word of a name server.
            {"127.1", "smtp://127.1:25"},
            {"2130706433", "smtp://2130706433:25"},
            {"127.0.0.1.example.org", "smtp://127.0.0.1.example.org:25"},
            {"localhost.localdomain", "smtp://localhost.localdomain:25"},
            {"mail.localhost", "smtp://mail.localhost:25"},
            {"[::ffff:8.8.8.8]", "smtp://[::ffff:8.8.8.8]:25"},
        };
        for (const auto &row : rows) {
            MailHost host;
            QCOMPARE(readMailHost(QString::fromUtf8(row.text), host), QString());
            QCOMPARE(host.url(), row.url);
            QVERIFY2(host.loopback == row.loopback, row.text);
        }
    }

    void refusesServers()
    {
        const QString longUser = u"smtp://"_s + QString(60, u'u') + u":secret@mail.example.org"_s;
        for (const QString &text :
             {u""_s, u"smtp://user:secret@mail.example.org"_s, u"user:p@secret@mail.example.org"_s,
              longUser, u"mail:0"_s, u"mail:65536"_s, u"2001:db8::1"_s, u"mail.example.org/path"_s,
              u"mail example.org"_s, u"mail:"_s, u"mail:25:26"_s, u"mail:2x"_s, u"http://mail"_s,
              u"[::1"_s, u"[::1]25"_s, u"[mail.example.org]"_s, u"mail\r\nQUIT"_s, u"a..b"_s}) {
            MailHost host;
            const QString fault = readMailHost(text, host);
            QVERIFY2(fault.contains(u"SMTP server"_s) && !fault.contains(u'\n'), qPrintable(text));
            QVERIFY(!(fault + shownMailHost(text)).contains(u"secret"_s));
        }
    }
};

QTEST_GUILESS_MAIN(TestAddresses)
#include "tst_addresses.moc"
