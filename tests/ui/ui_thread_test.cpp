// The window's UI thread as the applet thread uses it: work posted from
// another thread runs on the UI thread, in order, with what the poster
// built for it (under ThreadSanitizer this is where a handover the
// sanitizer cannot follow would show); a Send gets its result; work posted
// last runs after the work queued before it, the work queued in the same
// turn included; work never run is destroyed with the UI thread, and a
// loop that has ended takes no more.
#include <QTest>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "patience.h"
#include "ui/qt/qt_ui_thread.h"

using zx::QtUiThread;

class UiThreadTest : public QObject {
  Q_OBJECT

 private slots:
  void workFromAnotherThreadRunsInOrderOnTheUiThread() {
    QtUiThread ui;
    std::vector<std::string> ran;  // UI thread only
    bool everyOnUi = true;
    constexpr int kCount = 200;
    std::thread poster([&] {
      for (int i = 0; i < kCount; ++i) {
        // Built here, read there.
        auto text = std::make_unique<std::string>("work " + std::to_string(i));
        ui.Post(static_cast<uint32_t>(i + 1),
                [&, text = std::shared_ptr<std::string>(std::move(text))] {
                  everyOnUi = everyOnUi && ui.onUiThread();
                  ran.push_back(*text);
                });
      }
    });
    QTRY_COMPARE(ran.size(), size_t{kCount});
    poster.join();
    QVERIFY(everyOnUi);
    for (int i = 0; i < kCount; ++i) QCOMPARE(ran[i], "work " + std::to_string(i));
  }

  void sendFromAnotherThreadGetsTheResult() {
    QtUiThread ui;
    std::vector<int> answers;  // the sender's, read after the join
    bool done = false;         // UI thread only
    std::thread sender([&] {
      for (int i = 0; i < 20; ++i)
        answers.push_back(ui.Send<int>(
            7, [&, i] { return ui.currentMessage() == 7 && ui.onUiThread() ? i * i : -1; }, -2));
      ui.Post(0, [&] { done = true; });
    });
    QTRY_VERIFY(done);
    sender.join();
    for (int i = 0; i < 20; ++i) QCOMPARE(answers[i], i * i);
  }

  // As SendSettled uses it: work queues more work and then its last piece,
  // which runs after both that work and what was queued before.
  void lastRunsAfterWhatCameBeforeAndWhatThatQueued() {
    QtUiThread ui;
    QStringList order;
    ui.Post(1, [&] {
      order << "a";
      ui.Post(3, [&] { order << "a's first"; });
      ui.PostLast([&] { order << "last"; });
      ui.Post(4, [&] { order << "a's second"; });
    });
    ui.Post(2, [&] { order << "b"; });
    QTRY_COMPARE(order.size(), 5);
    QCOMPARE(order, (QStringList{"a", "b", "a's first", "a's second", "last"}));
  }

  void unrunWorkGoesWithTheUiThread() {
    auto mark = std::make_shared<int>(0);
    bool ran = false;
    {
      QtUiThread ui;
      QVERIFY(ui.Post(1, [mark, &ran] { ran = true; }));
      QVERIFY(ui.PostLast([mark, &ran] { ran = true; }));
      QCOMPARE(mark.use_count(), 3);
    }
    QCOMPARE(mark.use_count(), 1);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
  }

  void anEndedLoopTakesNoWork() {
    QtUiThread ui;
    ui.Exit(3);
    QVERIFY(ui.exited());
    QVERIFY(!ui.Post(1, [] {}));
    QVERIFY(!ui.PostLast([] {}));
    QCOMPARE(ui.Run(), 3);
  }
};

QTEST_GUILESS_MAIN(UiThreadTest)
#include "ui_thread_test.moc"
