// The window as defined, under Qt's offscreen platform at 96 DPI (15 twips
// per pixel): controls, stacking, focus, fonts, timers and the exit.

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "FatalError.h"
#include "PuzzleWindow.h"
#include "QtPuzzle.h"

using namespace tilvero;
using namespace tilvero::testing;

namespace {

// Left, press and release (and the second press of a double click) sent as
// the window system would.
void Send(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint at = {5, 5}) {
  // Qt's buttons() on a release no longer holds the button that went up, while on a press or
  // double click it does; a handler that reads the held buttons would otherwise see a state no
  // real mouse produces.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
  // sendEvent runs the handlers before it returns, so a test can look at the puzzle right after
  // Send, and the event may live on the stack.
  QApplication::sendEvent(target, &event);
}

// Runs the event loop until the slide has landed and returns at once when none is under way, so it
// may also follow a click that should move nothing. A failed QVERIFY2 leaves only this helper: the
// calling test is marked failed but runs on.
void SettleSlide(Puzzle& puzzle) {
  QVERIFY2(QTest::qWaitFor([&] { return !puzzle.Sliding; }, 10000), "the slide did not land within 10 s");
}

}  // namespace

// Each slot builds its own puzzle and window, so no board, focus or timer state passes from one
// case to the next. A slot ending in _data fills the table that its namesake reads row by row with
// QFETCH.
class PuzzleWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this first and skips the other slots if it fails, so none of them goes on to use
  // a null screen.
  void initTestCase() { QVERIFY(QGuiApplication::primaryScreen() != nullptr); }

  void controlsHaveTheirPixelGeometry_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("pixels");
    // Tiles step by 56 pixels but are 57 wide, so neighbours overlap by one: tile 7 lies at 104 +
    // 7 * 56 = 496. Tile 48 lies at the right end of its row, under 47, and 63 at the left end of
    // the last, so index % 8 does not give the column of every tile.
    QTest::newRow("ShuffleButton") << "ShuffleButton" << QRect(8, 8, 57, 25);
    QTest::newRow("ExitButton") << "ExitButton" << QRect(8, 40, 57, 25);
    QTest::newRow("TileAt(0)") << "0" << QRect(104, 56, 57, 57);
    QTest::newRow("TileAt(7)") << "7" << QRect(496, 56, 57, 57);
    QTest::newRow("TileAt(47)") << "47" << QRect(496, 336, 57, 57);
    QTest::newRow("TileAt(48)") << "48" << QRect(496, 392, 57, 57);
    QTest::newRow("TileAt(63)") << "63" << QRect(104, 448, 57, 57);
  }
  void controlsHaveTheirPixelGeometry() {
    // A name other than the two buttons' is read as a tile number. toInt gives 0 for text that is
    // no number, so a misspelt button name would quietly check tile 0.
    QFETCH(QString, control);
    QFETCH(QRect, pixels);
    ScriptedRandom random;
    Puzzle puzzle(random);
    TwipScale scale(96, 96);
    // Built directly, without StartPuzzle, so the sizes checked are those the constructor gives,
    // before any grid is laid out.
    PuzzleWindow form(puzzle, scale, QRect(0, 0, 800, 600), 60);
    QWidget* widget = control == "ExitButton"      ? static_cast<QWidget*>(&form.ExitButton())
                      : control == "ShuffleButton" ? static_cast<QWidget*>(&form.ShuffleButton())
                                                   : &form.TileAt(static_cast<int16_t>(control.toInt()));
    QCOMPARE(widget->geometry(), pixels);
    QCOMPARE(form.size(), QSize(573, 524));  // 8595 × 7860 twips
  }

  void windowSettingsCaptionsFontsAndTimers() {
    ScriptedRandom random;
    Puzzle puzzle(random);
    TwipScale scale(96, 96);
    PuzzleWindow form(puzzle, scale, QRect(0, 0, 800, 600), 60);
    QCOMPARE(form.windowTitle(), QString("Form1"));
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form.ShuffleButton().text(), QString::fromUtf8("Вперед!"));
    QCOMPARE(form.ExitButton().text(), QString::fromUtf8("Выход"));
    // family() returns the family that was asked for, not the one the system matched, so this
    // checks the request and not the font drawn.
    QCOMPARE(form.ShuffleButton().font().family(), QString("DejaVu Sans"));
    QCOMPARE(form.ShuffleButton().font().pointSizeF(), 8.25);
    QVERIFY(!form.ShuffleButton().font().bold());
    QCOMPARE(form.ExitButton().font().family(), QString("DejaVu Sans"));
    QCOMPARE(form.ExitButton().font().pointSizeF(), 8.25);
    QCOMPARE(form.ExitButton().font().weight(), QFont::Bold);
    QVERIFY(!form.ExitButton().font().italic());
    QVERIFY(!form.Shuffling());
    QCOMPARE(form.palette().color(QPalette::Button), form.TileAt(5).palette().color(QPalette::Button));
  }

  void stackingPutsButtonsOverTilesAndLowerTilesOverHigher() {
    QtPuzzle p(4, 4);
    PuzzleWindow& form = p.Window();
    // Tiles 1 and 2 moved onto the buttons' corner: the buttons stay on top,
    // and tile 1 lies over tile 2.
    form.SetLeft(1, 0);
    form.SetTop(1, 0);
    form.SetLeft(2, 0);
    form.SetTop(2, 0);
    // childAt returns the topmost visible child at a point, which makes it a direct probe of the
    // stacking order.
    QCOMPARE(form.childAt(10, 10), &form.ShuffleButton());
    QCOMPARE(form.childAt(10, 45), &form.ExitButton());
    // y = 80 lies below the exit button, which ends at 40 + 25 = 65, so only the two tiles compete
    // for this point.
    QCOMPARE(form.childAt(30, 80), &form.TileAt(1));
    // Tile 0 is hidden: the surface is all that lies under the hole.
    form.SetLeft(1, 4800);
    // 4800 twips are 320 pixels at 15 twips each, which takes both tiles clear of x = 30.
    form.SetLeft(2, 4800);
    QVERIFY(form.TileAt(0).isHidden());
    // The point lies inside the black label's box, yet the surface is what is found: the label
    // does not turn up as a widget of its own.
    QCOMPARE(form.childAt(30, 120), &form.Surface());
  }

  void surfaceUnderTheHoleShowsPictureFrameAndLabel() {
    QtPuzzle p(4, 4);
    // grab() draws the window with its children into a pixmap, so what shows in the top left
    // corner is what the hidden tile 0 leaves open.
    const QImage shown = p.Window().grab().toImage();
    const QPalette& pal = p.Window().palette();
    // The frame: a one-pixel outline, 73 pixels square, in the window-text colour.
    QCOMPARE(shown.pixelColor(72, 30), pal.color(QPalette::WindowText));
    QCOMPARE(shown.pixelColor(30, 72), pal.color(QPalette::WindowText));
    // The frame covers pixels 0 to 72, so 72 is its last column and 73 the first one outside; the
    // pair of checks pins both its size and its thickness there.
    QVERIFY(shown.pixelColor(73, 30) != pal.color(QPalette::WindowText));
    // The label: black, with green letters somewhere in its box.
    QCOMPARE(shown.pixelColor(8, 80), QColor(0, 0, 0));
    // With (8, 80) this is the opposite corner of the label, whose box is 97 pixels wide and 89
    // high, the area searched below.
    QCOMPARE(shown.pixelColor(104, 168), QColor(0, 0, 0));
    bool green = false;
    for (int y = 80; y < 169 && !green; ++y)
      for (int x = 8; x < 105 && !green; ++x) green = shown.pixelColor(x, y) == QColor(0, 192, 0);
    QVERIFY(green);
    // The background picture, unscaled, where nothing else is drawn.
    QImage picture(":/tilvero/background.jpg");
    // Checked before any pixel is read: a picture that failed to load has no colour to compare
    // with.
    QVERIFY(!picture.isNull());
    // x = 150 lies right of both the frame, which ends at 72, and the label, which ends at 104.
    // Equal coordinates in picture and window are what shows that it is neither scaled nor
    // shifted.
    const QColor expected = picture.pixelColor(150, 100), seen = shown.pixelColor(150, 100);
    QVERIFY2(std::abs(expected.red() - seen.red()) <= 8 && std::abs(expected.green() - seen.green()) <= 8 &&
                 std::abs(expected.blue() - seen.blue()) <= 8,
             "the surface does not show the background picture 1:1");
  }

  // The walk covers 1 + 48 + 1 + 16 = 66 widgets. nextInFocusChain also returns widgets that are
  // hidden or take no focus, so a stray widget between two of these fails the test, as a wrong
  // order does.
  void tabOrderRunsExitButtonTilesShuffleButtonTiles() {
    ScriptedRandom random;
    Puzzle puzzle(random);
    TwipScale scale(96, 96);
    PuzzleWindow form(puzzle, scale, QRect(0, 0, 800, 600), 60);
    QList<QWidget*> expected{&form.ExitButton()};
    for (int16_t k = 0; k < 48; ++k) expected << &form.TileAt(k);
    expected << &form.ShuffleButton();
    for (int16_t k = 48; k < 64; ++k) expected << &form.TileAt(k);
    QWidget* at = &form.ExitButton();
    for (QWidget* want : expected) {
      QCOMPARE(at, want);
      at = at->nextInFocusChain();
    }
  }

  void shownWindowHasFocusOnTheExitButtonAndCoversTheScreen() {
    QtPuzzle p(5, 4);
    PuzzleWindow& form = p.Window();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // focusWidget() is null while no window of the application is active, so the focus can be read
    // only after this wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), &form.ExitButton());
    // 800 × 800 pixels: 12000 × 12000 twips, the window 100 twips larger
    // each way and centred.
    QCOMPARE(form.TwipWidth(), 12100.0f);
    QCOMPARE(form.TwipHeight(), 12100.0f);
    // In pixels, 12100 / 15 = 806.67 gives 807, and the corner at (12000 - 12100) / 2 = -50 twips
    // is -3.33, which gives -3.
    QCOMPARE(form.geometry(), QRect(-3, -3, 807, 807));
  }

  // Full screen (under a window manager, on Wayland) the window is the
  // screen, and the surface inside it lies where the overhanging window
  // would put it: every control lands on the same screen pixel.
  void fullScreenPlacementPutsEveryPixelWhereTheOverhangDoes() {
    ScriptedRandom random;
    Puzzle puzzle(random);
    TwipScale scale(96, 96);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    PuzzleWindow overhang(puzzle, scale, screen, 60, Placement::Overhang);
    PuzzleWindow fullScreen(puzzle, scale, screen, 60, Placement::FullScreen);
    for (PuzzleWindow* form : {&overhang, &fullScreen}) {
      // The same 100 twips over the screen's size as a started puzzle gets. They are 6.67 pixels,
      // hence the 7 added to the width and height below.
      form->SetWidth(static_cast<float>(screen.width() * 15 + 100));
      form->SetHeight(static_cast<float>(screen.height() * 15 + 100));
      form->SetTileLeft(5, 4800);
      form->SetTileTop(5, 3840);
      form->Show();
      QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    QCOMPARE(fullScreen.geometry(), screen);
    QVERIFY(fullScreen.isFullScreen());
    QCOMPARE(fullScreen.Surface().geometry(), QRect(-3, -3, screen.width() + 7, screen.height() + 7));
    QCOMPARE(overhang.geometry(), QRect(-3, -3, screen.width() + 7, screen.height() + 7));
    for (QWidget* control :
         std::initializer_list<QWidget*>{&overhang.TileAt(5), &overhang.ExitButton(), &overhang.ShuffleButton()}) {
      QWidget* twin = control == &overhang.ExitButton()      ? static_cast<QWidget*>(&fullScreen.ExitButton())
                      : control == &overhang.ShuffleButton() ? static_cast<QWidget*>(&fullScreen.ShuffleButton())
                                                             : &fullScreen.TileAt(5);
      // Global positions are compared because the windows' own corners differ: one window lies at
      // (-3, -3), the other at the screen's corner with its surface shifted by as much.
      QCOMPARE(twin->mapToGlobal(QPoint(0, 0)), control->mapToGlobal(QPoint(0, 0)));
      QCOMPARE(twin->size(), control->size());
    }
  }

  void clicksSlideTilesAndOtherButtonsDoNot_data() {
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left click beside the hole") << 1 << int(Qt::LeftButton) << true;
    QTest::newRow("right click beside the hole") << 1 << int(Qt::RightButton) << false;
    QTest::newRow("middle click beside the hole") << 4 << int(Qt::MiddleButton) << false;
    QTest::newRow("left click on a diagonal tile") << 5 << int(Qt::LeftButton) << false;
    // A 4 x 4 grid uses tiles 0 to 15, so 20 has no place on the board.
    QTest::newRow("left click on a spare tile") << 20 << int(Qt::LeftButton) << false;
  }
  void clicksSlideTilesAndOtherButtonsDoNot() {
    QFETCH(int, tile);
    QFETCH(int, button);
    QFETCH(bool, moves);
    QtPuzzle p(4, 4);
    Tile& target = p.Window().TileAt(static_cast<int16_t>(tile));
    Send(&target, QEvent::MouseButtonPress, Qt::MouseButton(button));
    Send(&target, QEvent::MouseButtonRelease, Qt::MouseButton(button));
    // Read before the event loop runs again: a click that counts must have begun its slide by the
    // time the release is handled.
    QCOMPARE(p.puzzle.Sliding, moves);
    SettleSlide(p.puzzle);
    // The hole is coded as column * 10 + row and starts at 11. Tile 1, right of it, moves it to
    // column 2, giving 21; a refused click leaves 11.
    QCOMPARE(p.puzzle.HoleCol * 10 + p.puzzle.HoleRow, moves ? (tile == 1 ? 21 : 12) : 11);
  }

  void releaseOffTheTileIsNoClick() {
    QtPuzzle p(4, 4);
    Tile& target = p.Window().TileAt(1);
    Send(&target, QEvent::MouseButtonPress, Qt::LeftButton);
    Send(&target, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(-20, 5));
    QVERIFY(!p.puzzle.Sliding);
  }

  void doubleClickMovesATileOnce() {
    QtPuzzle p(4, 4);
    Tile& target = p.Window().TileAt(1);
    Send(&target, QEvent::MouseButtonPress, Qt::LeftButton);
    Send(&target, QEvent::MouseButtonRelease, Qt::LeftButton);
    // The first slide has to land before the second press, or that press could be ignored just
    // because a tile is still moving, and the test would prove nothing.
    SettleSlide(p.puzzle);
    Send(&target, QEvent::MouseButtonDblClick, Qt::LeftButton);
    Send(&target, QEvent::MouseButtonRelease, Qt::LeftButton);
    SettleSlide(p.puzzle);
    // Had the double click counted as another click, tile 1 would have slid back and the hole
    // would be in column 1 again.
    QCOMPARE(p.puzzle.HoleCol, 2);
    QCOMPARE(target.Left(), 0.0f);
  }

  // An arrow key pushes the tile beside the hole on the side it comes from
  // (Left the one right of the hole) into it, whichever control has the
  // focus, and leaves the focus where it was.
  void arrowKeysPushATileWhereverTheFocusIs_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("hole");  // HoleCol * 10 + HoleRow once the tile has landed
    QTest::newRow("Left on the exit button") << "ExitButton" << int(Qt::Key_Left) << int(Qt::NoModifier) << 21;
    QTest::newRow("Up on the shuffle button") << "ShuffleButton" << int(Qt::Key_Up) << int(Qt::NoModifier) << 12;
    QTest::newRow("Left on a tile") << "9" << int(Qt::Key_Left) << int(Qt::NoModifier) << 21;
    // Keypad arrows carry KeypadModifier, so a comparison that insists on no modifiers would miss
    // them.
    QTest::newRow("Up on the keypad") << "9" << int(Qt::Key_Up) << int(Qt::KeypadModifier) << 12;
    // The hole starts in the top left corner, so neither Right nor Down has a tile to push, and
    // the hole stays at 11.
    QTest::newRow("Right, no tile left of the hole") << "ExitButton" << int(Qt::Key_Right) << int(Qt::NoModifier) << 11;
    QTest::newRow("Down, no tile above the hole") << "9" << int(Qt::Key_Down) << int(Qt::NoModifier) << 11;
  }
  void arrowKeysPushATileWhereverTheFocusIs() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, hole);
    QtPuzzle p(4, 4);
    PuzzleWindow& form = p.Window();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget* target = focus == "ExitButton"      ? static_cast<QWidget*>(&form.ExitButton())
                      : focus == "ShuffleButton" ? static_cast<QWidget*>(&form.ShuffleButton())
                                                 : &form.TileAt(static_cast<int16_t>(focus.toInt()));
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    SettleSlide(p.puzzle);
    QCOMPARE(p.puzzle.HoleCol * 10 + p.puzzle.HoleRow, hole);
    // Qt's buttons use arrow keys to move the focus among themselves, so an unchanged focus shows
    // that the key was taken before they could.
    QCOMPARE(QApplication::focusWidget(), target);
    QVERIFY(!form.Shuffling());
    QVERIFY(form.isVisible());
  }

  // Beside the arrow keys, the controls' keys keep their work: Tab and
  // Shift+Tab move the focus and move no tile, Space clicks the focused
  // button.
  void tabAndSpaceStillWorkTheControls() {
    QtPuzzle p(4, 4);
    PuzzleWindow& form = p.Window();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const Board settled = p.puzzle.Board;
    QCOMPARE(QApplication::focusWidget(), &form.ExitButton());
    QTest::keyClick(&form.ExitButton(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &form.TileAt(1));  // tile 0, the hole's, is hidden
    // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
    QTest::keyClick(&form.TileAt(1), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), &form.ExitButton());
    QVERIFY(!p.puzzle.Sliding);
    QCOMPARE(p.puzzle.Board.Cells(), settled.Cells());
    form.ShuffleButton().setFocus();
    QTest::keyClick(&form.ShuffleButton(), Qt::Key_Space);
    QVERIFY(form.Shuffling());
    QCOMPARE(form.ShuffleButton().text(), QString::fromUtf8("Стоп"));
  }

  void slideTimerRunsOnlyWhileThereIsWork() {
    QtPuzzle p(4, 4);
    QVERIFY(!p.Window().Pacer().Running());
    p.Window().TileAt(4).Click(4);
    QVERIFY(p.Window().Pacer().Running());
    SettleSlide(p.puzzle);
    // The ticks may outlast the landing for a moment, so the test waits for them to stop instead
    // of checking at once.
    QVERIFY2(QTest::qWaitFor([&] { return !p.Window().Pacer().Running(); }), "the frame ticks still run 5 s later");
    QCOMPARE(p.Window().TileAt(4).Top(), 0.0f);
  }

  void command2SwitchesShufflingAndItsCaption() {
    QtPuzzle p(6, 6);
    PuzzleWindow& form = p.Window();
    form.ShuffleButton().click();
    QCOMPARE(form.ShuffleButton().text(), QString::fromUtf8("Стоп"));
    QVERIFY(form.Shuffling());
    // Waits until a shuffle move has been chosen, so that the second click stops a shuffle really
    // at work.
    QVERIFY2(QTest::qWaitFor([&] { return p.puzzle.ShuffleDir != 0; }), "no shuffle move within 5 s");
    form.ShuffleButton().click();
    // The caption after a stop has no exclamation mark, unlike the one the window starts with.
    QCOMPARE(form.ShuffleButton().text(), QString::fromUtf8("Вперед"));
    QVERIFY(!form.Shuffling());
    SettleSlide(p.puzzle);
    // A slide under way at the stop may still land, so the board is copied only after that; 100 ms
    // without a change then show that no further move follows.
    const Board settled = p.puzzle.Board;
    QTest::qWait(100);
    QCOMPARE(p.puzzle.Board.Cells(), settled.Cells());
    QVERIFY(!form.Pacer().Running());
  }

  void exitPathsEndWithStatusZero_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("ExitButton") << "click";
    QTest::newRow("Escape on the exit button") << "escape";
    QTest::newRow("Escape on a tile") << "escape-tile";
    // The key reaches the focused control before the window is active, and
    // so matches no shortcut of the window (as on Wayland, for a moment).
    QTest::newRow("Escape before the window is active") << "escape-inactive";
    QTest::newRow("window manager close") << "close";
    QTest::newRow("ExitButton mid-shuffle") << "shuffle-click";
  }
  void exitPathsEndWithStatusZero() {
    QFETCH(QString, how);
    QtPuzzle p(4, 4);
    PuzzleWindow& form = p.Window();
    if (how == "escape-inactive") {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // The timer fires once exec() is running; ending the application before that would have no
      // effect on the loop. The event is captured by reference, which works because exec() returns
      // before it goes out of scope.
      QTimer::singleShot(0, &form, [&] { QApplication::sendEvent(&form.ExitButton(), &press); });
      // Not ended: no hang, a failure.
      QTimer::singleShot(10000, &form, [] { QApplication::exit(99); });
      QCOMPARE(QApplication::exec(), 0);
      QVERIFY(form.isHidden());
      return;
    }
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTimer::singleShot(0, &form, [&] {
      if (how == "click") form.ExitButton().click();
      if (how == "escape") QTest::keyClick(&form.ExitButton(), Qt::Key_Escape);
      if (how == "escape-tile") {
        form.TileAt(3).setFocus();
        QTest::keyClick(&form.TileAt(3), Qt::Key_Escape);
      }
      if (how == "close") form.close();
      if (how == "shuffle-click") {
        form.ShuffleButton().click();
        // The delay lets the shuffle get going, so the exit comes while tiles are moving and the
        // frame ticks run.
        QTimer::singleShot(200, &form, [&] { form.ExitButton().click(); });
      }
    });
    QCOMPARE(QApplication::exec(), 0);
    // The puzzle object outlives the event loop, so its window can still be asked whether it was
    // hidden and its ticks stopped.
    QVERIFY(form.isHidden());
    QVERIFY(!form.Pacer().Running());
  }

  void runTimeErrorIsReportedAndEndsWithNonZeroStatus() {
    QtPuzzle p(4, 4);
    QString reported;
    const FatalErrorReporter previous = SetFatalErrorReporter([&](const QString& text) { reported = text; });
    p.puzzle.HoleCol = 9;  // off the board: the next move's subscript check fails
    // The click comes from a timer so that the error arises inside the event loop, where ending
    // the application gives exec() its status.
    QTimer::singleShot(0, &p.Window(), [&] { p.Window().TileAt(1).Click(1); });
    const int status = QApplication::exec();
    // Put back before the checks: a failing QCOMPARE returns at once and would leave a reporter
    // that writes to the local string of a finished test.
    SetFatalErrorReporter(previous);
    QCOMPARE(status, 1);
    QCOMPARE(reported, QString("Run-time error '9':\n\nSubscript out of range"));
    QVERIFY(p.Window().isHidden());
  }
};

QTEST_MAIN(PuzzleWindowTest)
#include "PuzzleWindowTest.moc"
