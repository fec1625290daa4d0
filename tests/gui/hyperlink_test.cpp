// The hyperlink: colours as drawn, hover, tooltip, visited state after a
// successful open, and the message box when opening fails.

#include <QDesktopServices>
#include <QEnterEvent>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/widgets/HyperLink.h"

namespace {

// Receives the URLs the desktop would open, so no browser starts.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL handed to Open, in arrival order. After one click the tests expect exactly one
    // entry.
    QList<QUrl> urls;
public slots:
    // SetUp names this method as the https handler, so it must stay a slot for the desktop
    // services to invoke it by name.
    void Open(const QUrl& url) { urls.append(url); }
};

// The colour the text is drawn in: of the rendered pixels, the one farthest
// from the background (text is antialiased, so exact matches are not certain).
QColor InkColour(QWidget* w)
{
    // Grabs the widget as rendered and starts from the window background colour. It then keeps
    // whichever pixel has the largest summed per-channel distance from that background. For
    // example, on white (255, 255, 255) a pixel of (40, 40, 200) is 215 + 215 + 55 = 485 away and
    // beats the pale antialiased edge pixels. If no pixel differs, the background itself is
    // returned.
    const QImage image = w->grab().toImage();
    const QColor background = w->palette().color(QPalette::Window);
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    QColor ink = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (distance(c, background) > distance(ink, background))
                ink = c;
        }
    return ink;
}

bool DrawnWith(QWidget* w, const QColor& colour)
{
    // A colour matches when red, green and blue each lie within 40 of the expected value. The
    // channels are checked separately, so a large error in one is never offset by the others.
    const QColor ink = InkColour(w);
    return std::abs(ink.red() - colour.red()) <= 40 && std::abs(ink.green() - colour.green()) <= 40 &&
           std::abs(ink.blue() - colour.blue()) <= 40;
}

struct LinkHost {
    // The window owns the link through Qt parenting. The raw link pointer stays valid exactly as
    // long as window does and needs no delete of its own.
    std::unique_ptr<QWidget> window;
    CHyperLink* link;

    LinkHost(const QString& text, const QString& url)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        link = new CHyperLink(text, url, window.get());
        layout->addWidget(link);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

void Enter(CHyperLink* link)
{
    // The enter event carries the same point (2, 2) in the link's own, the window's and global
    // coordinates. sendEvent delivers it synchronously, so the hover state can be checked on the
    // very next line.
    QEnterEvent enter(QPointF(2, 2), link->mapTo(link->window(), QPointF(2, 2)), link->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(link, &enter);
}

void Leave(CHyperLink* link)
{
    // A bare Leave event is enough to end hovering. Tests also send it after clicks, so the drawn
    // colour shows the visited or plain state instead of hover.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
}

class HyperLinkTest : public ::testing::Test {
protected:
    // Routing https to the recorder keeps clicks from starting a browser. TearDown removes the
    // handler, so later tests never reach a recorder destroyed with its fixture.
    void SetUp() override { QDesktopServices::setUrlHandler("https", &m_recorder, "Open"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler("https"); }
    UrlRecorder m_recorder;
};

TEST_F(HyperLinkTest, ShowsAsALink)
{
    LinkHost h(QStringLiteral("wavorin.org"), QStringLiteral("https://wavorin.org"));
    EXPECT_EQ(h.link->text(), QStringLiteral("wavorin.org"));
    EXPECT_EQ(h.link->toolTip(), QStringLiteral("https://wavorin.org"));
    EXPECT_EQ(h.link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(DrawnWith(h.link, CHyperLink::LinkColour));
    // At rest the link is not underlined; the underline appears only while hovering, as the hover
    // test shows.
    EXPECT_FALSE(h.link->font().underline());
    // Sized to its text.
    EXPECT_EQ(h.link->size(), h.link->sizeHint());
}

TEST_F(HyperLinkTest, SizedToTextKeepingItsAlignment)
{
    QWidget window;
    window.resize(400, 100);
    auto* right = new CHyperLink(QStringLiteral("right"), QStringLiteral("https://a.example"), &window);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->setGeometry(100, 10, 200, 40);
    auto* centred = new CHyperLink(QStringLiteral("centred"), QStringLiteral("https://b.example"), &window);
    centred->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    centred->setGeometry(100, 60, 200, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The right-aligned link began in a 200 by 40 box at (100, 10). After shrinking to its text,
    // its right edge must stay at 100 + 200 - 1 = 299 and its centre near y = 10 + 20 - 1 = 29.
    // The centred link keeps its centre x at 100 + 100 - 1 = 199 and its top at 60.
    EXPECT_EQ(right->size(), right->sizeHint());
    EXPECT_EQ(right->geometry().right(), 299);
    EXPECT_NEAR(right->geometry().center().y(), 29, 1);
    EXPECT_EQ(centred->size(), centred->sizeHint());
    EXPECT_NEAR(centred->geometry().center().x(), 199, 1);
    EXPECT_EQ(centred->geometry().top(), 60);
    EXPECT_LT(right->width(), 200);
}

TEST_F(HyperLinkTest, AddressAndTextStandInForEachOther)
{
    // With an empty URL the text serves as the address and the tooltip. With empty text the URL is
    // shown instead.
    LinkHost noUrl(QStringLiteral("https://example.org/a"), QString());
    EXPECT_EQ(noUrl.link->GetURL(), QStringLiteral("https://example.org/a"));
    EXPECT_EQ(noUrl.link->toolTip(), QStringLiteral("https://example.org/a"));

    LinkHost noText(QString(), QStringLiteral("https://example.org/b"));
    EXPECT_EQ(noText.link->text(), QStringLiteral("https://example.org/b"));
}

TEST_F(HyperLinkTest, HoverTurnsRedAndUnderlined)
{
    LinkHost h(QStringLiteral("support@wavorin.org"), QStringLiteral("mailto:support@wavorin.org"));
    Enter(h.link);
    EXPECT_TRUE(h.link->IsHovering());
    EXPECT_TRUE(h.link->font().underline());
    // The positive check passes within a tolerance of 40, so the negative check is needed to prove
    // the link colour is no longer drawn at all.
    EXPECT_TRUE(DrawnWith(h.link, CHyperLink::HoverColour));
    EXPECT_FALSE(DrawnWith(h.link, CHyperLink::LinkColour));

    Leave(h.link);
    EXPECT_FALSE(h.link->IsHovering());
    EXPECT_FALSE(h.link->font().underline());
    EXPECT_TRUE(DrawnWith(h.link, CHyperLink::LinkColour));
    EXPECT_FALSE(DrawnWith(h.link, CHyperLink::HoverColour));
}

TEST_F(HyperLinkTest, SuccessfulClickOpensAndMarksVisited)
{
    LinkHost h(QStringLiteral("wavorin.org"), QStringLiteral("https://wavorin.org"));
    BoxCatcher boxes;
    // The click lands at (3, 3), inside the link. With the recorder installed the open succeeds,
    // so the link becomes visited and no box appears.
    QTest::mouseClick(h.link, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(m_recorder.urls.size(), 1);
    EXPECT_EQ(m_recorder.urls[0], QUrl(QStringLiteral("https://wavorin.org")));
    EXPECT_TRUE(h.link->IsVisited());
    // Leaving first takes the hover colour away, so the ink then shows the visited colour.
    Leave(h.link);
    EXPECT_TRUE(DrawnWith(h.link, CHyperLink::VisitedColour));
    EXPECT_FALSE(DrawnWith(h.link, CHyperLink::LinkColour));
    EXPECT_TRUE(boxes.Boxes().isEmpty());

    // Hovering still shows red; leaving goes back to purple, not blue.
    Enter(h.link);
    EXPECT_TRUE(DrawnWith(h.link, CHyperLink::HoverColour));
    Leave(h.link);
    EXPECT_TRUE(DrawnWith(h.link, CHyperLink::VisitedColour));
}

struct FailCase {
    const char* name;
    const char* url;
    const char* text;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class HyperLinkFailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(HyperLinkFailTest, FailureShowsTheErrorAndStaysUnvisited)
{
    const FailCase& c = GetParam();
    // The caption is fixed and only the URL changes per case. A failed open must leave the link
    // unvisited and still drawn in the link colour.
    LinkHost h(QStringLiteral("link"), QString::fromUtf8(c.url));
    BoxCatcher boxes;
    QTest::mouseClick(h.link, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(boxes.Boxes().size(), 1);
    // The message is the fixed prefix followed by the case's error text, shown with the warning
    // icon.
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Unable to open hyperlink:\n\n") + QString::fromUtf8(c.text));
    EXPECT_EQ(boxes.Boxes()[0].icon, int(QMessageBox::Warning));
    EXPECT_FALSE(h.link->IsVisited());
    Leave(h.link);
    EXPECT_TRUE(DrawnWith(h.link, CHyperLink::LinkColour));
}

// The offscreen platform opens nothing, like a desktop with no handler for
// the address.
INSTANTIATE_TEST_SUITE_P(
    Errors, HyperLinkFailTest,
    ::testing::Values(FailCase{"no_handler", "wavorin-none:somewhere",
                               "There is no application associated\nwith the given filename extension."},
                      FailCase{"missing_file", "file:///nonexistent-wavorin/page.htm",
                               "The specified file was not found."}),
    [](const ::testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

TEST(HyperLinkText, UnknownCodeNamesTheCode)
{
    // A code without a text of its own is named by its number in the message.
    EXPECT_EQ(CHyperLink::ErrorText(42), QStringLiteral("Unknown Error (42) occurred."));
}

} // namespace

#include "hyperlink_test.moc"
