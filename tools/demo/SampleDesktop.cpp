/*
 * Paints a make-believe desktop into an image, back to front: wallpaper, icons, three windows and
 * a taskbar, each over what is already there. The painters share one QPainter and set the pens,
 * brushes and fonts they need, as those settings carry over from one to the next. Wallpaper and
 * taskbar follow the requested size, while icons and windows sit at fixed pixel positions. Once
 * painting has ended, a pass over the raw pixels adds noise. Painters that need random values make
 * their own generator with their own seed, so a change in one does not shift the values of
 * another.
 */
#include "SampleDesktop.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cstdint>

namespace tilvero::demo {

namespace {

// A small fixed-seed generator, so the picture never changes.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  // The multiplication wraps at 32 bits by design. The low 8 bits are dropped because they repeat
  // after short cycles in this kind of generator, which leaves values from 0 to 16777215. Seed 7
  // gives 4006077 first.
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  // Returns 0 to n - 1, so 4006077 with n = 1280 gives 957. n must be positive, since zero would
  // divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// Sizes are in pixels, not points, so text keeps its size against the fixed pixel layout whatever
// the screen's density. Qt substitutes another font when the named family is not installed.
QFont Font(int pixelSize, bool bold = false, bool mono = false) {
  QFont font(mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

void Wallpaper(QPainter& p, QSize size) {
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0.0, QColor(28, 86, 120));
  sky.setColorAt(0.55, QColor(52, 62, 128));
  sky.setColorAt(1.0, QColor(112, 52, 104));
  p.fillRect(QRect(QPoint(0, 0), size), sky);

  // Soft out-of-focus discs.
  Lcg random(7);
  // Radii run from 30 to 159, hues from 170 to 319 and alpha from 40 to 79.
  for (int i = 0; i < 26; ++i) {
    const QPointF centre(random.Below(size.width()), random.Below(size.height()));
    const qreal radius = 30 + random.Below(130);
    QRadialGradient glow(centre, radius);
    const QColor tint = QColor::fromHsv(170 + random.Below(150), 90, 255, 40 + random.Below(40));
    glow.setColorAt(0.0, tint);
    // Falls to a third of the centre's alpha at 80% of the radius, for example from 60 to 20, and
    // then to nothing at the rim, so no disc shows an edge.
    glow.setColorAt(0.8, QColor(tint.red(), tint.green(), tint.blue(), tint.alpha() / 3));
    glow.setColorAt(1.0, QColor(tint.red(), tint.green(), tint.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius, radius);
  }

  // Gentle hills along the bottom.
  QPainterPath hills;
  // Two curves that meet at 70% of the width, closed around the bottom corners. On a picture 1024
  // high the outline starts near y = 799 and ends near 737. The pen is still off from the loop
  // above.
  hills.moveTo(0, size.height() * 0.78);
  hills.cubicTo(size.width() * 0.25, size.height() * 0.66, size.width() * 0.45, size.height() * 0.86,
                size.width() * 0.7, size.height() * 0.74);
  hills.cubicTo(size.width() * 0.85, size.height() * 0.68, size.width() * 0.95, size.height() * 0.75, size.width(),
                size.height() * 0.72);
  hills.lineTo(size.width(), size.height());
  hills.lineTo(0, size.height());
  hills.closeSubpath();
  p.setBrush(QColor(20, 30, 60, 150));
  p.drawPath(hills);
}

// Draws a 56-pixel tile with its shadow, a white glyph chosen by `kind`, and a label. Any kind
// other than 0, 1 or 2 gives the bin.
void Icon(QPainter& p, QPoint at, const QColor& colour, const QString& label, int kind) {
  const QRect box(at, QSize(56, 56));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawRoundedRect(box.translated(2, 3), 10, 10);
  QLinearGradient face(box.topLeft(), box.bottomLeft());
  face.setColorAt(0, colour.lighter(130));
  face.setColorAt(1, colour.darker(115));
  p.setBrush(face);
  p.drawRoundedRect(box, 10, 10);
  p.setBrush(QColor(255, 255, 255, 220));
  const QPoint c = box.center();
  switch (kind) {
    case 0:  // a house
      p.drawPolygon(QPolygon({c + QPoint(-16, 0), c + QPoint(0, -15), c + QPoint(16, 0)}));
      p.drawRect(QRect(c + QPoint(-11, 0), QSize(22, 14)));
      break;
    case 1:  // a folder
      p.drawRect(QRect(c + QPoint(-17, -9), QSize(34, 24)));
      p.drawRect(QRect(c + QPoint(-17, -14), QSize(14, 6)));
      break;
    case 2:  // a note
      p.drawEllipse(c + QPoint(-8, 9), 7, 6);
      p.drawRect(QRect(c + QPoint(-2, -15), QSize(4, 24)));
      p.drawRect(QRect(c + QPoint(-2, -15), QSize(14, 5)));
      break;
    default:  // a bin
      p.drawRect(QRect(c + QPoint(-12, -10), QSize(24, 26)));
      p.drawRect(QRect(c + QPoint(-15, -15), QSize(30, 4)));
      break;
  }
  p.setFont(Font(13));
  // The label box is 100 wide and starts 22 to the left, so its middle is at 22 + 28 = 50, right
  // under the middle of the tile.
  const QRect text(at.x() - 22, at.y() + 60, 100, 20);
  p.setPen(QColor(0, 0, 0, 160));
  // A dark copy one pixel down and to the right keeps the white label readable on bright
  // wallpaper.
  p.drawText(text.translated(1, 1), Qt::AlignHCenter | Qt::AlignTop, label);
  p.setPen(Qt::white);
  p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, label);
}

// A window frame with a title bar; returns its client area.
QRect WindowFrame(QPainter& p, const QRect& frame, const QString& title, bool active) {
  p.setPen(Qt::NoPen);
  // Eight faint layers, each a pixel larger, add up to a soft shadow: about 27% black next to the
  // frame, where all overlap, and 4% at the outer edge. Moving them down by 4 makes the shadow
  // reach 4 pixels above the frame and 12 below.
  for (int i = 1; i <= 8; ++i) {
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(frame.adjusted(-i, -i + 4, i, i + 4), 8 + i, 8 + i);
  }
  p.setBrush(QColor(246, 246, 248));
  p.drawRoundedRect(frame, 8, 8);
  const QRect bar(frame.left(), frame.top(), frame.width(), 34);
  QPainterPath barPath;
  // The rectangle squares off the lower half of the rounded bar. The two shapes overlap, and the
  // default odd-even rule would leave a hole there.
  barPath.setFillRule(Qt::WindingFill);
  barPath.addRoundedRect(bar, 8, 8);
  barPath.addRect(bar.adjusted(0, 17, 0, 0));
  p.setBrush(active ? QColor(58, 74, 98) : QColor(140, 146, 156));
  p.drawPath(barPath);
  const std::array<QColor, 3> dots{QColor(236, 95, 90), QColor(240, 190, 70), QColor(98, 196, 100)};
  // Placed from the right edge inwards, 22 pixels apart. The third dot ends 70 pixels from the
  // edge, and the title box stops at 80.
  for (size_t i = 0; i < dots.size(); ++i) {
    p.setBrush(dots[i]);
    p.drawEllipse(QPoint(bar.right() - 20 - static_cast<int>(i) * 22, bar.center().y()), 6, 6);
  }
  p.setPen(Qt::white);
  p.setFont(Font(14, true));
  p.drawText(bar.adjusted(14, 0, -80, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
  // Leaves out the title bar and, at the bottom, a strip as high as the corner radius, so square
  // fills stay clear of the round corners. A frame of 560 by 430 gives a client area of 558 by
  // 387.
  return frame.adjusted(1, 35, -1, -8);
}

void TextEditor(QPainter& p) {
  const QRect client = WindowFrame(p, QRect(250, 120, 560, 430), "notes.txt — Text Editor", false);
  p.setPen(QColor(120, 120, 130));
  p.setFont(Font(12, false, true));
  p.fillRect(QRect(client.topLeft(), QSize(40, client.height())), QColor(234, 234, 238));
  const char* lines[] = {
      "Shopping",
      "  - bread, cheese, apples",
      "  - coffee (the good one)",
      "",
      "Weekend",
      "  Saturday: bike ride along the river",
      "  Sunday:   call grandma, fix the shelf",
      "",
      "Ideas",
      "  * a puzzle made of the screen itself",
      "  * slide the tiles back home",
      "  * press Esc to leave",
      "",
      "Reading list",
      "  1. The Dispossessed",
      "  2. A Wizard of Earthsea",
      "  3. Piranesi",
  };
  // y is the text's baseline, not its top. The 17 lines run from y = 173 to 509, within a client
  // area that ends at 541; more lines have to fit in that.
  int y = client.top() + 18;
  int number = 1;
  for (const char* line : lines) {
    p.setPen(QColor(150, 150, 160));
    p.drawText(QPoint(client.left() + 10, y), QString::number(number++));
    p.setPen(QColor(40, 44, 52));
    p.drawText(QPoint(client.left() + 52, y), QString::fromUtf8(line));
    y += 21;
  }
}

// Overlaps the lower right of the text editor, so it must be drawn after it to look like the
// window in front.
void FileBrowser(QPainter& p) {
  const QRect client = WindowFrame(p, QRect(620, 300, 520, 380), "Pictures — Files", true);
  const QRect side(client.topLeft(), QSize(130, client.height()));
  p.fillRect(side, QColor(232, 236, 242));
  p.setFont(Font(13));
  const char* places[] = {"Home", "Desktop", "Documents", "Downloads", "Music", "Pictures", "Videos", "Trash"};
  int y = side.top() + 26;
  for (const char* place : places) {
    if (QString::fromUtf8(place) == "Pictures") {
      p.fillRect(QRect(side.left() + 6, y - 16, side.width() - 12, 24), QColor(70, 120, 200));
      p.setPen(Qt::white);
    } else {
      p.setPen(QColor(50, 56, 66));
    }
    p.drawText(QPoint(side.left() + 18, y), QString::fromUtf8(place));
    y += 30;
  }
  Lcg random(11);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      // A step of 92 leaves 16 pixels between thumbnails, and one of 104 leaves 44 below each for
      // its file name. The labels count row by row from 2040 to 2051.
      const QRect thumb(side.right() + 20 + col * 92, client.top() + 16 + row * 104, 76, 60);
      QLinearGradient g(thumb.topLeft(), thumb.bottomRight());
      g.setColorAt(0, QColor::fromHsv(random.Below(360), 120, 230));
      g.setColorAt(1, QColor::fromHsv(random.Below(360), 160, 150));
      p.fillRect(thumb, g);
      p.setPen(QColor(255, 255, 255, 180));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(thumb.center() + QPoint(-12 + random.Below(24), -8), 10, 10);
      p.setPen(QColor(50, 56, 66));
      p.setFont(Font(11));
      p.drawText(QRect(thumb.left() - 6, thumb.bottom() + 4, thumb.width() + 12, 18), Qt::AlignHCenter,
                 QString("IMG_%1.jpg").arg(2040 + row * 4 + col));
    }
  }
}

void Terminal(QPainter& p) {
  const QRect client = WindowFrame(p, QRect(860, 70, 380, 200), "Terminal", false);
  // Extends the dark fill over the 8-pixel strip that WindowFrame leaves at the bottom, down to
  // the frame's edge.
  p.fillRect(client.adjusted(0, 0, 0, 8), QColor(24, 26, 32));
  p.setFont(Font(12, false, true));
  const char* lines[] = {"$ uptime",
                         " 10:42:07 up 3 days,  2:17,  1 user",
                         "$ ls ~/Pictures | wc -l",
                         "412",
                         "$ make puzzle",
                         "puzzle is up to date.",
                         "$ _"};
  int y = client.top() + 20;
  for (const char* line : lines) {
    // Lines that start with a dollar sign are commands and turn green; the rest is output in grey.
    p.setPen(line[0] == '$' ? QColor(120, 220, 140) : QColor(210, 214, 222));
    p.drawText(QPoint(client.left() + 10, y), QString::fromUtf8(line));
    y += 20;
  }
}

// The bar is slightly transparent and lets through whatever was painted before, so it comes after
// the wallpaper and the windows.
void Taskbar(QPainter& p, QSize size) {
  const QRect bar(0, size.height() - 44, size.width(), 44);
  p.fillRect(bar, QColor(16, 20, 30, 225));
  p.fillRect(QRect(bar.topLeft(), QSize(bar.width(), 1)), QColor(255, 255, 255, 40));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(80, 150, 240));
  p.drawRoundedRect(QRect(bar.left() + 8, bar.top() + 6, 96, 32), 6, 6);
  p.setPen(Qt::white);
  p.setFont(Font(14, true));
  p.drawText(QRect(bar.left() + 8, bar.top() + 6, 96, 32), Qt::AlignCenter, "Start");
  const std::array<QColor, 5> apps{QColor(230, 120, 60), QColor(90, 190, 120), QColor(200, 90, 170),
                                   QColor(240, 200, 70), QColor(90, 170, 220)};
  for (size_t i = 0; i < apps.size(); ++i) {
    const QRect app(bar.left() + 124 + static_cast<int>(i) * 44, bar.top() + 6, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(apps[i]);
    p.drawRoundedRect(app, 7, 7);
    // Marks the second and fourth app with a short line at the screen's edge, centred under the
    // icon: 10 + 12 + 10 = 32.
    if (i == 1 || i == 3) p.fillRect(QRect(app.left() + 10, bar.bottom() - 3, 12, 3), Qt::white);
  }
  p.setPen(QColor(230, 232, 240));
  p.setFont(Font(14));
  p.drawText(QRect(bar.right() - 160, bar.top(), 150, bar.height()), Qt::AlignVCenter | Qt::AlignRight, "Tue 10:42");
}

// A faint film grain: it makes every spot of the picture a little
// different, so each tile can be told from every other by its pixels.
void Grain(QImage& image) {
  // d runs from -4 to 4 and is the same for all three channels, so it changes brightness and
  // hardly the hue. The first pixel draws 7, so d is 3; a channel at 254 stops at 255.
  Lcg random(1729);
  for (int y = 0; y < image.height(); ++y) {
    // Reading a row as QRgb needs 32 bits per pixel, which the RGB32 image from SampleDesktop has.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int d = random.Below(9) - 4;
      const QRgb c = line[x];
      line[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d, 255));
    }
  }
}

}  // namespace

// The size must not be empty, as Wallpaper draws random positions below its width and height. A
// new QImage holds undefined pixels, and the wallpaper, painted first, covers them all.
QImage SampleDesktop(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    Wallpaper(p, size);
    const char* names[] = {"Home", "Projects", "Music", "Trash"};
    const QColor colours[] = {QColor(90, 150, 230), QColor(240, 170, 60), QColor(210, 90, 150), QColor(130, 140, 150)};
    // The index picks the name, the colour and the glyph together, so the arrays must stay in the
    // order of Icon's cases. A step of 110 leaves 30 pixels between a label and the next tile.
    for (int i = 0; i < 4; ++i) {
      Icon(p, QPoint(40, 200 + i * 110), colours[i], QString::fromUtf8(names[i]), i);
    }
    TextEditor(p);
    FileBrowser(p);
    Terminal(p);
    Taskbar(p, size);
  }
  // The block above has ended the painter, which must be done with the image before its pixels are
  // changed directly. Grain comes last so that flat areas such as window backgrounds get noise
  // too.
  Grain(image);
  return image;
}

}  // namespace tilvero::demo
