// Draws the pictures of the user interface into the folder given as the only argument.
// Built and run by generate.sh; the PNG files it writes are committed next to it.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <functional>

namespace {

// Palette for the device drawings: shell tones for bodies, ink for labels and buttons, blue and
// ledGreen for bands and lights.
const QColor blue("#28a7e1");
const QColor darkBlue("#0886bf");
const QColor shell("#f4f7f9");
const QColor shellShade("#c9d3da");
const QColor ink("#37424c");
const QColor metal("#b8c0c7");
const QColor ledGreen("#54b761");

using Drawing = std::function<void(QPainter &)>;

// Every picture in main is made here: a premultiplied ARGB image filled with fill (transparent
// unless given), then drawn with antialiasing for shapes, text and scaled pixmaps.
QImage render(int width, int height, const Drawing &draw, QColor fill = Qt::transparent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    draw(painter);
    return image;
}

// Vertical gradient in r's own coordinates, white at the top, shell at 55 % and shellShade at the
// bottom. It must be used on the same rectangle it was built from.
QLinearGradient shellGradient(const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Qt::white);
    g.setColorAt(0.55, shell);
    g.setColorAt(1, shellShade);
    return g;
}

// A radial gradient fills a circle as wide as r, then the vertical scale about r's centre squashes
// it to r's height. A 400 x 40 rect scales by 0.1. save and restore keep the transform and brush
// from reaching later drawing.
void drawShadow(QPainter &p, const QRectF &r)
{
    QRadialGradient g(r.center(), r.width() / 2);
    g.setColorAt(0, QColor(0, 0, 0, 70));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.translate(r.center());
    p.scale(1.0, r.height() / r.width());
    p.translate(-r.center());
    p.drawEllipse(QRectF(r.left(), r.center().y() - r.width() / 2, r.width(), r.width()));
    p.restore();
}

// Bold text centred in r. The font and pen stay set on the painter afterwards.
void drawLabel(QPainter &p, const QRectF &r, const QString &text, int pixelSize, QColor color)
{
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, text);
}

// A halo of 2.4 radii fading from alpha 120 to 0, then the solid dot, then a white highlight of
// 0.35 radius set up and left by 0.3 radius. The brush stays set afterwards.
void drawLed(QPainter &p, QPointF centre, qreal radius, QColor color)
{
    QRadialGradient glow(centre, radius * 2.4);
    glow.setColorAt(0, QColor(color.red(), color.green(), color.blue(), 120));
    glow.setColorAt(1, QColor(color.red(), color.green(), color.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, radius * 2.4, radius * 2.4);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(QColor(255, 255, 255, 180));
    p.drawEllipse(centre - QPointF(radius * 0.3, radius * 0.3), radius * 0.35, radius * 0.35);
}

// USB-A plug pointing left, its right edge at x.
void drawUsbPlug(QPainter &p, qreal x, qreal cy, qreal scale)
{
    // The body spans x - 70·scale to x and is 52·scale tall, centred on cy. The two dark slots lie
    // 6 to 14 units above and below cy.
    QRectF plug(x - 70 * scale, cy - 26 * scale, 70 * scale, 52 * scale);
    QLinearGradient g(plug.topLeft(), plug.bottomLeft());
    g.setColorAt(0, QColor("#e3e7ea"));
    g.setColorAt(0.5, metal);
    g.setColorAt(1, QColor("#8d969e"));
    p.setPen(QPen(QColor("#7c858d"), 1.5 * scale));
    p.setBrush(g);
    p.drawRoundedRect(plug, 3 * scale, 3 * scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#5d666e"));
    p.drawRect(QRectF(plug.left() + 14 * scale, cy - 14 * scale, 12 * scale, 8 * scale));
    p.drawRect(QRectF(plug.left() + 14 * scale, cy + 6 * scale, 12 * scale, 8 * scale));
}

// K3: a wide dongle with a USB-A plug, a mode button and a status LED.
void drawK3(QPainter &p, const QRectF &box)
{
    // Coordinates are laid out on a 640 x 272 canvas and scaled by the box height alone, so s is 1
    // for the full picture and about 0.46 in a tile. Drawing runs relative to box's top-left.
    const qreal s = box.height() / 272.0;
    p.save();
    p.translate(box.topLeft());
    drawShadow(p, QRectF(150 * s, 210 * s, 400 * s, 40 * s));
    // The plug ends at 150 while the body starts at 140, so the body, drawn after, hides the
    // plug's last 10 units.
    drawUsbPlug(p, 150 * s, 136 * s, 1.6 * s);
    QRectF body(140 * s, 56 * s, 370 * s, 160 * s);
    p.setPen(QPen(shellShade.darker(115), 2 * s));
    p.setBrush(shellGradient(body));
    p.drawRoundedRect(body, 52 * s, 52 * s);
    QRectF band(body.left() + 24 * s, body.top() + 18 * s, body.width() - 48 * s, 14 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(band, 7 * s, 7 * s);
    drawLabel(p, QRectF(body.left() + 40 * s, body.top() + 46 * s, 170 * s, 100 * s), "K3", int(78 * s), ink);
    QPointF button(body.right() - 96 * s, body.center().y() + 14 * s);
    p.setPen(QPen(shellShade.darker(130), 3 * s));
    p.setBrush(QColor("#e8edf1"));
    p.drawEllipse(button, 34 * s, 34 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(button, 22 * s, 22 * s);
    drawLed(p, QPointF(body.right() - 36 * s, body.top() + 58 * s), 8 * s, ledGreen);
    p.restore();
}

// M5: a square pad with a short cable ending in a USB-A plug and a ring light.
void drawM5(QPainter &p, const QRectF &box)
{
    // The cable is drawn first: it starts inside the plug (65 to 156 at this scale) and ends
    // inside the body (270 to 490), so both cover its ends.
    const qreal s = box.height() / 272.0;
    p.save();
    p.translate(box.topLeft());
    drawShadow(p, QRectF(250 * s, 218 * s, 300 * s, 36 * s));
    QPainterPath cable(QPointF(150 * s, 160 * s));
    cable.cubicTo(QPointF(200 * s, 160 * s), QPointF(220 * s, 120 * s), QPointF(290 * s, 130 * s));
    p.setPen(QPen(ink, 12 * s, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    drawUsbPlug(p, 156 * s, 160 * s, 1.3 * s);
    QRectF body(270 * s, 40 * s, 220 * s, 190 * s);
    p.setPen(QPen(shellShade.darker(115), 2 * s));
    p.setBrush(shellGradient(body));
    p.drawRoundedRect(body, 40 * s, 40 * s);
    // A 10-unit blue ring of radius 44 around an ink dot of radius 26, in the body's upper part.
    QPointF ring(body.center().x(), body.top() + 80 * s);
    p.setPen(QPen(blue, 10 * s));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring, 44 * s, 44 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(ring, 26 * s, 26 * s);
    drawLabel(p, QRectF(body.left(), body.bottom() - 70 * s, body.width(), 60 * s), "M5", int(50 * s), ink);
    p.restore();
}

// T8: a slim stick with a USB-C tip and two status lights.
void drawT8(QPainter &p, const QRectF &box)
{
    const qreal s = box.height() / 272.0;
    p.save();
    p.translate(box.topLeft());
    drawShadow(p, QRectF(120 * s, 196 * s, 440 * s, 34 * s));
    // The tip spans 86 to 146 and the body starts at 136, so the body covers the tip's right end.
    QRectF tip(86 * s, 118 * s, 60 * s, 36 * s);
    QLinearGradient g(tip.topLeft(), tip.bottomLeft());
    g.setColorAt(0, QColor("#e3e7ea"));
    g.setColorAt(1, QColor("#8d969e"));
    p.setPen(QPen(QColor("#7c858d"), 2 * s));
    p.setBrush(g);
    p.drawRoundedRect(tip, 16 * s, 16 * s);
    QRectF body(136 * s, 86 * s, 420 * s, 100 * s);
    QLinearGradient dark(body.topLeft(), body.bottomLeft());
    dark.setColorAt(0, QColor("#55616c"));
    dark.setColorAt(1, QColor("#2a323a"));
    p.setPen(QPen(QColor("#222a31"), 2 * s));
    p.setBrush(dark);
    p.drawRoundedRect(body, 46 * s, 46 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(body.left() + 30 * s, body.bottom() - 22 * s, body.width() - 60 * s, 8 * s), 4 * s, 4 * s);
    // The label is light because the body is dark.
    drawLabel(p, QRectF(body.left() + 120 * s, body.top(), 180 * s, body.height() - 10 * s), "T8", int(60 * s),
              QColor("#f4f7f9"));
    drawLed(p, QPointF(body.right() - 70 * s, body.center().y() - 6 * s), 8 * s, ledGreen);
    drawLed(p, QPointF(body.right() - 40 * s, body.center().y() - 6 * s), 8 * s, blue);
    p.restore();
}

void drawTile(QPainter &p, const std::function<void(QPainter &, const QRectF &)> &device)
{
    // Same size as the guide images that main renders. The drawers read only the box's top-left
    // and height, so the width passed below has no effect.
    QRectF tile(0, 0, 296, 272);
    QLinearGradient g(tile.topLeft(), tile.bottomLeft());
    g.setColorAt(0, QColor("#f3fbff"));
    g.setColorAt(1, QColor("#dff2fb"));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, 16, 16);
    // The device drawing is 640 x 272; fit it into the upper part, leaving the name's corner free.
    device(p, QRectF(-8, 50, 296, 296 * 272.0 / 640));
}

// A rounded square with a horizontal gradient and corner radius 0.22·size, then a white ring with
// a diagonal stroke below it to the right. drawArc takes sixteenths of a degree, so 360·16 is a
// full circle. At 256 px the ring is 133 px across with a 28 px stroke.
void drawLogo(QPainter &p, qreal size)
{
    QRectF r(0, 0, size, size);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor("#2dbdff"));
    g.setColorAt(1, QColor("#0093d5"));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, size * 0.22, size * 0.22);
    const qreal c = size / 2;
    p.setPen(QPen(Qt::white, size * 0.11, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c - size * 0.26, c - size * 0.28, size * 0.52, size * 0.52), 0, 360 * 16);
    p.drawLine(QPointF(c + size * 0.08, c + size * 0.1), QPointF(c + size * 0.27, c + size * 0.29));
}

void drawClose(QPainter &p, qreal size)
{
    p.setPen(QPen(Qt::white, size * 0.12, Qt::SolidLine, Qt::RoundCap));
    const qreal a = size * 0.24, b = size * 0.76;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
}

// The shaft runs from 8 % to 90 % of the width at mid-height. The head is a polyline from (66 %,
// 18 %) to the tip and back to (66 %, 82 %), so at 64 x 32 the tip is at (57.6, 16).
void drawArrow(QPainter &p, qreal width, qreal height)
{
    p.setPen(QPen(Qt::white, height * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const qreal cy = height / 2;
    p.drawLine(QPointF(width * 0.08, cy), QPointF(width * 0.9, cy));
    QPainterPath head(QPointF(width * 0.66, height * 0.18));
    head.lineTo(QPointF(width * 0.9, cy));
    head.lineTo(QPointF(width * 0.66, height * 0.82));
    p.drawPath(head);
}

// Prints "wrote" or "FAILED" with the path and returns the outcome, so main can combine the
// results of all saves.
bool save(const QImage &image, const QDir &dir, const QString &name, const char *format = "PNG")
{
    const QString path = dir.filePath(name);
    const bool ok = image.save(path, format);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // A usage error exits with 2, apart from the 1 that failed saves give.
    if (argc != 2) {
        QTextStream(stderr) << "usage: draw_images <output folder>\n";
        return 2;
    }
    // The folder is not created here. Saves into a missing folder fail and are reported as FAILED.
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Each entry pairs a file name with its drawer. The function pointer also feeds drawTile,
    // which converts it to a std::function.
    const struct
    {
        const char *name;
        void (*draw)(QPainter &, const QRectF &);
    } devices[] = {{"K3", drawK3}, {"M5", drawM5}, {"T8", drawT8}};

    // ok &= evaluates every save, so all images are attempted even after one fails, and any
    // failure makes the exit code 1.
    bool ok = true;
    for (const auto &device : devices) {
        // The full 640 x 272 picture as "<name>.png", then the same drawing inside a tile as
        // "guide_<name>.png".
        ok &= save(render(640, 272, [&](QPainter &p) { device.draw(p, QRectF(0, 0, 640, 272)); }), dir,
                   QString("%1.png").arg(device.name));
        ok &= save(render(296, 272, [&](QPainter &p) { drawTile(p, device.draw); }), dir,
                   QString("guide_%1.png").arg(device.name));
    }
    ok &= save(render(256, 256, [](QPainter &p) { drawLogo(p, 256); }), dir, "logo.png");
    // The 64 px logo is written in ICO format. The save fails, and is reported, if no ICO writer
    // is available.
    ok &= save(render(64, 64, [](QPainter &p) { drawLogo(p, 64); }), dir, "logo.ico", "ICO");
    ok &= save(render(48, 48, [](QPainter &p) { drawClose(p, 48); }), dir, "close.png");
    ok &= save(render(64, 32, [](QPainter &p) { drawArrow(p, 64, 32); }), dir, "arrow.png");
    return ok ? 0 : 1;
}
