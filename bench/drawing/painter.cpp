// The yardstick of the drawing benchmark: the same calls as the applets of
// bench/drawing/run, made with QPainter on a 640 x 240 image in a small
// native program, without antialiasing. Prints the seconds each loop took.
//   painter KIND COUNT     KIND: none, point, line, rect, ellipse, text
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: painter KIND COUNT\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const char* kind = argv[1];
  const int count = std::atoi(argv[2]);
  QImage image(640, 240, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  QFont font("Liberation Sans");
  font.setPixelSize(13);
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  const QString hello = QStringLiteral("Hello, Zendrix");
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    int x = i % 600, y = i % 200;
    if (!std::strcmp(kind, "point"))
      painter.drawPoint(i % 640, (i / 640) % 240);
    else if (!std::strcmp(kind, "line"))
      painter.drawLine(x, y, (i * 7) % 640, (i * 13) % 240);
    else if (!std::strcmp(kind, "rect"))
      painter.drawRect(x, y, 40, 30);
    else if (!std::strcmp(kind, "ellipse"))
      painter.drawEllipse(x, y, 40, 30);
    else if (!std::strcmp(kind, "text"))
      painter.drawText(i % 500, i % 200 + 10, hello);
  }
  painter.end();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f %d\n", seconds, image.pixel(5, 5) != 0);
  return 0;
}
