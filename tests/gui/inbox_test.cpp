// The hand-over from worker threads to the window's thread: every event
// arrives once and in order, many posts need few wake-ups, and nothing
// reaches a receiver that is gone. A box a worker asks the desktop for is
// shown on the window's thread and answered; at exit a waiting worker is
// let go. These run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "gui/GuiPlatform.h"
#include "gui/Inbox.h"

namespace {

struct Numbered {
    int worker;
    int index;
};

// Counts the wake-ups (queued calls) an object receives.
class WakeCounter : public QObject {
public:
    int wakeUps = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++wakeUps;
        return false;
    }
};

// Runs the event loop until `done` or two seconds have gone.
template <class Done>
bool SpinUntil(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(Inbox, EventsFromSeveralThreadsArriveOnceInOrderWithFewWakeUps)
{
    QObject receiver;
    WakeCounter counter;
    receiver.installEventFilter(&counter);
    std::vector<std::vector<int>> seen(4);
    int handled = 0;
    Inbox<Numbered> inbox(&receiver, [&](Numbered& e) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        seen[size_t(e.worker)].push_back(e.index);
        ++handled;
    });
    constexpr int kPerWorker = 5000;
    std::vector<std::thread> workers;
    const InboxSender<Numbered> sender = inbox.Sender();
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([sender, w] {
            for (int i = 0; i < kPerWorker; ++i)
                ASSERT_TRUE(sender.Post({w, i}));
        });
    for (auto& t : workers)
        t.join();
    ASSERT_TRUE(SpinUntil([&] { return handled == 4 * kPerWorker; }));
    for (const auto& list : seen) {
        ASSERT_EQ(int(list.size()), kPerWorker);
        for (int i = 0; i < kPerWorker; ++i)
            ASSERT_EQ(list[size_t(i)], i);
    }
    // Posts made before the receiver's thread looked are handled in one go.
    EXPECT_GE(counter.wakeUps, 1);
    EXPECT_LE(counter.wakeUps, 1) << "all posts came before the loop ran: one wake-up";
}

TEST(Inbox, NothingReachesAReceiverThatIsGoneOrClosed)
{
    int handled = 0;
    InboxSender<int> sender;
    {
        QObject receiver;
        Inbox<int> inbox(&receiver, [&](int&) { ++handled; });
        sender = inbox.Sender();
        ASSERT_TRUE(sender.Post(1));
        inbox.Close();
        EXPECT_FALSE(sender.Post(2)) << "a closed inbox takes no more";
        QApplication::processEvents();
        EXPECT_EQ(handled, 0) << "what was queued at closing is dropped";
    }
    // The sender outlives both the inbox and its receiver.
    EXPECT_FALSE(sender.Post(3));
    QApplication::processEvents();
    EXPECT_EQ(handled, 0);

    // A receiver deleted with a wake-up still on its way.
    auto* receiver = new QObject;
    auto inbox = std::make_unique<Inbox<int>>(receiver, [&](int&) { ++handled; });
    ASSERT_TRUE(inbox->Post(4));
    inbox.reset();
    delete receiver;
    QApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

TEST(Inbox, AHandlerThatClosesTheInboxStopsTheRest)
{
    QObject receiver;
    std::vector<int> seen;
    std::unique_ptr<Inbox<int>> inbox;
    inbox = std::make_unique<Inbox<int>>(&receiver, [&](int& v) {
        seen.push_back(v);
        if (v == 2)
            inbox->Close();
    });
    for (int i = 1; i <= 4; ++i)
        inbox->Post(i);
    QApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(GuiPlatform, ABoxAWorkerAsksForIsShownOnTheWindowsThreadAndAnswered)
{
    GuiPlatform platform;
    // Closes each box as it shows, as a user pressing OK would.
    QStringList texts;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                texts << box->text();
                box->accept();
            }
    });
    closer.start(20);
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        platform.Message("Disk full", MsgIcon::Error);
        answered = true;
    });
    EXPECT_TRUE(SpinUntil([&] { return answered.load(); }));
    worker.join();
    EXPECT_EQ(texts, QStringList{QStringLiteral("Disk full")});
}

TEST(GuiPlatform, AWorkerWaitingForABoxIsLetGoAtExit)
{
    std::atomic<bool> returned{false};
    std::thread worker;
    {
        GuiPlatform platform;
        worker = std::thread([&] {
            platform.Message("Nobody will see this", MsgIcon::None);
            returned = true;
        });
        // The window's thread never runs its loop: the box is never shown.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform.Abandon();
        worker.join();
    }
    EXPECT_TRUE(returned.load());
}

} // namespace
