// A document from the web: fetched from a real server on the loopback address, good and bad; its
// encoding and its relative sources; and the window.

#include "curlwebfetch.h"
#include "domainprefix.h"
#include "fakes.h"
#include "frmimwebfile.h"
#include "httpserver.h"
#include "testcertificates.h"
#include "webtext.h"
#include "window.h"

#include <QCheckBox>
#include <QProcess>

#include <limits>

namespace
{

constexpr qsizetype megabyte = 1024 * 1024;
constexpr qint64 endless = std::numeric_limits<qint64>::max();

QByteArray gzipped(const QByteArray &data)
{
    QProcess gzip;
    gzip.start("gzip", {"-c"});
    gzip.write(data);
    gzip.closeWriteChannel();
    gzip.waitForFinished();
    return gzip.readAllStandardOutput();
}

HttpAnswer page(const QByteArray &body, const QByteArray &headers = "Content-Type: text/html\r\n",
                qint64 times = 1, bool stalls = false)
{
    return {"HTTP/1.1 200 OK\r\n" + headers + "\r\n", body, times, stalls};
}

HttpAnswer redirect(const QByteArray &to)
{
    return {"HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n\r\n", "elsewhere"};
}

QHash<QByteArray, HttpAnswer> answers()
{
    const QByteArray zipped = gzipped("<p>packed</p>");
    QByteArray broken = zipped;
    broken[14] = char(~broken[14]);
    const QByteArray gzip = "Content-Encoding: gzip\r\n";
    const QByteArray block(64 * 1024, 'x');
    return {
        {"/page", page("<img src=a>\xC3\xA9", "Content-Type: text/html; charset=utf-8\r\n")},
        {"/empty", page("")},
        {"/twice", page(zipped + zipped + "\n", gzip)},
        {"/broken", page(broken, gzip)},
        {"/cutoff", page(zipped.chopped(9), gzip)},
        {"/bomb", page(gzipped(QByteArray(17 * megabyte, ' ')), gzip)},
        {"/here", redirect("/dir/there")},
        {"/dir/there", redirect("../page")},
        {"/circle", redirect("/circle")},
        {"/tofile", redirect("file:///etc/passwd")},
        {"/full", page(block, "", 256)},
        {"/endless", page(block, "", endless)},
        {"/short", page("<p>", "Content-Length: 1000\r\n")},
        {"/slow", page("<p>beg", "", 1, true)},
    };
}

} // namespace

class TestWeb final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("no_proxy", "*"); }

    void fetches()
    {
        const std::tuple<QString, QString, QString> documents[] = {
            {"/page#part", "<img src=a>é", "/page"},
            {"/empty", "", "/empty"},
            {"/twice", "<p>packed</p><p>packed</p>", "/twice"},
            {"/here", "<img src=a>é", "/page"},
            {"/full", QString(16 * megabyte, 'x'), "/full"}};
        for (const auto &[path, text, from] : documents) {
            // The scheme need not be typed, and blanks around it do no harm.
            for (const QString &address :
                 {m_server.address(path), " " + m_server.address(path).mid(7) + " "}) {
                const WebDocument document = m_fetch.fetch(address);
                QCOMPARE(document.failure, QString());
                QVERIFY2(document.text == text, qPrintable(path)); // too long to be shown
                QCOMPARE(document.address, m_server.address(from));
            }
        }
        // What the page refers to is not asked for.
        QVERIFY(!m_server.requests().join().contains("GET /a "));
    }

    void fails()
    {
        const std::pair<const char *, const char *> documents[] = {
            {"/missing", "127.0.0.1 answered: 404 Not Found."},
            {"/circle", "127.0.0.1 leads from one address to the next without end."},
            {"/tofile", "The address leads to another one that is not on the web, which is not "
                        "followed."},
            {"/endless", "The document is larger than 16 MB."},
            {"/bomb", "The document is larger than 16 MB."},
            {"/broken", "The document of 127.0.0.1 arrived damaged: it cannot be decompressed."},
            {"/cutoff", "The document of 127.0.0.1 arrived damaged: it cannot be decompressed."},
            {"/short", "127.0.0.1 closed the connection before the whole document had arrived."}};
        for (const auto &[path, failure] : documents) {
            const WebDocument document = m_fetch.fetch(m_server.address(path));
            QCOMPARE(document.failure, QString(failure));
            QCOMPARE(document.text, QString());
            QTRY_COMPARE(m_server.connections(), 0); // what never ends was ended
        }
    }

    void refusesAddresses()
    {
        const auto failure = [this](const char *address) { return m_fetch.fetch(address).failure; };
        QVERIFY(failure("  ").startsWith("Please enter the address of a web page"));
        for (const char *address : {"file:///etc/passwd", "/etc/passwd", "C:\\news.html"})
            QVERIFY2(failure(address).startsWith("Only addresses that begin with http:// or "),
                     address);
        for (const char *address : {"http://127.0.0.1:99999/", "not a page"})
            QVERIFY2(failure(address).endsWith(" is not the address of a web page."), address);
        QCOMPARE(failure("http://no-such-name.invalid/x"),
                 QString("The web server no-such-name.invalid was not found: no address is known "
                         "for this name."));
        QCOMPARE(failure("https://127.0.0.1:1/"),
                 QString("Nothing answers at 127.0.0.1 on port 1: the connection was refused."));
    }

    void trustsKnownCertificatesOnly()
    {
        const TestCertificates certificates;
        QProcess server;
        server.start("openssl",
                     {"s_server", "-www", "-accept", "127.0.0.1:0", "-cert",
                      certificates.serverCertificate(), "-key", certificates.serverKey()});
        QByteArray said;
        QTRY_VERIFY((said += server.readAllStandardOutput()).contains("\nACCEPT 127.0.0.1:"));
        const QString address = QStringLiteral("https://127.0.0.1:%1/")
                                    .arg(said.mid(said.lastIndexOf(':') + 1).trimmed().toInt());
        QVERIFY(m_fetch.fetch(address).failure.startsWith(
            "The certificate of 127.0.0.1 cannot be trusted: "));
        qputenv("SSL_CERT_FILE", certificates.caFile().toLocal8Bit());
        const WebDocument document = m_fetch.fetch(address);
        qunsetenv("SSL_CERT_FILE");
        QVERIFY2(document.text.contains("<HTML>"), qPrintable(document.failure));
        server.kill();
        server.waitForFinished();
    }

    void keepsTheTimeLimit()
    {
        CurlWebFetch fetch(m_yield, {.total = std::chrono::milliseconds(200)});
        QCOMPARE(fetch.fetch(m_server.address("/slow")).failure,
                 QString("127.0.0.1 did not send the whole document within 1 seconds."));
    }

    void decodes()
    {
        const std::tuple<QByteArray, const char *, const char *> documents[] = {
            {"\xC3\xA9\xE2\x82\xAC", "text/html", "é€"},
            {"\xE9\x80", "text/html", "é€"},
            {"<meta charset=koi8-r>\xC3\xA9", "text/html;Charset=\"UTF-8\"; x=y", ">é"},
            {"<meta charset='windows-1251'>\xCF", "text/html; charset=klingon", ">П"},
            {"\x93hi\x94", "text/html; charset=ISO-8859-1", "“hi”"}, // means Windows
            {"<META HTTP-EQUIV=x CONTENT=\"text/html; charset=koi8-r\">\xF0", "", ">П"},
            {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\xCF", "", ">П"},
            {QByteArray("\xFF\xFE\xE9\x00\xAC\x20", 6), "", "é€"},
            {"<!-- <meta charset=koi8-r> --><meta content='charset=koi8-r'>\xC3\xA9", "", ">é"},
            {"<meta charset=utf-16>\xC3\xA9", "", ">é"}}; // it could not be read as such
        for (const auto &[body, contentType, end] : documents)
            QVERIFY2(decodeWebText(body, contentType).endsWith(end), body);
    }

    /// Every "@" of a document is where the site's folder comes in.
    void prefixesSources()
    {
        for (const char *document :
             {"<img src=\"@a.png\">", "<IMG ALT='a > b' SRC = '@a.png' />",
              "<img src=\"%%EMAIL%%.png\"><img src=\"@i/%%EMAIL%%.png\">",
              "<script src=\"@a.js\">if (a<b) '<img src=\"b.png\">'</script><img src=@c>",
              "<!-- <img src=a> --><img src=@b><!--[if mso]><img src=@a><![endif]-->",
              "<base href='ftp://b.org/'>1 < 2 <img src=@a><img src=\"HTTPS://x.org/a\">",
              "<img src=\"#top\"><a href=\"a.html\" data-src=\"b\" srcset=\"c\">src=\"d\"</a>",
              "<TITLE><img src=a></title></img src=a><p class=x\u00a0src=b>a <é src=\"b\">\r\n",
              "<", "<img src=\"a"}) {
            const QString text = QString::fromUtf8(document);
            QCOMPARE(withDomainPrefix(QString(text).remove('@'), "http://h.org/n/p.html?q=/x/#/y"),
                     QString(text).replace('@', "http://h.org/n/"));
        }
        const std::tuple<const char *, const char *, const char *> sources[] = {
            {"https://h.org:8443", "a", "https://h.org:8443/a"},
            {"https://h.org/n/m/", "./../a", "https://h.org/n/a"},
            {"http://h.org/n/p", "../../../a", "http://h.org/a"},
            {"http://h.org/n/p", "/root", "http://h.org/root"},
            {"http://h.org/n/p", "//cdn.org/a", "http://cdn.org/a"},
            {"http://h.org/n/p", "?id=1", "http://h.org/n/p?id=1"},
            // A password must not go out with the mail, and an apostrophe not end the attribute.
            {"https://me:secret@h.org/it's%20n/p", "a", "https://h.org/it%27s%20n/a"}};
        for (const auto &[address, source, absolute] : sources)
            QCOMPARE(withDomainPrefix("<img src='" + QString(source) + "'>", address),
                     "<img src='" + QString(absolute) + "'>");
        QCOMPARE(withDomainPrefix("<base href=/y/z.html><img src=a>", "http://h.org/n/"),
                 QString("<base href=/y/z.html><img src=http://h.org/y/a>"));
    }

    /// A small page must not become one that fills the memory, or keeps the window waiting.
    void growsWithinLimits()
    {
        QVERIFY(!withDomainPrefix(QString("<img src=a>").repeated(10'000),
                                  "http://h.org/" + QString(4000, 'd') + "/page"));
        QCOMPARE(withDomainPrefix("<img src=" + QString("../").repeated(60'000) + "a>",
                                  "http://h.org/" + QString("d/").repeated(60'000)),
                 QString("<img src=http://h.org/a>"));
    }

    void importsInTheWindow()
    {
        const QString address = m_server.address("/page");
        QCOMPARE(use([&](frmImWebFile &window) {
                     QVERIFY(child(window, "txtURL")->hasFocus());
                     type(window, "txtURL", m_server.address("/missing"));
                     press(window, "Command1"); // told, and the window stays
                     QVERIFY(window.isVisible());
                     QVERIFY(child(window, "txtURL")->hasFocus());
                     type(window, "txtURL", address);
                     child<QCheckBox>(window, "chkDomain")->click();
                     QTest::keyClick(child(window, "txtURL"), Qt::Key_Return);
                 }),
                 QString("<img src=%1>é").arg(m_server.address("/a")));
        QCOMPARE(m_op.told, QStringList("Import Web File|127.0.0.1 answered: 404 Not Found."));
        // An empty document is one too, and the address box keeps what was typed.
        const auto empty = use([&](frmImWebFile &window) {
            QCOMPARE(child<QLineEdit>(window, "txtURL")->text(), address);
            type(window, "txtURL", m_server.address("/empty"));
            press(window, "Command1");
        });
        QVERIFY(empty && empty->isEmpty());
        QVERIFY(!use([](frmImWebFile &window) { press(window, "Command2"); }));
    }

    void leavingEndsTheFetch()
    {
        for (const bool isClosed : {false, true}) {
            const auto asked = m_server.requests().size();
            QVERIFY(!use([&](frmImWebFile &window) {
                type(window, "txtURL", m_server.address("/slow"));
                // The fetch does not go on while one of its events waits, so each only looks.
                QTimer look;
                connect(&look, &QTimer::timeout, &window, [&] {
                    if (m_server.requests().size() == asked)
                        return;
                    look.stop();
                    QVERIFY(!child(window, "Command1")->isEnabled());
                    isClosed ? void(window.close()) : press(window, "Command2");
                });
                look.start(0);
                press(window, "Command1");
            }));
            QTRY_COMPARE(m_server.connections(), 0);
        }
        QCOMPARE(m_op.told.size(), 1);
    }

private:
    std::optional<QString> use(const std::function<void(frmImWebFile &)> &steps)
    {
        std::optional<QString> document;
        during<frmImWebFile>([&] { document = m_window.importDocument(); }, steps);
        return document;
    }

    HttpServer m_server{answers()};
    ScriptedOperator m_op;
    EventLoopYield m_yield;
    CurlWebFetch m_fetch{m_yield};
    frmImWebFile m_window{m_fetch, m_op};
};

QTEST_MAIN(TestWeb)
#include "tst_web.moc"
