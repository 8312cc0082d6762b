// What is done with a document once it is here: its encoding, and its relative sources.

#include "domainprefix.h"
#include "webtext.h"

#include <QTest>

class TestWebDocument final : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void prefixesSources_data();
    void prefixesSources();
    void leavesAlone_data();
    void leavesAlone();
    void growsWithinLimits();
    void resolvesAgainst_data();
    void resolvesAgainst();
};

void TestWebDocument::decodes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, const QByteArray &body, const QByteArray &type,
                        const char16_t *text) {
        QTest::newRow(name) << body << type << QString::fromUtf16(text);
    };
    row("empty", "", "", u"");
    row("nothing said, UTF-8", "\xC3\xA9\xE2\x82\xAC", "text/html", u"é€");
    row("nothing said, not UTF-8", "\xE9\x80", "text/html", u"é€");
    row("header", "\xCF\xF0", "text/html; charset=windows-1251", u"Пр");
    row("header, quoted, in capitals", "\xC3\xA9", "text/html;Charset=\"UTF-8\"; x=y", u"é");
    row("header before document", "<meta charset=windows-1251>\xC3\xA9", "text/html; charset=utf-8",
        u"<meta charset=windows-1251>é");
    row("header says what nobody knows", "<meta charset='windows-1251'>\xCF",
        "text/html; charset=klingon", u"<meta charset='windows-1251'>П");
    row("Latin 1 means Windows", "\x93hi\x94", "text/html; charset=ISO-8859-1", u"“hi”");
    row("several bytes a letter", "\x93\xFA", "text/html; charset=shift_jis", u"日");
    row("http-equiv",
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=koi8-r\">\xF0", "text/html",
        u"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=koi8-r\">П");
    row("XML", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\xCF", "text/html",
        u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>П");
    row("another tag's charset", "<a charset=windows-1251>\xC3\xA9", "",
        u"<a charset=windows-1251>é");
    row("byte order mark, UTF-8", "\xEF\xBB\xBF\xC3\xA9", "", u"é");
    row("byte order mark, UTF-16", QByteArray("\xFF\xFE\xE9\x00\xAC\x20", 6), "", u"é€");
    row("byte order mark that the header agrees with", "\xEF\xBB\xBF\xC3\xA9",
        "text/html; charset=utf-8", u"é");
    row("a comment's charset", "<!-- <meta charset=koi8-r> -->\xC3\xA9", "",
        u"<!-- <meta charset=koi8-r> -->é");
    row("a description's charset", "<meta name=x content='charset=koi8-r'>\xC3\xA9", "",
        u"<meta name=x content='charset=koi8-r'>é");
    row("an 8-bit document that calls itself UTF-16", "<meta charset=utf-16>\xC3\xA9", "",
        u"<meta charset=utf-16>é");
}

void TestWebDocument::decodes()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QTEST(decodeWebText(body, contentType), "text");
}

void TestWebDocument::prefixesSources_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *document, const char *expected) {
        QTest::newRow(document) << QString::fromUtf8(document) << QString::fromUtf8(expected);
    };
    row("<img src=\"a.png\">", "<img src=\"http://h.org/n/a.png\">");
    row("<IMG ALT='a > b' SRC = 'a.png' />", "<IMG ALT='a > b' SRC = 'http://h.org/n/a.png' />");
    row("<img src=a.png>", "<img src=http://h.org/n/a.png>");
    row("<img\nwidth=1\n\tSrc=\" a b.png \">",
        "<img\nwidth=1\n\tSrc=\" http://h.org/n/a b.png \">");
    row("<img src=\"/root.png\">", "<img src=\"http://h.org/root.png\">");
    row("<img src=\"//cdn.org/a.png\">", "<img src=\"http://cdn.org/a.png\">");
    row("<img src=\"./../a.png\">", "<img src=\"http://h.org/a.png\">");
    row("<img src=\"../../../a.png\">", "<img src=\"http://h.org/a.png\">");
    row("<img src=\"?id=1\">", "<img src=\"http://h.org/n/page.html?id=1\">");
    row("<img src=\"%%EMAIL%%.png\"><img src=\"i/%%EMAIL%%.png\">",
        "<img src=\"%%EMAIL%%.png\"><img src=\"http://h.org/n/i/%%EMAIL%%.png\">");
    row("<img src='a'/><input type=image src=b>x<img src=c>",
        "<img src='http://h.org/n/a'/><input type=image src=http://h.org/n/b>x"
        "<img src=http://h.org/n/c>");
    row("<script src=\"a.js\">if (a<b) '<img src=\"b.png\">'</script><img src=c>",
        "<script src=\"http://h.org/n/a.js\">if (a<b) '<img src=\"b.png\">'</script>"
        "<img src=http://h.org/n/c>");
    row("<!-- <img src=a> --><img src=b>", "<!-- <img src=a> --><img src=http://h.org/n/b>");
    row("<!--[if mso]><img src=a><![endif]-->",
        "<!--[if mso]><img src=http://h.org/n/a><![endif]-->");
    row("<!--[if !mso]><!--><img src=a><!--<![endif]-->",
        "<!--[if !mso]><!--><img src=http://h.org/n/a><!--<![endif]-->");
    row("<!-- x --!><img src=a>", "<!-- x --!><img src=http://h.org/n/a>");
    for (const char *base : {"http://[", "http:", "http://", "ftp://b.org/"})
        row(qPrintable(QStringLiteral("<base href='%1'><img src=a>").arg(QLatin1String(base))),
            qPrintable(QStringLiteral("<base href='%1'><img src=http://h.org/n/a>")
                           .arg(QLatin1String(base))));
    row("1 < 2 <img src=a>", "1 < 2 <img src=http://h.org/n/a>");
    row("<base href='http://b.org/x/'><img src=a>",
        "<base href='http://b.org/x/'><img src=http://b.org/x/a>");
    row("<base href=/y/z.html><img src=a>", "<base href=/y/z.html><img src=http://h.org/y/a>");
}

void TestWebDocument::prefixesSources()
{
    QFETCH(QString, document);
    const QString address = QStringLiteral("http://h.org/n/page.html?q=/x/#/y");
    QTEST(withDomainPrefix(document, address).value_or(QString()), "expected");
}

void TestWebDocument::leavesAlone_data()
{
    QTest::addColumn<QString>("document");
    for (const char *document : {"",
                                 "<",
                                 "<img",
                                 "<img src",
                                 "<img src=",
                                 "<img src=\"a",
                                 "<img src=''>",
                                 "<img src=\" \">",
                                 "<img src=\"HTTPS://x.org/a\">",
                                 "<img src=data:image/png;base64,AA//>",
                                 "<img src=\"cid:part1\">",
                                 "<img src=\"javascript:void(0)\">",
                                 "<img src=\"#top\">",
                                 "<a href=\"a.html\" data-src=\"b\" srcset=\"c\">src=\"d\"</a>",
                                 "<!-- <img src=a>",
                                 "<style>b{} <img src=a>",
                                 "<TITLE><img src=a></title>",
                                 "</img src=a>",
                                 "<img alt=\"x src='a'\">",
                                 "a <é src=\"b\">",
                                 "<p class=x\u00a0src=b>",
                                 "\r\n\t<p title=a=b =c / >\r\n"})
        QTest::newRow(document) << QString::fromUtf8(document);
}

void TestWebDocument::leavesAlone()
{
    QFETCH(QString, document);
    QCOMPARE(withDomainPrefix(document, QStringLiteral("http://h.org/n/page.html")), document);
}

/// A small page must not become one that fills the memory, or keeps the window waiting.
void TestWebDocument::growsWithinLimits()
{
    const QString address = QStringLiteral("http://h.org/%1/page").arg(QString(4000, u'd'));
    QVERIFY(!withDomainPrefix(QStringLiteral("<img src=a>").repeated(10'000), address));
    const QString folders = QStringLiteral("d/").repeated(60'000);
    const QString ups = QStringLiteral("../").repeated(60'000);
    QCOMPARE(withDomainPrefix(QStringLiteral("<img src=%1a>").arg(ups),
                              QStringLiteral("http://h.org/") + folders),
             QStringLiteral("<img src=http://h.org/a>"));
}

void TestWebDocument::resolvesAgainst_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("absolute");
    const auto row = [](const char *address, const char *absolute) {
        QTest::newRow(address) << QString::fromUtf8(address) << QString::fromUtf8(absolute);
    };
    row("https://h.org", "https://h.org/a.png");
    row("https://h.org/", "https://h.org/a.png");
    row("https://h.org:8443/n", "https://h.org:8443/a.png");
    row("https://h.org/n/m/", "https://h.org/n/m/a.png");
    // A password must not go out with the mail, and an apostrophe not end the attribute.
    row("https://me:secret@h.org/n/", "https://h.org/n/a.png");
    row("https://h.org/it's%20n/p", "https://h.org/it%27s%20n/a.png");
}

void TestWebDocument::resolvesAgainst()
{
    QFETCH(QString, address);
    QFETCH(QString, absolute);
    QCOMPARE(withDomainPrefix(QStringLiteral("<img src='a.png'>"), address),
             QStringLiteral("<img src='%1'>").arg(absolute));
}

QTEST_GUILESS_MAIN(TestWebDocument)
#include "tst_webdocument.moc"
