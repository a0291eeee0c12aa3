/*
 * Parses a chart query into a LineChart and renders it as a QImage, accepting a narrow set of
 * line-chart parameters and explaining every rejection in a reason. parseChartQuery first collects
 * each key's decoded value, rejecting unknown, valueless, repeated, badly escaped or empty ones.
 * It then runs one reader per key in a fixed order, so that size, data and axis types are already
 * in the chart when later readers check against them. Each reader returns an empty string on
 * success or a message that parseChartQuery prefixes with the key. drawChart carves a plot area
 * out of the image for margins, title and horizontal axis labels, then paints bands, the data line
 * clipped to the plot, and each axis.
 */
#include "ChartImage.h"

#include "HttpServer.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPolygonF>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// These limits bound a request's cost: each side may be at most 1000 pixels and the whole image at
// most 300000 pixels, so 1000x300 passes and 1000x301 does not.
constexpr int kMaxSide = 1000;
constexpr int kMaxPixels = 300000;
constexpr int kMaxValues = 10000;
constexpr int kMaxAxes = 8;
// kMaxRangeLabels caps how many steps a chxr range may span. kTick is a tick mark's length in
// pixels and also part of the gap between a tick and its label.
constexpr int kMaxRangeLabels = 1000;
constexpr int kTick = 4;

// Any key outside this list fails the whole query, so a new reader also needs its key added here.
const QStringList kKnownKeys = {"cht", "chs", "chd", "chtt", "chts", "chxt", "chxl",
                                "chxr", "chxs", "chma", "chco", "chds", "chm"};

// For echoing a key the client sent in a reason.
QString printable(const QByteArray &text)
{
    // Only the first 40 bytes are kept, and anything outside printable ASCII, space included,
    // becomes '?', so a reason never carries control bytes or a long echo.
    QString out;
    for (char c : text.left(40))
        out += (c > 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    return out;
}

bool wellFormedEscapes(const QByteArray &raw)
{
    // Each '%' needs two hex digits after it, so a trailing '%4' or '%zz' fails. A valid escape is
    // skipped whole, so its digits are not scanned again.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != '%')
            continue;
        if (i + 2 >= raw.size() || !isxdigit(static_cast<unsigned char>(raw.at(i + 1)))
            || !isxdigit(static_cast<unsigned char>(raw.at(i + 2))))
            return false;
        i += 2;
    }
    return true;
}

std::optional<QString> formDecode(QByteArray raw)
{
    if (!wellFormedEscapes(raw))
        return std::nullopt;
    // '+' becomes a space before percent-decoding, so an escaped '%2B' still decodes to a literal
    // '+'.
    raw.replace('+', ' ');
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(QByteArray::fromPercentEncoding(raw));
    // Bytes that are not valid UTF-8 fail the value instead of being turned into replacement
    // characters.
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

std::optional<double> number(const QString &text)
{
    // Only plain decimals pass: no exponent, no leading '+', no bare '.5', no 'nan' or 'inf', and
    // at most 15 digits on either side of the point. For example, '-12.50' passes.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]{1,15})?$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

std::optional<int> wholeNumber(const QString &text, int min, int max)
{
    // Seven digits at most, so toInt cannot overflow before the range check.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,7}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<QColor> colour(const QString &text)
{
    // Accepts RRGGBB or RRGGBBAA, with alpha defaulting to opaque; 'FF000080' gives red at alpha
    // 128.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const uint rgb = text.left(6).toUInt(nullptr, 16);
    const int alpha = text.size() == 8 ? text.mid(6).toInt(nullptr, 16) : 255;
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha);
}

int decimalsOf(const QString &text)
{
    // Counts the digits after the point as written, so '1.250' gives 3 and '7' gives 0. Range
    // labels are printed with the precision the client sent.
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? 0 : int(text.size() - point - 1);
}

// An axis index of chxl, chxr or chxs: known and not given twice.
QString axisIndex(const QString &text, const LineChart &chart, QList<int> &seen, int *index)
{
    // The index must parse within 0..kMaxAxes and also name an axis that chxt created; with chxt
    // 'x,y', index 2 is rejected. Each parameter keeps its own seen list, so one axis may appear
    // once in each of chxl, chxr and chxs.
    const auto value = wholeNumber(text, 0, kMaxAxes);
    if (!value || *value >= chart.axes.size())
        return QStringLiteral("no axis '%1' in chxt").arg(text);
    if (seen.contains(*value))
        return QStringLiteral("axis %1 given twice").arg(*value);
    seen.append(*value);
    *index = *value;
    return {};
}

QString readType(const QString &text, LineChart &)
{
    // Only the type is checked; nothing is stored, since drawChart draws nothing but a line.
    return text == u"lc" ? QString() : QStringLiteral("only 'lc' line charts are supported");
}

QString readSize(const QString &text, LineChart &chart)
{
    // Four digits per side keep width * height well inside int before the limits below are
    // checked.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,4})x([0-9]{1,4})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return QStringLiteral("expected WIDTHxHEIGHT in whole pixels");
    const int width = match.captured(1).toInt();
    const int height = match.captured(2).toInt();
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        return QStringLiteral("size out of range (each side 1 to 1000, 300000 pixels at most)");
    chart.size = QSize(width, height);
    return {};
}

QString readData(const QString &text, LineChart &chart)
{
    if (!text.startsWith(u"t:"))
        return QStringLiteral("only text data 't:' is supported");
    const QString values = text.mid(2);
    // A '|' would separate a second series, and the values go into a single data list.
    if (values.contains(u'|'))
        return QStringLiteral("only one data series is supported");
    if (values.isEmpty())
        return QStringLiteral("no data values");
    // Every field must parse. One bad field, including an empty one from ',,' or a trailing comma,
    // rejects the whole series.
    const QStringList fields = values.split(u',');
    if (fields.size() > kMaxValues)
        return QStringLiteral("more than %1 data values").arg(kMaxValues);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const auto value = number(fields.at(i));
        if (!value)
            return QStringLiteral("value %1 '%2' is not a number").arg(i + 1).arg(fields.at(i).left(20));
        chart.data.append(*value);
    }
    return {};
}

QString readAxisTypes(const QString &text, LineChart &chart)
{
    // Each type becomes one axis, in order, so its position in chxt is the index that chxl, chxr
    // and chxs refer to. Repeats such as 'x,x' give two axes.
    const QStringList kinds = text.split(u',');
    if (kinds.size() > kMaxAxes)
        return QStringLiteral("more than %1 axes").arg(kMaxAxes);
    for (const QString &kind : kinds) {
        if (kind != u"x" && kind != u"y" && kind != u"r" && kind != u"t")
            return QStringLiteral("unknown axis type '%1'").arg(kind.left(20));
        ChartAxis axis;
        axis.kind = kind.at(0).toLatin1();
        chart.axes.append(axis);
    }
    return {};
}

QString readAxisLabels(const QString &text, LineChart &chart)
{
    // Any field of digits then ":" starts an axis's group, as the real service reads it.
    static const QRegularExpression marker(QStringLiteral("^([0-9]+):$"));
    const QStringList tokens = text.split(u'|');
    // The first token must be a marker, which guarantees that axis is set before any label is
    // appended below.
    if (!marker.match(tokens.constFirst()).hasMatch())
        return QStringLiteral("expected 'N:|label|...'");
    QList<int> seen;
    ChartAxis *axis = nullptr;
    for (const QString &token : tokens) {
        const auto match = marker.match(token);
        if (!match.hasMatch()) {
            // A label belongs to the most recent marker. An empty label keeps its place along the
            // axis but is not drawn.
            axis->labels.append(token);
            continue;
        }
        int index = 0;
        const QString error = axisIndex(match.captured(1), chart, seen, &index);
        if (!error.isEmpty())
            return error;
        axis = &chart.axes[index];
        axis->hasLabels = true;
    }
    // A horizontal axis that carries labels needs exactly one label per data value, because labels
    // and points share the same evenly spread x positions. Vertical axes may have any number.
    for (qsizetype i = 0; i < chart.axes.size(); ++i) {
        const ChartAxis &a = chart.axes.at(i);
        if (a.hasLabels && (a.kind == 'x' || a.kind == 't') && a.labels.size() != chart.data.size())
            return QStringLiteral("axis %1 has %2 labels for %3 data values")
                .arg(i).arg(a.labels.size()).arg(chart.data.size());
    }
    return {};
}

QString readAxisRanges(const QString &text, LineChart &chart)
{
    QList<int> seen;
    for (const QString &group : text.split(u'|')) {
        const QStringList fields = group.split(u',');
        if (fields.size() < 3 || fields.size() > 4)
            return QStringLiteral("expected 'N,start,end[,step]'");
        int index = 0;
        const QString error = axisIndex(fields.at(0), chart, seen, &index);
        if (!error.isEmpty())
            return error;
        const auto start = number(fields.at(1));
        const auto end = number(fields.at(2));
        // A missing step is stored as 0, which placedLabels reads as labelling only the two ends.
        const auto step = fields.size() == 4 ? number(fields.at(3)) : std::optional<double>(0.0);
        if (!start || !end || !step)
            return QStringLiteral("axis %1: range values must be numbers").arg(index);
        // The step must be positive and give no more than kMaxRangeLabels intervals; range 0 to
        // 100 with step 0.05 makes 2000 and fails.
        if (fields.size() == 4 && (*step <= 0 || std::abs(*end - *start) / *step > kMaxRangeLabels))
            return QStringLiteral("axis %1: step out of range").arg(index);
        ChartAxis &axis = chart.axes[index];
        axis.hasRange = true;
        axis.rangeStart = *start;
        axis.rangeEnd = *end;
        axis.step = *step;
        // decimals takes the most decimals among start, end and step, so '0,1,0.25' labels 0.00,
        // 0.25, 0.50 and so on.
        for (const QString &field : fields.mid(1))
            axis.decimals = std::max(axis.decimals, decimalsOf(field));
    }
    return {};
}

QString readAxisStyles(const QString &text, LineChart &chart)
{
    QList<int> seen;
    for (const QString &group : text.split(u'|')) {
        const QStringList fields = group.split(u',');
        // Two to seven fields: index and label colour, then optionally size, alignment, drawing
        // control, tick colour and line colour, each dropped from the right.
        if (fields.size() < 2 || fields.size() > 7)
            return QStringLiteral("expected 'N,colour[,size[,alignment[,l|t|lt|_[,colour[,colour]]]]]'");
        int index = 0;
        const QString error = axisIndex(fields.at(0), chart, seen, &index);
        if (!error.isEmpty())
            return error;
        ChartAxis &axis = chart.axes[index];
        const auto labelColour = colour(fields.at(1));
        if (!labelColour)
            return QStringLiteral("axis %1: bad colour '%2'").arg(index).arg(fields.at(1).left(20));
        // The label colour also becomes the tick and line colour unless the sixth and seventh
        // fields override them.
        axis.colour = axis.tickColour = axis.lineColour = *labelColour;
        if (fields.size() > 2) {
            const auto size = number(fields.at(2));
            if (!size || *size < 1 || *size > 72)
                return QStringLiteral("axis %1: font size must be a number from 1 to 72").arg(index);
            // Fractional sizes are accepted and rounded to whole pixels, so 10.5 becomes 11.
            axis.fontSize = qRound(*size);
        }
        if (fields.size() > 3) {
            static const QStringList alignments = {"-1", "0", "1"};
            if (!alignments.contains(fields.at(3)))
                return QStringLiteral("axis %1: alignment must be -1, 0 or 1").arg(index);
            axis.alignment = fields.at(3).toInt();
        }
        if (fields.size() > 4) {
            static const QStringList controls = {"l", "t", "lt", "_"};
            if (!controls.contains(fields.at(4)))
                return QStringLiteral("axis %1: drawing control must be l, t, lt or _").arg(index);
            // '_' turns both line and ticks off; 'l', 't' and 'lt' turn on just what they name.
            axis.drawLine = fields.at(4).contains(u'l');
            axis.drawTicks = fields.at(4).contains(u't');
        }
        // The sixth field sets the tick colour and the seventh the line colour.
        for (int i = 5; i < fields.size(); ++i) {
            const auto c = colour(fields.at(i));
            if (!c)
                return QStringLiteral("axis %1: bad colour '%2'").arg(index).arg(fields.at(i).left(20));
            (i == 5 ? axis.tickColour : axis.lineColour) = *c;
        }
    }
    return {};
}

QString readMargins(const QString &text, LineChart &chart)
{
    const QStringList fields = text.split(u',');
    if (fields.size() != 4)
        return QStringLiteral("expected 'left,right,top,bottom'");
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const auto value = wholeNumber(fields.at(i), 0, kMaxSide);
        if (!value)
            return QStringLiteral("margins must be whole pixels");
        values[i] = *value;
    }
    // chs has already been read, because it comes first in the reader order. At least one pixel
    // must remain each way: with width 100, left plus right of 99 passes and 100 fails.
    if (values[0] + values[1] >= chart.size.width() || values[2] + values[3] >= chart.size.height())
        return QStringLiteral("margins leave no room for the plot");
    // Fields arrive as left, right, top, bottom, while QMargins takes left, top, right, bottom,
    // hence the reordering.
    chart.margins = QMargins(values[0], values[2], values[1], values[3]);
    return {};
}

QString readColours(const QString &text, LineChart &chart)
{
    const QStringList fields = text.split(u',');
    for (const QString &field : fields) {
        // Every colour must be valid, but only the first is used, since there is one series.
        if (!colour(field))
            return QStringLiteral("bad colour '%1'").arg(field.left(20));
    }
    chart.lineColour = *colour(fields.constFirst());
    return {};
}

QString readScale(const QString &text, LineChart &chart)
{
    const QStringList fields = text.split(u',');
    // One min,max pair for the one series. min equal to max is allowed; drawChart handles the zero
    // range.
    if (fields.size() != 2)
        return QStringLiteral("expected 'min,max' for the one data series");
    const auto min = number(fields.at(0));
    const auto max = number(fields.at(1));
    if (!min || !max)
        return QStringLiteral("min and max must be numbers");
    if (*min > *max)
        return QStringLiteral("min is above max");
    chart.scaleMin = *min;
    chart.scaleMax = *max;
    return {};
}

QString readTitle(const QString &text, LineChart &chart)
{
    // The title is stored as decoded and may be empty, since parseChartQuery lets only chtt
    // through empty.
    chart.title = text;
    return {};
}

QString readTitleStyle(const QString &text, LineChart &chart)
{
    const QStringList fields = text.split(u',');
    if (fields.size() > 3)
        return QStringLiteral("expected 'colour[,size[,l|c|r]]'");
    // split always yields at least one field, so fields.at(0) exists.
    const auto c = colour(fields.at(0));
    if (!c)
        return QStringLiteral("bad colour '%1'").arg(fields.at(0).left(20));
    chart.titleColour = *c;
    if (fields.size() > 1) {
        const auto size = number(fields.at(1));
        if (!size || *size < 1 || *size > 72)
            return QStringLiteral("font size must be a number from 1 to 72");
        chart.titleSize = qRound(*size);
    }
    if (fields.size() > 2) {
        static const QStringList alignments = {"l", "c", "r"};
        const qsizetype alignment = alignments.indexOf(fields.at(2));
        if (alignment < 0)
            return QStringLiteral("alignment must be l, c or r");
        // l, c and r map to -1, 0 and 1, the sign convention drawChart uses for title alignment.
        chart.titleAlignment = int(alignment) - 1;
    }
    return {};
}

QString readMarkers(const QString &text, LineChart &chart)
{
    for (const QString &group : text.split(u'|')) {
        const QStringList fields = group.split(u',');
        // Each band is 'r,colour,z,from,to'; z is checked as a number but not stored.
        if (fields.size() != 5)
            return QStringLiteral("expected 'r,colour,z,from,to' for each band");
        if (fields.at(0) != u"r")
            return QStringLiteral("only horizontal range bands 'r' are supported");
        const auto c = colour(fields.at(1));
        if (!c)
            return QStringLiteral("bad colour '%1'").arg(fields.at(1).left(20));
        const auto z = number(fields.at(2));
        const auto from = number(fields.at(3));
        const auto to = number(fields.at(4));
        if (!z || !from || !to)
            return QStringLiteral("band values must be numbers");
        // from and to are fractions of the plot height measured from its bottom. Either order is
        // accepted, and drawChart takes the lower one as the band's top.
        if (*from < 0 || *from > 1 || *to < 0 || *to > 1)
            return QStringLiteral("band ends must be fractions from 0 to 1");
        chart.bands.append({*c, *from, *to});
    }
    return {};
}

// Each label of an axis with its place along it, 0 at the start, 1 at the end.
QList<QPair<double, QString>> placedLabels(const ChartAxis &axis)
{
    QList<QPair<double, QString>> out;
    if (axis.hasLabels) {
        // Labels are spread evenly, so four labels sit at 0, 1/3, 2/3 and 1, and a single label
        // sits at the start.
        const qsizetype count = axis.labels.size();
        for (qsizetype i = 0; i < count; ++i)
            out.append({count == 1 ? 0.0 : double(i) / double(count - 1), axis.labels.at(i)});
    } else if (axis.hasRange) {
        const double span = axis.rangeEnd - axis.rangeStart;
        QList<double> values;
        if (axis.step > 0) {
            // The small epsilon stops rounding from dropping the last step: 0.3 / 0.1 evaluates
            // just under 3, and the epsilon still yields 3 steps. A reversed range such as 10 to 0
            // with step 5 counts down 10, 5, 0, placed at 0, 0.5 and 1.
            const int steps = int(std::floor(std::abs(span) / axis.step + 1e-9));
            for (int i = 0; i <= steps; ++i)
                values.append(axis.rangeStart + (span < 0 ? -1 : 1) * i * axis.step);
        } else {
            values = {axis.rangeStart, axis.rangeEnd};
        }
        // A zero span puts every value at the start instead of dividing by zero.
        for (double v : values)
            out.append({span == 0 ? 0.0 : (v - axis.rangeStart) / span,
                        QString::number(v, 'f', axis.decimals)});
    }
    return out;
}

bool horizontal(const ChartAxis &axis)
{
    return axis.kind == 'x' || axis.kind == 't';
}

void drawAxis(QPainter &painter, const ChartAxis &axis, const QRect &plot)
{
    QFont font = painter.font();
    // Each axis sets its own pixel size on the shared painter before measuring and drawing.
    font.setPixelSize(axis.fontSize);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    QLine line;
    switch (axis.kind) {
    case 'x': line = QLine(plot.bottomLeft(), plot.bottomRight()); break;
    case 't': line = QLine(plot.topLeft(), plot.topRight()); break;
    case 'y': line = QLine(plot.topLeft(), plot.bottomLeft()); break;
    // Any kind other than x, t or y is drawn as the right-hand axis; readAxisTypes leaves only 'r'
    // for this case.
    default: line = QLine(plot.topRight(), plot.bottomRight()); break;
    }
    if (axis.drawLine) {
        painter.setPen(axis.lineColour);
        painter.drawLine(line);
    }

    for (const auto &[place, text] : placedLabels(axis)) {
        if (text.isEmpty())
            continue;
        const int width = metrics.horizontalAdvance(text);
        if (horizontal(axis)) {
            // Using plot.width() - 1 makes place 1 land on plot.right(), the same last column the
            // data points reach.
            const int x = qRound(plot.left() + place * (plot.width() - 1));
            // out points away from the plot: down for x below it, up for t above it.
            const int out = axis.kind == 'x' ? 1 : -1;
            const int y = line.y1();
            if (axis.drawTicks) {
                painter.setPen(axis.tickColour);
                painter.drawLine(x, y, x, y + out * kTick);
            }
            // Alignment -1 starts the label at the tick, 1 ends it there, and 0 centres it.
            const int left = axis.alignment < 0 ? x : axis.alignment > 0 ? x - width : x - width / 2;
            // Labels clear the tick by one pixel. Below the axis, the baseline drops by the
            // ascent; above it, the descent sits just over the tick.
            const int baseline = out > 0 ? y + kTick + 1 + metrics.ascent()
                                         : y - kTick - 1 - metrics.descent();
            painter.setPen(axis.colour);
            painter.drawText(left, baseline, text);
        } else {
            // Vertical places count up from the bottom, so place 0 is the lowest label.
            const int y = qRound(plot.bottom() - place * (plot.height() - 1));
            const int out = axis.kind == 'y' ? -1 : 1;
            const int x = line.x1();
            if (axis.drawTicks) {
                painter.setPen(axis.tickColour);
                painter.drawLine(x, y, x + out * kTick, y);
            }
            // Labels go outside the plot, left of a y axis and right of an r axis, two pixels past
            // the tick.
            const int left = out < 0 ? x - kTick - 2 - width : x + kTick + 2;
            painter.setPen(axis.colour);
            // Shifting by half of ascent minus descent centres the text vertically on the tick.
            painter.drawText(left, y + (metrics.ascent() - metrics.descent()) / 2, text);
        }
    }
}

} // namespace

ChartParse parseChartQuery(const QByteArray &query)
{
    // result.ok stays false on every early return, and reason is set each time.
    ChartParse result;
    QHash<QString, QString> values;
    for (const QueryItem &item : splitQuery(query)) {
        // Keys pass through printable before the lookup, so a key with odd bytes is reported in
        // its '?' form and matches no known key.
        const QString key = printable(item.key);
        if (!kKnownKeys.contains(key)) {
            result.reason = QStringLiteral("unknown parameter '%1'").arg(key);
            return result;
        }
        if (!item.hasValue) {
            result.reason = key + QStringLiteral(": no '=' and value");
            return result;
        }
        if (values.contains(key)) {
            result.reason = key + QStringLiteral(": given more than once");
            return result;
        }
        const auto text = formDecode(item.value);
        if (!text) {
            result.reason = key + QStringLiteral(": bad %-escape or not UTF-8");
            return result;
        }
        // Only the title may be empty.
        if (text->isEmpty() && key != u"chtt") {
            result.reason = key + QStringLiteral(": empty value");
            return result;
        }
        values.insert(key, *text);
    }

    // In this order: the data and the axes come before what refers to them.
    using Reader = QString (*)(const QString &, LineChart &);
    static const QList<QPair<QString, Reader>> readers = {
        {"cht", readType}, {"chs", readSize}, {"chd", readData},
        {"chxt", readAxisTypes}, {"chxl", readAxisLabels}, {"chxr", readAxisRanges},
        {"chxs", readAxisStyles}, {"chma", readMargins}, {"chco", readColours},
        {"chds", readScale}, {"chtt", readTitle}, {"chts", readTitleStyle},
        {"chm", readMarkers},
    };
    static const QStringList required = {"cht", "chs", "chd"};
    // Readers run in this list's order, not the query's, and each sees the chart as the earlier
    // ones left it.
    for (const auto &[key, read] : readers) {
        if (!values.contains(key)) {
            if (required.contains(key)) {
                result.reason = key + QStringLiteral(": missing");
                return result;
            }
            continue;
        }
        // These three refer to chxt's axes, so without chxt they fail with this message instead of
        // an index error from the reader.
        if ((key == u"chxl" || key == u"chxr" || key == u"chxs") && result.chart.axes.isEmpty()) {
            result.reason = key + QStringLiteral(": no axes in chxt");
            return result;
        }
        const QString error = read(values.value(key), result.chart);
        if (!error.isEmpty()) {
            result.reason = key + QStringLiteral(": ") + error;
            return result;
        }
    }
    result.ok = true;
    return result;
}

QImage drawChart(const LineChart &chart, QString *reason)
{
    // Margins come off first, then the title band and the room for each horizontal axis with
    // labels. Vertical axes reserve no room, so their labels fall into the margins.
    QRect plot = QRect(QPoint(0, 0), chart.size).marginsRemoved(chart.margins);

    QFont titleFont;
    titleFont.setPixelSize(chart.titleSize);
    // The title band is the font's line height plus four pixels.
    const int titleHeight = chart.title.isEmpty() ? 0 : QFontMetrics(titleFont).height() + 4;
    plot.setTop(plot.top() + titleHeight);
    for (const ChartAxis &axis : chart.axes) {
        if (!horizontal(axis) || placedLabels(axis).isEmpty())
            continue;
        QFont font;
        font.setPixelSize(axis.fontSize);
        // The room is the label's line height plus the tick and one pixel, matching the baseline
        // offsets in drawAxis.
        const int room = QFontMetrics(font).height() + kTick + 1;
        if (axis.kind == 'x')
            plot.setBottom(plot.bottom() - room);
        else
            plot.setTop(plot.top() + room);
    }
    // The check comes after every reservation, so a size that passed readSize can still fail here.
    // reason may be null when the caller needs only the image.
    if (plot.width() < 2 || plot.height() < 2) {
        if (reason)
            *reason = QStringLiteral("chs: too small for the margins, title and axis labels");
        return {};
    }

    QImage image(chart.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);

    if (titleHeight > 0) {
        // The title uses readTitleStyle's -1, 0 and 1 and spans the full image width, not just the
        // plot.
        const int flags = Qt::AlignVCenter
            | (chart.titleAlignment < 0 ? Qt::AlignLeft : chart.titleAlignment > 0 ? Qt::AlignRight : Qt::AlignHCenter);
        painter.setFont(titleFont);
        painter.setPen(chart.titleColour);
        painter.drawText(QRect(0, 0, chart.size.width(), titleHeight), flags, chart.title);
    }

    const double yScale = plot.height() - 1;
    for (const ChartBand &band : chart.bands) {
        // Bands are measured from plot.bottom(): from 0 to 0.5 on a plot 101 pixels high covers
        // the bottom 50 pixels. A band is at least one pixel tall, even when from equals to.
        const double y1 = plot.bottom() - band.from * yScale;
        const double y2 = plot.bottom() - band.to * yScale;
        painter.fillRect(QRectF(plot.left(), std::min(y1, y2), plot.width(), std::max(std::abs(y1 - y2), 1.0)),
                         band.colour);
    }

    // Values beyond the scale run off the plot and are clipped at its edge;
    // the fraction is bounded so the painter never sees huge coordinates.
    const double range = chart.scaleMax - chart.scaleMin;
    auto yAt = [&](double v) {
        // With a zero range, values above scaleMin go above the plot, values below it go under the
        // plot, and equal values sit in the middle.
        double fraction = range > 0 ? (v - chart.scaleMin) / range
                                    : (v > chart.scaleMin ? 2.0 : v < chart.scaleMin ? -1.0 : 0.5);
        // Clamping to -10..11 keeps far-off values within ten plot heights of the plot.
        fraction = std::clamp(fraction, -10.0, 11.0);
        return plot.bottom() - fraction * yScale;
    };
    const qsizetype count = chart.data.size();
    QPolygonF points;
    for (qsizetype i = 0; i < count; ++i) {
        // Points spread evenly from plot.left() to plot.right(). With five values on a plot
        // starting at x 10 and 101 pixels wide, they fall at 10, 35, 60, 85 and 110.
        const double x = count == 1 ? plot.left() : plot.left() + double(i) * (plot.width() - 1) / double(count - 1);
        points.append(QPointF(x, yAt(chart.data.at(i))));
    }
    // The clip is saved and restored so that the axes, drawn next, can place labels outside the
    // plot.
    painter.save();
    painter.setClipRect(plot);
    painter.setPen(QPen(chart.lineColour, 2));
    // A single value has no segment, so it is drawn as one point.
    if (count == 1)
        painter.drawPoint(points.constFirst());
    else
        painter.drawPolyline(points);
    painter.restore();

    // Axes are drawn last, over the bands and the line.
    for (const ChartAxis &axis : chart.axes)
        drawAxis(painter, axis, plot);
    return image;
}
