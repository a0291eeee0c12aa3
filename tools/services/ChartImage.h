#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QStringList>

// The chart-image endpoint: a line chart ("cht=lc") read strictly from the
// query and drawn with QPainter. Every value is decoded form-style ("+" is a
// space, then %XX), then read by these rules:
//   cht   lc (required)
//   chs   WxH, whole pixels, each 1..1000, at most 300000 in all (required)
//   chd   t:v,v,... one series of numbers (required)
//   chtt  title text (UTF-8); chts  RRGGBB[,size[,l|c|r]]
//   chxt  axes x|y|r|t separated by ","
//   chxl  N:|label|label... per axis, groups separated by "|"; every field
//         of digits then ":" starts a group; an x or t axis holds exactly
//         one label per data value
//   chxr  N,start,end[,step] per axis, groups separated by "|"
//   chxs  N,RRGGBB[,size[,-1|0|1[,l|t|lt|_[,RRGGBB[,RRGGBB]]]]] per axis
//   chma  left,right,top,bottom in whole pixels
//   chco  RRGGBB[AA][,...]: the first colours the line
//   chds  min,max with min <= max; values outside are clipped at the plot
//   chm   r,RRGGBB[AA],z,from,to per band, "|" between bands: horizontal
//         bands between the fractions from and to of the y axis
// Numbers are written with digits and at most one point ("-" in front
// allowed); colours are hex. Any other key, a repeated key or a value out of
// its form makes the request unreadable.

struct ChartAxis
{
    char kind = 'x';          // x bottom, y left, r right, t top
    QStringList labels;       // from chxl
    bool hasLabels = false;
    bool hasRange = false;    // from chxr
    double rangeStart = 0;
    double rangeEnd = 100;
    double step = 0;          // 0: labels at both ends only
    int decimals = 0;         // of the range's labels
    QColor colour = Qt::black;
    int fontSize = 11;
    int alignment = 0;        // -1 left, 0 centred, 1 right of the tick
    bool drawLine = true;
    bool drawTicks = true;
    QColor tickColour = Qt::black;
    QColor lineColour = Qt::black;
};

struct ChartBand
{
    QColor colour;
    double from = 0;
    double to = 0;
};

struct LineChart
{
    QSize size;
    QString title;
    QColor titleColour = Qt::black;
    int titleSize = 14;
    int titleAlignment = 0;    // -1 left, 0 centred, 1 right
    QMargins margins;          // chma: left, top, right, bottom
    QColor lineColour = QColor(0xFF, 0x99, 0x00);
    double scaleMin = 0;
    double scaleMax = 100;
    QList<double> data;
    QList<ChartAxis> axes;
    QList<ChartBand> bands;
};

struct ChartParse
{
    bool ok = false;
    QString reason;            // why the request cannot be read
    LineChart chart;
};

ChartParse parseChartQuery(const QByteArray &query);

// The chart as a picture of chart.size; a null image, with the reason, when
// the margins, title and labels leave no room for the plot.
QImage drawChart(const LineChart &chart, QString *reason);
