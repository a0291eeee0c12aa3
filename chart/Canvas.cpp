/*
 * Paints the widget in layers: the palette's window colour, then the backdrop image at the
 * top-left corner, then whatever Paint's receivers draw with the same painter.
 */
#include "Canvas.h"

#include <QPainter>

Canvas::Canvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QImage &image)
{
    m_backdrop = image;
    update();
}

void Canvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_backdrop.isNull())
        painter.drawImage(0, 0, m_backdrop);
    emit Paint(this, painter);
}
