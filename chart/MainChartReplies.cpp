// Chart replies and the canvases' frames.

#include "Main.h"

#include "Canvas.h"
#include "Code.h"
#include "Desktop.h"
#include "TextFile.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <exception>

// The URL, status and headers are ignored, so any body, an error page included, goes to
// showChartReply; a body that isn't an image ends as an empty backdrop.
void Main::FetchPriceChart_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &content)
{
    showChartReply(m_cvPrice, content, QStringLiteral("FetchPriceChart.PageReceived couldn't open file."),
                   QStringLiteral("Unknown error in FetchPriceChart.PageReceived."));
}

void Main::FetchFractalChart_PageReceived(const QString &, int, const HttpHeaders &, const QByteArray &content)
{
    showChartReply(m_cvFractal, content, QStringLiteral("FetchFractalChart.PageReceived couldn't open file."),
                   QStringLiteral("Unknown error in FetchFractalChart.PageReceived."));
}

// Writes the reply body to temp.png in the application data folder, reads it back into an image,
// sets that as the canvas's backdrop, and then removes the file. An IoError shows ioMessage and
// any other exception shows otherMessage.
void Main::showChartReply(Canvas *canvas, const QByteArray &content, const QString &ioMessage,
                          const QString &otherMessage)
{
    try {
        const FileRef file = Code::AppDataFolder.fileInside(QStringLiteral("temp.png"));
        // A null file means no path could be made in the folder, so nothing is written and the
        // canvas keeps its backdrop.
        if (file.isNull()) {
            SystemBeep();
            ShowAlert(QStringLiteral("Couldn't create temporary chart file in application data folder."));
            return;
        }
        // Whatever a crash or anyone else left at the name goes first.
        WriteNewFile(file, content);
        QImage picture;
        {
            QFile in(file.absolutePath());
            if (!in.open(QIODevice::ReadOnly))
                throw IoError(in.errorString());
            // A body that is not a readable image gives no picture: the
            // canvas then shows only its frame.
            picture.loadFromData(in.readAll());
        }
        // A null picture clears the backdrop, so a failed chart never leaves the previous chart
        // showing.
        canvas->setBackdrop(picture);
        file.remove();
    } catch (const IoError &) {
        ShowAlert(ioMessage);
    } catch (...) {
        ShowAlert(otherMessage);
    }
}

// The rectangle ends at width-1 and height-1 so its right and bottom edges fall inside the widget;
// on the 500x250 price canvas it runs from (0,0) to (499,249).
static void drawFrame(QPainter &painter, const Canvas *canvas)
{
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, canvas->width() - 1, canvas->height() - 1);
}

// Runs from Canvas::Paint after the backdrop is drawn, so the frame lies over the chart image.
void Main::cvPrice_Paint(Canvas *canvas, QPainter &painter)
{
    drawFrame(painter, canvas);
}

void Main::cvFractal_Paint(Canvas *canvas, QPainter &painter)
{
    drawFrame(painter, canvas);
}
