#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// A drawing area with a backdrop picture, painted first, and a Paint signal
// for what is drawn over it.
class Canvas : public QWidget
{
    Q_OBJECT
public:
    explicit Canvas(QWidget *parent = nullptr);

    // A null image means no picture.
    void setBackdrop(const QImage &image);
    const QImage &backdrop() const { return m_backdrop; }

signals:
    void Paint(Canvas *canvas, QPainter &painter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_backdrop;
};
